// Settings files: the profile format, its limits and what a failed write leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "harness.h"
#include "settings/profile_file.h"

namespace rv {
namespace {

// The refusal as it reaches the log; the error dialog shows the same sentence without the trailing
// " - Fatal: False".
const std::string kTooLong =
    "Can't write more than 255 characters for key or value. - Fatal: False";

// Each test gets a fresh Rig. The constructor points SettingsFilePath at test.ini in the rig's
// folder, so File and Put read and write exactly the file that WriteSetting, ReadSetting and
// DeleteFromFile use.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() { S().SettingsFilePath = rig_.dir.File("test.ini"); }
  Settings& S() { return rig_.st->settings; }
  std::string File() { return rig_.dir.Read("test.ini"); }
  void Put(const std::string& content) { rig_.dir.Write("test.ini", content); }
  // The description box of the error form. Refusal tests compare it with the logged text to show
  // that the operator was told as well as the log.
  std::string ErrorShown() { return rig_.st->forms.frmErrorDisp["txtErrorDesc"].Text(); }
  test::Rig rig_;
};

// The limit is inclusive. 255 characters in either the key or the value are written, and 256 in
// either are refused with the file left untouched.
TEST_F(SettingsFile, WriteLimitIs255ForKeyAndValue) {
  const std::string k255(255, 'k'), v255(255, 'v');
  struct Case {
    std::string key, value;
    bool written;
  } cases[] = {
      {k255, "1", true},
      {"key", v255, true},
      {k255 + "k", "1", false},
      {"key", v255 + "v", false},
  };
  // Each case restores the same two-line file and empties the captured log lines, so Logged only
  // sees what this case's WriteSetting produced.
  for (const Case& c : cases) {
    // Labels failures with the key and value lengths, for example "256/1" for the oversized key.
    SCOPED_TRACE(std::to_string(c.key.size()) + "/" + std::to_string(c.value.size()));
    Put("[Main]\r\nold=1\r\n");
    rig_.lines.clear();
    EXPECT_EQ(S().WriteSetting("Main", c.key, c.value), c.written);
    if (c.written) {
      // An accepted key that is not yet in the section is appended after the section's last line,
      // with the file's CR LF ending.
      EXPECT_EQ(File(), "[Main]\r\nold=1\r\n" + c.key + "=" + c.value + "\r\n");
      EXPECT_FALSE(rig_.Logged(kTooLong));
    } else {
      EXPECT_EQ(File(), "[Main]\r\nold=1\r\n");
      EXPECT_TRUE(rig_.Logged(kTooLong));
      EXPECT_EQ(ErrorShown(), "Can't write more than 255 characters for key or value.");
    }
  }
}

// A missing file reads as "". A 300-character value comes back cut to its first 254. Section and
// key names match without regard to case, and the blanks around " 3137 " are dropped.
TEST_F(SettingsFile, ReadCutsAt254AndMissingGivesEmpty) {
  EXPECT_EQ(S().ReadSetting("Main", "a"), "") << "no file";
  Put("[Main]\r\nlong=" + std::string(300, 'x') + "\r\nGPort = 3137 \r\n[Other]\r\nb=2\r\n");
  EXPECT_EQ(S().ReadSetting("Main", "long"), std::string(254, 'x'));
  EXPECT_EQ(S().ReadSetting("MAIN", "gport"), "3137") << "names without case, blanks trimmed";
  // Lookups stay inside the named section: b exists only under [Other], so [Main] answers empty.
  EXPECT_EQ(S().ReadSetting("Main", "b"), "") << "key of another section";
  EXPECT_EQ(S().ReadSetting("Missing", "b"), "");
  EXPECT_FALSE(rig_.Logged(kTooLong));
}

TEST_F(SettingsFile, WriteKeepsEverythingElseInPlace) {
  Put("; station settings\r\n[Main]\r\nA=1\r\nKeep=x\r\n\r\n[Other]\r\nz=9\r\n");
  ASSERT_TRUE(S().WriteSetting("main", "a", "2"));    // replaced where it is
  // The new key lands after Keep=x and before the blank line, so the blank line stays between
  // [Main] and [Other].
  ASSERT_TRUE(S().WriteSetting("Main", "New", "3"));  // before the blank line
  ASSERT_TRUE(S().WriteSetting("Third", "t", "4"));   // new section at the end
  EXPECT_EQ(File(),
            "; station settings\r\n[Main]\r\nA=2\r\nKeep=x\r\nNew=3\r\n\r\n[Other]\r\nz=9\r\n"
            "[Third]\r\nt=4\r\n");
}

// An empty or missing file is created with CR LF. An existing LF-only file keeps LF for replaced
// lines, appended keys and reads alike.
TEST_F(SettingsFile, LineEndsOfTheFileAreKept) {
  ASSERT_TRUE(S().WriteSetting("Main", "a", "1"));
  EXPECT_EQ(File(), "[Main]\r\na=1\r\n") << "new files get CR LF";

  Put("[Main]\nGPort=3137\n[Other]\nx=1\n");
  EXPECT_EQ(S().ReadSetting("Main", "GPort"), "3137");
  ASSERT_TRUE(S().WriteSetting("Main", "GPort", "4000"));
  ASSERT_TRUE(S().WriteSetting("Other", "y", "2"));
  EXPECT_EQ(File(), "[Main]\nGPort=4000\n[Other]\nx=1\ny=2\n");
}

// Section names compare without case, so "RACE" removes [Race] and both of its keys while [Main]
// and [Tail] stay byte for byte.
TEST_F(SettingsFile, DeleteRemovesTheWholeSectionAndRefusesAnEmptyName) {
  const std::string before = "[Main]\r\na=1\r\n[Race]\r\nsOverall=40\r\naX=3\r\n[Tail]\r\nt=1\r\n";
  Put(before);
  // An empty section name is refused before the file is touched, and the refusal is logged as
  // non-fatal.
  EXPECT_FALSE(S().DeleteFromFile(""));
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(rig_.Logged("Null string parameter not allowed for DeleteFromFile. - Fatal: False"));

  EXPECT_TRUE(S().DeleteFromFile("RACE"));
  EXPECT_EQ(File(), "[Main]\r\na=1\r\n[Tail]\r\nt=1\r\n");
  EXPECT_EQ(S().ReadSetting("Race", "aX"), "");
}

// Text that would add a line, close a section header or split key from value is refused: CR LF in
// a value, ']' in a section name, '=' in a key. The file stays as it was.
TEST_F(SettingsFile, TextThatWouldBreakTheFileIsRefused) {
  Put("[Main]\r\na=1\r\n");
  EXPECT_FALSE(S().WriteSetting("Main", "a", "1\r\n[Evil]"));
  EXPECT_FALSE(S().WriteSetting("Ma]in", "a", "1"));
  EXPECT_FALSE(S().WriteSetting("Main", "k=v", "1"));
  EXPECT_EQ(File(), "[Main]\r\na=1\r\n");
}

using test::FileSizeLimit;

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileWholeAndSaysWhy) {
  const std::string before = "[Main]\r\nGAddress=10.0.0.2\r\nGPort=3137\r\n";
  Put(before);
  bool ok = true;
  {
    // The limit lives only inside this block, so the checks and File() below run without it. A
    // 200-digit value cannot fit under 64 bytes, which is why the expected reason is the text of
    // EFBIG.
    FileSizeLimit limit(64);
    ok = S().WriteSetting("Main", "GAddress", std::string(200, '1'));
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(File(), before);
  const std::string expected =
      "Can't write settings file " + rig_.dir.File("test.ini") + ": " + std::strerror(EFBIG) + ".";
  EXPECT_TRUE(rig_.Logged(expected + " - Fatal: False"));
  EXPECT_EQ(ErrorShown(), expected);
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(rig_.dir.Path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsFile, PresetSaveThatCannotBeWrittenChangesNothing) {
  Presets& presets = rig_.st->presets;
  presets.CheckPresetFile();
  const std::string before = rig_.dir.Read("Presets.ini");
  rig_.lines.clear();
  {
    // The cap is set 20 bytes above the preset file's current size, too little for the saved
    // preset. The file must stay as before, and the preset list must stay empty.
    FileSizeLimit limit(before.size() + 20);
    presets.SavePreset("Race");
  }
  EXPECT_EQ(rig_.dir.Read("Presets.ini"), before);
  EXPECT_TRUE(rig_.st->Main()["cmbPresets"].Items().empty());
  const std::string expected = "Can't write settings file " + presets.PresetPath() + ": " +
                               std::strerror(EFBIG) + ". - Fatal: False";
  // The log was cleared after CheckPresetFile, so the single expected line proves no success
  // message followed the failure.
  EXPECT_EQ(rig_.lines, std::vector<std::string>{expected}) << "one report, no success line";
}

TEST_F(SettingsFile, ReadOnlyFolderIsReported) {
  // Root ignores the folder's permission bits, so the write would succeed and the test could not
  // show the refusal.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string before = "[Main]\r\nGPort=3137\r\n";
  Put(before);
  chmod(rig_.dir.Path().c_str(), 0555);
  const bool ok = S().WriteSetting("Main", "GPort", "4000");
  // Write permission is restored straight after the write, before any check, so the rig can still
  // clean its folder.
  chmod(rig_.dir.Path().c_str(), 0755);
  EXPECT_FALSE(ok);
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(rig_.Logged("Can't write settings file " + rig_.dir.File("test.ini") + ": " +
                          std::strerror(EACCES) + ". - Fatal: False"));
}

TEST_F(SettingsFile, MissingFolderIsReportedNotCreated) {
  S().SettingsFilePath = rig_.dir.File("nowhere/test.ini");
  EXPECT_FALSE(S().WriteSetting("Main", "a", "1"));
  EXPECT_TRUE(rig_.Logged("Can't write settings file " + rig_.dir.File("nowhere/test.ini") + ": " +
                          std::strerror(ENOENT) + ". - Fatal: False"));
  // A missing parent folder is reported as ENOENT and is not created.
  EXPECT_FALSE(rig_.dir.Exists("nowhere"));
}

// "[A]" and "[a]" count as one name. Get answers from the first, and RemoveSection drops both,
// leaving only [B].
TEST(ProfileText, FirstOfTwoSameNamedSectionsAnswersAndDeleteTakesBoth) {
  profile::ProfileText t("[A]\r\nk=1\r\n[a]\r\nk=2\r\n[B]\r\nk=3\r\n");
  std::string v;
  ASSERT_TRUE(t.Get("A", "K", &v));
  EXPECT_EQ(v, "1");
  EXPECT_TRUE(t.RemoveSection("a"));
  EXPECT_EQ(t.Serialize(), "[B]\r\nk=3\r\n");
}

// Found by fuzzing the reader: a bare CR among LF lines.
TEST(ProfileText, ASaveOfASaveIsTheSameText) {
  // Odd line ends (bare CR, CR CR LF, an unclosed header) must settle after one Serialize:
  // serializing that result again gives the same text.
  for (const std::string& text :
       {std::string("[Main\npName1 = Race= Rae [Mai]np\n\r\r"),
        std::string("[Main]\na=1\r\r\nb=2\n"), std::string("[Main]\r\na=1\r\n")}) {
    const std::string once = profile::ProfileText(text).Serialize();
    EXPECT_EQ(profile::ProfileText(once).Serialize(), once) << once;
  }
  std::string v;
  // The stray "\r\r\n" after a=1 does not leak into the value, which reads back as "1".
  ASSERT_TRUE(profile::ProfileText("[Main]\na=1\r\r\nb=2\n").Get("Main", "a", &v));
  EXPECT_EQ(v, "1");
}

}  // namespace
}  // namespace rv
