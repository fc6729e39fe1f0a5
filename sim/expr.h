// Expressions and statements of the controller's program language.
//
// A line of text compiles once into statements; the interpreter and the host
// command path both execute the compiled form, so a program line costs no
// parsing while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

// Axis letters X Y Z W and A B C D name the same four axes.
inline int AxisIndex(char c) {
  switch (c) {
    case 'X':
    case 'A':
      return 0;
    case 'Y':
    case 'B':
      return 1;
    case 'Z':
    case 'C':
      return 2;
    case 'W':
    case 'D':
      return 3;
    default:
      return -1;
  }
}

enum class Operand : uint8_t { TP, TE, TT, TV, TS, ER, LF, LR, TD, TI, TC };
enum class Func : uint8_t { Abs, In, Out };

struct Expr;

struct Term {
  enum class Kind : uint8_t { Number, Var, Operand, Func, Group } kind = Kind::Number;
  bool negate = false;
  double number = 0;
  int index = 0;  // variable slot, operand axis or input bank
  Operand operand = Operand::TP;
  Func func = Func::Abs;
  std::shared_ptr<Expr> sub;
};

enum class Op : uint8_t { Add, Sub, Mul, Div, And, Or, Eq, Ne, Lt, Gt, Le, Ge };

// Operators apply strictly left to right, as the controller does: 1+2*3 is 9.
struct Expr {
  std::vector<Term> terms;
  std::vector<Op> ops;  // ops[i] joins terms[i] and terms[i+1]
};

// Variable names map to slots so the interpreter never hashes while running.
// The table is fixed in size, as the controller's is: a new name beyond it
// gets no slot (and the command an error) instead of more memory.
class VarTable {
 public:
  static constexpr size_t kCapacity = 510;
  // The slot of `name`, made on first use; -1 when the table is full.
  int Slot(std::string_view name);
  std::optional<int> Find(std::string_view name) const;
  double& At(int slot) { return values_[static_cast<size_t>(slot)]; }
  double At(int slot) const { return values_[static_cast<size_t>(slot)]; }
  const std::vector<std::string>& Names() const { return names_; }
  // Names that found the table full, ever (the compiler's error code).
  uint64_t Refused() const { return refused_; }
  // Power-up: no variables at all.
  void Clear() {
    index_.clear();
    names_.clear();
    values_.clear();
  }

 private:
  std::unordered_map<std::string, int> index_;
  std::vector<std::string> names_;
  std::vector<double> values_;
  uint64_t refused_ = 0;
};

// The controller's numbers: 32 bits of whole part and four decimals. Every
// value the interpreter computes is held to this range, so no overflow,
// infinity or NaN reaches a conversion, a bit operation or an index.
constexpr double kMaxNumber = 2147483647.9999;
inline double Saturate(double v) {
  if (v != v) return 0;  // NaN
  return v < -kMaxNumber ? -kMaxNumber : (v > kMaxNumber ? kMaxNumber : v);
}

struct MgItem {
  bool isText = false;
  std::string text;
  Expr expr;
  char format = 0;  // 0 default, 'Z' or 'F'
  int width = 0;
  int decimals = 4;
};

enum class StmtKind : uint8_t {
  Empty,
  Label,
  Assign,
  If,
  Else,
  Endif,
  Jump,
  End,
  Return,
  Wait,
  At,
  Message,
  Execute,
  Halt,
  Command,
  Bad,
};

struct Stmt {
  StmtKind kind = StmtKind::Empty;
  int error = 0;         // Bad: the error code to report
  std::string name;      // Command: two-letter name; Jump/Execute: label
  std::string suffix;    // Command: axis letters or the letter after the name (CFI)
  int varSlot = -1;      // Assign
  int assignAxis = -1;   // Command: "PAX=" form, the axis of the first value
  bool allAxes = false;  // Command: "SP*=" form
  bool hasCond = false;
  Expr cond;                              // If, Jump (optional), Wait, At, Halt, Execute thread
  std::vector<std::optional<Expr>> args;  // Command positional values; empty fields stay empty
  std::vector<MgItem> items;              // Message
  int elseTarget = -1;   // If: flat index of the statement after ELSE, or after ENDIF
  int endifTarget = -1;  // Else: flat index of the statement after ENDIF
};

// Splits at ';' outside double quotes.
std::vector<std::string_view> SplitStatements(std::string_view line);

// Compiles one command; never throws, a malformed command becomes Stmt::Bad.
Stmt CompileStatement(std::string_view text, VarTable& vars);

// Number formats of MG: each value is one blank and then the number.
std::string FormatValue(double v, char format, int width, int decimals);

}  // namespace sim
