// The control cycle, run every 9 ms, is an ordered pipeline:
//   1 stopwatch          measure the period between cycle starts
//   2 debug readout      keep the debug refresh timer in step with its box
//   3 settings read      re-read changed scaling / advanced cueing settings
//   4 run switches       the Run check boxes become state requests
//   5 receive poll       game samples, controller records, remote requests
//   6 heartbeat          keep the controller's watchdog and routing fed
//   7 supervisor         links, faults, safety lock, automatic requests
//   8 rotation check     start-up window hold, free-rotate box
//   9 motion             servo update; then the source of the state and the
//                        stream while active, or the deactivation while not
// Each step is skipped on a failure; a failure never stops the cycle.
#include "core/core.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "console/operator_state.h"
#include "core/station.h"
#include "settings/profile_file.h"

namespace rv {

namespace {
// Runs one step; a failure abandons that step only.
template <typename F>
void Step(Core& core, const char* name, F&& f) {
  try {
    if (core.onStep) core.onStep(name);
    f();
  } catch (...) {
  }
}

constexpr uint32_t kGreen = 0x00FF00, kGrey = 0x808080, kLampOn = 0xC04000, kLampOff = 0x404040;
// Gauge bars live and stale (the live colour is the one the layout gives them).
constexpr uint32_t kLive = 0x2E8BC0, kStale = 0xA0A0A0, kStaleText = 0x909090;
}  // namespace

std::string Vars::ModelLabel() const {
  switch (MachineModel) {
    case 0:
      return "ZK2";
    case 1:
      return "ZK7";
    case 2:
      return "ZK2 Orbis";
    default:
      return "";
  }
}

cHiResStop::cHiResStop(Clock& clock) : clock_(clock) {
  frequency_ = clock_.PerfFrequency();
  HasHiResCounter = frequency_ > 0;
}
void cHiResStop::StartTimer() {
  start_ = clock_.PerfCounter();
}
void cHiResStop::StopTimer() {
  elapsed_ = clock_.PerfCounter() - start_;
}
double cHiResStop::ElapsedTime() const {
  return frequency_ > 0 ? static_cast<double>(elapsed_) / static_cast<double>(frequency_) : 0;
}

Core::Core(Station& st) : st_(st), stopwatch_(st.clock) {}

void Core::Load() {
  // 1. The status log needs no set-up beyond its construction.
  SkipOnError([&] { st_.config.PreLoad(); });
  VarsInit();
  RegisterTimers();
  SkipOnError([&] { st_.sockets.StartUp(); });
  FormInit();
  SkipOnError([&] { st_.interlocks.LoadZeroMark(); });
  SkipOnError([&] { st_.sockets.CleanUp(); });
  DoApply();
  SkipOnError([&] { st_.start.DoStart(); });
}

void Core::VarsInit() {
  st_.vars = Vars{};
  st_.DoState(false, MS_NONE);
  Supervisor& sv = st_.supervisor;
  sv.UdpLost = sv.TcpLost = sv.ServoCodeLost = true;
  st_.game.sample.lastSampleTime = 0;
  sv.RecordAge = sv.UdpReplyAge = sv.TcpReplyAge = 10000;
  for (auto& r : st_.config.cfg.recent) r = "empty";
  for (int i = 0; i < 3; ++i) st_.main()("lblRPresets", i).SetCaption("0");
  st_.forms.frmDebug["lblLHomeStatus"].SetCaption("idle");
  st_.forms.frmDebug["lblBHomeStatus"].SetCaption("idle");
  st_.forms.frmDebug["lblRHomeStatus"].SetCaption("idle");
  st_.UpdateStatus("Vars init.");
}

void Core::RegisterTimers() {
  if (timersRegistered_) return;
  timersRegistered_ = true;
  const Vars& v = st_.vars;
  auto reg = [this](const std::string& key, int16_t interval, bool enabled) {
    st_.sched.Add(key, interval, enabled, [this, key] { OnTimerTick(key); });
  };
  reg(v.keyDoLoop, v.intervalDoLoop, false);
  reg(v.keyPVT, v.intervalPVT, true);
  reg(v.keyGUI, v.intervalGUI, true);
  // Only the control cycle needs its exact deadline. Every other timer may
  // run up to one cycle late, which lets it ride on a cycle's wake-up
  // instead of waking the computer on its own (the 5 ms timer that does
  // nothing would otherwise double the wake-ups).
  const double ride = v.intervalDoLoop;
  st_.sched.SetSlack(v.keyPVT, ride);
  st_.sched.SetSlack(v.keyGUI, ride);

  // Window timers are controls: their Enabled and Interval drive the scheduler.
  for (Form* f : st_.forms.All()) {
    for (auto& c : f->controls()) {
      if (c->kind() != ControlKind::Timer) continue;
      Control* ctl = c.get();
      const std::string key = f->name() + "." + ctl->name();
      // A window timer's tick does not re-enter its own handler while a
      // wait inside it pumps events.
      auto busy = std::make_shared<bool>(false);
      st_.sched.Add(key, ctl->interval(), ctl->enabled(), [ctl, busy] {
        if (*busy || !ctl->onTimer) return;
        *busy = true;
        try {
          ctl->onTimer();
        } catch (...) {
        }
        *busy = false;
      });
      st_.sched.SetSlack(key, ride);
    }
    f->AddObserver([this](Form& form, Control* c, Prop p) {
      if (c == nullptr || c->kind() != ControlKind::Timer) return;
      const std::string key = form.name() + "." + c->name();
      if (p == Prop::Enabled) st_.sched.Enable(key, c->enabled());
      if (p == Prop::Interval) st_.sched.SetInterval(key, c->interval());
    });
  }
}

void Core::OnTimerTick(const std::string& key) {
  const Vars& v = st_.vars;
  if (key == v.keyDoLoop) {
    RunCycleTick();
  } else if (key == v.keyPVT) {
    // Nothing is done on this tick.
  } else if (key == v.keyGUI) {
    if (st_.main().visible()) DoGUIUpdate();
  }
}

void Core::RunCycleTick() {
  const Scheduler::Stats& ticks = st_.sched.StatsOf(st_.vars.keyDoLoop);
  // Taken before the cycle runs: a wait inside it may run nested cycles.
  const double start = ticks.lastStart, period = ticks.lastPeriod;
  const uint64_t skipped = ticks.missed - missedSeen_;
  missedSeen_ = ticks.missed;
  const double waitedBefore = waitedMs_;
  const int64_t t0 = st_.clock.PerfCounter();
  DoLoop();
  const double elapsedMs = static_cast<double>(st_.clock.PerfCounter() - t0) * 1000.0 /
                           static_cast<double>(st_.clock.PerfFrequency());
  cycleStats.AddSkipped(start, skipped);
  cycleStats.AddCycle(start, period, elapsedMs - (waitedMs_ - waitedBefore));
  // Once a second is plenty for figures over a minute, and keeps them
  // current for remote readers whether or not the window is open.
  const auto second = static_cast<int64_t>(start / 1000.0);
  if (second != shownSecond_) {
    shownSecond_ = second;
    SkipOnError([&] { st_.diag.ShowCycleFigures(); });
  }
}

void Core::enableTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, true);
}
void Core::disableTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, false);
}
void Core::disableAllTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, false);
  st_.sched.Enable(st_.vars.keyGUI, false);
  st_.sched.Enable(st_.vars.keyPVT, false);
}

