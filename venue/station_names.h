// The names the venue shares with the station (core/remote_names.h), as the
// venue's Qt text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <string_view>

#include "core/remote_names.h"

namespace rv::venue {

constexpr QLatin1StringView Name(std::string_view name) {
  return QLatin1StringView(name.data(), static_cast<qsizetype>(name.size()));
}
constexpr QByteArrayView Bytes(std::string_view name) {
  return QByteArrayView(name.data(), static_cast<qsizetype>(name.size()));
}
inline QByteArray Latin1(std::string_view name) {
  return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}
// The value of the summary's pair `key`; empty when the seat sent none.
inline QString Value(const QMap<QString, QString>& pairs, std::string_view key) {
  return pairs.value(Name(key));
}

}  // namespace rv::venue
