// The simulated motion controller: command language, program store,
// interpreter and the physics of three struts and the rotation axis.
//
// Everything advances in whole simulated milliseconds through Step(); the
// real-time program and the tests drive the same object, so a test that
// steps 2000 times sees exactly what the station would see over 2 seconds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/expr.h"

namespace sim {

struct Options {
  std::string storePath;  // where BP/BV burn to; empty keeps the burn in memory only
  uint64_t seed = 1;
  bool randomZero = false;
  // >= 0: the struts start this far above their bottom stops, the encoders
  // counting from the bottom (zeroed there before this run).
  double startHeight = -1;
};

// Strut geometry in counts, measured upwards from the bottom hard stop.
inline constexpr double kTopStop = 172000;
inline constexpr double kReverseSwitch = 170500;

// One line of unsolicited output (MG) for the handle that last sent "CFI".
struct Unsolicited {
  int handle;
  std::string text;
};

struct AxisState {
  // Profiler.
  enum class Mode : uint8_t { Idle, Position, Jog, Stop } mode = Mode::Idle;
  double cmd = 0;     // commanded position
  double cmdVel = 0;  // commanded velocity, counts/s
  double target = 0;  // latest PA
  bool tracking = false;
  double jog = 0;
  bool jogSelected = false;
  // Mechanics.
  double act = 0;     // actual position (encoder units)
  double actVel = 0;  // counts/s
  double base = 0;    // encoder reading at the bottom stop (struts)
  double torque = 0;  // volts, after TL
  bool motorOn = false;
  bool jammed = false;
  bool posErrArmed = true;
  // Settings.
  double sp = 25000, ac = 256000, dc = 256000;
  double tl = 9.998, er = 16384;
  double bl = -2147483648.0, fl = 2147483647.0;
  double kp = 6, kd = 64, ki = 0;
  // Velocity filter: encoder steps of the last 250 samples.
  std::array<int32_t, 250> velRing{};
  size_t velIdx = 0;
  int64_t velSum = 0;
  int64_t lastEnc = 0;
};

class Controller {
 public:
  explicit Controller(Options options = {});

  // Executes one command line (CR already removed) from a channel handle and
  // returns the reply text: ":" or "?" per command, values before ":".
  std::string CommandLine(int handle, std::string_view line);

  // One simulated millisecond: profiles, servo loop and mechanics, the
  // error-limit check, then every program thread.
  void Step();
  void Run(int ms) {
    for (int i = 0; i < ms; ++i) Step();
  }
  int64_t Now() const { return now_; }

  // Unsolicited lines since the last call, in order.
  std::vector<Unsolicited> TakeUnsolicited();

  // Fault injection and inspection (admin port, tests).
  void SetInput(int n, bool on);
  bool Input(int n) const;
  bool Output(int n) const { return n >= 1 && n <= 16 && ((outputs_ >> (n - 1)) & 1u); }
  void SetJam(int axis, bool on) { axes_[static_cast<size_t>(axis)].jammed = on; }
  void SetLink(bool up) { linkUp_ = up; }
  // Silent while the link is down and while it boots after a power cycle.
  bool LinkUp() const { return linkUp_ && now_ >= bootUntil_; }
  // Off and on again: the burnt program and variables are reloaded, and
  // nothing is heard for `bootMs` while it boots.
  void PowerCycle(int64_t bootMs = 0);
  // Power cycles so far: a rebooted controller has lost its TCP connections.
  uint64_t PowerCycles() const { return powerCycles_; }
  // False when the name is new and the variable table is full.
  bool SetVariable(std::string_view name, double v) {
    const int slot = vars_.Slot(name);
    if (slot < 0) return false;
    vars_.At(slot) = Saturate(v);
    return true;
  }
  double Variable(std::string_view name) const;
  const AxisState& Axis(int i) const { return axes_[static_cast<size_t>(i)]; }
  // Height of a strut above its bottom stop.
  double Height(int i) const;
  int32_t Position(int i) const;
  int32_t Error(int i) const;
  int Status(int i) const;
  bool ReverseLimit(int i) const;
  int ErrorCode() const { return errorCode_; }
  size_t ProgramLines() const;
  std::string StateReport() const;
  // A host line too long for the input buffer: answered like a bad command.
  std::string RejectOverlong() {
    SetError(5);
    return "?";
  }

 private:
  struct Thread {
    bool running = false;
    int pc = 0;  // flat statement index
    int64_t wakeAt = 0;
    int64_t atRef = 0;
    bool inPoserr = false;
    bool savedRunning = false;
    int savedPc = 0;
    int64_t savedWake = 0;
  };
  struct Program {
    std::vector<std::string> lines;
    std::vector<Stmt> stmts;     // flat, in order
    std::vector<int> lineOf;     // statement → line
    std::vector<int> lineStart;  // line → first statement
    std::vector<std::pair<std::string, int>> labels;
    int Label(std::string_view name) const;
  };
  enum class Exec : uint8_t { Next, Yield, Jumped, Stop };
  static constexpr size_t kMaxProgramLines = 2000;

  bool CompileProgram(const std::vector<std::string>& lines, Program& out, int& err);
  std::string ExecHost(int handle, const Stmt& s);
  int ExecCommand(const Stmt& s, bool fromProgram, std::string& reply);
  Exec ExecInThread(size_t t, const Stmt& s, int& err);
  void RunThread(size_t t);
  void StartThread(size_t t, int pc);
  void HaltThreads();
  double Eval(const Expr& e) const;
  double TermValue(const Term& t) const;
  double OperandValue(Operand o, int idx) const;
  void Message(const Stmt& s, bool toHost, std::string& reply);
  void StepAxis(size_t i);
  void CheckErrorLimits();
  bool BrakeReleased(size_t i) const { return Output(static_cast<int>(i) + 1); }
  void BeginPosition(size_t i, double target);
  void AbortMotion();
  void Burn(bool program, bool variables);
  void LoadStore();
  void ResetHardware(bool keepMechanics);
  void SetError(int code) { errorCode_ = code; }

  Options options_;
  std::mt19937_64 rng_;
  int64_t now_ = 0;
  std::array<AxisState, 4> axes_{};
  std::array<Thread, 8> threads_{};
  VarTable vars_;
  Program program_;
  std::vector<std::string> burntProgram_;
  std::vector<std::pair<std::string, double>> burntVars_;
  uint32_t outputs_ = 0;
  uint32_t inputs_ = 0;  // bit n-1 = input n, inputs 1..8
  bool input84_ = false;
  int errorCode_ = 0;
  int cfiHandle_ = -1;
  bool cw1_ = false;
  bool linkUp_ = true;
  int64_t bootUntil_ = 0;
  uint64_t powerCycles_ = 0;
  // DL in progress: the handle and the lines taken so far.
  int dlHandle_ = -1;
  std::vector<std::string> dlLines_;
  bool dlTooLong_ = false;
  std::vector<Unsolicited> out_;
};

}  // namespace sim
