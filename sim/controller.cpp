#include "sim/controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

constexpr double kDt = 0.001;
// Servo loop: the actual position chases the commanded one with this gain
// (1/s), so a strut running at 10000 counts/s trails by about 170 counts.
constexpr double kLoopGain = 60;
// Torque model, volts: the seat's weight on a strut (pushing up is negative),
// friction, and how much acceleration one volt buys.
constexpr double kStrutLoad = -2.0;
constexpr double kFriction = 0.3;
constexpr double kAccelPerVolt = 500000;
// Lines one thread may run in one millisecond before it yields; a loop that
// jumps back also yields, so a busy wait costs one pass per millisecond.
constexpr int kLinesPerTick = 100;
constexpr size_t kMaxProgramLines = 2000;
constexpr size_t kMaxLineLength = 80;

double sgn(double v) {
  return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

std::string_view trimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string positionText(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 0 ? "%lld" : " %lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

int Controller::Program::label(std::string_view name) const {
  for (const auto& [n, pc] : labels) {
    if (n == name) return pc;
  }
  return -1;
}

Controller::Controller(Options options) : options_(std::move(options)), rng_(options_.seed) {
  inputs_ = 1u << 5;  // input 6: seat button released
  if (options_.randomZero) {
    std::uniform_real_distribution<double> height(20000, 150000);
    std::uniform_int_distribution<int> zero(-400000, 400000);
    for (size_t i = 0; i < 3; ++i) {
      double h = std::round(height(rng_));
      axes_[i].act = zero(rng_);
      axes_[i].base = axes_[i].act + h;
    }
  }
  loadStore();
  resetHardware(true);
  if (options_.startHeight >= 0) {
    for (size_t i = 0; i < 3; ++i) {
      AxisState& a = axes_[i];
      a.act = a.cmd = a.target = -options_.startHeight;
      a.base = 0;
      a.lastEnc = std::llround(a.act);
    }
  }
}

double Controller::height(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  return a.base - a.act;
}
int32_t Controller::position(int i) const {
  return static_cast<int32_t>(std::llround(axes_[static_cast<size_t>(i)].act));
}
int32_t Controller::error(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  return static_cast<int32_t>(std::llround(a.cmd) - std::llround(a.act));
}
size_t Controller::programLines() const {
  return program_.lines.size();
}
bool Controller::reverseLimit(int i) const {
  return i < 3 && height(i) > kReverseSwitch;
}

int Controller::status(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  int s = 0;
  if (a.mode != AxisState::Mode::Idle) s |= 128;
  if (std::abs(error(i)) > a.er) s |= 64;
  if (!a.motorOn) s |= 32;
  s |= 8;  // no forward limit switch is wired
  if (!reverseLimit(i)) s |= 4;
  return s;
}

double Controller::variable(std::string_view name) const {
  auto s = vars_.find(name);
  return s ? vars_.at(*s) : 0.0;
}

void Controller::setInput(int n, bool on) {
  if (n == 84) {
    input84_ = on;
  } else if (n >= 1 && n <= 8) {
    if (on) {
      inputs_ |= 1u << (n - 1);
    } else {
      inputs_ &= ~(1u << (n - 1));
    }
  }
}
bool Controller::input(int n) const {
  if (n == 84) return input84_;
  return n >= 1 && n <= 8 && ((inputs_ >> (n - 1)) & 1u);
}

std::vector<Unsolicited> Controller::takeUnsolicited() {
  std::vector<Unsolicited> out;
  out.swap(out_);
  return out;
}

// ---------------------------------------------------------------- power

void Controller::resetHardware(bool /*keepMechanics*/) {
  haltThreads();
  for (size_t i = 0; i < 4; ++i) {
    AxisState& a = axes_[i];
    double h = a.base - a.act;
    AxisState fresh;
    fresh.jammed = a.jammed;
    // The encoder counts from zero wherever the axis stands at power-up.
    fresh.act = 0;
    fresh.base = h;
    fresh.cmd = 0;
    fresh.target = 0;
    a = fresh;
  }
  outputs_ = 0;
  errorCode_ = 0;
  cfiHandle_ = -1;
  cw1_ = false;
  dlHandle_ = -1;
  dlLines_.clear();
  out_.clear();
  vars_.reset();
  for (const auto& [name, v] : burntVars_) vars_.at(vars_.slot(name)) = v;
  program_ = Program{};
  int err = 0;
  if (!burntProgram_.empty() && compileProgram(burntProgram_, program_, err)) {
    int pc = program_.label("AUTO");
    if (pc >= 0) startThread(0, pc);
  }
}

void Controller::powerCycle(int64_t bootMs) {
  loadStore();
  resetHardware(true);
  bootUntil_ = now_ + bootMs;
  ++powerCycles_;
}

void Controller::loadStore() {
  if (options_.storePath.empty()) return;
  std::ifstream in(options_.storePath);
  if (!in) return;
  std::string line;
  if (!std::getline(in, line) || line != "rigvane-sim store 1") return;
  std::vector<std::string> prog;
  std::vector<std::pair<std::string, double>> vars;
  size_t n = 0;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "program %zu", &n) != 1) return;
  for (size_t i = 0; i < n && i < kMaxProgramLines && std::getline(in, line); ++i) {
    prog.push_back(line);
  }
  if (std::getline(in, line) && std::sscanf(line.c_str(), "variables %zu", &n) == 1) {
    for (size_t i = 0; i < n && std::getline(in, line); ++i) {
      std::istringstream ls(line);
      std::string name;
      double v = 0;
      if (ls >> name >> v) vars.emplace_back(name, v);
    }
  }
  burntProgram_ = std::move(prog);
  burntVars_ = std::move(vars);
}

