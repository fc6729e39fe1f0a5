// "ZK2Control.ini": what start-up reads, what exit writes, and what it leaves alone.
#include <gtest/gtest.h>

#include "harness.h"

namespace rv {
namespace {

// Uses CRLF endings like the real file. "Extra" is a key the station does not know, so it shows
// whether saving keeps foreign keys.
const char* const kFullFile =
    "[Main]\r\n"
    "cDebug=0\r\n"
    "cIndex=3\r\n"
    "GAddress=192.168.1.40\r\n"
    "GPort=3137\r\n"
    "RPort=25010\r\n"
    "CONPort=2007\r\n"
    "ControlAddress=192.168.1.50\r\n"
    "ControlPort=2008\r\n"
    "LastPreset=1\r\n"
    "ShowDebug=1\r\n"
    "ShowMotion=7\r\n"
    "pC0=Race\r\n"
    "pC1=Rally\r\n"
    "pC2=Drift\r\n"
    "pT0=1\r\n"
    "pT1=0\r\n"
    "pT2=2\r\n"
    "PitchAccel=1200\r\n"
    "RollAccel=600\r\n"
    "Extra=by hand\r\n";

// PreLoad reads every key: ports and addresses stay as strings, pT values become the tags of the
// lblRPresets labels, and the two accelerations go to sliders on frmACuing.
TEST(StationConfig, PreLoadReadsEveryKey) {
  test::Rig rig;
  rig.dir.Write("ZK2Control.ini", kFullFile);
  Station& st = *rig.st;
  st.config.PreLoad();
  const StationConfig& c = st.config.cfg;
  EXPECT_EQ(c.cIndex, 3);
  EXPECT_EQ(c.GAddress, "192.168.1.40");
  EXPECT_EQ(c.GPort, "3137");
  EXPECT_EQ(c.RPort, "25010");
  EXPECT_EQ(c.CONPort, "2007");
  EXPECT_EQ(c.ControlAddress, "192.168.1.50");
  EXPECT_EQ(c.ControlPort, "2008");
  EXPECT_EQ(c.LastPreset, 1);
  EXPECT_EQ(c.ShowDebug, 1);
  EXPECT_EQ(c.ShowMotion, 7);
  EXPECT_EQ(c.recent[0], "Race");
  EXPECT_EQ(c.recent[2], "Drift");
  EXPECT_EQ(st.Main()("lblRPresets", 0).Tag(), "1");
  EXPECT_EQ(st.Main()("lblRPresets", 2).Tag(), "2");
  EXPECT_EQ(st.forms.frmACuing["sldPitchServoAcceleration"].Value(), 1200);
  EXPECT_EQ(st.forms.frmACuing["sldRollServoAcceleration"].Value(), 600);
  // Loading the accelerations sets both change flags.
  EXPECT_TRUE(st.cueing.scalingChanged);
  EXPECT_TRUE(st.cueing.advancedChanged);
  // Names, then tags, then the closing line: a first start creates the
  // preset file without a word.
  const std::vector<std::string> expected = {"Race", "Rally", "Drift",       "1",
                                             "0",    "2",     "Preset load."};
  EXPECT_EQ(rig.lines, expected);
  EXPECT_TRUE(rig.dir.Exists("Presets.ini"));
}

// Each bad value is set up so the field has a known prior value: a word, an empty value and an
// overflowing number leave the field unchanged, 2.5 is rounded, and 5000 or a non-number sends the
// slider to 800.
TEST(StationConfig, BadNumbersKeepTheirPreviousValues) {
  test::Rig rig;
  rig.dir.Write("ZK2Control.ini",
                "[Main]\r\ncIndex=two\r\nLastPreset=\r\nShowDebug=99999999999\r\n"
                "ShowMotion=2.5\r\nPitchAccel=5000\r\nRollAccel=x\r\n");
  Station& st = *rig.st;
  StationConfig& c = st.config.cfg;
  c.cIndex = 2;
  c.LastPreset = 4;
  c.ShowDebug = 1;
  st.config.PreLoad();
  EXPECT_EQ(c.cIndex, 2);
  EXPECT_EQ(c.LastPreset, 4);
  EXPECT_EQ(c.ShowDebug, 1) << "overflow";
  EXPECT_EQ(c.ShowMotion, 2) << "halves round to even";
  EXPECT_EQ(st.forms.frmACuing["sldPitchServoAcceleration"].Value(), 800) << "out of range";
  EXPECT_EQ(st.forms.frmACuing["sldRollServoAcceleration"].Value(), 800);
  // The file has no GAddress key, so the field keeps its empty starting value.
  EXPECT_EQ(c.GAddress, "");
}

TEST(StationConfig, SaveWritesInOrderAndLeavesOtherKeysAlone) {
  test::Rig rig;
  rig.dir.Write("ZK2Control.ini", kFullFile);
  Station& st = *rig.st;
  st.config.PreLoad();
  StationConfig& c = st.config.cfg;
  c.GAddress = "10.0.0.9";
  c.cIndex = 1;
  Form& m = st.Main();
  // Selecting index 2 of the three combo items is what SaveStationConfig writes as LastPreset=2
  // and what moves C to the front of the recent list.
  for (const char* name : {"A", "B", "C"}) m["cmbPresets"].AddItem(name);
  m["cmbPresets"].SetListIndex(2);
  // The debug check box value is saved as ShowDebug.
  m["chkZK2DebugActive"].SetValue(0);
  m("lblRPresets", 1).SetCaption("Wet");
  st.forms.frmACuing["sldRollServoAcceleration"].SetValue(1500);
  st.config.SaveStationConfig();
  // Keys are written in a fixed order, pT values are unchanged, and Extra stays last.
  EXPECT_EQ(rig.dir.Read("ZK2Control.ini"),
            "[Main]\r\n"
            "cDebug=0\r\n"
            "cIndex=1\r\n"
            "GAddress=10.0.0.9\r\n"
            "GPort=3137\r\n"
            "RPort=25010\r\n"
            "CONPort=2007\r\n"
            "ControlAddress=192.168.1.50\r\n"
            "ControlPort=2008\r\n"
            "LastPreset=2\r\n"
            "ShowDebug=0\r\n"
            "ShowMotion=7\r\n"
            "pC0=C\r\n"  // choosing C moved the recent list
            "pC1=Wet\r\n"
            "pC2=Rally\r\n"
            "pT0=1\r\n"
            "pT1=0\r\n"
            "pT2=2\r\n"
            "PitchAccel=1200\r\n"
            "RollAccel=1500\r\n"
            "Extra=by hand\r\n");
  EXPECT_TRUE(rig.Logged("Wrote preset / config file."));

  // A second station reads back what the first wrote.
  test::Rig again;
  again.dir.Write("ZK2Control.ini", rig.dir.Read("ZK2Control.ini"));
  again.st->config.PreLoad();
  const StationConfig& r = again.st->config.cfg;
  EXPECT_EQ(r.GAddress, "10.0.0.9");
  EXPECT_EQ(r.cIndex, 1);
  EXPECT_EQ(r.LastPreset, 2);
  EXPECT_EQ(r.ShowDebug, 0);
  EXPECT_EQ(r.ShowMotion, 7);
  EXPECT_EQ(again.st->forms.frmACuing["sldRollServoAcceleration"].Value(), 1500);
}

// With no ini file, the address and port boxes stay empty. On exit, defaults are written:
// LastPreset=-1, pC entries of 0 and both accelerations at 800, with no ShowMotion or pT keys.
TEST(StationConfig, FirstStartHasEmptyBoxesAndExitWritesTheFile) {
  test::Rig rig;
  rig.Load();
  Form& m = rig.st->Main();
  for (const char* box : {"txtGalilIP", "txtGalilPort", "txtRemotePort", "txtlPort", "txtControlIP",
                          "txtControlPort"}) {
    EXPECT_EQ(m[box].Text(), "") << box;
  }
  EXPECT_FALSE(rig.dir.Exists("ZK2Control.ini"));
  rig.st->life.DoExit();
  EXPECT_EQ(rig.dir.Read("ZK2Control.ini"),
            "[Main]\r\ncDebug=0\r\ncIndex=0\r\nGAddress=\r\nGPort=\r\nRPort=\r\nCONPort=\r\n"
            "ControlAddress=\r\nControlPort=\r\nLastPreset=-1\r\nShowDebug=0\r\npC0=0\r\npC1=0\r\n"
            "pC2=0\r\nPitchAccel=800\r\nRollAccel=800\r\n");
}

// JoinDataPath adds a separator only when the folder does not already end in one, so the root
// folder "/" gives "/ZK2Control.ini".
TEST(StationConfig, FolderEndingInASeparatorIsNotDoubled) {
  EXPECT_EQ(JoinDataPath("/", "ZK2Control.ini"), "/ZK2Control.ini");
  EXPECT_EQ(JoinDataPath("/srv/rig/", "Presets.ini"), "/srv/rig/Presets.ini");
  EXPECT_EQ(JoinDataPath("/srv/rig", "Presets.ini"), "/srv/rig/Presets.ini");
  test::Rig rig;
  rig.st->opt.dataDir = "/";
  // Both the config and preset paths are built from opt.dataDir.
  EXPECT_EQ(rig.st->config.ConfigPath(), "/ZK2Control.ini");
  EXPECT_EQ(rig.st->presets.PresetPath(), "/Presets.ini");
}

}  // namespace
}  // namespace rv
