// Toolkit-free window model. Logic and the remote protocol read and write
// only this model; the Qt view mirrors it. The setters follow the window
// system the station was designed against: setting a check box value runs
// its click handler, moving a slider runs its change handler, an
// out-of-range value is refused (the control keeps its value), and a
// disabled control, or one on a disabled or closed window, takes no
// operator or remote input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rv {

enum class ControlKind {
  Label,
  TextBox,
  CommandButton,
  CheckBox,
  OptionButton,
  ComboBox,
  ListBox,
  HScrollBar,
  VScrollBar,
  Slider,
  Frame,
  PictureBox,
  Shape,
  Timer,
  Menu,
};

const char* KindName(ControlKind k);

// Colours are 0xRRGGBB.
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Which property changed, for observers (the Qt view, the timer bridge).
enum class Prop {
  Caption,
  Text,
  Value,
  Enabled,
  Visible,
  Geometry,
  Colours,
  List,
  ListIndex,
  Range,
  Font,
  Interval,
  Tag,
  ToolTip,
  Form,  // the form itself: caption, visibility, enabled, size
};

class Form;

class Control {
 public:
  Control(Form* form, ControlKind kind, std::string name, int index);

  Form& ParentForm() const { return *form_; }
  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  int Index() const { return index_; }  // -1 when not part of a control array
  bool IsArray() const { return index_ >= 0; }
  std::string FullName() const;  // "lblAmp(0)" or "cmdApply"

  // --- texts
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& s);
  const std::string& Text() const { return text_; }
  // Runs the change handler when the text differs, as typing would.
  void SetText(const std::string& s);
  const std::string& Tag() const { return tag_; }
  void SetTag(const std::string& s);
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(const std::string& s);

  // --- value: check box state (0,1,2), option button (0/1), slider and
  // scroll-bar position. Returns false when the value is refused.
  int Value() const { return value_; }
  bool SetValue(int v);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int SmallChange() const { return smallChange_; }
  int LargeChange() const { return largeChange_; }
  int TickFrequency() const { return tickFrequency_; }
  void SetRange(int lo, int hi);
  void SetSteps(int small, int large, int ticks = 0);

  // --- list (combo box, list box)
  const std::vector<std::string>& Items() const { return items_; }
  void AddItem(const std::string& s);
  void ClearItems();
  int ListIndex() const { return listIndex_; }
  // -1 .. count-1; selecting an entry copies it into the text and runs the
  // click handler. Returns false when refused.
  bool SetListIndex(int i);

  // --- state
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Locked() const { return locked_; }
  void SetLocked(bool l) { locked_ = l; }
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool m) { multiLine_ = m; }

  // --- geometry in twips (1/15 px), relative to the container
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Move(int left, int top, int width, int height);
  void SetLeft(int v) { Move(v, top_, width_, height_); }
  void SetTop(int v) { Move(left_, v, width_, height_); }
  // Name of the container control (frame or picture) or empty for the form.
  const std::string& Container() const { return container_; }
  void SetContainer(const std::string& c) { container_ = c; }

  // --- look
  uint32_t BackColor() const { return backColor_; }
  uint32_t ForeColor() const { return foreColor_; }
  uint32_t BorderColor() const { return borderColor_; }
  void SetBackColor(uint32_t c);
  void SetForeColor(uint32_t c);
  void SetBorderColor(uint32_t c);
  const std::string& FontName() const { return fontName_; }
  double FontSize() const { return fontSize_; }
  bool FontBold() const { return fontBold_; }
  void SetFont(const std::string& name, double size, bool bold = false);
  int Alignment() const { return alignment_; }  // 0 left, 1 right, 2 centre
  void SetAlignment(int a) { alignment_ = a; }
  const std::string& Shortcut() const { return shortcut_; }  // menus: "F5"
  void SetShortcut(const std::string& s) { shortcut_ = s; }
  const std::string& ParentMenu() const { return parentMenu_; }  // menus: top entry
  void SetParentMenu(const std::string& s) { parentMenu_ = s; }

  // --- slider selection range: a band drawn along the track (0 length: none)
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelection(int start, int length);

  // --- a question the operator answers before a click of theirs acts; the
  // remote protocol's click does not ask (its peers script one write).
  const std::string& ConfirmText() const { return confirmText_; }
  void SetConfirmText(const std::string& s) { confirmText_ = s; }

  // --- timer controls
  int Interval() const { return interval_; }
  void SetInterval(int ms);

  // --- handlers (wired by the window's owner)
  std::function<void()> onClick;   // buttons, check boxes, options, combo selection, labels
  std::function<void()> onChange;  // text boxes, sliders, scroll bars, combo text
  std::function<void(int button)> onMouseUp;  // labels: 1 = left
  std::function<void(char key)> onKeyPress;   // returns via keyHandled
  std::function<void()> onTimer;

  // Operator (or remote) input. Each returns false when the control takes
  // no input: it or its form is disabled, or its form is not open.
  bool OperatorClick();
  bool OperatorSetValue(int v);
  bool OperatorSetText(const std::string& s);
  bool OperatorSetListIndex(int i);
  bool OperatorMouseUp(int button);
  bool OperatorKeyPress(char key);
  bool TakesInput() const;

  // The click itself, as the code of the window would raise it: no enabled check.
  void Click();

 private:
  void Notify(Prop p);
  Form* form_;
  ControlKind kind_;
  std::string name_;
  int index_;
  std::string caption_, text_, tag_, toolTip_, container_;
  int value_ = 0;
  int min_ = 0, max_ = 32767, smallChange_ = 1, largeChange_ = 1, tickFrequency_ = 0;
  std::vector<std::string> items_;
  int listIndex_ = -1;
  bool enabled_ = true, visible_ = true, locked_ = false, multiLine_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  uint32_t backColor_ = kNoColour, foreColor_ = kNoColour, borderColor_ = kNoColour;
  std::string fontName_;
  double fontSize_ = 0;
  bool fontBold_ = false;
  int alignment_ = 0;
  std::string shortcut_, parentMenu_;
  int interval_ = 0;
  int selStart_ = 0, selLength_ = 0;
  std::string confirmText_;
};

