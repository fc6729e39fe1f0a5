/*
 * Keeps rings of recent control-cycle samples and raw game datagrams, and writes them as a CSV
 * file on a background thread. The control thread calls RecordCycle each cycle, which samples the
 * station, pushes the sample into the ring and watches for a lock or emergency-stop edge that asks
 * for an automatic save. Datagram stores each game datagram with its arrival time and the cycle
 * sequence it falls into. RequestSave records where each ring ends at that moment and queues a job
 * under mu_. The lazily started saver thread runs Save outside the lock and posts a result, which
 * the next RecordCycle or WaitForSaves reports on the calling thread.
 */
#include "record/flight_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "record/recording_csv.h"
#include "record/stop_thread.h"
#include "station/station.h"

namespace rv {

namespace fs = std::filesystem;

FlightRecorder::FlightRecorder(Station& st) : st_(st) {}

FlightRecorder::~FlightRecorder() {
  // Run exits only when stop_ is set and no job is left, so saves queued before destruction are
  // still written.
  StopThread(saver_, mu_, wake_, stop_);
}

void FlightRecorder::Wire() {
  // The button and the menu item both queue a save named "request".
  st_.Main()["cmdSaveRecording"].onClick = [this] { RequestSave("request"); };
  st_.Main()["mnuASaveRecording"].onClick = [this] { RequestSave("request"); };
}

std::string FlightRecorder::Folder() const {
  return (fs::path(st_.opt.dataDir) / "recordings").string();
}

CycleSample FlightRecorder::Sample() {
  Station& st = st_;
  const ControllerStatus& cs = st.Cs();
  const Supervisor& sv = st.supervisor;
  CycleSample s;
  s.cycle = st.cycle.cycles;
  s.timeMs = st.clock.NowMs();
  s.periodMs = static_cast<float>(st.cycle.Stopwatch().ElapsedTime() * 1000.0);
  s.state = st.sm.currentState;
  s.servoActive = st.sm.servoActive;
  s.manual = st.manual.manualMode;
  // Each flag that is set ORs its bit into s.faults; RecordCycle later compares the RfEstop bit
  // between cycles.
  const std::pair<bool, RecordFault> flags[] = {
      {sv.SafetyLock, RfSafetyLock},
      {sv.NetFault, RfNetFault},
      {sv.UdpLost, RfUdpLost},
      {sv.TcpLost, RfTcpLost},
      {sv.ServoCodeLost, RfServoCodeLost},
      {sv.WrongServoCode, RfWrongServoCode},
      {cs.EstopActive, RfEstop},
      {cs.DoorBeltOpen, RfDoorBelt},
      {cs.ServoFaultPending, RfServoFault},
      {cs.AmpFaultPending, RfAmpFault},
      {cs.GeneralFaultPending, RfGeneralFault},
      {cs.EncoderFaultPending, RfEncoderFault},
  };
  for (const auto& [on, bit] : flags) {
    if (on) s.faults |= bit;
  }
  s.inputs[0] = cs.Inputs;
  s.inputs[1] = cs.InputBank5;
  s.inputs[2] = cs.InputBank11;
  s.inputs[3] = cs.Input84;
  for (int i = 0; i < 4; ++i) s.outputs[i] = cs.Outputs[i];
  const CueInput v = CueInputOf(st.game.sample);
  s.lateral = v.lateral;
  s.longitudinal = v.longitudinal;
  s.vertical = v.vertical;
  s.pitch = v.pitch;
  s.roll = v.roll;
  s.speed = v.speed;
  const Streaming& out = st.streaming;
  for (int i = 0; i < 3; ++i) {
    s.cue[i] = out.strutLength[i];
    s.cmd[i] = out.commanded[i];
    // The struts count downwards; extension reads like the command.
    s.pos[i] = -cs.Position[i];
    s.torque[i] = cs.Torque[i];
  }
  s.rotCmd = out.rotationSpeed;
  // Unlike the strut positions above, the rotation position is stored without changing its sign.
  s.errRot = cs.Position[AxRot];
  return s;
}

void FlightRecorder::RecordCycle() noexcept {
  try {
    const CycleSample s = Sample();
    // The sample is pushed before the triggers run, so a save asked for in this cycle includes it.
    cycles_.Push(s);
    if (haveLast_) {
      // A lock that ends motion is a fault worth keeping; the lock a
      // station shows at rest while its links come up is not.
      const bool moving = last_.servoActive || last_.manual;
      // Only one reason is asked for per cycle: if the lock and the stop both appear now, "lock"
      // wins. A stop that follows a lock within kFoldMs is folded by AutoSave.
      if (s.state == MS_LOCK && last_.state != MS_LOCK && moving) {
        AutoSave("lock");
      } else if ((s.faults & RfEstop) != 0 && (last_.faults & RfEstop) == 0) {
        AutoSave("stop");
      }
    }
    last_ = s;
    haveLast_ = true;
    // The acquire load pairs with Run's release store. Results are reported here, on the cycle's
    // thread, not on the saver's thread.
    if (resultsPending_.load(std::memory_order_acquire)) ReportDone();
    if (st_.journal.HasProblem()) PollJournal();
  } catch (...) {
  }
}

void FlightRecorder::Datagram(const std::string& bytes) noexcept {
  // With no arrival time given, the arrival is taken as now minus the game socket's last receive
  // wait.
  Datagram(bytes, st_.clock.NowMs() - st_.net.LastRecvWaitMs(Sock::Game));
}

void FlightRecorder::Datagram(const std::string& bytes, double arrivedMs) noexcept {
  DatagramSample d;
  d.arrivedMs = arrivedMs;
  // The datagram is tagged with the cycle sequence that comes next, which ties it to the cycle
  // during which it arrived.
  d.cycleSeq = cycles_.Next();
  // Longer datagrams are cut to kBytes. len is a uint8_t, so this relies on kBytes being at most
  // 255.
  d.len = static_cast<uint8_t>(std::min(bytes.size(), DatagramSample::kBytes));
  std::memcpy(d.bytes, bytes.data(), d.len);
  try {
    datagrams_.Push(d);
  } catch (...) {
  }
}

void FlightRecorder::AutoSave(const std::string& reason) {
  const double now = st_.clock.NowMs();
  // lastAutoSaveMs_ starts at -1e18, so the first save always passes. A stop at 10000 ms saves, a
  // lock at 12000 ms is folded, and a lock at 15000 ms saves again.
  if (now - lastAutoSaveMs_ < kFoldMs) return;
  lastAutoSaveMs_ = now;
  RequestSave(reason);
}

void FlightRecorder::RequestSave(const std::string& reason) {
  SaveJob job;
  job.reason = reason;
  // The job fixes the ring ends now, so the saver copies only up to this moment while new cycles
  // keep arriving.
  job.cycleEnd = cycles_.Next();
  job.datagramEnd = datagrams_.Next();
  job.wallAt = std::chrono::system_clock::now();
  job.monoAtMs = st_.clock.NowMs();
  {
    std::lock_guard<std::mutex> lk(mu_);
    jobs_.push_back(std::move(job));
    // The saver thread is started on the first request, under the lock, so two requests cannot
    // both start it.
    if (!saver_.joinable()) saver_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
  st_.Main()["lblRecording"].SetCaption("Saving recording...");
}

void FlightRecorder::WaitForSaves() {
  if (saver_.joinable()) {
    std::unique_lock<std::mutex> lk(mu_);
    // Waits until the queue is empty and the saver is not in the middle of Save; Run signals idle_
    // after each job.
    idle_.wait(lk, [&] { return jobs_.empty() && !busy_; });
  }
  ReportDone();
}

void FlightRecorder::Run() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    wake_.wait(lk, [&] { return stop_ || !jobs_.empty(); });
    // The queue is checked before stop_, so a stop with jobs still queued keeps saving until they
    // are done.
    if (jobs_.empty()) return;  // stopping, nothing left
    SaveJob job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    // The lock is released while writing, so RequestSave and RecordCycle never wait on the disk.
    lk.unlock();
    SaveResult r = Save(job);
    lk.lock();
    results_.push_back(std::move(r));
    resultsPending_.store(true, std::memory_order_release);
    busy_ = false;
    idle_.notify_all();
  }
}