void Controller::burn(bool program, bool variables) {
  if (program) burntProgram_ = program_.lines;
  if (variables) {
    burntVars_.clear();
    const auto& names = vars_.names();
    for (size_t i = 0; i < names.size(); ++i) {
      burntVars_.emplace_back(names[i], vars_.at(static_cast<int>(i)));
    }
  }
  if (options_.storePath.empty()) return;
  std::string tmp = options_.storePath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return;
    out << "rigvane-sim store 1\n";
    out << "program " << burntProgram_.size() << "\n";
    for (const auto& l : burntProgram_) out << l << "\n";
    out << "variables " << burntVars_.size() << "\n";
    char buf[64];
    for (const auto& [name, v] : burntVars_) {
      std::snprintf(buf, sizeof buf, "%.17g", v);
      out << name << " " << buf << "\n";
    }
  }
  std::rename(tmp.c_str(), options_.storePath.c_str());
}

// ---------------------------------------------------------------- program store

bool Controller::compileProgram(const std::vector<std::string>& lines, Program& out, int& err) {
  Program p;
  p.lines = lines;
  std::vector<int> ifStack;
  std::vector<int> elseOf;  // per IF on the stack, the ELSE statement or -1
  for (size_t ln = 0; ln < lines.size(); ++ln) {
    p.lineStart.push_back(static_cast<int>(p.stmts.size()));
    auto pieces = splitStatements(lines[ln]);
    for (auto piece : pieces) {
      Stmt s = compileStatement(piece, vars_);
      int pc = static_cast<int>(p.stmts.size());
      if (s.kind == StmtKind::Label) {
        if (p.label(s.name) >= 0) {
          err = 61;
          return false;
        }
        p.labels.emplace_back(s.name, pc);
      } else if (s.kind == StmtKind::If) {
        ifStack.push_back(pc);
        elseOf.push_back(-1);
      } else if (s.kind == StmtKind::Else && !ifStack.empty()) {
        elseOf.back() = pc;
      } else if (s.kind == StmtKind::Endif && !ifStack.empty()) {
        int ifPc = ifStack.back();
        int elsePc = elseOf.back();
        ifStack.pop_back();
        elseOf.pop_back();
        if (elsePc >= 0) {
          p.stmts[static_cast<size_t>(ifPc)].elseTarget = elsePc + 1;
          p.stmts[static_cast<size_t>(elsePc)].endifTarget = pc + 1;
        } else {
          p.stmts[static_cast<size_t>(ifPc)].elseTarget = pc + 1;
        }
      }
      p.stmts.push_back(std::move(s));
      p.lineOf.push_back(static_cast<int>(ln));
    }
  }
  // An IF without ENDIF skips to the end when false.
  for (auto& s : p.stmts) {
    if (s.kind == StmtKind::If && s.elseTarget < 0) s.elseTarget = static_cast<int>(p.stmts.size());
    if (s.kind == StmtKind::Else && s.endifTarget < 0) {
      s.endifTarget = static_cast<int>(p.stmts.size());
    }
  }
  out = std::move(p);
  return true;
}

