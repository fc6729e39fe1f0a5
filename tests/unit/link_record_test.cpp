// The controller's record lines as DoGalil reads them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "link_rig.h"

namespace rv::test {
namespace {

// Tests Record::DoGalil, which takes one received text and whether it came on TCP, on a LinkRig
// booted with known settings. The table checks that only a line that starts with its keyword and
// ends in a carriage return is stored and resets RecordAge. Other UDP text resets only
// UdpReplyAge, and any TCP text resets TcpReplyAge; the table also counts the "TC0" commands each
// line causes. The remaining tests follow single INP and SYN fields into ControllerStatus, the
// debug form and the log, and hold the short number reader to std::from_chars.
struct GalilCase {
  const char* name;
  std::string data;
  bool isTcp;
  int32_t version;  // ServoCodeVersion afterwards
  int tc0;          // "TC0" sends
  // Each true means the line must reset that age to zero; all three start at 5000, so a zero can
  // only come from this DoGalil call.
  bool recordAgeZero, udpAgeZero, tcpAgeZero;
};

class DoGalilTable : public ::testing::TestWithParam<GalilCase> {};

TEST_P(DoGalilTable, StoresOnlyCompleteRecordLines) {
  const GalilCase& c = GetParam();
  LinkRig rig;
  rig.Boot();
  Supervisor& sv = rig.st->supervisor;
  sv.RecordAge = sv.UdpReplyAge = sv.TcpReplyAge = 5000;
  rig.st->record.DoGalil(c.data, c.isTcp);
  EXPECT_EQ(rig.st->Cs().ServoCodeVersion, c.version);
  EXPECT_EQ(rig.CountCommand("TC0"), c.tc0);
  EXPECT_EQ(sv.RecordAge == 0, c.recordAgeZero);
  EXPECT_EQ(sv.UdpReplyAge == 0, c.udpAgeZero);
  EXPECT_EQ(sv.TcpReplyAge == 0, c.tcpAgeZero);
  // The byte count is shown for every text handed in, stored or not: the line without its carriage
  // return still shows its 28 bytes.
  EXPECT_EQ(rig.st->forms.frmDebug["lblCodeBytes"].Caption(), std::to_string(c.data.size()));
}

// Each test is named after its case's name field, so those names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, DoGalilTable,
    ::testing::Values(
        GalilCase{"Record", "INP 32 0 0 0 0 0 0 433 0 0 0\r", false, 433, 1, true, false, false},
        GalilCase{"NoTrailingCr", "INP 32 0 0 0 0 0 0 433 0 0 0", false, 0, 0, false, true, false},
        GalilCase{"ErrorCode7SendsNothing", "INP 32 0 0 0 0 7 0 433 0 0 0\r", false, 433, 0, true,
                  false, false},
        GalilCase{"FractionalValues", "INP 32.0000 0 0 0 0 0.0000 0 433.0000 0 0 0\r", false, 433,
                  1, true, false, false},
        GalilCase{"MissingErrorFieldSkipsTc0", "INP 32 0 0 0 0 x 0 433\r", false, 433, 0, true,
                  false, false},
        GalilCase{"AcknowledgeOnlyUdp", ":", false, 0, 0, false, true, false},
        GalilCase{"AnyTcpText", ":", true, 0, 0, false, false, true},
        GalilCase{"RecordOnTcp", "INP 32 0 0 0 0 0 0 433 0 0 0\r", true, 433, 1, true, false, true},
        GalilCase{"KeywordNotAtStart", " INP 32 0 0 0 0 0 0 433 0 0 0\r", false, 0, 0, false, true,
                  false}),
    [](const ::testing::TestParamInfo<GalilCase>& p) { return std::string(p.param.name); });

TEST(DoGalil, LineFeedStartedSecondLineIsNotARecord) {
  LinkRig rig;
  rig.Boot();
  // Inp() ends in "\r\n", so after the first carriage return the second line starts with a line
  // feed, does not begin with its keyword and is dropped: Position stays 0 and debug slot 1 stays
  // empty, while the INP line before it is stored.
  rig.st->record.DoGalil(Inp() + "SYN 1 1 1 0 0 0 0 0 5 6 7 0 0 0 0 0 0 0 0\r\n", false);
  EXPECT_EQ(rig.st->Cs().ServoCodeVersion, 433);
  EXPECT_EQ(rig.st->Cs().Position[AxLeft], 0);
  EXPECT_TRUE(rig.st->record.debugSlot[1].empty());
}

TEST(DoGalil, DamagedFieldsChangeOnlyWhatTheyCarry) {
  LinkRig rig;
  rig.Boot();
  ControllerStatus& cs = rig.st->Cs();
  cs.InputBank5 = 9;
  cs.InputBank11 = 10;
  // Field 2 not a number, field 3 out of byte range, fields 9-11 missing.
  rig.st->record.DoGalil("INP 32 abc 300 4 0 0 0 433\r", false);
  // Only the readable fields land: Inputs, Input84 and the version take their values, the two
  // preset banks keep 9 and 10, and the missing fault fields raise no fault.
  EXPECT_EQ(cs.Inputs, 32);
  EXPECT_EQ(cs.InputBank5, 9);
  EXPECT_EQ(cs.InputBank11, 10);
  EXPECT_EQ(cs.Input84, 4);
  EXPECT_EQ(cs.ServoCodeVersion, 433);
  EXPECT_FALSE(cs.GeneralFaultPending || cs.EncoderFaultPending || cs.AmpFaultPending);
}

TEST(DoGalil, RepeatedErrorCodeLogsOnceAndClearsEachTime) {
  LinkRig rig;
  rig.Boot();
  // 13*3600 + 5*60 + 9.75 = 47109.75 s; the log below shows this as 13:05:09, with the fraction
  // dropped.
  rig.clock.SetWallBase(13 * 3600 + 5 * 60 + 9.75);
  InpFields f;
  f.errorCode = 3;
  rig.st->record.DoGalil(Inp(f), false);
  // The same error code twice in a row is logged and counted only once.
  rig.st->record.DoGalil(Inp(f), false);
  const ControllerStatus& cs = rig.st->Cs();
  EXPECT_EQ(cs.ErrorLog, "13:05:09 Command not valid in program \r");
  EXPECT_EQ(cs.ErrorCount, 1);
  EXPECT_EQ(cs.LastErrorCode, 3);
  EXPECT_EQ(rig.st->record.debugSlot[3], "Last Error(s):\r" + cs.ErrorLog);
  // "TC0" goes out on TCP, unlogged, once per line.
  EXPECT_EQ(rig.SentOn(Sock::ControllerTcp), (std::vector<std::string>{"TC0\r", "TC0\r"}));
  rig.st->forms.frmDebug["chkDataLog"].SetValue(1);
  f.errorCode = 1;
  for (int i = 0; i < 4; ++i) rig.st->record.DoGalil(Inp(f), false);
  EXPECT_EQ(rig.st->forms.frmDebug["txtDataLog"].Text().find("TC0"), std::string::npos);
}

TEST(DoGalil, ErrorMessageTable) {
  int known = 0;
  for (int code = -5; code < 300; ++code) {
    known += Record::ErrorMessage(code) != "Unknown error" ? 1 : 0;
  }
  // 88 of the 305 codes from -5 to 299 have a text of their own; every other code, 23 among them,
  // gets "Unknown error".
  EXPECT_EQ(known, 88);
  EXPECT_EQ(Record::ErrorMessage(0), "No Error");
  EXPECT_EQ(Record::ErrorMessage(52), "Missing \" or string too long");
  EXPECT_EQ(Record::ErrorMessage(22), "Begin not possible due to Limit Switch ");
  EXPECT_EQ(Record::ErrorMessage(133), "Handle must be UDP");
  EXPECT_EQ(Record::ErrorMessage(23), "Unknown error");
}

TEST(DoGalil, EncoderFaultStrutNames) {
  const std::pair<int32_t, const char*> names[] = {
      {4, "Left"}, {5, "Back"}, {6, "Right"}, {7, ""}, {0, ""},
  };
  // StrutWord takes the id's offset from kFirstEncoderFaultId: ids 4 to 6 name three struts, and
  // the ids 7 and 0 on either side give empty text.
  for (auto [id, name] : names) EXPECT_EQ(StrutWord(id - kFirstEncoderFaultId), name) << id;
}

TEST(DoGalil, FaultLatchesAndBypasses) {
  LinkRig rig;
  rig.Boot();
  ControllerStatus& cs = rig.st->Cs();
  InpFields f;
  f.servoFault = 1;
  f.generalId = 4;
  f.encoderId = 5;
  f.ampAxis = 2;
  f.ampError = 25000;
  rig.st->record.DoGalil(Inp(f), false);
  // Servo and general faults are bypassed on this machine.
  EXPECT_FALSE(cs.ServoFaultPending);
  EXPECT_FALSE(cs.GeneralFaultPending);
  EXPECT_TRUE(cs.EncoderFaultPending);
  EXPECT_EQ(cs.EncoderFaultId, 5);
  EXPECT_TRUE(cs.AmpFaultPending);
  EXPECT_EQ(cs.AmpFaultAxis, 2);
  EXPECT_EQ(cs.AmpFaultError, 25000);
  // A pending amp fault keeps the axis and error of the first report.
  f.ampAxis = 3;
  f.ampError = 1;
  rig.st->record.DoGalil(Inp(f), false);
  EXPECT_EQ(cs.AmpFaultAxis, 2);
  EXPECT_EQ(cs.AmpFaultError, 25000);

  rig.st->vars.ServoFaultBypass = false;
  rig.st->vars.GeneralFaultBypass = false;
  // With both bypasses off, the same line now raises both faults, and GeneralFaultId takes field
  // 9's value of 4.
  rig.st->record.DoGalil(Inp(f), false);
  EXPECT_TRUE(cs.ServoFaultPending);
  EXPECT_TRUE(cs.GeneralFaultPending);
  EXPECT_EQ(cs.GeneralFaultId, 4);
}

TEST(DoGalil, SynFieldsGoToStationAxisOrder) {
  LinkRig rig;
  rig.Boot();
  ControllerStatus& cs = rig.st->Cs();
  cs.ForwardLimitLatch[AxBack] = cs.ReverseLimitLatch[AxBack] = true;
  cs.ForwardLimitLatch[AxRight] = cs.ReverseLimitLatch[AxRight] = true;
  // Status X=160 (moving, motor off), Y=32, Z=12 (both limits clear), W=8.
  rig.st->record.DoGalil("SYN 1 0 1 0 160 32 12 8 1000 -2000 3000 -5 1.5 -2.5 3.5 4.25 1 0 2\r",
                         false);
  // Fields 5 to 8 are status words, 9 to 12 positions and 13 to 16 torques, each group landing on
  // AxLeft, AxBack, AxRight and AxRot in that order.
  EXPECT_EQ(cs.Outputs[0], 1);
  EXPECT_EQ(cs.Outputs[1], 0);
  EXPECT_EQ(cs.AxisStatus[AxLeft], 160);
  EXPECT_EQ(cs.AxisStatus[AxBack], 32);
  EXPECT_EQ(cs.AxisStatus[AxRight], 12);
  EXPECT_EQ(cs.AxisStatus[AxRot], 8);
  EXPECT_EQ(cs.Position[AxLeft], 1000);
  EXPECT_EQ(cs.Position[AxBack], -2000);
  EXPECT_EQ(cs.Position[AxRight], 3000);
  EXPECT_EQ(cs.Position[AxRot], -5);
  EXPECT_FLOAT_EQ(cs.Torque[AxBack], -2.5f);
  // The peak keeps the torque's size without its sign: -2.5 gives a peak of 2.5.
  EXPECT_FLOAT_EQ(cs.PeakTorque[AxBack], 2.5f);
  EXPECT_FLOAT_EQ(cs.Torque[AxRot], 4.25f);
  EXPECT_TRUE(cs.UpperLimit[0]);
  EXPECT_FALSE(cs.UpperLimit[1]);
  EXPECT_TRUE(cs.UpperLimit[2]);
  EXPECT_FALSE(cs.ServoOn[AxLeft]);
  EXPECT_FALSE(cs.ServoOn[AxBack]);
  EXPECT_TRUE(cs.ServoOn[AxRight]);
  EXPECT_TRUE(cs.ForwardLimitClear[AxRight] && cs.ReverseLimitClear[AxRight]);
  // Right's status 12 reads both limits clear and its preset latches stay set; Back's status 32
  // does not, and its preset latches are cleared.
  EXPECT_TRUE(cs.ForwardLimitLatch[AxRight] && cs.ReverseLimitLatch[AxRight]);
  EXPECT_FALSE(cs.ForwardLimitLatch[AxBack] || cs.ReverseLimitLatch[AxBack]);
  EXPECT_FLOAT_EQ(cs.strutInMotion[AxLeft], 128.0f);
  EXPECT_FLOAT_EQ(cs.strutPosition[AxRight], 3000.0f);
  EXPECT_FLOAT_EQ(cs.strutTorque[AxBack], -2.5f);
  EXPECT_EQ(rig.st->supervisor.RecordAge, 0);
  EXPECT_EQ(rig.st->record.debugSlot[1],
            ">>\r . SYN\r . 1 . 0 . 1 . 0\r . 160 . 32 . 12 . 8\r . 1000 . -2000 . 3000 . -5\r"
            " . 1.5 . -2.5 . 3.5 . 4.25\r . 1 . 0 . 2");
}

TEST(DoGalil, TorqueFakerLeavesPeaksAlone) {
  LinkRig rig;
  rig.Boot();
  Form& d = rig.st->forms.frmDebug;
  // With the faker on, the three struts' torques come from the sliders while the rotation axis
  // keeps the record's -3, and no peak is raised.
  d["chkTorqueFake"].SetValue(1);
  d("sldFakeTorque", 0).SetValue(50);
  d("sldFakeTorque", 1).SetValue(60);
  d("sldFakeTorque", 2).SetValue(70);
  rig.st->record.DoGalil("SYN 1 1 1 0 0 0 0 0 0 0 0 0 9 9 9 -3\r", false);
  const ControllerStatus& cs = rig.st->Cs();
  EXPECT_FLOAT_EQ(cs.Torque[AxLeft], 50);
  EXPECT_FLOAT_EQ(cs.Torque[AxBack], 60);
  EXPECT_FLOAT_EQ(cs.Torque[AxRight], 70);
  EXPECT_FLOAT_EQ(cs.Torque[AxRot], -3);
  for (float p : cs.PeakTorque) EXPECT_EQ(p, 0.0f);
}

TEST(DoGalil, InputsDriveIndicatorsAndSafetyFlags) {
  LinkRig rig;
  rig.Boot();
  InpFields f;
  // 32 | 16 | 128 | 1 = 177, setting bits 0, 4, 5 and 7, which the loop below expects set and
  // shown.
  f.inputs = kInputsIdle | kInputEstop | kInputDoorBelt | 1;
  rig.st->record.DoGalil(Inp(f), false);
  const ControllerStatus& cs = rig.st->Cs();
  EXPECT_TRUE(cs.EstopActive);
  EXPECT_TRUE(cs.DoorBeltOpen);
  Form& d = rig.st->forms.frmDebug;
  for (int i = 0; i < 8; ++i) {
    const bool on = i == 0 || i == 4 || i == 5 || i == 7;
    EXPECT_EQ(cs.InputBits[i], on ? 1 : 0) << i;
    EXPECT_EQ(d("lblBitOn", i).Visible(), on) << i;
  }
  // The bypass clears EstopActive even though the E-stop bit is still in the inputs.
  rig.st->vars.EstopBypass = true;
  rig.st->record.DoGalil(Inp(f), false);
  EXPECT_FALSE(cs.EstopActive);
}

TEST(DoGalil, HeldButtonActsOnceAndHoldOffBlocksQuickRepress) {
  LinkRig rig;
  rig.Boot();
  InpFields pressed;
  pressed.inputs = 0;  // input 6 low
  const InpFields released;
  Record& r = rig.st->record;
  auto presses = [&rig] {
    return rig.CountLogged("Button Pressed, Activating.") +
           rig.CountLogged("Button Pressed, Deactivating.");
  };
  // Fifty lines with input 6 low count as one press, not fifty.
  for (int i = 0; i < 50; ++i) r.DoGalil(Inp(pressed), false);
  EXPECT_EQ(rig.CountLogged("Button Pressed, Activating."), 1);
  EXPECT_TRUE(rig.st->Cs().ButtonStartRequest || rig.st->Cs().ButtonReadyRequest);

  // A new press after the hold-off acts; one right after it does not.
  r.DoGalil(Inp(released), false);
  r.DoGalil(Inp(pressed), false);
  EXPECT_EQ(presses(), 2);
  r.DoGalil(Inp(released), false);
  r.DoGalil(Inp(pressed), false);
  EXPECT_EQ(presses(), 2);

  // While the safety lock holds the button does nothing at all.
  rig.st->Cs().ButtonHoldoff = 0;
  rig.st->Cs().ButtonLatched = false;
  rig.st->supervisor.SafetyLock = true;
  r.DoGalil(Inp(pressed), false);
  EXPECT_FALSE(rig.st->Cs().ButtonLatched);
  EXPECT_EQ(presses(), 2);
}

}  // namespace
}  // namespace rv::test