bool Core::AcquireInstanceLock() {
  const std::string path = JoinDataPath(st_.opt.dataDir, ".rigvane.lock");
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return true;  // a read-only folder cannot hold a lock; do not refuse to run
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
    anotherInstance = true;
    return false;
  }
  // Holding the lock, this station is the only writer of its files: a
  // temporary file beside them is what a save left when the process was
  // killed mid-way, and nobody will ever finish it.
  for (const std::string& file : {st_.config.ConfigPath(), st_.presets.PresetPath()}) {
    const int n = profile::RemoveStaleTemporaries(file);
    if (n > 0) {
      st_.UpdateStatus("Removed " + std::to_string(n) + " unfinished save(s) of " +
                       std::filesystem::path(file).filename().string() + ".");
    }
  }
  return true;
}

void Core::ReleaseInstanceLock() {
  if (lockFd_ >= 0) {
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

void Core::FormInit() {
  Form& m = st_.main();
  SkipOnError([&] {
    if (anotherInstance) st_.ReportError("Rigvane is already running.", true);
  });
  SkipOnError([&] {
    // The cycle's timing matters more than anything else on this computer;
    // without the right to raise the priority the station still runs.
    if (setpriority(PRIO_PROCESS, 0, -10) != 0) {
      // Not fatal.
    }
  });
  SkipOnError([&] { hookInstalled = true; });
  SkipOnError([&] { m.Show(); });
  SkipOnError([&] { m["txtRemoteIP"].SetText("Waiting..."); });
  SkipOnError([&] {
    for (int i = 0; i < 4; ++i) m("swPB", i).SetBackColor(0xD0D0D0);
    const int idx = st_.config.cfg.cIndex;
    m("swPB", idx).SetBackColor(0xE0E0E0);
    st_.console.DoSwitch(idx);
  });
  SkipOnError([&] {
    const StationConfig& c = st_.config.cfg;
    m["txtGalilPort"].SetText(c.GPort);
    m["txtGalilIP"].SetText(c.GAddress);
    m["txtControlPort"].SetText(c.ControlPort);
    m["txtControlIP"].SetText(c.ControlAddress);
    m["txtRemotePort"].SetText(c.RPort);
    m["txtlPort"].SetText(c.CONPort);
    st_.telemetry.ShowRows();
    if (!m["cmbPresets"].SetListIndex(c.LastPreset)) throw RuntimeError("Invalid property value");
  });
  SkipOnError([&] {
    if (!m["chkZK2DebugActive"].SetValue(st_.config.cfg.ShowDebug)) {
      throw RuntimeError("Invalid property value");
    }
  });
  SkipOnError([&] {
    Control& f0 = m["frm0"];
    f0.SetTop(1980);
    f0.SetLeft(60);
    for (const char* n : {"frm1", "frm2", "frm3"}) {
      m[n].SetTop(f0.top());
      m[n].SetLeft(f0.left());
    }
  });
  SkipOnError([&] {
    manualPanelCurrentTop = 6000;
    st_.manual.manualPanelTop = 5280;
  });
  SkipOnError([&] { m["txtLocalIP"].SetText(st_.sockets.ResolveHost(st_.net.HostName())); });
  SkipOnError([&] {
    if (st_.vars.MachineModel != 1) {
      for (const char* n : {"lblTWheelOn", "lblTBrakeOn", "lblRotationZeroCrossing", "lblTAxis",
                            "lblTC", "frmUIrAxis"}) {
        m[n].SetVisible(false);
      }
      m("PW", 0).SetVisible(false);
    }
  });
  SkipOnError([&] {
    m.SetSize(9825, 9375);
    for (Form* f : st_.forms.All()) {
      for (auto& c : f->controls()) {
        if (c->fontName() == "Commodore 64 Pixelized")
          c->SetFont(c->fontName(), 7.5, c->fontBold());
      }
    }
  });
  SkipOnError([&] { m.SetCaption(std::string(kProductName) + st_.vars.ModelLabel()); });
  SkipOnError([&] { enableTmr(); });
  SkipOnError([&] { m["cmdApply"].SetCaption("Apply"); });
  st_.UpdateStatus("Form init.");
}

void Core::DoApply() {
  Form& m = st_.main();
  st_.supervisor.ApplyHoldoff = 200;
  st_.game.sample.lastSampleTime = 0;
  st_.supervisor.RecordAge = st_.supervisor.UdpReplyAge = st_.supervisor.TcpReplyAge = 10000;
  StationConfig& c = st_.config.cfg;
  c.RPort = m["txtRemotePort"].text();
  c.CONPort = m["txtlPort"].text();
  c.GAddress = m["txtGalilIP"].text();
  c.GPort = m["txtGalilPort"].text();
  c.ControlAddress = m["txtControlIP"].text();
  c.ControlPort = m["txtControlPort"].text();
  m["txtRemoteIP"].SetText("Waiting...");
  Sockets& s = st_.sockets;
  const std::string localPort =
      st_.opt.controllerLocalPort > 0 ? std::to_string(st_.opt.controllerLocalPort) : c.GPort;
  // Games that were asked for their telemetry are told to stop while the
  // sockets are still open.
  SkipOnError([&] { st_.telemetry.Close(); });
  SkipOnError([&] { s.CleanUp(); });
  SkipOnError([&] { s.StartUp(); });
  SkipOnError([&] { s.OpenGameSocket(c.RPort); });
  SkipOnError([&] { st_.telemetry.Apply(); });
  SkipOnError([&] { s.OpenControllerUdp(c.GAddress, c.GPort, localPort); });
  SkipOnError([&] { s.OpenControllerTcp(c.GAddress, c.GPort); });
  SkipOnError([&] { s.OpenRemoteSocket(c.CONPort); });
  SkipOnError([&] { s.StartControl(c.ControlPort); });
  m["cmdApply"].SetCaption("Apply");
  enableTmr();
  s.TcpRestorePending = false;
  s.TcpRestoreCountdown = 0;
}

void Core::DoExit() {
  // Its wait pumps events: a second exit request arriving meanwhile (the
  // exit timer, a signal, a click) must not start the shutdown again.
  if (exited || exiting_) return;
  exiting_ = true;
  hookInstalled = false;
  disableAllTmr();
  st_.main()["tmrZK2Debug"].SetEnabled(false);
  for (const char* cmd : {"AB1", "CB1,2,3,4", "CB 5", "MO", "CFF"}) {
    st_.SendG(std::string(cmd) + "\r");
  }
  if (st_.vars.powerOutputEnabled) st_.SendG("CB7\r");
  WaitMs(200);
  SkipOnError([&] { st_.telemetry.Close(); });
  SkipOnError([&] { st_.sockets.CleanUp(); });
  SkipOnError([&] { st_.config.SaveStationConfig(); });
  ReleaseInstanceLock();
  exited = true;
  if (onExit) onExit(0);
}

void Core::CloseMainWindow() {
  if (st_.sm.servoActive && confirm &&
      !confirm("The servo system is still active; are you sure you want to quit?", "Quit")) {
    return;
  }
  DoExit();
}

void Core::WaitMs(float ms) {
  const uint32_t start = st_.clock.TickCount();
  // Fixed point with four decimals, so 0.25 waits for the next tick.
  const int64_t target = static_cast<int64_t>(std::llround(static_cast<double>(ms) * 10000.0));
  for (;;) {
    const double now = st_.clock.NowMs();
    // Unsigned subtraction carries the 49.7-day wrap of the tick count.
    const uint32_t elapsed = st_.clock.TickCountAt(now) - start;
    const int64_t left = target - static_cast<int64_t>(elapsed) * 10000;
    if (left <= 0) return;
    // The tick count steps at each whole millisecond of the clock: sleep
    // until the step that ends the wait.
    Pump(std::floor(now) + static_cast<double>((left + 9999) / 10000));
  }
}

void Core::Pump(double wakeByMs) {
  const int64_t t0 = st_.clock.PerfCounter();
  st_.pump.ProcessEvents(wakeByMs);
  waitedMs_ += static_cast<double>(st_.clock.PerfCounter() - t0) * 1000.0 /
               static_cast<double>(st_.clock.PerfFrequency());
}

void Core::DoLoop() {
  ++cycles;
  Station& st = st_;
  // The flight recorder keeps every cycle as it ends, also one that manual
  // mode ends early.
  struct RecordAtEnd {
    FlightRecorder& r;
    ~RecordAtEnd() { r.RecordCycle(); }
  } recordAtEnd{st.recorder};
  Step(*this, "stopwatch", [&] {
    stopwatch_.StopTimer();
    st.forms.frmDebug["lblTimerRate"].SetCaption(FormatWhole(stopwatch_.ElapsedTime() * 1000.0));
    stopwatch_.StartTimer();
  });
  // An open debug window stays live: only a hidden one is left to the
  // stored switch, or the window the engineer opened would freeze.
  Step(*this, "debug", [&] {
    st.main()["tmrZK2Debug"].SetEnabled(st.main()["chkZK2DebugActive"].value() == 1 ||
                                        st.forms.frmDebug.visible());
  });
  Step(*this, "settings", [&] {
    if (st.cueing.scalingChanged) ScalingRead();
    if (st.cueing.advancedChanged) AdvancedRead();
  });
  Step(*this, "runswitches", [&] { st.sm.PollRunSwitches(); });
  Step(*this, "receive", [&] { st.game.ProcessComm(); });
  Step(*this, "heartbeat", [&] { st.streaming.Heartbeat(); });
  Step(*this, "supervisor", [&] { st.supervisor.Supervise(); });
  Step(*this, "rotation", [&] { st.streaming.RotationSupervision(); });
  if (st.manual.manualMode) return;
  Step(*this, "servoupdate", [&] { st.streaming.ServoUpdate(); });
  if (st.sm.servoActive) {
    Step(*this, "source", [&] {
      switch (st.sm.currentState) {
        case MS_HOME:
          st.sources.DoLower();
          break;
        case MS_UNHOME:
          st.sources.DoLift();
          break;
        case MS_REACT: {
          const VehicleSample& v = st.game.sample;
          if (v.lastSampleTime != 0 && v.arrivedMs >= 0) {
            const double now = st.clock.NowMs();
            cycleStats.AddSampleAge(now, now - v.arrivedMs);
          }
          st.cueing.DoCuing();
          break;
        }
        default:
          break;
      }
    });
    Step(*this, "activate", [&] { st.streaming.Activate(); });
  } else {
    Step(*this, "deactivate", [&] { st.streaming.Deactivate(); });
  }
}

void Core::ScalingRead() {
  Form& m = st_.main();
  Form& a = st_.forms.frmACuing;
  CueingParams& p = st_.cueing.params;
  auto v = [](Control& c) { return static_cast<double>(c.value()); };
  auto flag = [](Control& c) { return c.value() == 1 ? -1.0f : 0.0f; };
  p.overall = static_cast<float>(v(m["scrOverall"]) * 0.01);
  p.sustained = static_cast<float>(v(m["scrSustained"]) * 0.03);
  p.instant = static_cast<float>(v(m["scrInstant"]) * 0.015);
  p.chassis = static_cast<float>(v(m["scrChassis"]) * 2);
  p.PFA = static_cast<float>(v(m["scrPFA"]));
  p.RFA = static_cast<float>(v(m["scrRFA"]));
  p.ZFA = static_cast<float>(v(m["scrZFA"]));
  p.ROTFA = static_cast<float>(v(m["scrROTFA"]));
  p.pitchCOR = static_cast<float>(v(a["sldPitchCOR"]) * 2 - 100);
  p.maxRotSpeed = static_cast<float>(v(a["sldMaxRotSpeedCR"]));
  p.rotMul = static_cast<float>(v(a["sldRotMulCR"]));
  p.isLFS = flag(a["chkIsLFS"]);
  p.disableRotation = flag(a["chkDisableRotation"]);
  p.invertRot = flag(a["chkInvertRot"]);
  p.useAngularVelocity = flag(a["chkUseAngularVelocity"]);
  p.speedFade = static_cast<float>(v(a["sldSpeedFade"]));
  p.lowSpeedFade = a["chkLowSpeedFade"].value() == 1;
  st_.cueing.scalingChanged = false;
}

void Core::AdvancedRead() {
  Form& a = st_.forms.frmACuing;
  CueingParams& p = st_.cueing.params;
  p.accelBoost = static_cast<float>(a["sldAccelBoost"].value() * 0.01);
  p.decelBoost = static_cast<float>(a["sldDecelBoost"].value() * 0.01);
  p.latScale = static_cast<float>(a["sldLatAccel"].value() * 0.01);
  p.lngScale = static_cast<float>(a["sldLngAccel"].value() * 0.01);
  p.pitchServoAccel =
      Fixed4::FromInt(static_cast<int64_t>(a["sldPitchServoAcceleration"].value()) * 1000);
  p.rollServoAccel =
      Fixed4::FromInt(static_cast<int64_t>(a["sldRollServoAcceleration"].value()) * 1000);
  Streaming& s = st_.streaming;
  s.accelTarget[AC_BACK] = s.accelTarget[DC_BACK] = p.pitchServoAccel;
  s.accelTarget[AC_LR] = s.accelTarget[DC_LR] = p.rollServoAccel;
  s.accelTarget[AC_ROT] = st_.vars.rotAccelTarget;
  s.accelTarget[DC_ROT] = st_.vars.rotDecelTarget;
  st_.cueing.advancedChanged = false;
}

void Core::DoGUIUpdate() {
  if (funcMutex) return;
  funcMutex = true;
  Station& st = st_;
  Form& m = st.main();
  if (m.visible()) {
    const ControllerStatus& cs = st.cs();
    SkipOnError([&] {
      m["shpActiveLight"].SetBorderColor(st.sm.servoActive ? kGreen : kGrey);
      m["shpLiftLight"].SetBorderColor(cs.ButtonStartRequest ? kGreen : kGrey);
    });
    SkipOnError([&] {
      const double target = st.manual.manualPanelTop;
      if (manualPanelCurrentTop != target) {
        manualPanelCurrentTop += (target - manualPanelCurrentTop) / 5.0;
        m["UIpbFrameManual"].SetTop(static_cast<int>(std::lround(manualPanelCurrentTop)));
      }
    });
    SkipOnError([&] {
      Form& d = st.forms.frmDebug;
      for (const char* n :
           {"lblUDPReply", "lblTCPReply", "lblInputFaults", "lblTimerRate", "lblErrorCount"}) {
        m[n].SetCaption(d[n].caption());
      }
    });
    SkipOnError([&] {
      const char* on = "\xC2\xA4";   // ¤
      const char* off = "\xC2\xA1";  // ¡
      const int order[4] = {AX_LEFT, AX_RIGHT, AX_BACK, AX_ROT};
      std::string s;
      for (int i : order) s += cs.ReverseLimitClear[i] ? on : off;
      s += "  ";
      for (int i : order) s += cs.ForwardLimitClear[i] ? on : off;
      m["lblLimitsDings"].SetCaption(s);
    });
    SkipOnError([&] {
      const char* lamps[4] = {"lblLStrutOn", "lblRStrutOn", "lblBStrutOn", "lblTWheelOn"};
      for (int i = 0; i < 4; ++i) m[lamps[i]].SetBackColor(cs.ServoOn[i] ? kLampOn : kLampOff);
    });
    SkipOnError([&] {
      const int sum = cs.Outputs[0] + cs.Outputs[1] + cs.Outputs[2];
      m["lblBrakesOn"].SetBackColor(sum == 0 ? kLampOff : kLampOn);
      m["lblTBrakeOn"].SetBackColor(cs.Outputs[3] == 1 ? kLampOn : kLampOff);
    });
    SkipOnError([&] {
      const double stroke = static_cast<double>(st.vars.strutMax) * st.vars.countsPerUnit;
      Settings::MoveBarGauge(m("SR", 0), m("SR", 1), std::abs(cs.Position[AX_RIGHT]), 2, stroke);
      Settings::MoveBarGauge(m("SL", 0), m("SL", 1), std::abs(cs.Position[AX_LEFT]), 2, stroke);
      Settings::MoveBarGauge(m("SB", 0), m("SB", 1), std::abs(cs.Position[AX_BACK]), 2, stroke);
    });
    SkipOnError([&] {
      m["lblLC"].SetCaption(std::to_string(st.streaming.commanded[AX_LEFT]));
      m["lblRC"].SetCaption(std::to_string(st.streaming.commanded[AX_RIGHT]));
      m["lblBC"].SetCaption(std::to_string(st.streaming.commanded[AX_BACK]));
      m["lblAccel"].SetCaption(std::to_string(st.streaming.accel[AC_ROT]));
    });
    SkipOnError([&] {
      const VehicleSample& v = st.game.sample;
      Settings::MoveBarGauge(m("PX", 0), m("PX", 1), CLng(v.lateral) + 25, 0, 1);
      Settings::MoveBarGauge(m("PY", 0), m("PY", 1), CLng(v.longitudinal) + 25, 0, 1);
      Settings::MoveBarGauge(m("PZ", 0), m("PZ", 1), CLng(v.vertical) + 25, 0, 1);
    });
    SkipOnError([&] {
      if (refreshCounter > 10) {
        st.log.RefreshStatusBox();
        refreshCounter = 0;
      } else {
        ++refreshCounter;
      }
    });
    SkipOnError([&] {
      // A reading that stopped coming shows grey: a frozen bar must not
      // pass for a live one.
      const bool recordStale = ReadStruts(st).stale, gameStale = GameStale(st);
      for (const char* n : {"SL", "SB", "SR"}) m(n, 1).SetBackColor(recordStale ? kStale : kLive);
      for (const char* n : {"PX", "PY", "PZ"}) m(n, 1).SetBackColor(gameStale ? kStale : kLive);
      m["lblTC"].SetForeColor(recordStale ? kStaleText : kNoColour);
    });
    SkipOnError([&] {
      const double speed = st.streaming.rotationSpeed;
      Settings::MoveBarGauge(m("PW", 0), m("PW", 1), CLng(speed / 5600.0) + 25, 0, 1);
      m["lblTC"].SetCaption(std::to_string(cs.Position[AX_ROT]) + " | " + FormatWhole(speed));
    });
  }
  funcMutex = false;
}

}  // namespace rv
