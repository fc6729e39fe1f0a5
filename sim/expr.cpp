/*
 * Compiles one command of the controller language into a Stmt. Compile settles the statement kind
 * from its leading identifier, then hands expression text to a recursive-descent Parser, argument
 * lists to ParseArgs and MG text to ParseMessage. Every failure comes back as a Bad statement
 * carrying an error code, never as an exception. Variable names become VarTable slots while
 * parsing, so compiling can grow the shared table, and CompileStatement watches the table's
 * refusal counter to report a full table as error 9. SplitStatements cuts a line into the pieces
 * CompileStatement takes, and FormatValue renders numbers for MG output.
 */
#include "sim/expr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace sim {

// A known name returns its slot, so a repeated name always gets the same one. A new name gets the
// next index, and names_, values_ and index_ grow together, which keeps slot s valid in both
// vectors. A new variable starts at 0. Once 510 names exist, each new name counts one refusal and
// gets -1, while known names still resolve.
int VarTable::Slot(std::string_view name) {
  std::string key(name);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  if (names_.size() >= kCapacity) {
    ++refused_;
    return -1;
  }
  int s = static_cast<int>(names_.size());
  names_.push_back(key);
  values_.push_back(0);
  index_.emplace(std::move(key), s);
  return s;
}

// Unlike Slot, this never creates an entry; an unknown name gives nullopt.
std::optional<int> VarTable::Find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

// Each quote toggles a flag, so a ';' between a pair of double quotes stays in the piece: MG
// "a;b";PA 1 gives MG "a;b" and PA 1. The last piece is always pushed, so an empty line yields one
// empty view and a trailing ';' yields an empty last piece. The views point into line's text and
// are valid only while it lives.
std::vector<std::string_view> SplitStatements(std::string_view line) {
  std::vector<std::string_view> out;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) {
      out.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(line.substr(start));
  return out;
}

namespace {

// ASCII-only character tests, independent of the locale that the <cctype> functions consult.
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
  return IsAlpha(c) || IsDigit(c);
}

// Strips only blanks and tabs from both ends; other whitespace such as CR stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Recursive descent over a view; any failure sets ok=false and the caller
// turns the statement into an error rather than guessing.
struct Parser {
  std::string_view s;
  size_t p = 0;
  VarTable& vars;
  // Sticky: once false it stays false, ParseExpr stops taking operators, and ParseWhole rejects
  // the result.
  bool ok = true;
  // Nesting level of ParseTerm calls; past 64 the parse fails, which bounds recursion on input
  // such as many leading '-' signs or deeply nested parentheses.
  int depth = 0;

