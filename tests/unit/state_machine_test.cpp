// DoState's transition rules, the Run box display and the Run box polling.
#include <gtest/gtest.h>

#include "unit/harness.h"

namespace rv {
namespace {

// The two arguments of one DoState call.
struct Req {
  bool active;
  int32_t state;
};

class StateMachineTest : public ::testing::Test {
 protected:
  Station& St() { return *rig_.st; }
  StateMachine& Sm() { return rig_.st->sm; }
  Control& Box(const char* n) { return rig_.st->Main()[n]; }
  void Apply(const std::vector<Req>& reqs) {
    for (const Req& r : reqs) Sm().DoState(r.active, r.state);
  }
  test::Rig rig_;
};

// One DoState scenario. setup brings the machine to its starting point; requests are the calls
// under test, and state, active, lines and chkActive are checked after them.
struct DoStateCase {
  const char* what;
  std::vector<Req> setup;
  std::vector<Req> requests;
  int32_t state;
  bool active;
  std::vector<std::string> lines;  // logged by `requests` only
  int chkActive;                   // -1: ShowState must not have run since setup
};

TEST_F(StateMachineTest, DoStateTable) {
  const std::string kLogic = "Logic Error: State change to ";
  const std::vector<DoStateCase> cases = {
      {"start-up request logs an empty name",
       {},
       {{false, MS_NONE}},
       MS_NONE,
       false,
       {"Changing state "},
       0},
      {"inactive request for the last requested state is ignored",
       {{false, MS_IDLE}, {true, MS_IDLE}},
       {{false, MS_IDLE}},
       MS_IDLE,
       true,
       {},
       -1},
      {"inactive request for a new state",
       {{false, MS_IDLE}},
       {{false, MS_LOCK}},
       MS_LOCK,
       false,
       {"Changing state MS_LOCK"},
       0},
      {"inactive request always deactivates",
       {{false, MS_IDLE}, {true, MS_REACT}},
       {{false, MS_IDLE}},
       MS_IDLE,
       false,
       {"Changing state MS_IDLE"},
       0},
      {"active repeat still activates, without log or display",
       {{false, MS_IDLE}},
       {{true, MS_IDLE}},
       MS_IDLE,
       true,
       {},
       -1},
      {"active request for an open state",
       {{false, MS_IDLE}},
       {{true, MS_HOME}},
       MS_HOME,
       true,
       {"Changing state MS_HOME"},
       1},
      {"READY from UNHOME is accepted",
       {{false, MS_IDLE}, {true, MS_UNHOME}},
       {{true, MS_READY}},
       MS_READY,
       true,
       {"Changing state MS_READY"},
       1},
      {"READY from HOME is a logic error",
       {{false, MS_IDLE}, {true, MS_HOME}},
       {{true, MS_READY}},
       MS_IDLE,
       false,
       {kLogic + "MS_READY from bad state MS_HOME"},
       0},
      {"refused READY repeated: no log, no state change, but active",
       {{false, MS_IDLE}, {true, MS_HOME}, {true, MS_READY}},
       {{true, MS_READY}},
       MS_IDLE,
       true,
       {},
       -1},
      {"MANUAL is never entered actively",
       {{false, MS_IDLE}},
       {{true, MS_MANUAL}},
       MS_IDLE,
       false,
       {kLogic + "MS_MANUAL from bad state MS_IDLE"},
       0},
      {"LOCK is never entered actively",
       {{false, MS_IDLE}, {true, MS_REACT}},
       {{true, MS_LOCK}},
       MS_IDLE,
       false,
       {kLogic + "MS_LOCK from bad state MS_REACT"},
       0},
      {"unnamed value is refused with an empty name",
       {{false, MS_IDLE}},
       {{true, 5}},
       MS_IDLE,
       false,
       {kLogic + " from bad state MS_IDLE"},
       0},
      {"Auto React outside UNHOME: READY refused, then REACT accepted",
       {{false, MS_IDLE}, {true, MS_HOME}},
       {{true, MS_READY}, {true, MS_REACT}},
       MS_REACT,
       true,
       {kLogic + "MS_READY from bad state MS_HOME", "Changing state MS_REACT"},
       1},
  };
  // Each case builds its own Rig, so no state or log carries over. chkActive is read before the
  // requests so that a -1 case can prove ShowState did not run.
  for (const DoStateCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::Rig r;
    StateMachine& m = r.st->sm;
    for (const Req& q : c.setup) m.DoState(q.active, q.state);
    const int before = r.st->Main()["chkActive"].Value();
    r.lines.clear();
    for (const Req& q : c.requests) m.DoState(q.active, q.state);
    EXPECT_EQ(m.currentState, c.state);
    EXPECT_EQ(m.servoActive, c.active);
    // lastRequestedState follows the last request even when it is refused. For "READY from HOME",
    // currentState falls back to MS_IDLE and servoActive to false, yet lastRequestedState is
    // MS_READY.
    EXPECT_EQ(m.lastRequestedState, c.requests.back().state);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.st->Main()["chkActive"].Value(), c.chkActive < 0 ? before : c.chkActive);
  }
}

// Only calls that log a change set the flag. A repeat or an inactive repeat leaves it false.
TEST_F(StateMachineTest, StateChangedIsSetOnEveryChangeAndOnlyThen) {
  Apply({{false, MS_IDLE}});
  Sm().stateChanged = false;
  Apply({{true, MS_IDLE}, {false, MS_IDLE}});
  EXPECT_FALSE(Sm().stateChanged);
  // The refused READY leaves the state at MS_IDLE, where it already was, and still sets
  // stateChanged, as every refusal does.
  Apply({{true, MS_READY}});  // refused: still a change (to MS_IDLE)
  EXPECT_TRUE(Sm().stateChanged);
}

TEST_F(StateMachineTest, TrappedErrorIsReportedWithProcedureName) {
  bool thrown = false;
  auto record = rig_.st->log.onLine;
  // Throws only on the first "Changing state" line. The error report that follows then passes
  // through to the recorded log.
  rig_.st->log.onLine = [&](const std::string& line) {
    if (!thrown && line.find("Changing state") != std::string::npos) {
      thrown = true;
      throw RuntimeError("Overflow");
    }
    record(line);
  };
  // The state is already MS_LOCK when the log line throws, so the assignment comes before logging.
  // The error is caught and reported with the name DoState.
  Sm().DoState(false, MS_LOCK);
  EXPECT_TRUE(rig_.Logged("Overflow in DoState - Fatal: False"));
  EXPECT_EQ(Sm().currentState, MS_LOCK);
}

// With the second argument true, StateName gives the status text instead of the constant's name.
// Unnamed values (1, 5, 6, MS_NONE, -1) give an empty string both ways.
TEST(StateNameTest, NamesAndStatusTexts) {
  const struct {
    int32_t state;
    const char* name;
    const char* text;
  } rows[] = {
      {MS_IDLE, "MS_IDLE", "Motion off."},
      {MS_ZERO, "MS_ZERO", "Zeroing..."},
      {MS_MANUAL, "MS_MANUAL", "Manual mode on."},
      {MS_LOCK, "MS_LOCK", "User lockout - please wait."},
      {MS_HOME, "MS_HOME", "Homing..."},
      {MS_UNHOME, "MS_UNHOME", "Getting ready..."},
      {MS_READY, "MS_READY", "Ready."},
      {MS_REACT, "MS_REACT", "Motion on."},
      {1, "", ""},
      {5, "", ""},
      {6, "", ""},
      {MS_NONE, "", ""},
      {-1, "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(StateMachine::StateName(r.state), r.name) << r.state;
    EXPECT_EQ(StateMachine::StateName(r.state, true), r.text) << r.state;
  }
}

// What the operator sees of a box: whether it is enabled, and its value (0 cleared, 1 ticked, 2
// greyed).
struct BoxView {
  bool enabled;
  int value;
  friend bool operator==(const BoxView&, const BoxView&) = default;
};
std::ostream& operator<<(std::ostream& o, const BoxView& b) {
  return o << (b.enabled ? "enabled " : "disabled ") << b.value;
}

// A row that expects disabled with 2 means ShowState left that box as seeded. For example, MS_LOCK
// while active enables only chkActive and leaves Home and Motion untouched.
TEST_F(StateMachineTest, ShowStateTable) {
  // Every box starts disabled and greyed, so "left as it is" and "value
  // unchanged" are told apart from anything ShowState sets.
  const struct {
    bool active;
    int32_t state;
    const char* label;
    BoxView a, h, r;
  } rows[] = {
      {true, MS_IDLE, "MS_IDLE", {true, 1}, {false, 1}, {false, 0}},
      {true, MS_HOME, "MS_HOME", {true, 1}, {true, 1}, {false, 0}},
      {true, MS_UNHOME, "MS_UNHOME", {true, 1}, {true, 0}, {false, 0}},
      {true, MS_READY, "MS_READY", {true, 1}, {true, 0}, {true, 2}},
      {true, MS_REACT, "MS_REACT", {true, 1}, {true, 0}, {true, 1}},
      {true, MS_LOCK, "MS_LOCK", {true, 1}, {false, 2}, {false, 2}},
      {true, 5, "", {true, 1}, {false, 2}, {false, 2}},
      {false, MS_IDLE, "MS_IDLE", {true, 0}, {false, 1}, {false, 0}},
      {false, MS_ZERO, "MS_ZERO", {false, 0}, {false, 1}, {false, 0}},
      {false, MS_MANUAL, "MS_MANUAL", {false, 0}, {false, 1}, {false, 0}},
      {false, MS_LOCK, "MS_LOCK", {false, 0}, {false, 1}, {false, 0}},
      {false, MS_REACT, "MS_REACT", {true, 0}, {false, 1}, {false, 0}},
      {false, MS_NONE, "", {true, 0}, {false, 1}, {false, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.active ? "active " : "inactive ") + std::to_string(row.state));
    // Each row re-seeds all three boxes and the label, so a row cannot pass on what the previous
    // one set.
    for (const char* n : {"chkActive", "chkHome", "chkReact"}) {
      Box(n).SetEnabled(false);
      Box(n).SetValue(2);
    }
    Box("lblState").SetCaption("stale");
    Sm().servoActive = row.active;
    Sm().currentState = row.state;
    Sm().ShowState();
    auto view = [&](const char* n) { return BoxView{Box(n).Enabled(), Box(n).Value()}; };
    EXPECT_EQ(Box("lblState").Caption(), row.label);
    EXPECT_EQ(view("chkActive"), row.a);
    EXPECT_EQ(view("chkHome"), row.h);
    EXPECT_EQ(view("chkReact"), row.r);
  }
}

// Box values are 0 cleared, 1 ticked, 2 greyed. A greyed box never causes a transition, and in
// MS_LOCK or MS_MANUAL no box does.
TEST_F(StateMachineTest, PollRunSwitchesTable) {
  const std::vector<Req> kHome = {{false, MS_IDLE}, {true, MS_HOME}};
  const std::vector<Req> kUnhome = {{false, MS_IDLE}, {true, MS_UNHOME}};
  const std::vector<Req> kReady = {{false, MS_IDLE}, {true, MS_UNHOME}, {true, MS_READY}};
  const std::vector<Req> kReact = {{false, MS_IDLE}, {true, MS_REACT}};
  const struct {
    const char* what;
    std::vector<Req> setup;
    int active, home, react;  // box values set after the setup
    int32_t state;
    bool servoActive;
  } rows[] = {
      {"locked: boxes have no effect", {{false, MS_LOCK}}, 1, 0, 0, MS_LOCK, false},
      {"manual: boxes have no effect", {{false, MS_MANUAL}}, 0, 0, 0, MS_MANUAL, false},
      {"Active cleared deactivates", kHome, 0, 1, 0, MS_IDLE, false},
      {"Active greyed does nothing", kHome, 2, 0, 0, MS_HOME, true},
      {"Active cleared does not undo the motors button in IDLE",
       {{false, MS_IDLE}, {true, MS_IDLE}},
       0,
       1,
       0,
       MS_IDLE,
       true},
      {"Active ticked in IDLE activates, Home holds it in IDLE",
       {{false, MS_IDLE}},
       1,
       1,
       0,
       MS_IDLE,
       true},
      {"Active ticked in IDLE with Home cleared lifts",
       {{false, MS_IDLE}},
       1,
       0,
       0,
       MS_UNHOME,
       true},
      {"Home cleared lifts", kHome, 1, 0, 0, MS_UNHOME, true},
      {"Home ticked lowers", kUnhome, 1, 1, 0, MS_HOME, true},
      {"Home greyed does nothing", kUnhome, 1, 2, 0, MS_UNHOME, true},
      {"READY is kept with both cleared", kReady, 1, 0, 0, MS_READY, true},
      {"Motion ticked starts REACT", kReady, 1, 0, 1, MS_REACT, true},
      {"Motion greyed does nothing", kReady, 1, 0, 2, MS_READY, true},
      {"Motion cleared in REACT lifts again", kReact, 1, 0, 0, MS_UNHOME, true},
      {"Home ticked in REACT lowers", kReact, 1, 1, 1, MS_HOME, true},
  };
  // A fresh Rig per row. The setup requests run before the boxes are set, so PollRunSwitches sees
  // exactly the row's box values against the row's state, for example Active ticked and Home
  // cleared in MS_IDLE giving MS_UNHOME.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::Rig r;
    StateMachine& m = r.st->sm;
    for (const Req& q : row.setup) m.DoState(q.active, q.state);
    Form& f = r.st->Main();
    f["chkActive"].SetValue(row.active);
    f["chkHome"].SetValue(row.home);
    f["chkReact"].SetValue(row.react);
    m.PollRunSwitches();
    EXPECT_EQ(m.currentState, row.state);
    EXPECT_EQ(m.servoActive, row.servoActive);
  }
}

}  // namespace
}  // namespace rv
