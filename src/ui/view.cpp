// The station's windows: the forms' view, wired to the station it shows,
// with the console pieces on top. The only part of the view that knows
// the station.
#include "ui/view.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>

#include "station/station.h"
#include "ui/console_pieces.h"
#include "ui/run_page.h"

namespace rv::ui {

namespace {

// Forwards every StationView call to the forms' view. It also connects the station to that view:
// the close box, the mouse-held flag and the station's yes/no questions.
class BoundView final : public StationView {
 public:
  // `st_` is declared before `forms_`, so it is set before the forms' view is created.
  explicit BoundView(Station& st)
      : st_(st),
        forms_(CreateFormsView(st.forms, {[&st] { st.life.CloseMainWindow(); },
                                          [&st](bool held) { st.log.mouseHeld = held; }})) {
    // The question is modal on the console's window, No is preselected, and only Yes returns true.
    st_.life.confirm = [this](const std::string& question, const std::string& title) {
      return QMessageBox::question(forms_->WindowOf(st_.Main()), QString::fromStdString(title),
                                   QString::fromStdString(question),
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
  // Clearing `confirm` stops the station from calling into this destroyed view.
  ~BoundView() override { st_.life.confirm = nullptr; }
  QWidget* WindowOf(const Form& f) const override { return forms_->WindowOf(f); }
  QWidget* WidgetOf(const Control& c) const override { return forms_->WidgetOf(c); }
  QAction* ActionOf(const Control& c) const override { return forms_->ActionOf(c); }
  void Place(QWidget* w, const Form& f, const std::string& container, int left, int top, int width,
             int height) override {
    forms_->Place(w, f, container, left, top, width, height);
  }
  double ScaleOf(const Form& f) const override { return forms_->ScaleOf(f); }

 private:
  Station& st_;
  std::unique_ptr<StationView> forms_;
};

}  // namespace

std::unique_ptr<StationView> CreateStationView(Station& st) {
  // The pieces attached below place widgets into windows that this view owns, so it is created
  // first.
  auto view = std::make_unique<BoundView>(st);
  AttachConsolePieces(*view, st);
  AttachRunPagePieces(*view, st.Main());
  return view;
}

void LoadFonts() {
  // Only font files found under the working directory are added. When they are missing, lookups
  // such as the limit lamps' check for "Bebas Neue" fall back to other fonts.
  for (const char* file : {"font/BebasNeue.otf", "font/Commodore Pixelized v1.2.ttf"}) {
    const QString path = QDir::current().filePath(QString::fromLatin1(file));
    if (QFileInfo::exists(path)) QFontDatabase::addApplicationFont(path);
  }
}

}  // namespace rv::ui