  void Skip() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  }
  // Skips blanks before looking, so any token may be preceded by spaces or tabs.
  bool At(char c) {
    Skip();
    return p < s.size() && s[p] == c;
  }
  bool Eat(char c) {
    if (At(c)) {
      ++p;
      return true;
    }
    return false;
  }

  // Two-character operators are tried before their one-character prefix: "<>" is Ne, "<=" Le, ">="
  // Ge, while a lone '<' or '>' is Lt or Gt. Any other character returns nullopt without being
  // consumed, which ends the expression.
  std::optional<Op> ParseOp() {
    Skip();
    if (p >= s.size()) return std::nullopt;
    char c = s[p];
    char n = p + 1 < s.size() ? s[p + 1] : '\0';
    switch (c) {
      case '+':
        ++p;
        return Op::Add;
      case '-':
        ++p;
        return Op::Sub;
      case '*':
        ++p;
        return Op::Mul;
      case '/':
        ++p;
        return Op::Div;
      case '&':
        ++p;
        return Op::And;
      case '|':
        ++p;
        return Op::Or;
      case '=':
        ++p;
        return Op::Eq;
      case '<':
        if (n == '>') {
          p += 2;
          return Op::Ne;
        }
        if (n == '=') {
          p += 2;
          return Op::Le;
        }
        ++p;
        return Op::Lt;
      case '>':
        if (n == '=') {
          p += 2;
          return Op::Ge;
        }
        ++p;
        return Op::Gt;
      default:
        return std::nullopt;
    }
  }

  // Returns one operand, chosen by its first character: '(' a group, a digit or '.' a number, '@'
  // a function, '_' a controller operand, a letter a variable. Unary '-' and '+' recurse, so "--5"
  // parses as 5 with negate toggled twice.
  Term ParseTerm() {
    Term t;
    Skip();
    if (++depth > 64) {
      ok = false;
      return t;
    }
    // A sign applies to the whole following term, a group or function included, and is stored as a
    // flag rather than as an operator.
    if (Eat('-')) {
      t = ParseTerm();
      t.negate = !t.negate;
      --depth;
      return t;
    }
    if (Eat('+')) {
      t = ParseTerm();
      --depth;
      return t;
    }
    // A sign or operator at the very end leaves no term, as in "5+" or "-".
    if (p >= s.size()) {
      ok = false;
      return t;
    }
    char c = s[p];
    if (c == '(') {
      ++p;
      t.kind = Term::Kind::Group;
      t.sub = std::make_shared<Expr>(ParseExpr());
      // The group's whole expression is parsed before the closing parenthesis is required.
      if (!Eat(')')) ok = false;
    } else if (IsDigit(c) || c == '.') {
      // The run takes every digit and dot, and strtod must consume all of it, so "1.2.3" fails
      // instead of reading 1.2 and leaving ".3". Saturate clamps the value, so a very long digit
      // string becomes kMaxNumber rather than exceeding the controller's range.
      size_t b = p;
      while (p < s.size() && (IsDigit(s[p]) || s[p] == '.')) ++p;
      std::string num(s.substr(b, p - b));
      char* end = nullptr;
      t.number = Saturate(std::strtod(num.c_str(), &end));
      if (end == num.c_str() || *end != '\0') ok = false;
    } else if (c == '@') {
      ++p;
      size_t b = p;
      while (p < s.size() && IsAlpha(s[p])) ++p;
      std::string_view name = s.substr(b, p - b);
      t.kind = Term::Kind::Func;
      if (name == "ABS") {
        t.func = Func::Abs;
      } else if (name == "IN") {
        t.func = Func::In;
      } else if (name == "OUT") {
        t.func = Func::Out;
      } else {
        ok = false;
      }
      if (!Eat('[')) {
        ok = false;
        return t;
      }
      t.sub = std::make_shared<Expr>(ParseExpr());
      if (!Eat(']')) ok = false;
    } else if (c == '_') {
      ++p;
      size_t b = p;
      while (p < s.size() && IsAlnum(s[p])) ++p;
      std::string_view name = s.substr(b, p - b);
      t.kind = Term::Kind::Operand;
      if (name.size() < 2) {
        ok = false;
        return t;
      }
      std::string_view head = name.substr(0, 2);
      std::string_view rest = name.substr(2);
      if (head == "TI") {
        t.operand = Operand::TI;
        t.index = 0;
        for (char d : rest) {
          if (!IsDigit(d)) {
            ok = false;
            break;
          }
          t.index = t.index * 10 + (d - '0');
          if (t.index > 1000) {  // stop before the number can overflow
            ok = false;
            break;
          }
        }
        return t;
      }
      if (head == "TC" && rest.empty()) {
        t.operand = Operand::TC;
        return t;
      }
      static const std::pair<const char*, Operand> kTable[] = {
          {"TP", Operand::TP}, {"TE", Operand::TE}, {"TT", Operand::TT},
          {"TV", Operand::TV}, {"TS", Operand::TS}, {"ER", Operand::ER},
          {"LF", Operand::LF}, {"LR", Operand::LR}, {"TD", Operand::TD}};
      bool found = false;
      for (auto& [n, o] : kTable) {
        if (head == n) {
          t.operand = o;
          found = true;
        }
      }
      // Rejects an unknown head, a missing or extra suffix, and a suffix that is not an axis
      // letter, as in _TPXY or _TPQ.
      if (!found || rest.size() != 1 || AxisIndex(rest[0]) < 0) {
        ok = false;
        return t;
      }
      t.index = AxisIndex(rest[0]);
    } else if (IsAlpha(c)) {
      size_t b = p;
      while (p < s.size() && IsAlnum(s[p])) ++p;
      std::string_view name = s.substr(b, p - b);
      if (name.size() > 8) ok = false;
      t.kind = Term::Kind::Var;
      t.index = vars.Slot(name);
      // A full table leaves -1 here; CompileStatement later reports the resulting failure as error
      // 9.
      if (t.index < 0) ok = false;
    } else {
      ok = false;
    }
    --depth;
    return t;
  }

  // Builds a flat list of terms and the operators between them, so ops always holds one fewer
  // entry than terms; no precedence is applied here.
  Expr ParseExpr() {
    Expr e;
    e.terms.push_back(ParseTerm());
    while (ok) {
      // Restores the position when no operator follows, leaving ')', ']' or trailing text for the
      // caller to judge.
      size_t save = p;
      auto o = ParseOp();
      if (!o) {
        p = save;
        break;
      }
      e.ops.push_back(*o);
      e.terms.push_back(ParseTerm());
    }
    return e;
  }

  bool AtEnd() {
    Skip();
    return p >= s.size();
  }
};

