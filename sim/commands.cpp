// Host command lines: the download of a program, the statements a host may
// send, and the commands shared with programs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "sim/controller.h"

namespace sim {

namespace {

// A download line longer than this, or one past kMaxProgramLines, marks the whole download as too
// long but does not end it.
constexpr size_t kMaxLineLength = 80;

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string PositionText(int64_t v) {
  char buf[32];
  // Non-negative values get a leading space so both signs take the same width: 42 prints " 42",
  // -42 prints "-42".
  std::snprintf(buf, sizeof buf, v < 0 ? "%lld" : " %lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

std::string Controller::CommandLine(int handle, std::string_view line) {
  // While this handle downloads, each line is stored raw until one holds a backslash. Lines from
  // other handles still run as commands meanwhile.
  if (dlHandle_ >= 0 && dlHandle_ == handle) {
    size_t bs = line.find('\\');
    if (bs == std::string_view::npos) {
      if (line.size() > kMaxLineLength || dlLines_.size() >= kMaxProgramLines) {
        dlTooLong_ = true;
      } else {
        dlLines_.emplace_back(line);
      }
      return {};  // silent while downloading
    }
    std::string_view before = line.substr(0, bs);
    // A backslash alone on its line adds nothing, so "\" ends the download without adding an empty
    // line.
    if (!TrimView(before).empty()) dlLines_.emplace_back(before);
    // Download mode ends before any error check, so after a failed download the next line from
    // this handle runs as a command.
    dlHandle_ = -1;
    if (dlTooLong_) {
      SetError(60);
      return "?";
    }
    Program p;
    int err = 0;
    if (!CompileProgram(dlLines_, p, err)) {
      SetError(err);
      return "?";
    }
    // The running program is replaced only when the whole download compiled.
    program_ = std::move(p);
    dlLines_.clear();
    return ":";
  }
  std::string reply;
  // Each statement appends its own reply, so a line of two accepted statements answers "::".
  for (auto piece : SplitStatements(line)) {
    std::string_view t = TrimView(piece);
    if (t == "DL") {
      // DL is refused while any of the eight threads runs; replies already built for earlier
      // statements on the line stay before the "?".
      for (const auto& th : threads_) {
        if (th.running) {
          SetError(17);
          return reply + "?";
        }
      }
      dlHandle_ = handle;
      dlLines_.clear();
      dlTooLong_ = false;
      return reply;  // the rest of the line is not a command
    }
    Stmt s = CompileStatement(t, vars_);
    std::string r;
    // CF is handled here because it needs the handle: "CFI" routes unsolicited output to this
    // handle, any other suffix routes it to none.
    if (s.kind == StmtKind::Command && s.name == "CF") {
      if (s.suffix == "I") {
        cfiHandle_ = handle;
      } else {
        cfiHandle_ = -1;
      }
      r = ":";
    } else {
      r = ExecHost(handle, s);
    }
    reply += r;
  }
  return reply;
}

// Kinds that succeed return at once; failures leave the switch with a code, which is stored as the
// error code before "?" is answered.
std::string Controller::ExecHost(int /*handle*/, const Stmt& s) {
  std::string reply;
  int err = 0;
  switch (s.kind) {
    case StmtKind::Empty:
      return ":";
    case StmtKind::Bad:
      err = s.error;
      break;
    case StmtKind::Assign:
      // Assigned values keep four decimals: 1.23456 stores 1.2346.
      vars_.At(s.varSlot) = std::round(Eval(s.cond) * 10000) / 10000;
      return ":";
    case StmtKind::Message:
      Message(s, true, reply);
      return reply + ":";
    case StmtKind::Execute: {
      int pc = program_.Label(s.name);
      // Without a thread expression the program starts in thread 0.
      double t = s.hasCond ? Eval(s.cond) : 0;
      if (pc < 0) {
        err = 10;
      } else if (!(t >= 0 && t <= 7)) {
        err = 6;
      } else if (threads_[static_cast<size_t>(t)].running) {
        err = 19;
      } else {
        StartThread(static_cast<size_t>(t), pc);
        return ":";
      }
      break;
    }
    case StmtKind::Halt:
      if (s.hasCond) {
        double t = Eval(s.cond);
        if (!(t >= 0 && t <= 7)) {
          err = 6;
          break;
        }
        // Halting one thread resets it to a default Thread, clearing its counter and any saved
        // state.
        threads_[static_cast<size_t>(t)] = Thread{};
      } else {
        HaltThreads();
      }
      return ":";
    case StmtKind::Command:
      if (s.name == "BP" || s.name == "BV") {
        Burn(s.name == "BP", s.name == "BV");
        return ":";
      }
      if (s.name == "TC") {
        // TC or TC0 answers the code alone, TC1 adds its text, any other mode is error 6 and keeps
        // the code; a successful read clears it to 0.
        double mode = s.args.empty() ? 0 : Eval(*s.args[0]);
        std::string text = std::to_string(errorCode_);
        if (mode == 1) {
          static const std::pair<int, const char*> kTexts[] = {
              {0, "No Error"},
              {1, "Unrecognized command "},
              {2, "Command only valid from program "},
              {3, "Command not valid in program "},
              {4, "Operand error "},
              {5, "Input buffer full "},
              {6, "Number out of range "},
              {7, "Command not valid while running "},
              {9, "Variable error "},
              {10, "Empty program line or undefined label "},
              {17, "ED and DL not valid while program running"},
              {19, "Application strand already executing "},
              {20, "Begin not valid with motor off "},
              {21, "Begin not valid while running "},
              {22, "Begin not possible due to Limit Switch "},
              {60, "Download error - line too long or too many lines"},
              {61, "Duplicate or bad label"},
          };
          for (auto& [c, t] : kTexts) {
            // A code missing from the table is answered with the number alone.
            if (c == errorCode_) text += std::string(" ") + t;
          }
        } else if (mode != 0) {
          err = 6;
          break;
        }
        errorCode_ = 0;
        return " " + text + "\r\n:";
      }
      if (s.name == "RS") {
        // A reset, not a power cycle: the Ethernet connections stay.
        LoadStore();
        ResetHardware(true);
        return ":";
      }
      // A plain ST also halts all program threads before ExecCommand stops motion; ST with axis
      // letters only stops motion.
      if (s.name == "ST" && s.suffix.empty()) HaltThreads();
      err = ExecCommand(s, false, reply);
      // Commands that produce output, such as TP, put their lines before the ":".
      if (err == 0) return reply.empty() ? ":" : reply + ":";
      break;
    default:
      err = 2;  // program flow only makes sense inside a program
      break;
  }
  SetError(err);
  return "?";
}

// Gathers a value per axis first, then dispatches by name; returns 0 on success or an error code,
// and the reply is filled only by TP and TE.
int Controller::ExecCommand(const Stmt& s, bool fromProgram, std::string& reply) {
  const std::string& n = s.name;
  auto axesOf = [&](std::string_view letters) {
    std::array<bool, 4> m{};
    // An empty suffix selects all four axes.
    if (letters.empty()) {
      m.fill(true);
    } else {
      for (char c : letters) m[static_cast<size_t>(AxisIndex(c))] = true;
    }
    return m;
  };
  // Values per axis of a positional, "X=" or "*=" command.
  std::array<std::optional<double>, 4> vals{};
  // The "*=" form gives every axis the same value.
  if (s.allAxes) {
    double v = Eval(*s.args[0]);
    vals.fill(v);
  } else {
    // An "X="-style form starts at its axis, positional forms at the first; an empty position
    // leaves its axis without a value.
    int first = s.assignAxis >= 0 ? s.assignAxis : 0;
    int limit = (n == "PV") ? 1 : 4;  // PVX=p,v,t is one axis's triple
    // Too many values for the axes left is an operand error: three values starting at axis 2 give
    // 5 > 4.
    if (n != "PV" && static_cast<int>(s.args.size()) + first > 4) return 4;
    for (size_t k = 0; k < s.args.size(); ++k) {
      if (static_cast<int>(k) >= limit) break;
      size_t ax = static_cast<size_t>(first) + k;
      if (ax > 3) return 4;
      if (s.args[k]) vals[ax] = Eval(*s.args[k]);
    }
  }
  // Every set value is range-checked before any is applied, so one bad value rejects the command
  // with 6 and changes no axis.
  auto each = [&](double lo, double hi, auto&& apply) {
    for (size_t i = 0; i < 4; ++i) {
      if (vals[i] && (*vals[i] < lo || *vals[i] > hi || std::isnan(*vals[i]))) return 6;
    }
    for (size_t i = 0; i < 4; ++i) {
      if (vals[i]) apply(axes_[i], i, *vals[i]);
    }
    return 0;
  };
  constexpr double kBig = 2147483647.0;

  if (n == "SB" || n == "CB") {
    if (s.args.empty()) return 4;
    double o = std::round(Eval(*s.args[0]));
    if (!(o >= 1 && o <= 16)) return 6;
    // Outputs 1 to 16 map to bits 0 to 15: output 3 is 1 << 2.
    uint32_t bit = 1u << (static_cast<int>(o) - 1);
    outputs_ = n == "SB" ? (outputs_ | bit) : (outputs_ & ~bit);
    return 0;
  }
  if (n == "SH" || n == "MO") {
    auto m = axesOf(s.suffix);
    for (size_t i = 0; i < 4; ++i) {
      if (!m[i]) continue;
      AxisState& a = axes_[i];
      a.mode = AxisState::Mode::Idle;
      a.cmdVel = 0;
      a.motorOn = n == "SH";
      // Switching on takes the actual position as commanded: no jump.
      a.cmd = std::round(a.act);
      a.target = a.cmd;
      a.posErrArmed = true;
    }
    return 0;
  }
  if (n == "ST") {
    auto m = axesOf(s.suffix);
    for (size_t i = 0; i < 4; ++i) {
      // Only moving axes enter Stop; idle ones stay idle.
      if (m[i] && axes_[i].mode != AxisState::Mode::Idle) axes_[i].mode = AxisState::Mode::Stop;
    }
    return 0;
  }
  if (n == "AB") {
    double mode = s.args.empty() ? 0 : Eval(*s.args[0]);
    // AB0 aborts motion and halts programs; AB1 aborts motion only.
    if (mode != 0 && mode != 1) return 6;
    AbortMotion();
    if (mode == 0) HaltThreads();
    return 0;
  }
  if (n == "BG") {
    auto m = axesOf(s.suffix);
    for (size_t i = 0; i < 4; ++i) {
      // The motor check covers all selected axes before any starts, so error 20 starts none.
      if (m[i] && !axes_[i].motorOn) return 20;
    }
    for (size_t i = 0; i < 4; ++i) {
      if (!m[i]) continue;
      AxisState& a = axes_[i];
      if (a.jogSelected) {
        // The limit and running checks come per axis inside this loop, so axes before the failing
        // one have already begun.
        if (a.jog < 0 && ReverseLimit(static_cast<int>(i))) return 22;
        // A BG while already jogging only confirms the speed: the station
        // sends "JG,,,S;BGW" every cycle.
        a.mode = AxisState::Mode::Jog;
      } else {
        if (a.mode == AxisState::Mode::Position) return 21;
        BeginPosition(i, a.target);
      }
    }
    return 0;
  }
  if (n == "TP" || n == "TE") {
    // TP and TE are answered only to a host; from a program they give 3.
    if (fromProgram) return 3;
    auto m = axesOf(s.suffix);
    std::string line;
    for (size_t i = 0; i < 4; ++i) {
      if (!m[i]) continue;
      if (!line.empty()) line += ",";
      int ax = static_cast<int>(i);
      line += PositionText(n == "TP" ? Position(ax) : Error(ax));
    }
    reply = line + "\r\n";
    return 0;
  }
  if (n == "SP") return each(0, 22000000, [](AxisState& a, size_t, double v) { a.sp = v; });
  if (n == "AC") return each(1024, 1073740800, [](AxisState& a, size_t, double v) { a.ac = v; });
  if (n == "DC") return each(1024, 1073740800, [](AxisState& a, size_t, double v) { a.dc = v; });
  if (n == "TL") return each(0, 9.998, [](AxisState& a, size_t, double v) { a.tl = v; });
  if (n == "ER") return each(1, kBig, [](AxisState& a, size_t, double v) { a.er = v; });
  if (n == "BL") return each(-kBig - 1, kBig, [](AxisState& a, size_t, double v) { a.bl = v; });
  if (n == "FL") return each(-kBig - 1, kBig, [](AxisState& a, size_t, double v) { a.fl = v; });
  if (n == "KP") return each(0, 1023.875, [](AxisState& a, size_t, double v) { a.kp = v; });
  if (n == "KD") return each(0, 4095.875, [](AxisState& a, size_t, double v) { a.kd = v; });
  if (n == "KI") return each(0, 255.999, [](AxisState& a, size_t, double v) { a.ki = v; });
  if (n == "PV") return 0;  // no position-velocity-time mode: clearing one is a no-op
  if (n == "PT") {
    return each(0, 1, [](AxisState& a, size_t, double v) {
      bool on = v != 0;
      // Turning tracking on first aligns the target with the commanded position, so a later PR
      // adds to where the axis is commanded.
      if (on && !a.tracking) a.target = a.cmd;
      a.tracking = on;
    });
  }
  if (n == "PA" || n == "PR") {
    bool rel = n == "PR";
    return each(-kBig - 1, kBig, [&](AxisState& a, size_t i, double v) {
      a.jogSelected = false;
      // PR adds to the last target: target 1000 and PR 250 give 1250. While tracking the move
      // begins at once, otherwise it waits for BG.
      double t = std::round(rel ? a.target + v : v);
      if (a.tracking) {
        BeginPosition(i, t);
      } else {
        a.target = t;
      }
    });
  }
  if (n == "JG") {
    return each(-22000000, 22000000, [](AxisState& a, size_t, double v) {
      a.jog = v;
      a.jogSelected = true;
    });
  }
  if (n == "DP") {
    return each(-kBig - 1, kBig, [](AxisState& a, size_t, double v) {
      // The height base - act is kept: act 500, base 1500 and DP 0 give act 0, base 1000.
      double h = a.base - a.act;
      v = std::round(v);
      a.act = v;
      a.base = v + h;
      a.cmd = v;
      a.target = v;
      a.cmdVel = 0;
      a.mode = AxisState::Mode::Idle;
      a.lastEnc = std::llround(v);
    });
  }
  if (n == "CW") {
    // CW without an argument means mode 2; only mode 1 sets cw1_.
    double mode = s.args.empty() ? 2 : Eval(*s.args[0]);
    if (mode != 1 && mode != 2) return 6;
    cw1_ = mode == 1;
    return 0;
  }
  // The host path handles these names before reaching here, so only programs get 3 for them; any
  // other unknown name is error 1.
  if (fromProgram && (n == "DL" || n == "BP" || n == "BV" || n == "TC" || n == "CF" || n == "RS")) {
    return 3;
  }
  return 1;
}

}  // namespace sim
