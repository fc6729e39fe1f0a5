/*
 * Implements the toolkit-free window model: a Form owns its Controls through unique pointers and
 * indexes them by name, and each setter that changes state reports it to the form's observers
 * through NotifyChange. The Operator* entry points first require TakesInput and then delegate to
 * the plain setters. Some setters also raise the control's handlers, so a handler can run inside
 * another setter's call. Names given as string literals are cached by address in an
 * open-addressing table that ResolveLiteral fills on first use and ProbeLiteral reads afterwards.
 */
#include "console/form.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace rv {

namespace {
// In the order of ControlKind.
constexpr const char* kKindNames[] = {
    "Label",    "TextBox",    "CommandButton", "CheckBox",   "OptionButton",
    "ComboBox", "ListBox",    "HScrollBar",    "VScrollBar", "Slider",
    "Frame",    "PictureBox", "Shape",         "Timer",      "Menu",
};
// Adding a ControlKind without a name here fails to compile, so KindName can index the table by
// the enum's value.
static_assert(std::size(kKindNames) == static_cast<std::size_t>(ControlKind::Menu) + 1);
}  // namespace

const char* KindName(ControlKind k) {
  const auto i = static_cast<std::size_t>(k);
  // An out-of-range value, reachable only by a cast, yields "?" instead of reading past the table.
  return i < std::size(kKindNames) ? kKindNames[i] : "?";
}

Control::Control(Form* form, ControlKind kind, std::string name, int index)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index) {
  // Timer controls are the only kind that start disabled.
  if (kind == ControlKind::Timer) enabled_ = false;
}

std::string Control::FullName() const {
  if (index_ < 0) return name_;
  return name_ + "(" + std::to_string(index_) + ")";
}

void Control::Notify(Prop p) {
  form_->NotifyChange(this, p);
}

void Control::SetCaption(const std::string& s) {
  // An unchanged caption returns early so observers hear of no no-op; SetTag and SetToolTip below
  // notify on every call.
  if (caption_ == s) return;
  caption_ = s;
  Notify(Prop::Caption);
}

void Control::SetText(const std::string& s) {
  if (text_ == s) return;
  text_ = s;
  Notify(Prop::Text);
  // The change handler runs after observers are told, so it sees the new text; an equal text
  // returned earlier without running it.
  if (onChange) onChange();
}

void Control::SetTag(const std::string& s) {
  tag_ = s;
  Notify(Prop::Tag);
}

void Control::SetToolTip(const std::string& s) {
  toolTip_ = s;
  Notify(Prop::ToolTip);
}

bool Control::SetValue(int v) {
  switch (kind_) {
    case ControlKind::CheckBox:
      // Only 0, 1 and 2 are accepted; 3 returns false and keeps the box as it was, while setting
      // the current value again succeeds without raising onClick.
      if (v < 0 || v > 2) return false;
      if (v == value_) return true;
      value_ = v;
      Notify(Prop::Value);
      if (onClick) onClick();
      return true;
    case ControlKind::OptionButton: {
      // Any non-zero value counts as selected, so SetValue(5) stores 1.
      const int nv = v != 0 ? 1 : 0;
      if (nv == value_) return true;
      value_ = nv;
      Notify(Prop::Value);
      // Deselecting runs no handler, and the siblings cleared below get only a Value notification,
      // never their own onClick.
      if (nv == 1) {
        // Options sharing a container are mutually exclusive.
        for (auto& c : form_->Controls()) {
          if (c.get() != this && c->kind_ == ControlKind::OptionButton &&
              c->container_ == container_ && c->value_ != 0) {
            c->value_ = 0;
            c->Notify(Prop::Value);
          }
        }
        if (onClick) onClick();
      }
      return true;
    }
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
    case ControlKind::Slider:
      // With the default range 0..32767, -1 is refused with false; onChange runs only for an
      // accepted, different position.
      if (v < min_ || v > max_) return false;
      if (v == value_) return true;
      value_ = v;
      Notify(Prop::Value);
      if (onChange) onChange();
      return true;
    default:
      // Other kinds store any integer unchecked and raise no handler.
      if (v == value_) return true;
      value_ = v;
      Notify(Prop::Value);
      return true;
  }
}

void Control::SetRange(int lo, int hi) {
  min_ = lo;
  max_ = hi;
  // The value is clamped silently: a slider at 500 given range 0..100 ends at 100 with only a
  // Range notification, no Value notification and no onChange.
  if (value_ < lo) value_ = lo;
  if (value_ > hi) value_ = hi;
  Notify(Prop::Range);
}

void Control::SetSteps(int small, int large, int ticks) {
  smallChange_ = small;
  largeChange_ = large;
  tickFrequency_ = ticks;
  Notify(Prop::Range);
}

void Control::AddItem(const std::string& s) {
  items_.push_back(s);
  Notify(Prop::List);
}