class Form {
 public:
  explicit Form(std::string name);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }

  // Declares a control; order of declaration is the search order of the
  // remote protocol.
  Control& Add(ControlKind kind, const std::string& name, int index = -1);

  // Lookup by exact name (and array index). Throws std::out_of_range when
  // the control does not exist: a typo in a control name is a programming
  // error, not something to skip silently.
  Control& operator[](const std::string& name) const;
  Control& operator()(const std::string& name, int index) const;
  Control* Find(const std::string& name, int index = -1) const;
  // A name written as a string literal is resolved once: the literal keeps
  // its address for the life of the program, so every later call finds the
  // control by that address instead of hashing the text again. The cycle and
  // the screen refresh name their controls this way many times a second.
  // (A char buffer reused for different names must go through std::string.)
  template <std::size_t N>
  Control& operator[](const char (&name)[N]) const {
    return ByLiteral(name, -1);
  }
  template <std::size_t N>
  Control& operator()(const char (&name)[N], int index) const {
    return ByLiteral(name, index);
  }
  // The same for a name taken from a list of literals (a loop over
  // {"lblA", "lblB"}): the pointer must be a literal's, never a buffer's.
  Control& Literal(const char* name, int index = -1) const { return ByLiteral(name, index); }
  // Find() for a literal: null when the form has no such control.
  Control* FindLiteral(const char* name, int index = -1) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& s);
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Modal() const { return modal_; }
  // Show modeless (or modal) over `owner` (may be null).
  void Show(bool modal = false, Form* owner = nullptr);
  void Hide();
  Form* Owner() const { return owner_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int w, int h);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t c);
  bool Borderless() const { return borderless_; }
  void SetBorderless(bool b) { borderless_ = b; }
  bool ToolWindow() const { return toolWindow_; }
  void SetToolWindow(bool b) { toolWindow_ = b; }
  // A sizable window scales its layout with its size; its twips are the 100 % case.
  bool Sizable() const { return sizable_; }
  void SetSizable(bool b) { sizable_ = b; }
  // Opens maximised (a stop window fills the screen).
  bool Maximized() const { return maximized_; }
  void SetMaximized(bool b) { maximized_ = b; }

  std::function<void()> onLoad;    // first Show
  std::function<void()> onUnload;  // Hide through Unload()
  bool Loaded() const { return loaded_; }
  void Unload();  // hides and runs onUnload

  // Observers see every property change of the form and its controls.
  using Observer = std::function<void(Form&, Control*, Prop)>;
  int AddObserver(Observer o);
  void RemoveObserver(int id);
  void NotifyChange(Control* c, Prop p);

 private:
  std::string name_;
  std::vector<std::unique_ptr<Control>> controls_;
  // The cycle looks controls up by name many times over: by name, then
  // among the few of a control array.
  std::unordered_map<std::string, std::vector<Control*>> byName_;
  Control& ByLiteral(const char* name, int index) const;
  Control* ProbeLiteral(const char* name, int index) const;
  Control& ResolveLiteral(const char* name, int index) const;
  // Literal address (and index) to control, open addressing in a table
  // of a power-of-two size that is never more than half full: a look-up
  // is a multiply, a shift and one or two compares, where a node-based
  // map took a division and a pointer chase. Controls are never removed,
  // so a resolved pointer stays good.
  struct LiteralSlot {
    const char* name = nullptr;
    int index = 0;
    Control* control = nullptr;
  };
  void ResolveInsert(const LiteralSlot& slot) const;
  mutable std::vector<LiteralSlot> literals_;
  mutable std::size_t literalCount_ = 0;
  std::string caption_;
  bool visible_ = false, enabled_ = true, modal_ = false, loaded_ = false;
  bool borderless_ = false, toolWindow_ = false, sizable_ = false, maximized_ = false;
  Form* owner_ = nullptr;
  int width_ = 0, height_ = 0;
  uint32_t backColor_ = kNoColour;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserver_ = 1;
};

}  // namespace rv
