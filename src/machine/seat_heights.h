// Where the seat was last seen, kept on disk beside the zero mark. After a
// controller boot the encoders count from wherever the struts stood, so
// the controller's own numbers can no longer say whether the seat is
// lifted; this record, taken while the zero was still trusted, can.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace rv {

struct SeatHeights {
  enum class Kind : uint8_t {
    Known,    // lift per strut from a record that showed the zero confirmed
    Moved,    // the seat may have moved where no trusted record could see it
    Missing,  // no record kept (a first run on this folder)
    Broken,   // a record that cannot be read
  };
  Kind kind = Kind::Missing;
  // Counts above the strut zero (up is positive), Left, Back, Right.
  int32_t lift[3] = {0, 0, 0};
  // Moved: what moved it; Broken: what is wrong with the file.
  std::string why;

  bool operator==(const SeatHeights& o) const;
};

// A strut this far above its zero is lifted: beyond where lowering leaves
// it, short of anything a person would call parked.
inline constexpr int32_t kLiftedCounts = 2000;

bool Lifted(const SeatHeights& h);
std::string FormatSeatHeights(const SeatHeights& h);
// Known, Moved or Broken (with the reason); never throws.
SeatHeights ParseSeatHeights(const std::string& text);
// Why "Seat Is Parked" may not be taken, or "" when it may.
std::string ParkedRefusal(const SeatHeights& h, const std::string& path);

// The file and its writer. Trusted records are noted on the control
// thread; the file is replaced off it, at most a few times a second and
// only when the seat moved more than a little, while a change that
// matters (parked to lifted, known to unknown) goes out at once.
class SeatHeightsKeeper {
 public:
  SeatHeightsKeeper() = default;
  SeatHeightsKeeper(const SeatHeightsKeeper&) = delete;
  SeatHeightsKeeper& operator=(const SeatHeightsKeeper&) = delete;
  ~SeatHeightsKeeper();

  // Reads the file; returns what it holds. Starts the writer.
  SeatHeights Load(const std::string& path);
  const std::string& Path() const { return path_; }
  // What the station holds now (the latest noted, not only the written).
  SeatHeights Current() const;
  // A record that showed the zero confirmed, lift per strut.
  void Note(const int32_t lift[3], double nowMs);
  // Puts out at once what a throttled Note kept back.
  void Settle();
  // The seat may move where no trusted record sees it. Written before
  // this returns; false (with `reason`) when the disk did not take it.
  bool MarkMoved(const std::string& why, std::string* reason);
  // The same, put out by the writer: for the control thread, which must not
  // wait on the disk.
  void NoteMoved(const std::string& why);
  // Waits until everything noted so far is on disk.
  void Flush();
  // A write the writer could not make since the last call, or "".
  std::string TakeWriteError();

  static constexpr double kMinGapMs = 250;
  static constexpr int32_t kMinChange = 500;

 private:
  void Queue(const SeatHeights& h, double nowMs);
  void Writer();
  std::string path_;
  mutable std::mutex mu_;
  std::condition_variable wake_, done_;
  // Held by whoever replaces the file; with the generation, an older write
  // never lands after a newer one.
  std::mutex fileMu_;
  std::thread thread_;
  bool stop_ = false;
  bool busy_ = false;
  SeatHeights current_;
  std::optional<SeatHeights> queued_, pending_;
  double queuedAt_ = -1e300;
  uint64_t gen_ = 0;
  std::string writeError_;
};

}  // namespace rv
