// Power, the burnt store, the millisecond step and the state report; the
// commands, the program runner and the axis physics have files of their own.
#include "sim/controller.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sim {

// rng_ is seeded from the options, so random zeros repeat for the same seed.
Controller::Controller(Options options) : options_(std::move(options)), rng_(options_.seed) {
  // Input 6 starts set, matching a released seat button.
  inputs_ = 1u << 5;  // input 6: seat button released
  if (options_.randomZero) {
    std::uniform_real_distribution<double> height(20000, 150000);
    std::uniform_int_distribution<int> zero(-400000, 400000);
    // Only the three struts get a random encoder zero and a height of 20000 to 150000 counts, with
    // base = act + h.
    for (size_t i = 0; i < 3; ++i) {
      double h = std::round(height(rng_));
      axes_[i].act = zero(rng_);
      axes_[i].base = axes_[i].act + h;
    }
  }
  // ResetHardware zeroes each encoder while keeping height, so startHeight must be applied after
  // it.
  LoadStore();
  ResetHardware(true);
  if (options_.startHeight >= 0) {
    for (size_t i = 0; i < 3; ++i) {
      AxisState& a = axes_[i];
      // With base 0, Height = base - act = 0 - (-h) = h.
      a.act = a.cmd = a.target = -options_.startHeight;
      a.base = 0;
      a.lastEnc = std::llround(a.act);
    }
  }
}

double Controller::Height(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  return a.base - a.act;
}
int32_t Controller::Position(int i) const {
  return static_cast<int32_t>(std::llround(axes_[static_cast<size_t>(i)].act));
}
int32_t Controller::Error(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  // Each side is rounded first: cmd 100.4 and act 99.6 give 100 - 100 = 0.
  return static_cast<int32_t>(std::llround(a.cmd) - std::llround(a.act));
}
size_t Controller::ProgramLines() const {
  return program_.lines.size();
}
bool Controller::ReverseLimit(int i) const {
  // Only struts 0 to 2 have a reverse switch; it trips above kReverseSwitch.
  return i < 3 && Height(i) > kReverseSwitch;
}

int Controller::Status(int i) const {
  const AxisState& a = axes_[static_cast<size_t>(i)];
  int s = 0;
  // Bits: 128 moving, 64 error beyond ER, 32 motor off, 8 always, 4 while the reverse switch is
  // not tripped.
  if (a.mode != AxisState::Mode::Idle) s |= 128;
  if (std::abs(Error(i)) > a.er) s |= 64;
  if (!a.motorOn) s |= 32;
  s |= 8;  // no forward limit switch is wired
  if (!ReverseLimit(i)) s |= 4;
  return s;
}

double Controller::Variable(std::string_view name) const {
  auto s = vars_.Find(name);
  return s ? vars_.At(*s) : 0.0;
}

void Controller::SetInput(int n, bool on) {
  // Input 84 has its own flag; numbers outside 1 to 8 are ignored.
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
bool Controller::Input(int n) const {
  if (n == 84) return input84_;
  return n >= 1 && n <= 8 && ((inputs_ >> (n - 1)) & 1u);
}

std::vector<Unsolicited> Controller::TakeUnsolicited() {
  std::vector<Unsolicited> out;
  // The swap leaves the queue empty for the next batch.
  out.swap(out_);
  return out;
}

// ---------------------------------------------------------------- power

void Controller::ResetHardware(bool /*keepMechanics*/) {
  HaltThreads();
  for (size_t i = 0; i < 4; ++i) {
    AxisState& a = axes_[i];
    // Height survives the reset: act becomes 0 and base becomes h.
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
  vars_.Clear();
  // SetVariable saturates each burnt value and may refuse names once the table is full.
  for (const auto& [name, v] : burntVars_) SetVariable(name, v);
  program_ = Program{};
  int err = 0;
  if (!burntProgram_.empty() && CompileProgram(burntProgram_, program_, err)) {
    int pc = program_.Label("AUTO");
    // A burnt program with an AUTO label starts in thread 0 on every reset.
    if (pc >= 0) StartThread(0, pc);
  }
}

void Controller::PowerCycle(int64_t bootMs) {
  LoadStore();
  ResetHardware(true);
  // LinkUp stays false until now_ reaches bootUntil_.
  bootUntil_ = now_ + bootMs;
  ++powerCycles_;
}

void Controller::LoadStore() {
  if (options_.storePath.empty()) return;
  std::ifstream in(options_.storePath);
  if (!in) return;
  std::string line;
  // A file without the exact header or program count leaves the previous burnt data untouched.
  if (!std::getline(in, line) || line != "rigvane-sim store 1") return;
  std::vector<std::string> prog;
  std::vector<std::pair<std::string, double>> vars;
  size_t n = 0;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "program %zu", &n) != 1) return;
  // Lines beyond kMaxProgramLines are not read; a short file keeps the lines it has.
  for (size_t i = 0; i < n && i < kMaxProgramLines && std::getline(in, line); ++i) {
    prog.push_back(line);
  }
  if (std::getline(in, line) && std::sscanf(line.c_str(), "variables %zu", &n) == 1) {
    for (size_t i = 0; i < n && std::getline(in, line); ++i) {
      std::istringstream ls(line);
      std::string name;
      double v = 0;
      // A variable line that does not parse as a name and a number is skipped.
      if (ls >> name >> v) vars.emplace_back(name, v);
    }
  }
  burntProgram_ = std::move(prog);
  burntVars_ = std::move(vars);
}