// Succeeds only if the parse raised no error and nothing but blanks follows, so "1 2" fails rather
// than reading 1.
std::optional<Expr> ParseWhole(std::string_view text, VarTable& vars) {
  Parser ps{text, 0, vars};
  Expr e = ps.ParseExpr();
  if (!ps.ok || !ps.AtEnd()) return std::nullopt;
  return e;
}

Stmt Bad(int code) {
  Stmt s;
  s.kind = StmtKind::Bad;
  s.error = code;
  return s;
}

// Positional values: "10000,7000,10000", ",,,S", "-1,-2" — an empty field
// leaves that axis alone.
bool ParseArgs(std::string_view text, VarTable& vars, std::vector<std::optional<Expr>>& out) {
  // Blank text succeeds with nothing appended, while "10000,,5" appends three entries with the
  // middle one empty. The loop runs to i == size so the last field is handled like the others;
  // "5," therefore gives 5 and an empty field. One bad field fails the whole list, and more than
  // eight fields fail after parsing.
  text = Trim(text);
  if (text.empty()) return true;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      std::string_view field = Trim(text.substr(start, i - start));
      if (field.empty()) {
        out.emplace_back(std::nullopt);
      } else {
        auto e = ParseWhole(field, vars);
        if (!e) return false;
        out.emplace_back(std::move(*e));
      }
      start = i + 1;
    }
  }
  return out.size() <= 8;
}

// Reads '#' and then letters and digits; the name must be 1 to 7 characters and must not start
// with a digit. text is advanced past the name even when the check fails, and for JP or XQ what
// remains is the optional condition.
bool ParseLabelName(std::string_view& text, std::string& label) {
  text = Trim(text);
  if (text.empty() || text[0] != '#') return false;
  size_t p = 1;
  while (p < text.size() && IsAlnum(text[p])) ++p;
  label = std::string(text.substr(1, p - 1));
  text.remove_prefix(p);
  return !label.empty() && label.size() <= 7 && !IsDigit(label[0]);
}

// Items are comma-separated: a double-quoted string taken verbatim, or an expression with an
// optional format in braces. An expression runs to the first ',' or '{' outside parentheses and
// brackets, so MG @ABS[a],b splits after the bracket. Empty or blank text gives no items and
// succeeds.
bool ParseMessage(std::string_view text, VarTable& vars, std::vector<MgItem>& items) {
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < text.size() && text[p] == ' ') ++p;
  };
  skipBlanks();
  if (p >= text.size()) return true;
  while (true) {
    skipBlanks();
    MgItem item;
    if (p < text.size() && text[p] == '"') {
      // The string ends at the next quote; there is no escape, so a quote cannot appear inside it.
      size_t close = text.find('"', p + 1);
      if (close == std::string_view::npos) return false;
      item.isText = true;
      item.text = std::string(text.substr(p + 1, close - p - 1));
      p = close + 1;
    } else {
      size_t b = p;
      int depth = 0;
      while (p < text.size()) {
        char c = text[p];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || c == '{')) break;
        ++p;
      }
      auto e = ParseWhole(text.substr(b, p - b), vars);
      if (!e) return false;
      item.expr = std::move(*e);
      // A format such as {F4.2} sets format 'F', width 4 and decimals 2. The letter must be Z or
      // F, both numbers are required, the width must be 0 to 10 and the decimals 0 to 4.
      if (p < text.size() && text[p] == '{') {
        size_t close = text.find('}', p);
        if (close == std::string_view::npos) return false;
        std::string_view f = text.substr(p + 1, close - p - 1);
        if (f.empty() || (f[0] != 'Z' && f[0] != 'F')) return false;
        item.format = f[0];
        std::string spec(f.substr(1));
        int w = 0;
        int d = 0;
        if (std::sscanf(spec.c_str(), "%d.%d", &w, &d) != 2 || w < 0 || w > 10 || d < 0 || d > 4) {
          return false;
        }
        item.width = w;
        item.decimals = d;
        p = close + 1;
      }
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p >= text.size()) return true;
    // Anything other than a comma after an item, such as a second quoted string directly after the
    // first, rejects the message.
    if (text[p] != ',') return false;
    ++p;
  }
}

