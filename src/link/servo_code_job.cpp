// "Write" and "Erase" as jobs the control cycle steps. The controller needs
// its pauses (a second before the download, 20 ms to store each line, a
// second to burn), but the station may not stand still in them: a stop
// that arrives meanwhile goes out in the cycle that reads it. So the
// pauses are deadlines (a timer of the job's own wakes it at each, and
// every cycle checks them too), and the commands go out in the same order
// at the same times as ever.
//
// While a job runs it holds the controller port (claimed before its first
// command, released when it ends): a download in progress takes every line
// the controller receives on its channel as a program line, so nothing
// else may be sent. A stop ends the job instead, closing an open download
// first.
#include <exception>
#include <string>

#include "core/error_policy.h"
#include "link/servo_code.h"
#include "station/station.h"

namespace rv {

namespace {

constexpr double kSettleMs = 1000;  // after the halt, and for each burn
constexpr double kLineMs = 20;      // for the controller to store a line
constexpr double kVerifyMs = 5000;  // for the new program's first records

}  // namespace

void ServoCode::Arm(double ms) {
  dueMs_ = st_.clock.NowMs() + ms;
  // The job's timer wakes it at the deadline: the cycle alone would make
  // each pause up to a cycle longer, the download a quarter longer. The
  // cycle checks the deadline too, so a station without its timers still
  // writes.
  st_.sched.SetInterval(kJobTimer, ms);
  st_.sched.Enable(kJobTimer, true);
}

void ServoCode::Send(const std::string& command, bool fast) {
  st_.sockets.OwnerSend(command + "\r", fast);
}

bool ServoCode::MayStart(const char* what) {
  if (Running()) {
    st_.UpdateStatus(std::string(what) +
                     " refused: the controller program is still being written or erased.");
    return false;
  }
  // The job holds back every other command, so nothing else may be
  // driving the machine: no active control, no manual mode, no zero reset.
  if (st_.sm.servoActive || st_.manual.manualMode || st_.zero.homeRunning) {
    st_.UpdateStatus(std::string(what) +
                     " refused: the machine is active or in manual mode; leave it first.");
    return false;
  }
  // Not before the station knows whose the controller is: another
  // station's program must not be halted under its ride.
  if (!st_.claim.MayDrive()) {
    st_.UpdateStatus(
        std::string(what) +
        (st_.claim.InUse()
             ? " refused: the controller is in use by another station (" + st_.claim.Holder() + ")."
             : " refused: the controller has not answered yet."));
    return false;
  }
  return true;
}

void ServoCode::DoCode() {
  if (!MayStart("Write") || !st_.port.Claim(PortHolder::Write)) return;
  st_.Main().SetEnabled(false);
  progress_ = WriteProgress{};
  try {
    // A number the running program does not have, so that only the new
    // program can confirm the write.
    writeNumber_ = st_.Cs().WriteNumber % 999999 + 1;
    text_ = Text();
    // Every line and the empty one after the last carriage return: the
    // controller stores a line per send.
    progress_.linesTotal = 1;
    for (char c : text_) progress_.linesTotal += c == '\r' ? 1 : 0;
    nextLine_ = 0;
    progress_.phase = WriteProgress::Download;
    job_ = Job::Write;
    st_.sockets.heldBack = 0;
    st_.UpdateStatus("Writing servo code: download.");
    Send("HX");
    Send("CFI", true);
    for (const char* c :
         {"CW2", "I5=0", "I6=0", "I7=0", "I10=0", "I11=0", "I12=0", "I13=0", "I14=0", "ZM=0"}) {
      Send(c);
    }
    wait_ = Wait::BeforeDownload;
    Arm(kSettleMs);
  } catch (const std::exception& e) {
    Release();
    Finish(WriteProgress::Failed, "Servo code not written: " + std::string(e.what()) + ".");
    st_.ReportError(std::string(e.what()) + " in DoCode");
  }
}

void ServoCode::CodeClear() {
  if (!MayStart("Erase") || !st_.port.Claim(PortHolder::Write)) return;
  st_.UpdateStatus("Start code clear.");
  st_.Main().SetEnabled(false);
  try {
    job_ = Job::Clear;
    st_.sockets.heldBack = 0;
    // An empty download, burnt: the program is gone at once.
    for (const char* c : {"HX", "DL", "\\", "BP"}) Send(c);
    wait_ = Wait::ClearBurn;
    Arm(kSettleMs);
  } catch (const std::exception& e) {
    Release();
    st_.ReportError(std::string(e.what()) + " in CodeClear");
  }
}

void ServoCode::Step() {
  if (!Running()) return;
  const Job job = job_;
  try {
    if (job == Job::Write) {
      StepWrite();
    } else {
      StepClear();
    }
  } catch (const std::exception& e) {
    // Ended like a stop ends it: the download closed, the port given back.
    EndEarly("an error");
    st_.ReportError(std::string(e.what()) + (job == Job::Write ? " in DoCode" : " in CodeClear"));
  }
}

void ServoCode::SendLine() {
  const size_t p = text_.find('\r', nextLine_);
  Send(text_.substr(nextLine_, p == std::string::npos ? std::string::npos : p - nextLine_));
  nextLine_ = p == std::string::npos ? text_.size() : p + 1;
  ++progress_.linesSent;
}

void ServoCode::StepWrite() {
  const double now = st_.clock.NowMs();
  if (now < dueMs_) return;
  switch (wait_) {
    case Wait::BeforeDownload:
      Send("DL");
      downloadOpen_ = true;
      SendLine();
      wait_ = Wait::Line;
      Arm(kLineMs);
      return;
    case Wait::Line:
      if (progress_.linesSent < progress_.linesTotal) {
        SendLine();
        Arm(kLineMs);
        return;
      }
      Send("\\");
      downloadOpen_ = false;
      progress_.phase = WriteProgress::Burn;
      st_.UpdateStatus("Writing servo code: burn.");
      Send("BP");
      wait_ = Wait::Burn;
      Arm(kSettleMs);
      return;
    case Wait::Burn:
      for (const char* c : {"KPB=2", "KDB=241", "KIB=0"}) Send(c);
      if (st_.vars.MachineModel == 1) {
        for (const char* c : {"KPW=4", "KDW=519", "KIW=0"}) Send(c);
      }
      for (const char* c : {"BV", "I5=0", "I7=0", kCountersReset, "XQ#OUTDAT,1", "XQ#BROKENX,2",
                            "XQ#BROKENY,3", "XQ#BROKENZ,4", "XQ#ESTOP,5", "CFI"}) {
        Send(c);
      }
      Release();
      // The controller's records say whether the program runs; they
      // resume within a record period or two of the restart above.
      progress_.phase = WriteProgress::Verify;
      progress_.verifyUntilMs = st_.clock.NowMs() + kVerifyMs;
      st_.UpdateStatus("Code burn done.");
      st_.UpdateStatus(text_);
      return;
    default:
      return;
  }
}

void ServoCode::StepClear() {
  const double now = st_.clock.NowMs();
  if (now < dueMs_) return;
  if (wait_ == Wait::ClearBurn) {
    Send("BV");
    wait_ = Wait::ClearVariables;
    Arm(kSettleMs);
    return;
  }
  Release();
  st_.Main().SetBackColor(0xFF0000);
  st_.UpdateStatus("Code clear done.");
}

void ServoCode::EndEarly(const std::string& why) {
  if (!Running()) return;
  const Job job = job_;
  // Still the owner: the end of the download goes out before anything the
  // caller sends, which the controller would otherwise store as program.
  if (downloadOpen_) SkipOnError([&] { Send("\\"); });
  Release();
  if (job == Job::Write) {
    SkipOnError([&] {
      Finish(WriteProgress::Failed, "Servo code not written: " + why +
                                        " ended the write; the controller runs no servo code "
                                        "until it is written again.");
    });
  } else {
    // The empty program went out with the click: the code is gone.
    SkipOnError([&] { st_.Main().SetBackColor(0xFF0000); });
    SkipOnError([&] { st_.UpdateStatus("Code clear ended by " + why + "."); });
  }
}

void ServoCode::Release() {
  job_ = Job::None;
  downloadOpen_ = false;
  st_.sched.Enable(kJobTimer, false);
  Sockets& net = st_.sockets;
  st_.port.Release(PortHolder::Write);
  SkipOnError([&] {
    if (net.heldBack == 0) return;
    st_.UpdateStatus("Held back while the controller program was written or erased: " +
                     std::to_string(net.heldBack) + " other command(s), the first \"" +
                     net.firstHeldBack + "\".");
  });
  // The hold-off that follows the click keeps the window locked; the
  // supervisor unlocks it when the hold-off is over.
  SkipOnError([&] {
    if (st_.supervisor.BurnHoldoff == 0) st_.Main().SetEnabled(true);
  });
}

}  // namespace rv
