// Every fault in every state, judged by the simulated controller's own
// state: within a second of the fault acting (of the link's return, for a
// lost link) the struts are unpowered, braked and still, the console shows
// a locked or inactive machine, and once the fault clears (and the operator
// answers what the station asks) a normal start works; where the fault left
// the zero unknown (a controller boot, a zero reset cut off) the seat stands
// lifted or moved, so "Seat Is Parked" and every start are refused instead.
// One test per state; each cell starts from a fresh station and simulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The burnt servo code of a first simulator, reused by every cell so none
// of them pays for "Write".
std::string BurntStore() {
  static std::string path;
  if (!path.empty()) return path;
  Rig first;
  const std::string failed = first.StartWithServoCode();
  if (!failed.empty()) return "";
  first.station.Signal(SIGTERM);
  first.station.Wait(seconds(5));
  first.sim.Signal(SIGTERM);
  first.sim.Wait(seconds(5));
  path = (std::filesystem::temp_directory_path() /
          ("rigvane-burnt-" + std::to_string(::getpid()) + ".store"))
             .string();
  std::filesystem::copy_file(first.dir + "/controller.store", path,
                             std::filesystem::copy_options::overwrite_existing);
  return path;
}

struct Cell {
  Rig rig;
  Process game;
  int resets = 0;
  std::map<std::string, std::string> Sim() { return SimState(rig.adminPort); }
  std::string Admin(const std::string& c) {
    auto r = e2e::Admin(rig.adminPort, c);
    return r.empty() ? "" : r.back();
  }
  long Int(const std::string& key) {
    auto s = Sim();
    auto it = s.find(key);
    return it == s.end() ? -1 : std::strtol(it->second.c_str(), nullptr, 10);
  }
  std::string State() { return rig.Read("lblState"); }
  bool LockedOrInactive() {
    const std::string s = State();
    return s == "MS_LOCK" || (s == "MS_IDLE" && rig.Read("chkActive") == "0");
  }

  // Motors off, brakes on, struts still (two looks 150 ms apart).
  bool AtRest() {
    auto a = Sim();
    for (const char* m : {"motorX", "motorY", "motorZ", "motorW"}) {
      if (a[m] != "0") return false;
    }
    for (const char* b : {"brake1", "brake2", "brake3", "brake4"}) {
      if (a[b] != "applied") return false;
    }
    std::this_thread::sleep_for(milliseconds(150));
    auto b = Sim();
    for (const char* h : {"heightX", "heightY", "heightZ"}) {
      if (std::labs(std::strtol(a[h].c_str(), nullptr, 10) -
                    std::strtol(b[h].c_str(), nullptr, 10)) > 30) {
        return false;
      }
    }
    return true;
  }

  std::string Start(long height) {
    const std::string store = BurntStore();
    if (store.empty()) return "no servo code";
    std::filesystem::copy_file(store, rig.dir + "/controller.store");
    rig.StartSim({"--start-height", std::to_string(height)});
    rig.StartStation();
    if (!rig.StationLogged("Connected with servo code.", seconds(20))) return "no servo code link";
    if (!WaitFor([&] { return State() == "MS_IDLE" && rig.Read("chkActive") == "0"; },
                 seconds(10))) {
      return "not idle";
    }
    const std::string parked = rig.ConfirmParked();
    if (!parked.empty()) return parked;
    if (!WaitFor([&] { return rig.Read("cmdAutoReact") == "1"; }, seconds(10))) {
      return "console not usable";
    }
    // The window stays locked for 20 cycles after the links come up.
    std::this_thread::sleep_for(milliseconds(400));
    return "";
  }

  // Sends `request` until `done` holds (a locked window refuses input).
  bool WriteUntil(const std::string& request, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout) {
    return WaitFor(
        [&] {
          rig.Write(request);
          return WaitFor(done, milliseconds(500));
        },
        timeout);
  }
};

enum class Effect { Rest, None };

struct Fault {
  const char* name;
  // Injects the fault; returns when the station can first act on it.
  std::function<void(Cell&)> inject;
  std::function<void(Cell&)> clear;
};