// The command tables hold two letters as one number, so a look-up compares
// numbers rather than strings: every statement goes through them.
constexpr unsigned Code(char a, char b) {
  // For example 'S','P' becomes 'S'*256+'P'; the unsigned char cast keeps a high-bit character
  // from sign-extending into the upper byte.
  return (static_cast<unsigned>(static_cast<unsigned char>(a)) << 8U) |
         static_cast<unsigned>(static_cast<unsigned char>(b));
}
template <size_t N>
bool In(std::string_view n, const unsigned (&table)[N]) {
  // Only exact two-character names are looked up, so "S" or "SPX" never match.
  if (n.size() != 2) return false;
  return std::find(std::begin(table), std::end(table), Code(n[0], n[1])) != std::end(table);
}

// Commands that take an axis list ("SHD", "STX", "BGW", "TPX") and the
// positional or "X=" value commands; of the others, those that take one value.
constexpr unsigned kAxisListCommands[] = {Code('S', 'H'), Code('M', 'O'), Code('S', 'T'),
                                          Code('B', 'G'), Code('T', 'P'), Code('T', 'E')};
constexpr unsigned kValueCommands[] = {
    Code('S', 'P'), Code('A', 'C'), Code('D', 'C'), Code('P', 'A'), Code('P', 'T'), Code('D', 'P'),
    Code('J', 'G'), Code('T', 'L'), Code('E', 'R'), Code('B', 'L'), Code('F', 'L'), Code('K', 'P'),
    Code('K', 'D'), Code('K', 'I'), Code('P', 'V'), Code('P', 'R')};
constexpr unsigned kOtherCommands[] = {
    Code('S', 'B'), Code('C', 'B'), Code('A', 'B'), Code('D', 'L'), Code('B', 'P'),
    Code('B', 'V'), Code('T', 'C'), Code('C', 'F'), Code('C', 'W'), Code('R', 'S')};
// Each of these is also in kOtherCommands; Compile requires a single non-empty value for them when
// any text follows.
constexpr unsigned kOneValueCommands[] = {Code('S', 'B'), Code('C', 'B'), Code('A', 'B'),
                                          Code('T', 'C'), Code('C', 'W')};
bool IsAxisListCommand(std::string_view n) {
  return In(n, kAxisListCommands);
}
bool IsValueCommand(std::string_view n) {
  return In(n, kValueCommands);
}
bool IsOtherCommand(std::string_view n) {
  return In(n, kOtherCommands);
}
bool TakesOneValue(std::string_view n) {
  return In(n, kOneValueCommands);
}

}  // namespace