void Control::ClearItems() {
  items_.clear();
  // Clearing the items drops the selection but keeps the text.
  listIndex_ = -1;
  Notify(Prop::List);
}

bool Control::SetListIndex(int i) {
  // For three items the accepted range is -1..2; -1 clears the selection, keeps the text and
  // raises no click.
  if (i < -1 || i >= static_cast<int>(items_.size())) return false;
  listIndex_ = i;
  if (i >= 0 && text_ != items_[static_cast<size_t>(i)]) {
    text_ = items_[static_cast<size_t>(i)];
    Notify(Prop::Text);
  }
  Notify(Prop::ListIndex);
  // The click runs even when the same index is chosen again.
  if (i >= 0 && onClick) onClick();
  return true;
}

void Control::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Notify(Prop::Enabled);
}

void Control::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Notify(Prop::Visible);
}

void Control::Move(int left, int top, int width, int height) {
  // Negative sizes throw instead of returning false; positions may be negative.
  if (width < 0 || height < 0) throw std::invalid_argument("Invalid property value");
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Notify(Prop::Geometry);
}

void Control::SetBackColor(uint32_t c) {
  if (backColor_ == c) return;
  backColor_ = c;
  Notify(Prop::Colours);
}

void Control::SetForeColor(uint32_t c) {
  if (foreColor_ == c) return;
  foreColor_ = c;
  Notify(Prop::Colours);
}

void Control::SetBorderColor(uint32_t c) {
  if (borderColor_ == c) return;
  borderColor_ = c;
  Notify(Prop::Colours);
}

void Control::SetFont(const std::string& name, double size, bool bold) {
  fontName_ = name;
  fontSize_ = size;
  fontBold_ = bold;
  Notify(Prop::Font);
}

void Control::SetInterval(int ms) {
  interval_ = ms;
  Notify(Prop::Interval);
}

bool Control::TakesInput() const {
  // A window that is not open has nothing to click, whoever asks: neither
  // the operator nor a remote client reaches a hidden window's controls.
  return enabled_ && form_->Enabled() && form_->Visible();
}

void Control::Click() {
  // A grayed box (value 2) is cleared to 0 by a click, since only 0 toggles to 1.
  if (kind_ == ControlKind::CheckBox) {
    // A click on a check box toggles it; the value change raises the handler.
    SetValue(value_ == 0 ? 1 : 0);
    return;
  }
  if (kind_ == ControlKind::OptionButton) {
    // Clicking an option that is already selected runs nothing, because SetValue returns early.
    SetValue(1);
    return;
  }
  if (onClick) onClick();
}

bool Control::OperatorClick() {
  if (!TakesInput()) return false;
  Click();
  return true;
}

bool Control::OperatorSetValue(int v) {
  if (!TakesInput()) return false;
  return SetValue(v);
}

bool Control::OperatorSetText(const std::string& s) {
  // A locked box refuses operator text, though SetText from code still changes it.
  if (!TakesInput() || locked_) return false;
  SetText(s);
  return true;
}

bool Control::OperatorSetListIndex(int i) {
  if (!TakesInput()) return false;
  return SetListIndex(i);
}

bool Control::OperatorMouseUp(int button) {
  if (!TakesInput()) return false;
  if (onMouseUp) onMouseUp(button);
  return true;
}

bool Control::OperatorKeyPress(char key) {
  if (!TakesInput()) return false;
  if (onKeyPress) onKeyPress(key);
  return true;
}

Form::Form(std::string name) : name_(std::move(name)) {}

Control& Form::Add(ControlKind kind, const std::string& name, int index) {
  // The (name, index) pair must be unique; one name with several indexes forms a control array.
  if (Find(name, index) != nullptr) throw std::logic_error("duplicate control " + name);
  controls_.push_back(std::make_unique<Control>(this, kind, name, index));
  // Controls are never removed, so the raw pointers in byName_ stay valid for the form's life.
  byName_[name].push_back(controls_.back().get());
  return *controls_.back();
}

Control* Form::Find(const std::string& name, int index) const {
  const auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  for (Control* c : it->second) {
    if (c->Index() == index) return c;
  }
  return nullptr;
}

Control& Form::operator[](const std::string& name) const {
  // Only index -1 is searched; an array element needs operator() with its index.
  Control* c = Find(name, -1);
  if (c == nullptr) throw std::out_of_range(name_ + "." + name);
  return *c;
}

namespace {
std::size_t LiteralHash(const char* name, int index) {
  // The index goes into the high bits so one literal with different array indexes lands in
  // different slots.
  const auto bits = reinterpret_cast<std::uintptr_t>(name) ^
                    (static_cast<std::uintptr_t>(static_cast<unsigned>(index)) << 48);
  // Fibonacci hashing: the high bits of the product are well mixed even
  // though literal addresses differ only in their low bits.
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
}
}  // namespace