// ---------------------------------------------------------------- commands

std::string Controller::commandLine(int handle, std::string_view line) {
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
    if (!trimView(before).empty()) dlLines_.emplace_back(before);
    dlHandle_ = -1;
    if (dlTooLong_) {
      setError(60);
      return "?";
    }
    Program p;
    int err = 0;
    if (!compileProgram(dlLines_, p, err)) {
      setError(err);
      return "?";
    }
    program_ = std::move(p);
    dlLines_.clear();
    return ":";
  }
  std::string reply;
  for (auto piece : splitStatements(line)) {
    std::string_view t = trimView(piece);
    if (t == "DL") {
      for (const auto& th : threads_) {
        if (th.running) {
          setError(17);
          return reply + "?";
        }
      }
      dlHandle_ = handle;
      dlLines_.clear();
      dlTooLong_ = false;
      return reply;  // the rest of the line is not a command
    }
    Stmt s = compileStatement(t, vars_);
    std::string r;
    if (s.kind == StmtKind::Command && s.name == "CF") {
      if (s.suffix == "I") {
        cfiHandle_ = handle;
      } else {
        cfiHandle_ = -1;
      }
      r = ":";
    } else {
      r = execHost(handle, s);
    }
    reply += r;
  }
  return reply;
}

std::string Controller::execHost(int /*handle*/, const Stmt& s) {
  std::string reply;
  int err = 0;
  switch (s.kind) {
    case StmtKind::Empty:
      return ":";
    case StmtKind::Bad:
      err = s.error;
      break;
    case StmtKind::Assign:
      vars_.at(s.varSlot) = std::round(eval(s.cond) * 10000) / 10000;
      return ":";
    case StmtKind::Message:
      message(s, true, reply);
      return reply + ":";
    case StmtKind::Execute: {
      int pc = program_.label(s.name);
      double t = s.hasCond ? eval(s.cond) : 0;
      if (pc < 0) {
        err = 10;
      } else if (t < 0 || t > 7) {
        err = 6;
      } else if (threads_[static_cast<size_t>(t)].running) {
        err = 19;
      } else {
        startThread(static_cast<size_t>(t), pc);
        return ":";
      }
      break;
    }
    case StmtKind::Halt:
      if (s.hasCond) {
        double t = eval(s.cond);
        if (t < 0 || t > 7) {
          err = 6;
          break;
        }
        threads_[static_cast<size_t>(t)] = Thread{};
      } else {
        haltThreads();
      }
      return ":";
    case StmtKind::Command:
      if (s.name == "BP" || s.name == "BV") {
        burn(s.name == "BP", s.name == "BV");
        return ":";
      }
      if (s.name == "TC") {
        double mode = s.args.empty() ? 0 : eval(*s.args[0]);
        std::string text = std::to_string(errorCode_);
        if (mode == 1) {
          static const std::pair<int, const char*> texts[] = {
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
          for (auto& [c, t] : texts) {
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
        loadStore();
        resetHardware(true);
        return ":";
      }
      if (s.name == "ST" && s.suffix.empty()) haltThreads();
      err = execCommand(s, false, reply);
      if (err == 0) return reply.empty() ? ":" : reply + ":";
      break;
    default:
      err = 2;  // program flow only makes sense inside a program
      break;
  }
  setError(err);
  return "?";
}

int Controller::execCommand(const Stmt& s, bool fromProgram, std::string& reply) {
  const std::string& n = s.name;
  auto axesOf = [&](std::string_view letters) {
    std::array<bool, 4> m{};
    if (letters.empty()) {
      m.fill(true);
    } else {
      for (char c : letters) m[static_cast<size_t>(axisIndex(c))] = true;
    }
    return m;
  };
  // Values per axis of a positional, "X=" or "*=" command.
  std::array<std::optional<double>, 4> vals{};
  if (s.allAxes) {
    double v = eval(*s.args[0]);
    vals.fill(v);
  } else {
    int first = s.assignAxis >= 0 ? s.assignAxis : 0;
    int limit = (n == "PV") ? 1 : 4;  // PVX=p,v,t is one axis's triple
    if (n != "PV" && static_cast<int>(s.args.size()) + first > 4) return 4;
    for (size_t k = 0; k < s.args.size(); ++k) {
      if (static_cast<int>(k) >= limit) break;
      size_t ax = static_cast<size_t>(first) + k;
      if (ax > 3) return 4;
      if (s.args[k]) vals[ax] = eval(*s.args[k]);
    }
  }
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
    double o = std::round(eval(*s.args[0]));
    if (o < 1 || o > 16) return 6;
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
      if (m[i] && axes_[i].mode != AxisState::Mode::Idle) axes_[i].mode = AxisState::Mode::Stop;
    }
    return 0;
  }
  if (n == "AB") {
    double mode = s.args.empty() ? 0 : eval(*s.args[0]);
    if (mode != 0 && mode != 1) return 6;
    abortMotion();
    if (mode == 0) haltThreads();
    return 0;
  }
  if (n == "BG") {
    auto m = axesOf(s.suffix);
    for (size_t i = 0; i < 4; ++i) {
      if (m[i] && !axes_[i].motorOn) return 20;
    }
    for (size_t i = 0; i < 4; ++i) {
      if (!m[i]) continue;
      AxisState& a = axes_[i];
      if (a.jogSelected) {
        if (a.jog < 0 && reverseLimit(static_cast<int>(i))) return 22;
        // A BG while already jogging only confirms the speed: the station
        // sends "JG,,,S;BGW" every cycle.
        a.mode = AxisState::Mode::Jog;
      } else {
        if (a.mode == AxisState::Mode::Position) return 21;
        beginPosition(i, a.target);
      }
    }
    return 0;
  }
  if (n == "TP" || n == "TE") {
    if (fromProgram) return 3;
    auto m = axesOf(s.suffix);
    std::string line;
    for (size_t i = 0; i < 4; ++i) {
      if (!m[i]) continue;
      if (!line.empty()) line += ",";
      int ax = static_cast<int>(i);
      line += positionText(n == "TP" ? position(ax) : error(ax));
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
      if (on && !a.tracking) a.target = a.cmd;
      a.tracking = on;
    });
  }
  if (n == "PA" || n == "PR") {
    bool rel = n == "PR";
    return each(-kBig - 1, kBig, [&](AxisState& a, size_t i, double v) {
      a.jogSelected = false;
      double t = std::round(rel ? a.target + v : v);
      if (a.tracking) {
        beginPosition(i, t);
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
    double mode = s.args.empty() ? 2 : eval(*s.args[0]);
    if (mode != 1 && mode != 2) return 6;
    cw1_ = mode == 1;
    return 0;
  }
  if (fromProgram && (n == "DL" || n == "BP" || n == "BV" || n == "TC" || n == "CF" || n == "RS")) {
    return 3;
  }
  return 1;
}

void Controller::beginPosition(size_t i, double target) {
  AxisState& a = axes_[i];
  a.target = std::clamp(target, a.bl, a.fl);
  if (a.motorOn && a.target != a.cmd) a.mode = AxisState::Mode::Position;
}

void Controller::abortMotion() {
  for (auto& a : axes_) {
    a.mode = AxisState::Mode::Idle;
    a.cmdVel = 0;
    a.target = a.cmd;
  }
}

// ---------------------------------------------------------------- interpreter

void Controller::startThread(size_t t, int pc) {
  Thread& th = threads_[t];
  th = Thread{};
  th.running = true;
  th.pc = pc;
  th.wakeAt = now_;
  th.atRef = now_;
}

void Controller::haltThreads() {
  for (auto& th : threads_) th = Thread{};
}

double Controller::operand(Operand o, int idx) const {
  size_t i = static_cast<size_t>(idx);
  switch (o) {
    case Operand::TP:
    case Operand::TD:
      return position(idx);
    case Operand::TE:
      return error(idx);
    case Operand::TT:
      return std::round(axes_[i].torque * 10000) / 10000;
    case Operand::TV:
      return static_cast<double>(axes_[i].velSum * 1000 / 250);
    case Operand::TS:
      return status(idx);
    case Operand::ER:
      return axes_[i].er;
    case Operand::LF:
      return 1;
    case Operand::LR:
      return reverseLimit(idx) ? 0 : 1;
    case Operand::TI:
      return idx == 0 ? static_cast<double>(inputs_ & 0xFFu) : 0;
    case Operand::TC:
      return errorCode_;
  }
  return 0;
}

double Controller::termValue(const Term& t) const {
  double v = 0;
  switch (t.kind) {
    case Term::Kind::Number:
      v = t.number;
      break;
    case Term::Kind::Var:
      v = vars_.at(t.index);
      break;
    case Term::Kind::Operand:
      v = operand(t.operand, t.index);
      break;
    case Term::Kind::Group:
      v = eval(*t.sub);
      break;
    case Term::Kind::Func: {
      double a = eval(*t.sub);
      if (t.func == Func::Abs) {
        v = std::fabs(a);
      } else {
        int k = static_cast<int>(std::lround(std::clamp(a, -1e6, 1e6)));
        v = t.func == Func::In ? (input(k) ? 1 : 0) : (output(k) ? 1 : 0);
      }
      break;
    }
  }
  return t.negate ? -v : v;
}

double Controller::eval(const Expr& e) const {
  double acc = termValue(e.terms[0]);
  for (size_t k = 0; k < e.ops.size(); ++k) {
    double r = termValue(e.terms[k + 1]);
    auto bits = [](double v) { return static_cast<int64_t>(std::clamp(v, -9e15, 9e15)); };
    switch (e.ops[k]) {
      case Op::Add:
        acc += r;
        break;
      case Op::Sub:
        acc -= r;
        break;
      case Op::Mul:
        acc *= r;
        break;
      case Op::Div:
        acc = r == 0 ? 0 : acc / r;
        break;
      case Op::And:
        acc = static_cast<double>(bits(acc) & bits(r));
        break;
      case Op::Or:
        acc = static_cast<double>(bits(acc) | bits(r));
        break;
      case Op::Eq:
        acc = acc == r ? 1 : 0;
        break;
      case Op::Ne:
        acc = acc != r ? 1 : 0;
        break;
      case Op::Lt:
        acc = acc < r ? 1 : 0;
        break;
      case Op::Gt:
        acc = acc > r ? 1 : 0;
        break;
      case Op::Le:
        acc = acc <= r ? 1 : 0;
        break;
      case Op::Ge:
        acc = acc >= r ? 1 : 0;
        break;
    }
  }
  return acc;
}

void Controller::message(const Stmt& s, bool toHost, std::string& reply) {
  std::string line;
  for (const auto& item : s.items) {
    if (item.isText) {
      line += item.text;
    } else {
      line += formatValue(eval(item.expr), item.format, item.width, item.decimals);
    }
  }
  line += "\r\n";
  if (toHost) {
    reply += line;
    return;
  }
  if (cfiHandle_ < 0) return;
  if (cw1_) {
    for (auto& c : line) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80u);
  }
  out_.push_back({cfiHandle_, std::move(line)});
}

Controller::Exec Controller::execInThread(size_t t, const Stmt& s, int& err) {
  Thread& th = threads_[t];
  switch (s.kind) {
    case StmtKind::Empty:
    case StmtKind::Label:
    case StmtKind::Endif:
      return Exec::Next;
    case StmtKind::Bad:
      err = s.error;
      return Exec::Stop;
    case StmtKind::Assign:
      vars_.at(s.varSlot) = std::round(eval(s.cond) * 10000) / 10000;
      return Exec::Next;
    case StmtKind::If:
      if (eval(s.cond) != 0) return Exec::Next;
      th.pc = s.elseTarget;
      return Exec::Jumped;
    case StmtKind::Else:
      th.pc = s.endifTarget;
      return Exec::Jumped;
    case StmtKind::Jump: {
      if (s.hasCond && eval(s.cond) == 0) return Exec::Next;
      int pc = program_.label(s.name);
      if (pc < 0) {
        err = 10;
        return Exec::Stop;
      }
      th.pc = pc;
      return Exec::Jumped;
    }
    case StmtKind::End:
      th.running = false;
      return Exec::Stop;
    case StmtKind::Return:
      if (th.inPoserr) {
        th.inPoserr = false;
        th.running = th.savedRunning;
        th.pc = th.savedPc;
        th.wakeAt = th.savedWake;
        return Exec::Yield;
      }
      th.running = false;
      return Exec::Stop;
    case StmtKind::Wait: {
      double ms = std::max(0.0, eval(s.cond));
      th.wakeAt = now_ + static_cast<int64_t>(std::llround(ms));
      th.pc++;
      return Exec::Yield;
    }
    case StmtKind::At: {
      double v = eval(s.cond);
      if (v == 0) {
        th.atRef = now_;
        return Exec::Next;
      }
      int64_t n = static_cast<int64_t>(std::llround(std::fabs(v)));
      int64_t due = th.atRef + n;
      if (v < 0) th.atRef = due;
      th.pc++;
      if (due <= now_) return Exec::Jumped;
      th.wakeAt = due;
      return Exec::Yield;
    }
    case StmtKind::Message: {
      std::string unused;
      message(s, false, unused);
      return Exec::Next;
    }
    case StmtKind::Execute: {
      int pc = program_.label(s.name);
      double tt = s.hasCond ? eval(s.cond) : 0;
      if (pc < 0) {
        err = 10;
        return Exec::Stop;
      }
      if (tt < 0 || tt > 7) {
        err = 6;
        return Exec::Stop;
      }
      size_t target = static_cast<size_t>(tt);
      if (target == t) {
        th.pc = pc;
        return Exec::Jumped;
      }
      startThread(target, pc);
      return Exec::Next;
    }
    case StmtKind::Halt:
      if (s.hasCond) {
        double tt = eval(s.cond);
        if (tt >= 0 && tt <= 7) threads_[static_cast<size_t>(tt)] = Thread{};
      } else {
        haltThreads();
      }
      return threads_[t].running ? Exec::Next : Exec::Stop;
    case StmtKind::Command: {
      std::string unused;
      err = execCommand(s, true, unused);
      if (err != 0) return Exec::Stop;
      return threads_[t].running ? Exec::Next : Exec::Stop;
    }
  }
  return Exec::Next;
}

void Controller::runThread(size_t t) {
  Thread& th = threads_[t];
  if (!th.running || now_ < th.wakeAt) return;
  const int total = static_cast<int>(program_.stmts.size());
  int lines = 0;
  bool first = true;
  for (int guard = 0; guard < 4 * kLinesPerTick; ++guard) {
    if (th.pc < 0 || th.pc >= total) {
      th.running = false;  // ran off the end of the program
      return;
    }
    int before = th.pc;
    int err = 0;
    Exec r = execInThread(t, program_.stmts[static_cast<size_t>(before)], err);
    if (err != 0) {
      setError(err);
      threads_[t] = Thread{};
      return;
    }
    if (r == Exec::Stop || r == Exec::Yield || !threads_[t].running) return;
    if (r == Exec::Next) th.pc = before + 1;
    if (th.pc < 0 || th.pc >= total) continue;
    int lineBefore = program_.lineOf[static_cast<size_t>(before)];
    int lineAfter = program_.lineOf[static_cast<size_t>(th.pc)];
    if (r == Exec::Jumped && th.pc <= before && !first) return;  // one loop pass per tick
    if (lineAfter != lineBefore) {
      first = false;
      if (++lines >= kLinesPerTick) return;
    }
  }
}

// ---------------------------------------------------------------- physics

void Controller::stepAxis(size_t i) {
  AxisState& a = axes_[i];
  const bool strut = i < 3;
  using Mode = AxisState::Mode;

  // Profiler.
  if (!a.motorOn) {
    a.mode = Mode::Idle;
    a.cmdVel = 0;
  }
  if (strut && reverseLimit(static_cast<int>(i)) && a.cmdVel < 0 &&
      (a.mode == Mode::Position || a.mode == Mode::Jog)) {
    a.mode = Mode::Stop;  // the switch stops motion towards it
  }
  auto approach = [&](double vdes) {
    bool speeding =
        (a.cmdVel == 0) || (sgn(vdes) == sgn(a.cmdVel) && std::fabs(vdes) > std::fabs(a.cmdVel));
    double rate = (speeding ? a.ac : a.dc) * kDt;
    a.cmdVel += std::clamp(vdes - a.cmdVel, -rate, rate);
  };
  switch (a.mode) {
    case Mode::Idle:
      break;
    case Mode::Position: {
      double d = a.target - a.cmd;
      double vdes = sgn(d) * std::min(a.sp, std::sqrt(2 * a.dc * std::fabs(d)));
      approach(vdes);
      double next = a.cmd + a.cmdVel * kDt;
      if (std::fabs(d) < 0.5 || (d > 0 && next >= a.target) || (d < 0 && next <= a.target)) {
        a.cmd = a.target;
        a.cmdVel = 0;
        a.mode = Mode::Idle;
      } else {
        a.cmd = next;
      }
      break;
    }
    case Mode::Jog: {
      approach(a.jog);
      double next = a.cmd + a.cmdVel * kDt;
      if (next < a.bl || next > a.fl) {
        a.mode = Mode::Stop;
      } else {
        a.cmd = next;
      }
      break;
    }
    case Mode::Stop:
      approach(0);
      a.cmd += a.cmdVel * kDt;
      if (a.cmdVel == 0) a.mode = Mode::Idle;
      break;
  }

  // Servo loop and mechanics.
  const bool released = strut ? brakeReleased(i) : output(4);
  const bool free = a.motorOn && released && !a.jammed;
  const double load = strut ? kStrutLoad : 0.0;
  const double e = a.cmd - a.act;
  if (!a.motorOn) {
    a.torque = 0;
    a.actVel = 0;
    a.cmd = a.act;  // the commanded position follows a motor that is off
  } else {
    double vdes = kLoopGain * e;
    double accel = (vdes - a.actVel) / kDt;
    double moving = free ? sgn(a.actVel != 0 ? a.actVel : vdes) : 0;
    double need = (released ? load : 0) + accel / kAccelPerVolt + kFriction * moving;
    double t = std::clamp(need, -a.tl, a.tl);
    a.torque = t;
    if (free) {
      if (t != need) accel = (t - load - kFriction * moving) * kAccelPerVolt;
      a.actVel += accel * kDt;
      a.act += a.actVel * kDt;
      if (strut) {
        double h = a.base - a.act;
        if (h < 0) {
          a.act = a.base;
          a.actVel = 0;
        } else if (h > kTopStop) {
          a.act = a.base - kTopStop;
          a.actVel = 0;
        }
      }
    } else {
      a.actVel = 0;
    }
  }

  // Velocity filter over the last quarter second of encoder steps.
  int64_t enc = std::llround(a.act);
  int32_t stepCounts =
      static_cast<int32_t>(std::clamp<int64_t>(enc - a.lastEnc, -1000000, 1000000));
  a.lastEnc = enc;
  a.velSum += stepCounts - a.velRing[a.velIdx];
  a.velRing[a.velIdx] = stepCounts;
  a.velIdx = (a.velIdx + 1) % a.velRing.size();
}

void Controller::checkErrorLimits() {
  int poserr = program_.label("POSERR");
  for (size_t i = 0; i < 4; ++i) {
    AxisState& a = axes_[i];
    bool over = a.motorOn && std::abs(error(static_cast<int>(i))) > a.er;
    if (!over) {
      a.posErrArmed = true;
      continue;
    }
    if (!a.posErrArmed) continue;
    a.posErrArmed = false;
    Thread& th = threads_[0];
    if (poserr < 0 || th.inPoserr) continue;
    th.savedRunning = th.running;
    th.savedPc = th.pc;
    th.savedWake = th.wakeAt;
    th.inPoserr = true;
    th.running = true;
    th.pc = poserr;
    th.wakeAt = now_;
  }
}

void Controller::step() {
  ++now_;
  for (size_t i = 0; i < 4; ++i) stepAxis(i);
  checkErrorLimits();
  for (size_t t = 0; t < threads_.size(); ++t) runThread(t);
}

// ---------------------------------------------------------------- state

std::string Controller::stateReport() const {
  std::ostringstream o;
  static const char* names[] = {"X", "Y", "Z", "W"};
  o << "time_ms=" << now_ << "\n";
  for (int i = 0; i < 4; ++i) {
    const AxisState& a = axes_[static_cast<size_t>(i)];
    o << "pos" << names[i] << "=" << position(i) << "\n";
    o << "target" << names[i] << "=" << std::llround(a.target) << "\n";
    o << "err" << names[i] << "=" << error(i) << "\n";
    o << "torque" << names[i] << "=" << std::round(a.torque * 10000) / 10000 << "\n";
    o << "status" << names[i] << "=" << status(i) << "\n";
    o << "motor" << names[i] << "=" << (a.motorOn ? 1 : 0) << "\n";
    if (i < 3) {
      o << "height" << names[i] << "=" << std::llround(height(i)) << "\n";
      o << "jam" << names[i] << "=" << (a.jammed ? 1 : 0) << "\n";
    }
  }
  o << "jog=" << axes_[3].jog << "\n";
  for (int b = 1; b <= 4; ++b)
    o << "brake" << b << "=" << (output(b) ? "released" : "applied") << "\n";
  o << "outputs=" << (outputs_ & 0xFFu) << "\n";
  o << "inputs=" << (inputs_ & 0xFFu) << "\n";
  o << "input84=" << (input84_ ? 1 : 0) << "\n";
  o << "program_lines=" << program_.lines.size() << "\n";
  o << "threads=";
  bool any = false;
  for (size_t t = 0; t < threads_.size(); ++t) {
    if (threads_[t].running) {
      o << (any ? "," : "") << t;
      any = true;
    }
  }
  o << "\n";
  for (int k = 1; k <= 14; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "I%d", k);
    o << name << "=" << variable(name) << "\n";
  }
  o << "ZM=" << variable("ZM") << "\n";
  o << "error_code=" << errorCode_ << "\n";
  o << "link=" << (linkUp_ ? "up" : "down") << "\n";
  return o.str();
}

}  // namespace sim
