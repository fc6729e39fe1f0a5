// DoStart: the servo reset.
#include <gtest/gtest.h>

#include "link_rig.h"

namespace rv::test {
namespace {

const std::vector<std::string> kResetCommands = {"SB7",
                                                 "TL*=9.9",
                                                 "BL-214783648,-214783648,-214783648;",
                                                 "FL214783647,214783647,214783647;",
                                                 "ER20000,20000,20000",
                                                 "ZM=0",
                                                 "CFI"};

TEST(DoStart, SendsTheResetSequenceEachCall) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  st.Main()["cmdAutoReact"].SetEnabled(false);
  st.Main()["cmdOverride"].SetEnabled(false);
  const double before = rig.clock.NowMs();
  st.start.DoStart();
  EXPECT_GE(rig.clock.NowMs() - before, 100.0);
  st.start.DoStart();
  std::vector<std::string> twice = kResetCommands;
  twice.insert(twice.end(), kResetCommands.begin(), kResetCommands.end());
  EXPECT_EQ(rig.Commands(), twice);
  // Everything on TCP but "CFI", which routes the records to the UDP channel.
  for (const auto& m : rig.net.sent) {
    EXPECT_EQ(m.sock, m.bytes == "CFI\r" ? Sock::ControllerUdp : Sock::ControllerTcp);
  }
  EXPECT_EQ(rig.CountLogged("Mutex OK; into doStart."), 2);
  EXPECT_EQ(rig.CountLogged("Servo reset."), 2);
  EXPECT_EQ(rig.CountLogged("Dostart out."), 2);
  EXPECT_TRUE(st.Main()["cmdAutoReact"].Enabled());
  EXPECT_TRUE(st.Main()["cmdOverride"].Enabled());
  EXPECT_TRUE(st.start.linkRecheck);
  EXPECT_FALSE(st.start.doStartBusy);
}

TEST(DoStart, BusyGuardBlocksReentry) {
  LinkRig rig;
  rig.Boot();
  rig.st->start.doStartBusy = true;
  rig.st->start.DoStart();
  EXPECT_TRUE(rig.Commands().empty());
  EXPECT_EQ(rig.lines, std::vector<std::string>{"doStart blocked by mutex."});
}

TEST(DoStart, TrappedFailureIsReportedAndReleasesTheGuard) {
  LinkRig rig;
  rig.Boot();
  Form& m = rig.st->Main();
  m["cmdAutoReact"].SetEnabled(false);
  const int id = m.AddObserver([](Form&, Control* c, Prop p) {
    if (c != nullptr && c->Name() == "cmdAutoReact" && p == Prop::Enabled) {
      throw RuntimeError("Overflow");
    }
  });
  rig.st->start.DoStart();
  m.RemoveObserver(id);
  EXPECT_TRUE(rig.Logged("Overflow in DoStart - Fatal: False"));
  EXPECT_FALSE(rig.Logged("Dostart out."));
  EXPECT_FALSE(rig.st->start.doStartBusy);
  EXPECT_EQ(rig.Commands(), kResetCommands);
}

}  // namespace
}  // namespace rv::test