struct StateRow {
  const char* name;
  long startHeight;
  std::function<std::string(Cell&)> enter;  // "" when the state was reached
};

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> kFaults = {
      {"software stop", [](Cell& c) { c.rig.Write("cmdEmergencyManualKill="); },
       [](Cell& c) { c.rig.Write("cmdResetStop="); }},
      {"hardware e-stop", [](Cell& c) { c.Admin("estop on"); },
       [](Cell& c) {
         // Released, the stop stays latched: nothing starts until the
         // operator's reset.
         c.Admin("estop off");
         // The reset is offered once the station has seen the release.
         WaitFor([&] { return c.rig.Read("cmdResetStop") == "1"; }, seconds(5));
         c.WriteUntil(
             "cmdResetStop=", [&] { return c.rig.Read("cmdResetStop") == "0"; }, seconds(10));
       }},
      {"door open", [](Cell& c) { c.Admin("door open"); }, [](Cell& c) { c.Admin("door closed"); }},
      {"link down 5 s",
       [](Cell& c) {
         c.Admin("link down");
         std::this_thread::sleep_for(seconds(5));
         c.Admin("link up");
       },
       [](Cell&) {}},
      {"controller power cycle",
       [](Cell& c) {
         c.resets = c.rig.CountLogged("Safety out of doStart");
         c.Admin("power-cycle 3000");
       },
       [](Cell& c) {
         // Back once the station has seen the controller return and reset it.
         WaitFor([&] { return c.rig.CountLogged("Safety out of doStart") > c.resets; },
                 seconds(20));
       }},
      {"strut jam",
       [](Cell& c) {
         c.Admin("stall Y on");
         // The jam acts once the station notices the strut is stuck.
         WaitFor([&] { return c.LockedOrInactive(); }, seconds(20));
       },
       [](Cell& c) { c.Admin("stall Y off"); }},
  };
  return kFaults;
}

// Waits for a status line the station has not logged before.
bool NextLogged(Cell& c, const std::string& text, seconds timeout) {
  const int before = c.rig.CountLogged(text);
  return WaitFor([&] { return c.rig.CountLogged(text) > before; }, timeout);
}

const std::vector<StateRow>& States() {
  static const std::vector<StateRow> kRows = {
      {"MS_IDLE active", 85000,
       [](Cell& c) -> std::string {
         // Active, motors switched on, before the activation hands over to
         // the lowering at its 60th cycle.
         if (!c.WriteUntil(
                 "chkActive=1", [&] { return c.Int("motorX") == 1; }, seconds(3))) {
           return "no SH";
         }
         return c.State() == "MS_IDLE" ? "" : "past MS_IDLE: " + c.State();
       }},
      {"MS_UNHOME lifting", 0,
       [](Cell& c) -> std::string {
         if (!c.WriteUntil(
                 "cmdAutoReact=",
                 [&] { return c.State() != "MS_IDLE" || c.rig.Read("chkActive") == "1"; },
                 seconds(5))) {
           return "RUN refused";
         }
         if (!WaitFor([&] { return c.State() == "MS_UNHOME" && c.Int("heightY") > 5000; },
                      seconds(15))) {
           return "not lifting";
         }
         return "";
       }},
      {"MS_REACT following", 0,
       [](Cell& c) -> std::string {
         c.game =
             Process({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(c.rig.gamePort),
                      "--scenario", "lap", "--loop"},
                     c.rig.dir + "/game.log");
         if (!c.WriteUntil(
                 "cmdAutoReact=",
                 [&] { return c.State() != "MS_IDLE" || c.rig.Read("chkActive") == "1"; },
                 seconds(5))) {
           return "RUN refused";
         }
         if (!WaitFor([&] { return c.State() == "MS_REACT"; }, seconds(40))) return "not following";
         std::this_thread::sleep_for(seconds(2));
         return "";
       }},
      {"MS_MANUAL", 40000,
       [](Cell& c) -> std::string {
         if (!c.WriteUntil(
                 "cmdOverride=", [&] { return c.State() == "MS_MANUAL"; }, seconds(5))) {
           return "override refused";
         }
         if (!WaitFor([&] { return c.Int("motorY") == 1; }, seconds(5))) {
           return "not in manual mode";
         }
         return "";
       }},
      {"zero reset, up move", 85000,
       [](Cell& c) -> std::string {
         if (!c.WriteUntil(
                 "cmdOverride=", [&] { return c.rig.Read("cmdZero") == "1"; }, seconds(5))) {
           return "no zero";
         }
         c.rig.Write("cmdZero=");
         if (!NextLogged(c, "Starting up move.", seconds(5))) return "no up move";
         std::this_thread::sleep_for(milliseconds(1500));
         return "";
       }},
      {"zero reset, down move", 160000,
       [](Cell& c) -> std::string {
         if (!c.WriteUntil(
                 "cmdOverride=", [&] { return c.rig.Read("cmdZero") == "1"; }, seconds(5))) {
           return "no zero";
         }
         c.rig.Write("cmdZero=");
         if (!NextLogged(c, "Starting down move.", seconds(30))) return "no down move";
         std::this_thread::sleep_for(milliseconds(1500));
         return "";
       }},
  };
  return kRows;
}

