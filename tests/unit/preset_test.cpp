// "Presets.ini": the version check, saving, deleting and loading by name.
#include <gtest/gtest.h>

#include "harness.h"

namespace rv {
namespace {

// The exact bytes a fresh file gets: version 2 and no presets, with CRLF line ends. Several tests
// compare the whole file to it, so any change in key order or line endings shows up here.
const char* const kNewFile = "[Main]\r\nfVersion=2\r\npNum=0\r\n";
// The one status text for a file the version check rejects. It is matched whole against both the
// log and the error form.
const char* const kInvalid =
    "Preset file is invalid for this version, renaming to Presets.bak and starting new file.";

// Each test builds its own test::Rig, so every test starts from a station and data folder that no
// other test has touched.
class PresetStore : public ::testing::Test {
 protected:
  Station& St() { return *rig_.st; }
  Presets& StationPresets() { return rig_.st->presets; }
  Control& Cmb() { return rig_.st->Main()["cmbPresets"]; }
  Control& Main(const char* n) { return rig_.st->Main()[n]; }
  Control& Adv(const char* n) { return rig_.st->forms.frmACuing[n]; }
  std::string File() { return rig_.dir.Read("Presets.ini"); }
  // The settings reader reads whatever SettingsFilePath names, so it is pointed at the preset file
  // first. A missing key reads back as "", which the delete tests rely on.
  std::string Read(const std::string& section, const std::string& key) {
    St().settings.SettingsFilePath = StationPresets().PresetPath();
    return St().settings.ReadSetting(section, key);
  }
  // The file is written before the check runs, so the check judges exactly the given content.
  void StartWith(const std::string& content) {
    rig_.dir.Write("Presets.ini", content);
    StationPresets().CheckPresetFile();
  }
  test::Rig rig_;
};

TEST_F(PresetStore, FirstStartCreatesAnEmptyVersion2FileQuietly) {
  // No file yet is the normal first start, not an invalid file: no message,
  // no backup, the console stays usable.
  StationPresets().CheckPresetFile();
  EXPECT_EQ(File(), kNewFile);
  EXPECT_TRUE(Cmb().Items().empty());
  EXPECT_FALSE(rig_.Logged(kInvalid));
  EXPECT_FALSE(St().forms.frmErrorDisp.Visible());
  EXPECT_TRUE(St().Main().Enabled());
  EXPECT_FALSE(rig_.dir.Exists("Presets.bak"));
}

// A file with no fVersion counts as invalid. It is copied byte for byte to Presets.bak and
// replaced by kNewFile, and the error form is shown with the main window disabled.
TEST_F(PresetStore, FileWithoutAVersionStillWarnsAndIsKept) {
  StartWith("[Main]\r\npNum=1\r\npName1=Kept\r\n");
  EXPECT_TRUE(rig_.Logged(kInvalid));
  EXPECT_TRUE(St().forms.frmErrorDisp.Visible());
  EXPECT_EQ(St().forms.frmErrorDisp["txtErrorDesc"].Text(), kInvalid);
  EXPECT_FALSE(St().Main().Enabled()) << "a blocking error disables the main window";
  EXPECT_EQ(rig_.dir.Read("Presets.bak"), "[Main]\r\npNum=1\r\npName1=Kept\r\n");
  EXPECT_EQ(File(), kNewFile);
}

// An existing Presets.bak is overwritten, not kept beside the new backup.
TEST_F(PresetStore, OldVersionBecomesTheBackupReplacingAnOlderOne) {
  const std::string v1 = "[Main]\r\nfVersion=1\r\npNum=1\r\npName1=Old\r\n[Old]\r\nsOverall=5\r\n";
  rig_.dir.Write("Presets.bak", "older backup");
  StartWith(v1);
  EXPECT_EQ(rig_.dir.Read("Presets.bak"), v1);
  EXPECT_EQ(File(), kNewFile);
  EXPECT_TRUE(Cmb().Items().empty());
  EXPECT_TRUE(rig_.Logged(kInvalid));
}

// The list follows pNum by index. With pNum=3 and only pName1 and pName3 set, it holds {"Race",
// "", "Drift"}, with the missing second name as an empty entry.
TEST_F(PresetStore, ValidFileFillsTheListWithoutComplaint) {
  StartWith("[Main]\r\nfVersion=2\r\npNum=3\r\npName1=Race\r\npName3=Drift\r\n");
  EXPECT_EQ(Cmb().Items(), (std::vector<std::string>{"Race", "", "Drift"}));
  EXPECT_FALSE(rig_.Logged(kInvalid));
  EXPECT_TRUE(St().Main().Enabled());
}

// The first save writes all twenty keys in a fixed order. Only sOverall and aI differ from the
// control defaults here. The second save of the same name changes values in place: pNum stays 1,
// and one "Wrote presets." line is logged per save.
TEST_F(PresetStore, SaveWritesTheTwentyKeysInOrderAndOverwritesOnTheSecondSave) {
  StartWith(kNewFile);
  Main("scrOverall").SetValue(40);
  Adv("chkInvertRot").SetValue(1);
  StationPresets().SavePreset("Race");
  EXPECT_EQ(File(),
            "[Main]\r\nfVersion=2\r\npNum=1\r\npName1=Race\r\n"
            "[Race]\r\nsInstant=1\r\nsSustain=1\r\nsChassis=1\r\nsOverall=40\r\naX=10\r\naY=10\r\n"
            "aZ=10\r\naR=1\r\naCOR=50\r\naM=10165\r\naS=8600\r\naA=0\r\naL=0\r\naI=1\r\naDR=0\r\n"
            "AccelBoost=100\r\nDecelBoost=100\r\nLongitudinalScale=100\r\nLateralScale=100\r\n"
            "SpeedFade=0\r\n");
  Main("scrOverall").SetValue(60);
  StationPresets().SavePreset("Race");
  EXPECT_EQ(Read("Main", "pNum"), "1");
  EXPECT_EQ(Read("Race", "sOverall"), "60");
  EXPECT_EQ(Cmb().Items(), std::vector<std::string>{"Race"});
  EXPECT_EQ(rig_.CountLogged("Wrote presets."), 2);
}

// The file finds sections without regard to letter case, so names that
// differ only in case must be one preset: two entries sharing one section
// would overwrite each other's values and lose them on a delete.
TEST_F(PresetStore, NamesDifferingOnlyInCaseAreOnePreset) {
  // The second save under a different case must update the first section, keep the first spelling
  // in the list, and add neither a "[race]" section nor a pName2.
  StartWith(kNewFile);
  Main("scrOverall").SetValue(40);
  StationPresets().SavePreset("Race");
  Main("scrOverall").SetValue(70);
  StationPresets().SavePreset("race");
  EXPECT_EQ(Cmb().Items(), std::vector<std::string>{"Race"});
  EXPECT_EQ(Read("Main", "pNum"), "1");
  EXPECT_EQ(Read("Race", "sOverall"), "70");
  EXPECT_EQ(File().find("[race]"), std::string::npos);
  EXPECT_EQ(File().find("pName2"), std::string::npos);
}

TEST_F(PresetStore, DeletingANameTakesEverySpellingOfItFromTheList) {
  // As an older station could leave it: two entries, one section.
  StartWith(
      "[Main]\r\nfVersion=2\r\npNum=3\r\npName1=Race\r\npName2=Drift\r\npName3=RACE\r\n"
      "[Race]\r\nsOverall=70\r\n[Drift]\r\nsOverall=20\r\n");
  // One delete in lower case removes both "Race" and "RACE" and their shared section. The
  // remaining "Drift" moves down to pName1 and pNum becomes 1.
  StationPresets().DeletePreset("race");
  EXPECT_EQ(Cmb().Items(), std::vector<std::string>{"Drift"});
  EXPECT_EQ(Read("Main", "pNum"), "1");
  EXPECT_EQ(Read("Main", "pName1"), "Drift");
  EXPECT_EQ(Read("Race", "sOverall"), "");
  EXPECT_EQ(Read("Drift", "sOverall"), "20");
}

TEST_F(PresetStore, DeletingTheMiddleOfThreeRenumbers) {
  StartWith(kNewFile);
  // All three are saved with the control defaults, which is why C still reads sOverall=25 after B
  // is deleted.
  for (const char* n : {"A", "B", "C"}) StationPresets().SavePreset(n);
  rig_.lines.clear();
  // C moves from pName2... from pName3 to pName2 and the old pName3 key is removed. The delete's
  // only log line is "Slaughtered preset.".
  StationPresets().DeletePreset("B");
  EXPECT_EQ(Read("Main", "pNum"), "2");
  EXPECT_EQ(Read("Main", "pName1"), "A");
  EXPECT_EQ(Read("Main", "pName2"), "C");
  EXPECT_EQ(Read("Main", "pName3"), "");
  EXPECT_EQ(Read("B", "sOverall"), "");
  EXPECT_EQ(Read("C", "sOverall"), "25");
  EXPECT_EQ(Cmb().Items(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(rig_.lines, std::vector<std::string>{"Slaughtered preset."});
}

TEST_F(PresetStore, DeletingAnUnknownNameChangesNothing) {
  StartWith(kNewFile);
  StationPresets().SavePreset("Race");
  const std::string before = File();
  rig_.lines.clear();
  // An unknown name leaves the file byte-identical and logs nothing.
  StationPresets().DeletePreset("Rally");
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(rig_.lines.empty());
}

TEST_F(PresetStore, LoadSkipsAValueTheControlRefuses) {
  StartWith(
      "[Main]\r\nfVersion=2\r\npNum=1\r\npName1=Wild\r\n"
      "[Wild]\r\nsInstant=5\r\nsSustain=6\r\nsChassis=7\r\nsOverall=80\r\naX=2\r\naY=3\r\naZ=4\r\n"
      "aR=5\r\naCOR=30\r\naM=20000\r\naS=9000\r\naA=1\r\naL=0\r\naI=1\r\naDR=1\r\n"
      "AccelBoost=150\r\nDecelBoost=50\r\nLongitudinalScale=120\r\nLateralScale=90\r\n"
      "SpeedFade=abc\r\n");
  // Both flags are cleared first, so seeing them true after the load proves that the load set
  // them.
  St().cueing.scalingChanged = St().cueing.advancedChanged = false;
  StationPresets().LoadPreset("Wild");
  // aM=20000 is refused, so sldRotMulCR keeps 10165, its value from before the load. SpeedFade=abc
  // leaves sldSpeedFade at 0. Every other key is applied as written.
  const std::pair<Control*, int> expected[] = {
      {&Main("scrInstant"), 5},
      {&Main("scrSustained"), 6},
      {&Main("scrChassis"), 7},
      {&Main("scrOverall"), 80},
      {&Main("scrPFA"), 2},
      {&Main("scrRFA"), 3},
      {&Main("scrZFA"), 4},
      {&Main("scrROTFA"), 5},
      {&Adv("sldPitchCOR"), 30},
      {&Adv("sldRotMulCR"), 10165},  // 20000 refused
      {&Adv("sldMaxRotSpeedCR"), 9000},
      {&Adv("chkUseAngularVelocity"), 1},
      {&Adv("chkIsLFS"), 0},
      {&Adv("chkInvertRot"), 1},
      {&Adv("chkDisableRotation"), 1},
      {&Adv("sldAccelBoost"), 150},
      {&Adv("sldDecelBoost"), 50},
      {&Adv("sldLngAccel"), 120},
      {&Adv("sldLatAccel"), 90},
      {&Adv("sldSpeedFade"), 0},  // not a number
  };
  for (const auto& [control, value] : expected)
    EXPECT_EQ(control->Value(), value) << control->Name();
  EXPECT_TRUE(St().cueing.scalingChanged);
  EXPECT_TRUE(St().cueing.advancedChanged);
}

TEST_F(PresetStore, NamesTheFileCannotHoldAreRefused) {
  StartWith(kNewFile);
  rig_.lines.clear();
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "You must enter a name."},
      {"Wet [2]",
       "Preset names cannot contain [ or ] or line breaks, or start or end with a blank."},
      {"a\r\nb",
       "Preset names cannot contain [ or ] or line breaks, or start or end with a blank."},
      {" Race", "Preset names cannot contain [ or ] or line breaks, or start or end with a blank."},
      {"Race ", "Preset names cannot contain [ or ] or line breaks, or start or end with a blank."},
      {std::string(256, 'n'), "Preset names cannot be longer than 255 characters."},
  };
  // Each refused name logs exactly one line ending " - Fatal: False" and shows its message in the
  // error form. The file and the list stay as they were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.lines.clear();
    StationPresets().SavePreset(c.name);
    ASSERT_EQ(rig_.lines.size(), 1u);
    EXPECT_TRUE(rig_.Logged(c.message + " - Fatal: False"));
    EXPECT_EQ(St().forms.frmErrorDisp["txtErrorDesc"].Text(), c.message);
  }
  EXPECT_EQ(File(), kNewFile);
  EXPECT_TRUE(Cmb().Items().empty());
  // 255 characters is the longest name accepted. The 256-character case above is the first length
  // refused.
  StationPresets().SavePreset(std::string(255, 'n'));
  EXPECT_EQ(Cmb().Items().size(), 1u) << "255 characters still fit";
}

}  // namespace
}  // namespace rv