namespace {

// Tries the statement forms in a fixed order and returns at the first that matches: labels,
// keywords, the WT/AT, MG and HX prefixes, the two assignment forms, and last the two-letter
// commands. The command-with-axis form must come before plain assignment, or PAX=5 would set a
// variable named PAX.
Stmt Compile(std::string_view text, VarTable& vars) {
  text = Trim(text);
  Stmt s;
  // An empty or blank statement compiles to Empty, not to an error.
  if (text.empty()) return s;
  if (text[0] == '#') {
    std::string label;
    std::string_view rest = text;
    if (!ParseLabelName(rest, label)) return Bad(61);
    s.kind = StmtKind::Label;
    s.name = label;
    return s;
  }
  // Labels are handled before the length limit, so only non-label text over 1000 characters gives
  // error 5.
  if (text.size() > 1000) return Bad(5);

  // The identifier is the leading run of letters and digits, so in WT500 it is all five characters
  // and in PA 1 it is PA.
  size_t p = 0;
  while (p < text.size() && IsAlnum(text[p])) ++p;
  std::string_view ident = text.substr(0, p);
  std::string_view rest = text.substr(p);
  if (ident.empty() || !IsAlpha(ident[0])) return Bad(1);

  // Language keywords first: they are longer than two letters.
  if (ident == "ENDIF") {
    if (!Trim(rest).empty()) return Bad(1);
    s.kind = StmtKind::Endif;
    return s;
  }
  if (ident == "ELSE") {
    if (!Trim(rest).empty()) return Bad(1);
    s.kind = StmtKind::Else;
    return s;
  }
  if (ident == "IF") {
    auto e = ParseWhole(rest, vars);
    if (!e) return Bad(4);
    s.kind = StmtKind::If;
    s.cond = std::move(*e);
    s.hasCond = true;
    return s;
  }
  // EN and RE accept nothing after them.
  if (ident == "EN" || ident == "RE") {
    if (!Trim(rest).empty()) return Bad(1);
    s.kind = ident == "EN" ? StmtKind::End : StmtKind::Return;
    return s;
  }
  // Both need a label and may take a condition after a comma, as in JP#LOOP,n<10.
  if (ident == "JP" || ident == "XQ") {
    std::string label;
    if (!ParseLabelName(rest, label)) return Bad(61);
    s.kind = ident == "JP" ? StmtKind::Jump : StmtKind::Execute;
    s.name = label;
    rest = Trim(rest);
    if (!rest.empty()) {
      if (rest[0] != ',') return Bad(4);
      auto e = ParseWhole(rest.substr(1), vars);
      if (!e) return Bad(4);
      s.cond = std::move(*e);
      s.hasCond = true;
    }
    return s;
  }
  // Matches WT and AT alone or followed directly by a digit, so WT500 parses 500 as the condition.
  // The expression starts right after the two letters, not after the identifier.
  if (ident.size() >= 2 && (ident.substr(0, 2) == "WT" || ident.substr(0, 2) == "AT") &&
      (ident.size() == 2 || IsDigit(ident[2]))) {
    auto e = ParseWhole(text.substr(2), vars);
    if (!e) return Bad(4);
    s.kind = ident[0] == 'W' ? StmtKind::Wait : StmtKind::At;
    s.cond = std::move(*e);
    s.hasCond = true;
    return s;
  }
  // Any identifier beginning with MG is a message; the text after the two letters is parsed as
  // items.
  if (ident.substr(0, 2) == "MG") {
    if (!ParseMessage(text.substr(2), vars, s.items)) return Bad(4);
    s.kind = StmtKind::Message;
    return s;
  }
  // HX alone has no condition; any text after it becomes cond.
  if (ident.substr(0, 2) == "HX") {
    s.kind = StmtKind::Halt;
    std::string_view arg = Trim(text.substr(2));
    if (!arg.empty()) {
      auto e = ParseWhole(arg, vars);
      if (!e) return Bad(4);
      s.cond = std::move(*e);
      s.hasCond = true;
    }
    return s;
  }

  std::string_view afterIdent = Trim(rest);
  // An '=' after the identifier, blanks allowed, selects one of the two assignment forms.
  bool assigns = !afterIdent.empty() && afterIdent[0] == '=';
  // "PAX=-173000", "KPB=2", "TLX=5.0": command, axis, "=".
  if (assigns && ident.size() == 3 && IsUpper(ident[0]) && IsUpper(ident[1]) &&
      AxisIndex(ident[2]) >= 0 && IsValueCommand(ident.substr(0, 2))) {
    // PAX=-173000 becomes command PA with assignAxis 0; at least one positional value is required.
    s.kind = StmtKind::Command;
    s.name = std::string(ident.substr(0, 2));
    s.assignAxis = AxisIndex(ident[2]);
    if (!ParseArgs(afterIdent.substr(1), vars, s.args) || s.args.empty()) return Bad(4);
    return s;
  }
  // Any other name=expr is a variable assignment. The value is parsed before the target's slot is
  // taken, so a bad expression leaves the target name unregistered, though variables used inside
  // the expression may already have been created.
  if (assigns) {
    if (ident.size() > 8 || !IsAlpha(ident[0])) return Bad(9);
    auto e = ParseWhole(afterIdent.substr(1), vars);
    if (!e) return Bad(4);
    s.kind = StmtKind::Assign;
    s.varSlot = vars.Slot(ident);
    if (s.varSlot < 0) return Bad(9);
    s.cond = std::move(*e);
    return s;
  }
  // From here the name is the first two characters of the text and the rest is its tail, whatever
  // the identifier was.
  if (text.size() < 2) return Bad(1);
  std::string_view name = text.substr(0, 2);
  std::string_view tail = text.substr(2);
  s.kind = StmtKind::Command;
  s.name = std::string(name);
  const std::string_view trimmedTail = Trim(tail);
  // SP*=5 sets every axis. Exactly one field is required, and it cannot be blank because ParseArgs
  // returns no fields for blank text.
  if (trimmedTail.size() >= 2 && trimmedTail[0] == '*' && trimmedTail[1] == '=' &&
      IsValueCommand(name)) {
    s.allAxes = true;
    if (!ParseArgs(trimmedTail.substr(2), vars, s.args) || s.args.size() != 1) return Bad(4);
    return s;
  }
  // Each character of the tail must be an axis letter, so SHXY passes but SH X fails on the blank;
  // a '?' query gives error 1 instead of 4.
  if (IsAxisListCommand(name)) {
    for (char c : trimmedTail) {
      if (AxisIndex(c) < 0) return Bad(c == '?' ? 1 : 4);
    }
    s.suffix = std::string(trimmedTail);
    return s;
  }
  // Positional values follow the name directly, as in PA 1000,,500.
  if (IsValueCommand(name)) {
    if (!ParseArgs(tail, vars, s.args)) return Bad(4);
    return s;
  }
  if (IsOtherCommand(name)) {
    s.suffix = std::string(trimmedTail);
    if (TakesOneValue(name)) {
      if (!s.suffix.empty()) {
        // An empty tail is allowed, but any text must be exactly one non-empty value.
        if (!ParseArgs(s.suffix, vars, s.args) || s.args.size() != 1 || !s.args[0]) return Bad(4);
      }
    }
    return s;
  }
  // An unrecognised two-letter name is error 1.
  return Bad(1);
}

}  // namespace