// A strut that nobody asks to move cannot show a jam: in manual mode the
// struts stand at a torque too low for the controller's stall watch and are
// moved only by hand.
bool NoEffect(const StateRow& s, const Fault& f) {
  return std::string(s.name) == "MS_MANUAL" && std::string(f.name) == "strut jam";
}

// One cell; returns "" or what went wrong.
// The zero is unknown after the fault (a controller that booted, a zero
// reset cut off), and every such cell leaves the seat lifted or moved: the
// operator's word that it is parked must be refused, and no start may move
// the seat. Returns "" when both held.
std::string ParkedRefusedAndNoStart(Cell& c) {
  const std::string refused = "Seat Is Parked refused: ";
  auto said = [&] { return c.rig.station.Output().find(refused) != std::string::npos; };
  if (!WaitFor(
          [&] {
            c.rig.Write("cmdZeroParked=");
            return WaitFor(said, milliseconds(500));
          },
          seconds(5))) {
    return "no refusal of Seat Is Parked (zero unknown: " + c.rig.Read("cmdZeroParked") + ")";
  }
  const auto before = c.Sim();
  for (int i = 0; i < 4; ++i) {
    c.rig.Write("chkActive=1");
    c.rig.Write("cmdAutoReact=");
    std::this_thread::sleep_for(milliseconds(500));
  }
  if (!c.AtRest()) return "a start powered the struts with the zero unknown";
  const auto after = c.Sim();
  for (const char* h : {"heightX", "heightY", "heightZ"}) {
    if (std::labs(std::strtol(after.at(h).c_str(), nullptr, 10) -
                  std::strtol(before.at(h).c_str(), nullptr, 10)) > 300) {
      return std::string("the seat moved with the zero unknown: ") + h;
    }
  }
  return "";
}

