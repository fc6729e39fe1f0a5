// The program runner: compiling a downloaded program, evaluating its
// expressions and running its eight threads a slice per millisecond.
#include <algorithm>
#include <cmath>

#include "sim/controller.h"

namespace sim {

namespace {

// Lines one thread may run in one millisecond before it yields; a loop that
// jumps back also yields, so a busy wait costs one pass per millisecond.
constexpr int kLinesPerTick = 100;

}  // namespace

// Searches the labels in the order they were added and returns the statement index of the first
// match, or -1. CompileProgram refuses duplicate names, so the first match is the only one.
int Controller::Program::Label(std::string_view name) const {
  for (const auto& [n, pc] : labels) {
    if (n == name) return pc;
  }
  return -1;
}

// Builds into a local Program and moves it into out only on success, so a duplicate label (error
// 61) leaves out unchanged. One source line can hold several statements: lineStart maps each line
// to its first statement index, and lineOf maps each statement back to its line. A stack pairs
// each IF with its ELSE and ENDIF.
bool Controller::CompileProgram(const std::vector<std::string>& lines, Program& out, int& err) {
  Program p;
  p.lines = lines;
  std::vector<int> ifStack;
  std::vector<int> elseOf;  // per IF on the stack, the ELSE statement or -1
  for (size_t ln = 0; ln < lines.size(); ++ln) {
    p.lineStart.push_back(static_cast<int>(p.stmts.size()));
    auto pieces = SplitStatements(lines[ln]);
    for (auto piece : pieces) {
      Stmt s = CompileStatement(piece, vars_);
      int pc = static_cast<int>(p.stmts.size());
      if (s.kind == StmtKind::Label) {
        if (p.Label(s.name) >= 0) {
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
        // Example: IF at 2, ELSE at 5, ENDIF at 8. A false IF resumes at 6, just after the ELSE,
        // and the ELSE itself jumps to 9, past the ENDIF.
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
    // A target equal to the statement count sends the thread off the end, which RunThread treats
    // as stopping it. An ELSE that never got an ENDIF target behaves the same way.
    if (s.kind == StmtKind::If && s.elseTarget < 0) s.elseTarget = static_cast<int>(p.stmts.size());
    if (s.kind == StmtKind::Else && s.endifTarget < 0) {
      s.endifTarget = static_cast<int>(p.stmts.size());
    }
  }
  out = std::move(p);
  return true;
}

// Replaces the whole thread state, including any saved POSERR state. Setting wakeAt to now lets it
// run on the next RunThread, and AT timing starts from now.
void Controller::StartThread(size_t t, int pc) {
  Thread& th = threads_[t];
  th = Thread{};
  th.running = true;
  th.pc = pc;
  th.wakeAt = now_;
  th.atRef = now_;
}

void Controller::HaltThreads() {
  for (auto& th : threads_) th = Thread{};
}

double Controller::OperandValue(Operand o, int idx) const {
  size_t i = static_cast<size_t>(idx);
  switch (o) {
    case Operand::TP:
    case Operand::TD:
      return Position(idx);
    case Operand::TE:
      return Error(idx);
    case Operand::TT:
      return std::round(axes_[i].torque * 10000) / 10000;
    case Operand::TV:
      // Treats the sum as 250 one-millisecond steps. For example, a sum of 2500 counts reads as
      // 10000 counts/s.
      return static_cast<double>(axes_[i].velSum * 1000 / 250);
    case Operand::TS:
      return Status(idx);
    case Operand::ER:
      return axes_[i].er;
    case Operand::LF:
      // The forward limit always reads 1. The reverse limit reads 0 while its switch is active.
      return 1;
    case Operand::LR:
      return ReverseLimit(idx) ? 0 : 1;
    case Operand::TI:
      // Only index 0 reports inputs, and only their low eight bits.
      return idx == 0 ? static_cast<double>(inputs_ & 0xFFu) : 0;
    case Operand::TC:
      return errorCode_;
  }
  return 0;
}

double Controller::TermValue(const Term& t) const {
  double v = 0;
  switch (t.kind) {
    case Term::Kind::Number:
      v = t.number;
      break;
    case Term::Kind::Var:
      v = vars_.At(t.index);
      break;
    case Term::Kind::Operand:
      v = OperandValue(t.operand, t.index);
      break;
    case Term::Kind::Group:
      v = Eval(*t.sub);
      break;
    case Term::Kind::Func: {
      double a = Eval(*t.sub);
      if (t.func == Func::Abs) {
        v = std::fabs(a);
      } else {
        // Clamping before lround keeps the int conversion in range for huge arguments.
        int k = static_cast<int>(std::lround(std::clamp(a, -1e6, 1e6)));
        v = t.func == Func::In ? (Input(k) ? 1 : 0) : (Output(k) ? 1 : 0);
      }
      break;
    }
  }
  v = Saturate(v);
  return t.negate ? -v : v;
}

// Applies operators strictly left to right, with no precedence, so 2+3*4 gives 20. Division by
// zero yields 0. AND and OR truncate both sides to int64 first, so 5.7 AND 3 gives 1. The
// accumulator is saturated after every step.
double Controller::Eval(const Expr& e) const {
  double acc = TermValue(e.terms[0]);
  for (size_t k = 0; k < e.ops.size(); ++k) {
    double r = TermValue(e.terms[k + 1]);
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
    acc = Saturate(acc);
  }
  return acc;
}

void Controller::Message(const Stmt& s, bool toHost, std::string& reply) {
  std::string line;
  for (const auto& item : s.items) {
    if (item.isText) {
      line += item.text;
    } else {
      line += FormatValue(Eval(item.expr), item.format, item.width, item.decimals);
    }
  }
  line += "\r\n";
  if (toHost) {
    reply += line;
    return;
  }
  // Without a connection handle, the message is silently dropped.
  if (cfiHandle_ < 0) return;
  if (cw1_) {
    // Sets the high bit of every byte, including the CR LF.
    for (auto& c : line) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80u);
  }
  out_.push_back({cfiHandle_, std::move(line)});
}

// Next tells RunThread to advance pc. Jumped means pc is already set. Yield ends this tick with pc
// already set. Stop ends the tick. A nonzero err makes RunThread record the error and clear the
// thread.
Controller::Exec Controller::ExecInThread(size_t t, const Stmt& s, int& err) {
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
      // Stored values keep at most four decimal places.
      vars_.At(s.varSlot) = std::round(Eval(s.cond) * 10000) / 10000;
      return Exec::Next;
    case StmtKind::If:
      if (Eval(s.cond) != 0) return Exec::Next;
      th.pc = s.elseTarget;
      return Exec::Jumped;
    case StmtKind::Else:
      th.pc = s.endifTarget;
      return Exec::Jumped;
    case StmtKind::Jump: {
      // A conditional jump falls through when its condition is 0. The label is resolved at run
      // time, and an unknown label is error 10.
      if (s.hasCond && Eval(s.cond) == 0) return Exec::Next;
      int pc = program_.Label(s.name);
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
      // Leaving the POSERR routine restores the running flag, pc and wake time saved by
      // CheckErrorLimits. Outside that routine, Return ends the thread like END.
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
      // Negative waits count as 0. Even WAIT 0 yields, so the next statement runs no earlier than
      // the next tick.
      double ms = std::max(0.0, Eval(s.cond));
      th.wakeAt = now_ + static_cast<int64_t>(std::llround(ms));
      th.pc++;
      return Exec::Yield;
    }
    // AT 0 resets the reference to now. A positive n waits until n ms after the reference without
    // moving it. A negative n also moves the reference to the due time, giving a fixed period.
    // Example: reference 1000, AT -50 at time 1020 sleeps until 1050; the next AT -50 is due at
    // 1100. A due time already passed continues without yielding.
    case StmtKind::At: {
      double v = Eval(s.cond);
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
      Message(s, false, unused);
      return Exec::Next;
    }
    case StmtKind::Execute: {
      int pc = program_.Label(s.name);
      double tt = s.hasCond ? Eval(s.cond) : 0;
      if (pc < 0) {
        err = 10;
        return Exec::Stop;
      }
      // The thread number defaults to 0 and must lie in 0..7. The comparison form also rejects
      // NaN, and a fraction such as 2.7 selects thread 2.
      if (!(tt >= 0 && tt <= 7)) {
        err = 6;
        return Exec::Stop;
      }
      size_t target = static_cast<size_t>(tt);
      // Executing into the calling thread is a plain jump that keeps its state. Any other thread
      // is restarted fresh, abandoning whatever it was running.
      if (target == t) {
        th.pc = pc;
        return Exec::Jumped;
      }
      StartThread(target, pc);
      return Exec::Next;
    }
    case StmtKind::Halt:
      if (s.hasCond) {
        double tt = Eval(s.cond);
        // An out-of-range thread number is ignored.
        if (tt >= 0 && tt <= 7) threads_[static_cast<size_t>(tt)] = Thread{};
      } else {
        HaltThreads();
      }
      return threads_[t].running ? Exec::Next : Exec::Stop;
    case StmtKind::Command: {
      std::string unused;
      // The command may halt this thread, so its running flag is checked again.
      err = ExecCommand(s, true, unused);
      if (err != 0) return Exec::Stop;
      return threads_[t].running ? Exec::Next : Exec::Stop;
    }
  }
  return Exec::Next;
}

// Runs only once the thread is running and its wake time has come. The budget counts source-line
// changes, not statements. A backward jump ends the tick, but only after the first line change. So
// a loop inside a single line never sets first to false, and only the 400-statement guard ends its
// tick.
void Controller::RunThread(size_t t) {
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
    Exec r = ExecInThread(t, program_.stmts[static_cast<size_t>(before)], err);
    if (err != 0) {
      SetError(err);
      // The thread is cleared so the failing statement does not run again next tick.
      threads_[t] = Thread{};
      return;
    }
    if (r == Exec::Stop || r == Exec::Yield || !threads_[t].running) return;
    if (r == Exec::Next) th.pc = before + 1;
    // Leaves the bounds check at the top of the loop to stop a thread that ran off the end.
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

// For each of the four axes, the check is edge-triggered: an error above er starts the POSERR
// routine once. It re-arms only after the error falls back to er or the motor is off. The routine
// takes over thread 0 and saves its state for Return. With no POSERR label, or while the routine
// is already running, the crossing is still consumed.
void Controller::CheckErrorLimits() {
  int poserr = program_.Label("POSERR");
  for (size_t i = 0; i < 4; ++i) {
    AxisState& a = axes_[i];
    bool over = a.motorOn && std::abs(Error(static_cast<int>(i))) > a.er;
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

}  // namespace sim