// Compares the refusal count before and after the compile. If the count grew and the statement
// failed, the code becomes 9, replacing 1 or 4. A statement that compiled despite a refusal is
// returned as compiled.
Stmt CompileStatement(std::string_view text, VarTable& vars) {
  const uint64_t refused = vars.Refused();
  Stmt s = Compile(text, vars);
  // A name that found the table full is a variable error, whatever the
  // statement around it made of the failure.
  if (s.kind == StmtKind::Bad && vars.Refused() != refused) s.error = 9;
  return s;
}

// Rounds to the given decimals first, then prints. For 'F' the field width counts the whole-part
// digits, the point, the decimals and any minus sign, and the field is zero-padded: 3.14159 with
// width 2 and 3 decimals rounds to 3.142 and prints as " 03.142". Other formats print without
// padding.
std::string FormatValue(double v, char format, int width, int decimals) {
  double scale = std::pow(10.0, decimals);
  double r = std::nearbyint(v * scale) / scale;
  // Assigning 0 replaces a negative zero, because -0.0 compares equal to 0.
  if (r == 0) r = 0;  // no "-0.0000"
  char buf[64];
  if (format == 'F') {
    std::snprintf(buf, sizeof buf, "%0*.*f",
                  width + (decimals > 0 ? decimals + 1 : 0) + (r < 0 ? 1 : 0), decimals, r);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  }
  return std::string(" ") + buf;
}

}  // namespace sim
