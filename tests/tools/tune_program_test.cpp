// rigvane-tune as a seat owner runs it: a lap file and a data folder; bad
// input is named with its file and line, exits 1 and writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// exitCode stays -1 unless the child process exited normally.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program through the shell, its output and errors caught in files.
Result RunProgram(const std::vector<std::string>& args, const std::string& scratch) {
  // Each argument is put in single quotes, and an embedded quote becomes '\'' (close, escaped
  // quote, reopen), so "it's" is passed as 'it'\''s'.
  std::string cmd;
  for (const std::string& a : args) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += q + "' ";
  }
  // stdout and stderr go to files in scratch, which are read back after the process ends and
  // overwritten by the next run.
  cmd += "> '" + scratch + "/out' 2> '" + scratch + "/err'";
  const int status = std::system(cmd.c_str());
  Result r;
  // If a signal ended the child, WIFEXITED is false and the code is reported as -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(scratch + "/out");
  r.err = Slurp(scratch + "/err");
  return r;
}

TEST(RigvaneTune, ReportsProposesAndWritesOnlyWhatItWasAskedTo) {
  // The process ID in the folder name keeps concurrent test runs from sharing files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("rigvane-tune-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "scratch");
  const std::string scratch = (dir / "scratch").string();
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  auto read = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const std::string presets =
      "[Main]\r\nfVersion=2\r\npNum=1\r\npName1=Race\r\n[Race]\r\nsOverall=60\r\n";
  put("Presets.ini", presets);
  const std::string d = dir.string();
  // A station recording cut short in its third row.
  const std::string header =
      "time_ms,state,servo_active,cue_left,cue_right,cue_back,rot_speed_cmd,datagrams\n";
  const std::string row = "9.0,MS_REACT,1,8.5,8.5,8.5,0," + std::string(136, '0') + "\n";
  const std::string cut = put("cut.csv", header + row + row.substr(0, 20));
  const std::string replay = put("replay.csv", "timestamp_ms,pitch,sway\n0,0.1,0\n");
  // 264*2+5 = 533 zero bytes. They are rejected as not text by default, and with the packet format
  // named they are rejected because 533 is not a multiple of 264.
  const std::string binary = put("capture.bin", std::string(264 * 2 + 5, '\0'));
  const std::string png = d + "/plot.png";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The last case writes "race" while "Race" exists, and the test expects it to be refused as a
  // clash despite the different case.
  const Case cases[] = {
      {{cut}, cut + ":3: 5 fields where the header names 8"},
      {{replay}, replay + ":1: unknown column 'sway'"},
      {{binary}, binary + ": not text"},
      {{binary, "--format", "codemasters"}, binary + ": 533 bytes are not whole packets of 264"},
      {{"--scenario", "lap", "--preset", "Rally"}, "Presets.ini: no preset \"Rally\""},
      {{"--scenario", "lap", "--write", "race"}, "a preset \"Race\" exists already"},
  };
  for (const Case& c : cases) {
    // Every case asks for a plot, so the check below proves that a failed run creates no picture.
    std::vector<std::string> args = {RIGVANE_TUNE_BIN, "--data-dir", d, "--plot", png};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunProgram(args, scratch);
    EXPECT_EQ(r.exitCode, 1) << c.error << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.error;
    EXPECT_FALSE(std::filesystem::exists(png)) << c.error;
    // After every failed case, Presets.ini must still match the original byte for byte.
    EXPECT_EQ(read("Presets.ini"), presets) << c.error;
  }

  // The lap, the proposal written as a new preset, the picture.
  const Result ok = RunProgram({RIGVANE_TUNE_BIN, "--data-dir", d, "--scenario", "lap", "--preset",
                                "Race", "--write", "Race tuned", "--plot", png},
                               scratch);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.out.find("met by the proposal"), std::string::npos) << ok.out;
  const std::string after = read("Presets.ini");
  // rfind at position 0 is a prefix test: the first 20 characters, "[Main]\r\nfVersion=2\r\n",
  // must be unchanged, while later keys such as pNum may change.
  EXPECT_EQ(after.rfind(presets.substr(0, 20), 0), 0u);
  EXPECT_NE(after.find("pName2=Race tuned\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("[Race]\r\nsOverall=60\r\n"), std::string::npos) << after;
  // Bytes 1 to 3 of a PNG signature are the letters "PNG".
  EXPECT_EQ(read("plot.png").substr(1, 3), "PNG");
  std::filesystem::remove_all(dir);
}
}  // namespace
