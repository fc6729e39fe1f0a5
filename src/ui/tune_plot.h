// The tuning's picture: the strut targets and the rotation speed over the
// lap for the current preset and the proposal, with the limits, drawn by
// the live plot's strip charts.
#pragma once

#include <QImage>
#include <QSize>
#include <string>

#include "tune/tuning.h"

namespace rv::ui {

QImage DrawTunePlot(const tune::TuneResult& r, QSize size = QSize(1600, 1000));
// Written under a temporary name and renamed when whole; false with
// `error` set when it cannot be written.
bool SaveTunePlot(const tune::TuneResult& r, const std::string& path, std::string* error);

}  // namespace rv::ui
