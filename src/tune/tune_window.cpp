#include "tune/tune_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "station/station.h"

namespace rv {

namespace fs = std::filesystem;

struct TuneWindow::Job {
  std::string path;
  std::unique_ptr<tune::OfflineStation> offline;
  std::unique_ptr<tune::TuneResult> result;
  std::string report, error;
  std::atomic<bool> done{false};
};

namespace {

// The scaling page's and the advanced window's values, which the cueing
// reads: the preset on the console, copied to the offline station.
void CopyCueingValues(Station& from, Station& to) {
  for (const char* n : {"scrOverall", "scrSustained", "scrInstant", "scrChassis", "scrPFA",
                        "scrRFA", "scrZFA", "scrROTFA"}) {
    to.Main()[n].SetValue(from.Main()[n].Value());
  }
  for (auto& c : from.forms.frmACuing.Controls()) {
    if (c->Kind() != ControlKind::Slider && c->Kind() != ControlKind::CheckBox) continue;
    to.forms.frmACuing[c->Name()].SetValue(c->Value());
  }
}

// The newest recording in the data folder, or "".
std::string NewestRecording(const std::string& dataDir) {
  std::error_code ec;
  std::string best;
  for (const auto& e : fs::directory_iterator(fs::path(dataDir) / "recordings", ec)) {
    const std::string name = e.path().string();
    // Names begin with the time they were saved: the largest is the newest.
    if (e.path().extension() == ".csv" && name > best) best = name;
  }
  return best;
}

}  // namespace

TuneWindow::~TuneWindow() {
  if (worker_.joinable()) worker_.join();
}

void TuneWindow::Wire() {
  Form& t = st_.forms.frmTune;
  st_.Main()["cmdTuneLap"].onClick = [this] { Open(); };
  t["cmdTuneRun"].onClick = [this] { Start(); };
  t["cmdTuneSave"].onClick = [this] { Save(); };
  t["cmdTuneClose"].onClick = [&t] { t.Hide(); };
  t["tmrTune"].onTimer = [this] { Poll(); };
}

void TuneWindow::Open() {
  Form& t = st_.forms.frmTune;
  if (t["txtTuneFile"].Text().empty()) {
    t["txtTuneFile"].SetText(NewestRecording(st_.opt.dataDir));
  }
  t.Show();
}

void TuneWindow::Start() {
  if (worker_.joinable()) return;  // one search at a time
  Form& t = st_.forms.frmTune;
  auto job = std::make_shared<Job>();
  job->path = t["txtTuneFile"].Text();
  if (job->path.empty()) {
    st_.ReportError("Tune from a lap: choose a recording first.");
    return;
  }
  // The offline station gets the console's preset here, on the cycle's
  // thread; from here on only the search touches it.
  job->offline = std::make_unique<tune::OfflineStation>(st_.opt.dataDir);
  CopyCueingValues(st_, job->offline->St());
  job->offline->SetKnobs(job->offline->KnobValues());
  t["cmdTuneRun"].SetEnabled(false);
  t["cmdTuneSave"].SetEnabled(false);
  t["txtTuneReport"].SetText("Replaying " + job->path + " ...");
  result_.reset();
  offline_.reset();
  ++generation_;
  job_ = job;
  worker_ = std::thread([job] {
    try {
      std::ifstream in(job->path, std::ios::binary);
      if (!in) throw tune::TuneError(job->path + ": cannot open");
      std::stringstream text;
      text << in.rdbuf();
      const tune::Lap lap = tune::ReadStationRecording(text.str(), job->path);
      tune::Tuning tuning(*job->offline, lap);
      job->result = std::make_unique<tune::TuneResult>(tuning.Run());
      job->report = tune::Report(*job->result, "on the console");
    } catch (const std::exception& e) {
      job->error = e.what();
    }
    job->done.store(true, std::memory_order_release);
  });
  t["tmrTune"].SetEnabled(true);
}

void TuneWindow::Poll() {
  if (!job_ || !job_->done.load(std::memory_order_acquire)) return;
  worker_.join();
  Form& t = st_.forms.frmTune;
  t["tmrTune"].SetEnabled(false);
  t["cmdTuneRun"].SetEnabled(true);
  if (job_->error.empty()) {
    result_ = std::move(job_->result);
    offline_ = std::move(job_->offline);
    t["txtTuneReport"].SetText(job_->report);
    t["cmdTuneSave"].SetEnabled(true);
  } else {
    t["txtTuneReport"].SetText(job_->error);
    st_.ReportError("Tune from a lap: " + job_->error);
  }
  job_.reset();
  ++generation_;
}

void TuneWindow::Save() {
  if (!result_ || !offline_) return;
  const std::string name = st_.forms.frmTune["txtTuneName"].Text();
  try {
    // The proposal is stored beside the presets; the sliders on the
    // console, which drive the seat, stay as they are.
    offline_->SetKnobs(result_->proposal.proposed);
    offline_->SavePreset(name, false);
  } catch (const std::exception& e) {
    st_.ReportError(std::string("Tune from a lap: ") + e.what());
    return;
  }
  st_.Main()["cmbPresets"].AddItem(name);
  st_.UpdateStatus("Tuned preset saved: " + name);
}

}  // namespace rv