FlightRecorder::SaveResult FlightRecorder::Save(const SaveJob& job) {
  std::vector<CycleSample> cycles;
  std::vector<DatagramSample> datagrams;
  cycles.reserve(kCycles);
  // Takes at most the last kCycles entries before the job's end. For example, an end of 40000
  // gives from = 6666, and an end of 100 gives from = 0.
  const uint64_t from = job.cycleEnd > kCycles ? job.cycleEnd - kCycles : 0;
  cycles_.Copy(from, job.cycleEnd, &cycles);
  if (cycles.empty()) return {false, "Recording not saved: nothing recorded yet"};
  const uint64_t dFrom = job.datagramEnd > kDatagrams ? job.datagramEnd - kDatagrams : 0;
  datagrams_.Copy(dFrom, job.datagramEnd, &datagrams);

  std::string text = RecordingCsv::Header() + "\n";
  // The reserve assumes about 260 bytes per cycle row and 140 per datagram row.
  text.reserve(cycles.size() * 260 + datagrams.size() * 140);
  RecordingCsv::AppendRows(text, cycles, datagrams, job.wallAt, job.monoAtMs);

  // 2026-12-13_12-03-24-123_lock.csv: sorts by time, and two saves in one
  // second do not meet.
  std::string stamp = Journal::FormatTime(job.wallAt);
  for (char& c : stamp) {
    if (c == ' ') c = '_';
    if (c == ':' || c == '.') c = '-';
  }
  const std::string folder = Folder();
  const std::string path = folder + "/" + stamp + "_" + job.reason + ".csv";
  const std::string part = path + ".part";
  std::error_code ec;
  // A failure here is ignored; it shows up as the open error below.
  fs::create_directories(folder, ec);
  // Written under a temporary name and renamed when whole: a full disk or
  // a crash leaves no half recording that looks complete.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    return {false, "Recording not saved: " + part + ": " + std::strerror(err)};
  }
  size_t done = 0;
  int err = 0;
  // A write interrupted by a signal is retried. A write of zero bytes counts as ENOSPC so the loop
  // cannot spin.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Only the first error is kept, and fsync runs before the rename so the final name never points
  // at data still in cache.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(part.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(part.c_str());
    return {false, "Recording not saved: " + path + ": " + std::strerror(err)};
  }
  return {true, path};
}

void FlightRecorder::ReportDone() {
  std::deque<SaveResult> done;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The results are swapped out under the lock, so the UI calls below run without holding it.
    done.swap(results_);
    resultsPending_.store(false, std::memory_order_release);
  }
  Control& label = st_.Main()["lblRecording"];
  // Several results can arrive together; the label ends up showing the last one, while each result
  // is sent to the status or error log.
  for (const SaveResult& r : done) {
    if (r.ok) {
      const std::string name = fs::path(r.text).filename().string();
      label.SetCaption("recordings/" + name);
      st_.UpdateStatus("Recording saved: recordings/" + name);
    } else {
      label.SetCaption("Not saved");
      st_.ReportError(r.text);
    }
  }
}

void FlightRecorder::PollJournal() {
  std::string text;
  bool error = false;
  // Returns at once when the journal has no problem waiting.
  if (!st_.journal.TakeProblem(&text, &error)) return;
  if (error) {
    st_.ReportError(text);
  } else {
    st_.UpdateStatus(text);
  }
}

}  // namespace rv
