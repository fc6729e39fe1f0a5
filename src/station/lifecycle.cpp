#include "station/lifecycle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "core/error_policy.h"
#include "settings/profile_file.h"
#include "station/station.h"

namespace rv {

void Lifecycle::Load() {
  // The status log needs no set-up beyond its construction.
  SkipOnError([&] { st_.config.PreLoad(); });
  VarsInit();
  st_.cycle.RegisterTimers();
  SkipOnError([&] { st_.sockets.StartUp(); });
  FormInit();
  SkipOnError([&] { st_.interlocks.LoadZeroMark(); });
  SkipOnError([&] { st_.claim.Load(); });
  SkipOnError([&] { st_.sockets.CleanUp(); });
  DoApply();
  SkipOnError([&] { st_.start.DoStart(); });
}

void Lifecycle::VarsInit() {
  st_.vars = Vars{};
  st_.DoState(false, MS_NONE);
  Supervisor& sv = st_.supervisor;
  sv.UdpLost = sv.TcpLost = sv.ServoCodeLost = true;
  st_.game.sample.lastSampleTime = 0;
  sv.RecordAge = sv.UdpReplyAge = sv.TcpReplyAge = 10000;
  for (auto& r : st_.config.cfg.recent) r = "empty";
  for (int i = 0; i < 3; ++i) st_.Main()("lblRPresets", i).SetCaption("0");
  st_.forms.frmDebug["lblLHomeStatus"].SetCaption("idle");
  st_.forms.frmDebug["lblBHomeStatus"].SetCaption("idle");
  st_.forms.frmDebug["lblRHomeStatus"].SetCaption("idle");
  st_.UpdateStatus("Vars init.");
}

bool Lifecycle::AcquireInstanceLock() {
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
  for (const std::string& file : {st_.config.ConfigPath(), st_.presets.PresetPath(),
                                  JoinDataPath(st_.opt.dataDir, "seat-heights.txt"),
                                  JoinDataPath(st_.opt.dataDir, "zero-unknown.txt")}) {
    const int n = profile::RemoveStaleTemporaries(file);
    if (n > 0) {
      st_.UpdateStatus("Removed " + std::to_string(n) + " unfinished save(s) of " +
                       std::filesystem::path(file).filename().string() + ".");
    }
  }
  return true;
}

void Lifecycle::ReleaseInstanceLock() {
  if (lockFd_ >= 0) {
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

void Lifecycle::FormInit() {
  Form& m = st_.Main();
  SkipOnError([&] {
    if (anotherInstance) st_.ReportError("Rigvane is already running.", true);
  });
  // The cycle's timing matters more than anything else on this computer;
  // without the right to raise the priority the station still runs.
  (void)setpriority(PRIO_PROCESS, 0, -10);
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
      m[n].SetTop(f0.Top());
      m[n].SetLeft(f0.Left());
    }
  });
  SkipOnError([&] {
    st_.console.manualPanelCurrentTop = 6000;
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
      for (auto& c : f->Controls()) {
        if (c->FontName() == "Commodore 64 Pixelized")
          c->SetFont(c->FontName(), 7.5, c->FontBold());
      }
    }
  });
  SkipOnError([&] { m.SetCaption(std::string(kProductName) + st_.vars.ModelLabel()); });
  SkipOnError([&] { st_.cycle.EnableTmr(); });
  SkipOnError([&] { m["cmdApply"].SetCaption("Apply"); });
  st_.UpdateStatus("Form init.");
}

void Lifecycle::DoApply() {
  Form& m = st_.Main();
  st_.supervisor.ApplyHoldoff = 200;
  st_.game.sample.lastSampleTime = 0;
  st_.supervisor.RecordAge = st_.supervisor.UdpReplyAge = st_.supervisor.TcpReplyAge = 10000;
  StationConfig& c = st_.config.cfg;
  c.RPort = m["txtRemotePort"].Text();
  c.CONPort = m["txtlPort"].Text();
  c.GAddress = m["txtGalilIP"].Text();
  c.GPort = m["txtGalilPort"].Text();
  c.ControlAddress = m["txtControlIP"].Text();
  c.ControlPort = m["txtControlPort"].Text();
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
  st_.cycle.EnableTmr();
  s.TcpRestorePending = false;
  s.TcpRestoreCountdown = 0;
}

void Lifecycle::DoExit() {
  // Once only, whoever asks again (the exit timer, a signal, a click).
  if (exited || exiting_) return;
  exiting_ = true;
  st_.cycle.DisableAllTmr();
  // A write of the controller program would hold back the commands below.
  SkipOnError([&] { st_.servoCode.EndEarly("the station's exit"); });
  // A zero reset's next step would never come: it ends here, sending nothing.
  SkipOnError([&] { st_.zero.EndForExit(); });
  // Nothing drives the machine any more: every claim on the port ends.
  st_.port.EndAll();
  // A servo reset still settling must not switch the power output on again.
  SkipOnError([&] { st_.start.EndForExit(); });
  st_.Main()["tmrZK2Debug"].SetEnabled(false);
  for (const char* cmd : {"AB1", "CB1,2,3,4", "CB 5", "MO", "CFF"}) {
    st_.SendG(std::string(cmd) + "\r");
  }
  if (st_.vars.powerOutputEnabled) st_.SendG("CB7\r");
  // The commands are with the sockets already; the controller gets its
  // moment before they close. A plain sleep: nothing is left to run, and
  // no click or request may start anything now.
  st_.clock.Sleep(200);
  SkipOnError([&] { st_.telemetry.Close(); });
  SkipOnError([&] { st_.sockets.CleanUp(); });
  SkipOnError([&] { st_.config.SaveStationConfig(); });
  ReleaseInstanceLock();
  exited = true;
  if (onExit) onExit(0);
}

void Lifecycle::CloseMainWindow() {
  if (st_.sm.servoActive && confirm &&
      !confirm("The servo system is still active; are you sure you want to quit?", "Quit")) {
    return;
  }
  DoExit();
}

}  // namespace rv
