// A fake shared-memory sim for rigvane-forward's tests under wine: creates
// the game's named mappings and plays one fixed script into them, written
// from the published layouts (page_layouts.h), at about 100 moments a
// second:
//   drive   2.5 s  a left-hand corner under braking
//   pause   1.0 s  the game paused (nothing advances)
//   hold    1.0 s  iRacing and the rF2 plug-in: an update left half written
//                  with nonsense motion (lateral +99 m/s²) that a reader
//                  must never take; the others: a menu or a replay
//   drive   1.5 s  a right-hand corner speeding up
// Every driven moment carries a forward speed of 20 + counter/100 m/s, so
// the receiver can tell each moment from the last, and its heading turns
// with its yaw rate. Prints "ready" once the
// mappings exist and "done" at the end, then lets go of them. SCALE
// stretches every phase (the station's seat takes its time to move).
//   rigvane-fake-game.exe iracing|ac|r3e|rf2|lmu [SCALE]
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "forward/page_layouts.h"
#include "forward/win_mappings.h"

namespace {

using namespace rv::forward::test;
namespace fw = rv::forward;

struct Mapping {
  HANDLE handle = nullptr;
  uint8_t* view = nullptr;
  std::size_t size = 0;
  Bytes Page() const { return {view, size}; }
};

bool Create(const std::string_view name, std::size_t size, Mapping& m) {
  const std::wstring w = fw::Wide(name);
  m.handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                static_cast<DWORD>(size), w.c_str());
  if (!m.handle) {
    std::fprintf(stderr, "cannot create %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 fw::ErrorText(GetLastError()).c_str());
    return false;
  }
  m.view = static_cast<uint8_t*>(MapViewOfFile(m.handle, FILE_MAP_ALL_ACCESS, 0, 0, size));
  m.size = size;
  return m.view != nullptr;
}

enum class Phase { Drive, Pause, Hold, DriveAgain };

Motion RightTurnSpeedingUp(double time) {
  Motion m;
  m.lateral = 5.0;
  m.longitudinal = 3.0;
  m.heading = 0.5;
  m.yawRate = -0.4;
  m.rollRate = -0.05;
  m.roll = -0.02;
  m.velForward = 25;
  m.time = time;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string game = argc > 1 ? argv[1] : "";
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  std::vector<Mapping> maps;
  auto create = [&](std::string_view name, std::size_t size) {
    maps.emplace_back();
    return Create(name, size, maps.back());
  };
  bool ok = false;
  if (game == "iracing") {
    ok = create(iracing::kMapping, iracing::kSize);
    if (ok) iracing::Init(maps[0].Page());
  } else if (game == "ac") {
    ok = create(ac::kPhysics, ac::kPhysicsSize) && create(ac::kGraphics, ac::kGraphicsSize);
  } else if (game == "r3e") {
    ok = create(r3e::kMapping, r3e::kSize);
  } else if (game == "rf2") {
    ok = create(rf2::kTelemetry, rf2::kTelemetrySize) && create(rf2::kScoring, rf2::kScoringSize);
  } else if (game == "lmu") {
    ok = create(lmu::kMapping, lmu::kSize);
  } else {
    std::fprintf(stderr, "usage: rigvane-fake-game iracing|ac|r3e|rf2|lmu [SCALE]\n");
    return 2;
  }
  if (!ok) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int32_t counter = 100;
  bool held = false;
  double heading = 0.75;
  uint32_t scoringTick = 0, scoringVersion = 0;
  for (;;) {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (t >= 6.0 * scale) break;
    const Phase phase = t < 2.5 * scale   ? Phase::Drive
                        : t < 3.5 * scale ? Phase::Pause
                        : t < 4.5 * scale ? Phase::Hold
                                          : Phase::DriveAgain;
    const bool driving = phase == Phase::Drive || phase == Phase::DriveAgain;
    // The game's clock stands still while nobody drives.
    if (driving) ++counter;
    Motion m = phase == Phase::DriveAgain ? RightTurnSpeedingUp(counter / 100.0)
                                          : LeftTurnBraking(counter / 100.0);
    m.velForward = 20 + counter / 100.0;
    // The heading turns with the yaw rate, a hundredth of a second of the
    // game's clock per moment.
    if (driving) heading = std::remainder(heading + m.yawRate / 100.0, 2 * 3.141592653589793);
    m.heading = heading;
    Motion junk = m;
    junk.lateral = 99;

    if (game == "iracing") {
      Bytes b = maps[0].Page();
      if (phase == Phase::Hold) {
        // The next buffer filled with nonsense, its tick never given.
        if (!held) iracing::WriteLine(b, (counter + 1) % iracing::kNumBuf, junk);
      } else {
        // Paused: the sim goes on writing lines, with its car in the pits
        // of the replay; here it says the car is not on track.
        iracing::Publish(b, ++counter, m, driving);
      }
    } else if (game == "ac") {
      const int32_t status = phase == Phase::Pause  ? ac::kPause
                             : phase == Phase::Hold ? ac::kReplay
                                                    : ac::kLive;
      ac::WritePhysics(maps[0].Page(), counter, m);
      ac::WriteGraphics(maps[1].Page(), counter, status);
    } else if (game == "r3e") {
      r3e::Flags f;
      f.paused = phase == Phase::Pause;
      f.menus = phase == Phase::Hold;
      r3e::Write(maps[0].Page(), counter, m, f);
    } else if (game == "rf2") {
      rf2::Scoring sc;
      sc.phase = phase == Phase::Pause ? 9 : 5;
      const auto version = static_cast<uint32_t>(counter);
      if (phase == Phase::Hold) {
        // An update begun and not finished.
        if (!held) {
          PutU32(maps[0].Page(), 0, version + 1);
          rf2::WriteVehicle(maps[0].Page(), 16 + rf2::kTelemInfo, 3, junk);
        }
      } else {
        // The plug-in's scoring has its own versions, five updates a
        // second whatever the car does.
        if (++scoringTick % 20 == 1) rf2::WriteScoring(maps[1].Page(), ++scoringVersion, 3, sc);
        rf2::WriteTelemetry(maps[0].Page(), version, 3, m);
      }
    } else if (game == "lmu") {
      rf2::Scoring sc;
      sc.phase = phase == Phase::Pause ? 9 : 5;
      sc.inRealtime = phase != Phase::Hold;
      lmu::Write(maps[0].Page(), m, sc);
    }
    held = phase == Phase::Hold;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("done\n");
  std::fflush(stdout);
  for (auto& m : maps) {
    UnmapViewOfFile(m.view);
    CloseHandle(m.handle);
  }
  return 0;
}