namespace rv::test {
namespace {

// Record numbers are read on a short path for plain decimals; whatever the
// text, the value (to the bit, the sign of zero too) and the refusals must be
// those of the general reader.
TEST(RecordNumbers, ReadToTheBitAsTheGeneralReaderReadsThem) {
  // Besides plain decimals, the list includes forms the general reader refuses: "--1", "1.2.3" and
  // "0x10" are refused, "nan", "inf" and "1e400" are not finite or out of range, and "+-4.5"
  // passes as -4.5 once one plus sign is stripped.
  const char* texts[] = {"0",
                         "0.0000",
                         "-0.0000",
                         "433.0000",
                         "  -12.5\t",
                         "+7.25",
                         "0.1",
                         "0.3",
                         "2.675",
                         "123456789012345",
                         "1.23456789012345",
                         "999999999999999.",
                         "1234567890123456",
                         "0.1234567890123456789",
                         "9007199254740993",
                         "1e5",
                         "1.5E-3",
                         ".5",
                         "5.",
                         "-",
                         "+",
                         "",
                         "  ",
                         "1.2.3",
                         "12a",
                         "--1",
                         "+-4.5",
                         "-.5",
                         "nan",
                         "inf",
                         "1e400",
                         "0x10",
                         "00012.5000"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string_view t(text);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // One leading plus is dropped here, since std::from_chars does not take it.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double expected = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
    // The value must use the whole trimmed text and be finite; "-0.0000" passes and must come back
    // as negative zero.
    const bool accepted = !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() &&
                          std::isfinite(expected);
    double got = 0;
    ASSERT_EQ(ParseDouble(text, &got), accepted);
    if (accepted) {
      // Compared as bit patterns, so 0.0 against -0.0, or a difference in the last bit of
      // rounding, fails.
      uint64_t a = 0, b = 0;
      std::memcpy(&a, &expected, sizeof a);
      std::memcpy(&b, &got, sizeof b);
      EXPECT_EQ(a, b) << got << " against " << expected;
    }
  }
}

}  // namespace
}  // namespace rv::test