Control* Form::ProbeLiteral(const char* name, int index) const {
  // An empty table means nothing is resolved yet; the mask below needs a non-zero power-of-two
  // size.
  if (literals_.empty()) return nullptr;
  const std::size_t mask = literals_.size() - 1;
  // Linear probing; ResolveLiteral keeps the table at most half full, so an empty slot is always
  // reached and the loop ends.
  for (std::size_t i = LiteralHash(name, index) & mask;; i = (i + 1) & mask) {
    const LiteralSlot& slot = literals_[i];
    // Slots match by pointer, not text, so two different buffers holding the same name occupy
    // separate slots.
    if (slot.name == name && slot.index == index) return slot.control;
    if (slot.name == nullptr) return nullptr;
  }
}

Control& Form::ByLiteral(const char* name, int index) const {
  if (Control* c = ProbeLiteral(name, index)) return *c;
  return ResolveLiteral(name, index);
}

Control* Form::FindLiteral(const char* name, int index) const {
  if (Control* c = ProbeLiteral(name, index)) return c;
  // A miss is not remembered: it is the rare case, and stays cheap enough.
  if (Find(name, index) == nullptr) return nullptr;
  return &ResolveLiteral(name, index);
}

Control& Form::ResolveLiteral(const char* name, int index) const {
  // A name the form lacks throws here, before anything is inserted, so the table holds only
  // existing controls.
  Control& c = index < 0 ? (*this)[std::string(name)] : (*this)(std::string(name), index);
  // The first insertion makes 64 slots; the 33rd needs 2*33 = 66 > 64, so the table doubles to 128
  // and every old slot is rehashed.
  if (2 * (literalCount_ + 1) > literals_.size()) {
    std::vector<LiteralSlot> old = std::move(literals_);
    literals_.assign(std::max<std::size_t>(64, 2 * old.size()), LiteralSlot{});
    // The count restarts because ResolveInsert increments it for each slot copied back.
    literalCount_ = 0;
    for (const LiteralSlot& s : old) {
      if (s.name != nullptr) ResolveInsert(s);
    }
  }
  ResolveInsert(LiteralSlot{name, index, &c});
  return c;
}

void Form::ResolveInsert(const LiteralSlot& slot) const {
  const std::size_t mask = literals_.size() - 1;
  std::size_t i = LiteralHash(slot.name, slot.index) & mask;
  while (literals_[i].name != nullptr) i = (i + 1) & mask;
  literals_[i] = slot;
  ++literalCount_;
}

Control& Form::operator()(const std::string& name, int index) const {
  Control* c = Find(name, index);
  if (c == nullptr) {
    throw std::out_of_range(name_ + "." + name + "(" + std::to_string(index) + ")");
  }
  return *c;
}

void Form::SetCaption(const std::string& s) {
  caption_ = s;
  NotifyChange(nullptr, Prop::Form);
}

void Form::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  NotifyChange(nullptr, Prop::Form);
}

void Form::Show(bool modal, Form* owner) {
  // onLoad runs on the first Show and on the first Show after an Unload, not when a merely hidden
  // form is shown again.
  const bool firstLoad = !loaded_;
  loaded_ = true;
  modal_ = modal;
  owner_ = owner;
  if (firstLoad && onLoad) onLoad();
  if (!visible_) {
    visible_ = true;
    NotifyChange(nullptr, Prop::Form);
  }
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  NotifyChange(nullptr, Prop::Form);
}

void Form::Unload() {
  // Hiding comes first, so observers see the form closed before onUnload runs; unloading a
  // never-shown form does nothing.
  Hide();
  if (loaded_) {
    loaded_ = false;
    if (onUnload) onUnload();
  }
}

void Control::SetSelection(int start, int length) {
  // The selection is not checked against the range; it is stored as given.
  if (selStart_ == start && selLength_ == length) return;
  selStart_ = start;
  selLength_ = length;
  Notify(Prop::Range);
}

void Form::SetSize(int w, int h) {
  width_ = w;
  height_ = h;
  NotifyChange(nullptr, Prop::Form);
}

void Form::SetBackColor(uint32_t c) {
  backColor_ = c;
  NotifyChange(nullptr, Prop::Form);
}

int Form::AddObserver(Observer o) {
  // Ids start at 1 and are never reused, so removing a stale id cannot remove a newer observer.
  const int id = nextObserver_++;
  observers_.emplace_back(id, std::move(o));
  return id;
}

void Form::RemoveObserver(int id) {
  for (auto it = observers_.begin(); it != observers_.end(); ++it) {
    if (it->first == id) {
      observers_.erase(it);
      return;
    }
  }
}

void Form::NotifyChange(Control* c, Prop p) {
  // Observers may add or remove observers while being told; iterate a copy.
  if (observers_.empty()) return;
  // An observer removed during a round still receives that round's call from the copy, and a
  // change raised inside an observer notifies again before the outer round ends.
  auto copy = observers_;
  for (auto& [id, fn] : copy) fn(*this, c, p);
}

}  // namespace rv
