#include "ui/view_convert.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

#include "console/form.h"
#include "ui/view.h"

namespace rv::ui {

int Px(int twips, double scale) {
  return static_cast<int>(std::lround(twips * scale / static_cast<double>(kTwipsPerPixel)));
}

QRect PxRect(int left, int top, int width, int height, double scale) {
  // Round the edges, not the sizes, so neighbours that touch in twips touch in pixels.
  const int l = Px(left, scale), t = Px(top, scale);
  return {l, t, Px(left + width, scale) - l, Px(top + height, scale) - t};
}

QColor Colour(uint32_t c) {
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

QString ToQt(const std::string& s) {
  QString q = QString::fromStdString(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

std::string FromQt(const QString& q, bool multiLine) {
  QString s = q;
  if (multiLine) s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

QString LabelText(const std::string& caption) {
  QString q = ToQt(caption);
  QString out;
  out.reserve(q.size());
  for (qsizetype i = 0; i < q.size(); ++i) {
    if (q[i] == QLatin1Char('&')) {
      if (i + 1 < q.size() && q[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += q[i];
  }
  return out;
}

QFont ResolveFont(const Control& c, double scale) {
  QFont f;
  QString family = QString::fromStdString(c.FontName());
  if (family.isEmpty()) family = QString::fromLatin1(kValueFamily);
  if (!QFontDatabase::hasFamily(family)) {
    // The pixel font ships nowhere on these machines: a monospace face keeps
    // its columns; anything else falls back to the value face.
    const bool fixed = family.contains(QLatin1String("Pixel"), Qt::CaseInsensitive) ||
                       family.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
    family = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                   : QString::fromLatin1(kValueFamily);
  }
  f.setFamily(family);
  // Points at the window system's 96 dots per inch: 4 pixels for 3 points.
  const double px = c.FontSize() > 0 ? c.FontSize() * 4.0 / 3.0 : kValuePixelSize;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
  f.setBold(c.FontBold());
  f.setItalic(false);
  return f;
}

}  // namespace rv::ui