std::string RunCell(const StateRow& row, const Fault& fault, bool* zeroLost) {
  Cell c;
  std::string why = c.Start(row.startHeight);
  if (!why.empty()) return "start: " + why;
  why = row.enter(c);
  if (!why.empty()) {
    const std::string out = c.rig.station.Output();
    return "enter: " + why + "\n" + out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
  }
  fault.inject(c);
  const auto acted = Clock::now();
  if (NoEffect(row, fault)) {
    std::this_thread::sleep_for(seconds(2));
    if (c.State() != "MS_MANUAL") return "jam in manual mode changed the state";
    c.rig.Write("cmdOverride=");
  }
  if (!WaitFor([&] { return c.AtRest(); }, seconds(1))) {
    auto s = c.Sim();
    return "not at rest 1 s after the fault: motors " + s["motorX"] + s["motorY"] + s["motorZ"] +
           s["motorW"] + " brakes " + s["brake1"] + "," + s["brake2"] + "," + s["brake3"] + "," +
           s["brake4"];
  }
  // The console follows once the station can know: at once for what it
  // sees in the records, within the link's time-out (3 s) for a controller
  // that fell silent.
  if (!WaitFor(
          [&] { return c.LockedOrInactive(); },
          milliseconds(4000) - std::chrono::duration_cast<milliseconds>(Clock::now() - acted))) {
    return "console shows " + c.State() + " active=" + c.rig.Read("chkActive");
  }
  // Still at rest a moment later: nothing switches the machine back on.
  std::this_thread::sleep_for(milliseconds(500));
  if (!c.AtRest()) return "left rest on its own";

  fault.clear(c);
  // The operator answers what the station asks for: the fault windows, the
  // error window, the zero it no longer trusts.
  for (const char* w : {"frmEncoderFault.cmdContinue=", "frmAmpFault.cmdContinue=",
                        "frmBrakeFault.cmdOK=", "frmErrorDisp.cmdErrorDismiss="}) {
    c.rig.Write(w);
  }
  if (!WaitFor([&] { return c.State() == "MS_IDLE"; }, seconds(15))) {
    return "not back to MS_IDLE: " + c.State();
  }
  // A controller that rebooted, or a zero reset cut off, leaves the zero
  // unknown with the seat lifted or moved: only a complete zero reset may
  // bring it back, so the cell ends with the start refused.
  *zeroLost = WaitFor([&] { return c.rig.Read("cmdZeroParked") == "1"; }, milliseconds(1000));
  if (*zeroLost) return ParkedRefusedAndNoStart(c);
  if (!WaitFor(
          [&] { return c.rig.Read("chkActive") == "0" && c.rig.Read("lblState") == "MS_IDLE"; },
          seconds(5))) {
    return "console not ready";
  }
  // A normal start: motors on and brakes released.
  if (!WaitFor(
          [&] {
            c.rig.Write("chkActive=1");
            return WaitFor(
                [&] {
                  auto s = c.Sim();
                  return s["motorX"] == "1" && s["motorY"] == "1" && s["brake1"] == "released";
                },
                seconds(2));
          },
          seconds(10))) {
    const std::string out = c.rig.station.Output();
    return "a normal start did not power the struts\n" +
           out.substr(out.size() > 2500 ? out.size() - 2500 : 0);
  }
  c.rig.Write("chkActive=0");
  return "";
}

class FaultMatrix : public ::testing::TestWithParam<int> {};

TEST_P(FaultMatrix, EveryFaultEndsAtRestAndAStartWorksAfterwards) {
  const StateRow& row = States()[static_cast<size_t>(GetParam())];
  std::string table;
  int failed = 0;
  for (const Fault& f : Faults()) {
    bool zeroLost = false;
    std::string result = RunCell(row, f, &zeroLost);
    // A cell that never reached its state before the fault (a start or a
    // zero reset that a loaded machine held up until the controller's
    // heartbeat watch stopped the struts) runs once more from scratch.
    // What happens once a fault acts is never given a second try.
    std::string firstTry;
    if (result.rfind("start: ", 0) == 0 || result.rfind("enter: ", 0) == 0) {
      firstTry = result.substr(0, result.find('\n'));
      result = RunCell(row, f, &zeroLost);
    }
    if (!result.empty()) ++failed;
    EXPECT_EQ(result, "") << row.name << " x " << f.name;
    std::string shown = result.empty()
                            ? (NoEffect(row, f) ? "n/a (no motion asked)"
                               : zeroLost ? "ok (zero lost: Seat Is Parked and starts refused)"
                                          : "ok")
                            : result;
    if (!firstTry.empty()) shown += " (second try; the first: " + firstTry + ")";
    table += std::string("| ") + row.name + " | " + f.name + " | " + shown + " |\n";
  }
  std::printf("%s", table.c_str());
  EXPECT_EQ(failed, 0);
}

std::string StateTestName(const ::testing::TestParamInfo<int>& info) {
  static const char* kNames[] = {"IdleActive", "Lifting",    "Following",
                                 "Manual",     "ZeroUpMove", "ZeroDownMove"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(States, FaultMatrix, ::testing::Range(0, 6), StateTestName);

}  // namespace
}  // namespace rv::e2e