void Controller::Burn(bool program, bool variables) {
  // The burnt copies change first, so without a store path the burn lasts in memory until reload.
  if (program) burntProgram_ = program_.lines;
  if (variables) {
    burntVars_.clear();
    const auto& names = vars_.Names();
    for (size_t i = 0; i < names.size(); ++i) {
      burntVars_.emplace_back(names[i], vars_.At(static_cast<int>(i)));
    }
  }
  if (options_.storePath.empty()) return;
  std::string tmp = options_.storePath + ".tmp";
  {
    // The scope closes the temporary file before the rename, so the store is replaced whole.
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return;
    out << "rigvane-sim store 1\n";
    out << "program " << burntProgram_.size() << "\n";
    for (const auto& l : burntProgram_) out << l << "\n";
    out << "variables " << burntVars_.size() << "\n";
    char buf[64];
    for (const auto& [name, v] : burntVars_) {
      // Seventeen significant digits read back as the same double.
      std::snprintf(buf, sizeof buf, "%.17g", v);
      out << name << " " << buf << "\n";
    }
  }
  std::rename(tmp.c_str(), options_.storePath.c_str());
}

void Controller::Step() {
  ++now_;
  // Axes move before the error check and the threads, so programs see this millisecond's motion.
  for (size_t i = 0; i < 4; ++i) StepAxis(i);
  CheckErrorLimits();
  for (size_t t = 0; t < threads_.size(); ++t) RunThread(t);
}

// ---------------------------------------------------------------- state

std::string Controller::StateReport() const {
  std::ostringstream o;
  static const char* names[] = {"X", "Y", "Z", "W"};
  o << "time_ms=" << now_ << "\n";
  for (int i = 0; i < 4; ++i) {
    const AxisState& a = axes_[static_cast<size_t>(i)];
    o << "pos" << names[i] << "=" << Position(i) << "\n";
    o << "target" << names[i] << "=" << std::llround(a.target) << "\n";
    o << "err" << names[i] << "=" << Error(i) << "\n";
    o << "torque" << names[i] << "=" << std::round(a.torque * 10000) / 10000 << "\n";
    o << "status" << names[i] << "=" << Status(i) << "\n";
    o << "motor" << names[i] << "=" << (a.motorOn ? 1 : 0) << "\n";
    if (i < 3) {
      o << "height" << names[i] << "=" << std::llround(Height(i)) << "\n";
      o << "jam" << names[i] << "=" << (a.jammed ? 1 : 0) << "\n";
    }
  }
  o << "jog=" << axes_[3].jog << "\n";
  // Brakes are outputs 1 to 4; a set output means the brake is released.
  for (int b = 1; b <= 4; ++b)
    o << "brake" << b << "=" << (Output(b) ? "released" : "applied") << "\n";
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
    o << name << "=" << Variable(name) << "\n";
  }
  o << "ZM=" << Variable("ZM") << "\n";
  // What the station's program counts and who holds the controller, as a
  // service engineer would read them off the controller.
  for (const char* name : {"ESN", "WDN", "OWN", "OWA"}) {
    o << name << "=" << Variable(name) << "\n";
  }
  o << "ZC=" << Variable("ZC") << "\n";
  o << "error_code=" << errorCode_ << "\n";
  o << "link=" << (linkUp_ ? "up" : "down") << "\n";
  return o.str();
}

}  // namespace sim
