#include "ui/tune_view.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "station/station.h"
#include "ui/tune_plot.h"
#include "ui/view.h"

namespace rv::ui {

void InstallTunePlot(Station& st, StationView& view) {
  QWidget* box = view.WidgetOf(st.forms.frmTune["picTunePlot"]);
  if (box == nullptr) return;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(box);
  label->setObjectName(QStringLiteral("tunePlot"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  // The window's model says when a result came; a look five times a second
  // while the window is shown is plenty for a search of seconds.
  auto* timer = new QTimer(label);
  timer->setInterval(200);
  auto seen = std::make_shared<uint64_t>(~uint64_t{0});
  auto* station = &st;
  QObject::connect(timer, &QTimer::timeout, label, [station, label, seen] {
    const TuneWindow& w = station->tuneWin;
    if (w.Generation() == *seen) return;
    *seen = w.Generation();
    if (w.Result() == nullptr) {
      label->setPixmap(QPixmap());
      return;
    }
    const QSize size = label->size().expandedTo(QSize(320, 240));
    label->setPixmap(QPixmap::fromImage(DrawTunePlot(*w.Result(), size)));
  });
  timer->start();
}

}  // namespace rv::ui
