// The venue against the station's own remote side: a seat on the simulated
// controller, read and driven only through what the venue decodes and sends,
// so a pair or a control the two sides name differently fails here.
#include <gtest/gtest.h>

#include "machine/interlocks.h"
#include "metrics.h"
#include "seat.h"
#include "unit/sim_rig.h"

namespace rv::venue {
namespace {

constexpr NetAddr kVenue{0x7F000001u, 40123};

class VenueOnStationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig_.Start()); }

  // One request from the venue, the way the station's socket takes it; the
  // station's replies to the venue within `ms`.
  std::vector<std::string> Send(const QByteArray& request, double ms = 50) {
    const size_t from = rig_.net.sent.size();
    rig_.net.Queue(Sock::Remote, request.toStdString(), kVenue);
    rig_.Run(ms);
    std::vector<std::string> out;
    for (size_t i = from; i < rig_.net.sent.size(); ++i) {
      const auto& m = rig_.net.sent[i];
      if (m.sock == Sock::Remote && m.to == kVenue) out.push_back(m.bytes);
    }
    return out;
  }
  // What a venue's poll of the seat reads now.
  Pairs Read() {
    const auto replies = Send(Latin1(summary_key::kSummary) + ";");
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty()) return {};
    const auto p = DecodeSummary(QByteArray::fromStdString(replies.back()));
    EXPECT_TRUE(p) << replies.back();
    return p.value_or(Pairs{});
  }
  // The attendant's action as the venue plans, sends and confirms it.
  void Act(const char* action, const QString& value = {}, double withinMs = 2000) {
    SCOPED_TRACE(action);
    QString why;
    const auto plan = PlanAction(action, value, Read(), &why);
    ASSERT_TRUE(plan) << why.toStdString();
    EXPECT_TRUE(Send(plan->request).empty());  // a press has no answer of its own
    EXPECT_TRUE(rig_.RunUntil([&] { return plan->confirm(Read()); }, withinMs))
        << Read().value("state").toStdString();
  }
  test::SimRig rig_;
};

TEST_F(VenueOnStationTest, EveryPairTheStationWritesIsReadAndEveryActionLands) {
  // The station writes each shared name once and nothing else; the venue
  // reads the same format number.
  const auto raw = Send(Latin1(summary_key::kSummary) + ";");
  ASSERT_EQ(raw.size(), 1u);
  QStringList names;
  for (const QString& piece : QString::fromLatin1(raw[0]).split(';', Qt::SkipEmptyParts)) {
    names << piece.section('=', 0, 0);
  }
  QStringList shared;
  for (const std::string_view k : summary_key::kAll) shared << Name(k);
  EXPECT_EQ(names, shared);
  Pairs s = Read();
  EXPECT_EQ(s.value("state"), "IDLE");

  // RUN: the seat powers its struts and lifts; the venue sees it running.
  Act("run", {}, 30000);
  EXPECT_TRUE(rig_.MotorOn(0) && rig_.MotorOn(1) && rig_.MotorOn(2));
  EXPECT_TRUE(rig_.st->sm.servoActive);

  // The venue's stop: the controller cuts the struts, the stop is latched.
  Act("estop");
  EXPECT_TRUE(rig_.RunUntil([&] { return rig_.StrutsAtRest(); }, 2000));
  s = Read();
  EXPECT_EQ(s.value("state"), "STOPPED");
  EXPECT_TRUE(s.value("causes").contains("STOP LATCHED")) << s.value("causes").toStdString();
  ASSERT_TRUE(rig_.RunUntil([&] { return Read().value("resetStop") == "1"; }, 5000));
  Act("reset", {}, 5000);
  EXPECT_EQ(Read().value("stop"), "0");

  // A window the operator answers, closed with the button the seat offers.
  rig_.st->ReportError("Socket trouble; try again");
  s = Read();
  ASSERT_EQ(s.value("window"), "frmErrorDisp");
  Act("button", "frmErrorDisp.cmdErrorDismiss");

  // A preset chosen by its name is the one the seat loads, separators and all.
  for (const char* name : {"race;wet", "a|b=c", "Dry"}) rig_.st->presets.SavePreset(name);
  s = Read();
  ASSERT_EQ(SplitList(s.value("presets")).size(), 3);
  ASSERT_NE(s.value("preset"), "a|b=c");
  Act("preset", "a|b=c");
  EXPECT_EQ(rig_.Main()["cmbPresets"].Text(), "a|b=c");

  // A controller boot leaves the zero unknown; the attendant's word that
  // the seat is parked gives the controller its zero back.
  rig_.ctl.PowerCycle(50);
  ASSERT_TRUE(rig_.RunUntil([&] { return Read().value("parked") == "1"; }, 8000));
  EXPECT_EQ(Read().value("zero"), "1");
  Act("parked");
  EXPECT_FALSE(rig_.st->interlocks.zeroUnknown);
  EXPECT_TRUE(rig_.RunUntil([&] { return rig_.ctl.Variable("ZC") == 1; }, 1000));
}

// The metrics list every lock cause the station can name, by that name.
TEST(VenueOnStationNamesTest, TheMetricsKnowEveryCauseTheStationNames) {
  ASSERT_EQ(kCauseNameCount, kCauseCount);
  for (int i = 0; i < kCauseCount; ++i) {
    EXPECT_EQ(kCauseNames[i], std::string(CauseName(static_cast<Cause>(i)))) << i;
  }
}

}  // namespace
}  // namespace rv::venue
