// A scripted controller for manual mode and the strut zero reset: it
// prints INP and SYN records every 20 ms and answers the reset's moves with
// the record lines a real one would print; and a station linked to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "link_rig.h"

namespace rv::test {

inline bool InOrder(const std::vector<std::string>& all, const std::vector<std::string>& want) {
  size_t k = 0;
  for (const auto& c : all) {
    if (k < want.size() && c == want[k]) ++k;
  }
  return k == want.size();
}

// A controller that prints INP and SYN records every 20 ms and moves the
// struts the way the reset's two moves would: up until each reverse limit
// switch opens, down until each strut stops on its bottom.
struct FakeController {
  explicit FakeController(LinkRig& r) : rig(r) {
    rig.sched.Add("test-controller", 20, true, [this] { Tick(); });
  }
  LinkRig& rig;
  size_t seen = 0;
  double upAt = -1, downAt = -1;
  // Left, Back, Right (the record's X, Y, Z), in ms from the move's start;
  // a negative time never comes.
  double topAfter[3] = {8000, 3000, 5000};
  double downMovesFrom[3] = {600, 0, 0};
  double downStopsAt[3] = {7000, 9000, 4000};
  int inputs = kInputsIdle;
  int encoderId = 0;
  int zeroMark = 1;  // the station's mark, as the controller keeps it
  // A controller that drops these commands (a fault on its side).
  bool dropZeroMark = false, dropDp = false;
  bool motorsOn = false, rotationOn = false;
  bool out[4] = {};
  // X, Y, Z (Left, Back, Right): heights above the bottom stops (a lifted
  // seat) and the encoder frame: position = zero - height, so a "DP"
  // moves the zero, and only a complete reset may leave it moved.
  long height[3] = {85000, 84000, 83000};
  long zero[3] = {0, 0, 0};
  long Pos(int s) const { return zero[s] - height[s]; }
  bool bypassSeenOn = false;
  std::function<void(FakeController&)> script;

  double UpMs() const { return upAt < 0 ? -1 : rig.clock.NowMs() - upAt; }
  double DownMs() const { return downAt < 0 ? -1 : rig.clock.NowMs() - downAt; }

  void Tick() {
    for (; seen < rig.net.sent.size(); ++seen) {
      std::string c = rig.net.sent[seen].bytes;
      if (!c.empty() && c.back() == '\r') c.pop_back();
      if (c == "PAX=-173000;PAY=-173000;PAZ=-173000") upAt = rig.clock.NowMs();
      if (c == "PAX=173000;PAY=173000;PAZ=173000") downAt = rig.clock.NowMs();
      if (c == "I13=0") encoderId = 0;
      // Motors and brake outputs as a controller keeps them, so the
      // station's rest check sees what it commanded.
      size_t from = 0;
      while (from <= c.size()) {
        size_t semi = c.find(';', from);
        std::string t = c.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        long a = 0, b = 0, d = 0;
        if (!dropDp && std::sscanf(t.c_str(), "DP%ld,%ld,%ld", &a, &b, &d) == 3) {
          zero[0] = a + height[0];
          zero[1] = b + height[1];
          zero[2] = d + height[2];
        }
        int mark = 0;
        if (!dropZeroMark && std::sscanf(t.c_str(), "ZC=%d", &mark) == 1) zeroMark = mark;
        if (t == "SH") motorsOn = rotationOn = true;
        if (t == "MO") motorsOn = rotationOn = false;
        if (t == "SHD") rotationOn = true;
        if (t == "MOD") rotationOn = false;
        if (t.size() == 3 && (t[0] == 'S' || t[0] == 'C') && t[1] == 'B' && t[2] >= '1' &&
            t[2] <= '4') {
          out[t[2] - '1'] = t[0] == 'S';
        }
        if (semi == std::string::npos) break;
        from = semi + 1;
      }
    }
    bypassSeenOn |= rig.st->vars.AmpFaultBypass;
    if (script) script(*this);
    std::string syn = "SYN";
    for (bool o : out) syn += o ? " 1" : " 0";
    for (int s = 0; s < 3; ++s) {
      int status = motorsOn ? 12 : 44;  // both limit switches clear, still
      const double up = UpMs(), down = DownMs();
      if (down >= 0) {
        if (down >= downMovesFrom[s] && down < downStopsAt[s]) status |= 128;
        if (down >= downStopsAt[s]) height[s] = 0;
      } else if (up >= 0) {
        if (topAfter[s] >= 0 && up >= topAfter[s]) {
          height[s] = 170500;
          status &= ~4;
        } else {
          status |= 128;
        }
      }
      syn += " " + std::to_string(status);
    }
    syn += rotationOn ? " 12" : " 44";
    for (int k = 0; k < 3; ++k) syn += " " + std::to_string(Pos(k));
    syn += " 0 0 0 0 0 0 0 0\r\n";
    InpFields f;
    f.inputs = inputs;
    f.encoderId = encoderId;
    f.zeroMark = zeroMark;
    rig.net.Queue(Sock::ControllerUdp, Inp(f), kController);
    rig.net.Queue(Sock::ControllerUdp, syn, kController);
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    rig.net.Queue(Sock::ControllerTcp, ":", kController);
  }
};

// Booted and linked to the scripted controller; log and capture empty.
struct ManualRig : LinkRig {
  ManualRig() {
    Boot();
    // A first start without settings reports its empty port fields.
    st->log.DismissError();
    Run(3000);
    lines.clear();
    net.ClearSent();
    ctl.seen = 0;
  }
  Manual& Man() { return st->manual; }
  FakeController ctl{*this};

  // The reset's own lines, in the order logged.
  std::vector<std::string> HomingLines() const {
    static const std::set<std::string> kMine = {
        "Starting up move.",
        "Hit L limit top.",
        "Hit B limit top.",
        "Hit R limit top.",
        "All reverse limits trig.",
        "Exited up move.",
        "Starting down move.",
        "Hit L limit bottom.",
        "Hit B limit bottom.",
        "Hit R limit bottom.",
        "All forward limits trig.",
        "Resetting servo system...",
        "Exiting PauseMotion timeout.",
        "Aborted Zero Motion.",
        "E-Stop during home; exiting.",
        "Brake On from Manual Exit",
        "Motion stop error; homing sequence aborted. - Fatal: False",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Back encoder error; homing sequence aborted. - Fatal: False",
        "Left strut did not reach its top limit; homing sequence aborted. - Fatal: False",
        "Back and Right struts did not reach their bottom limits; homing sequence aborted. - "
        "Fatal: False"};
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (kMine.count(l) != 0) out.push_back(l);
    }
    return out;
  }
};

}  // namespace rv::test
