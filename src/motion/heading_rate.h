// The heading's rate of change, from the game's own samples.
//
// A game sends at 20 to 120 Hz and the cycle runs at 111 Hz, so most cycles
// find the sample they already had, or one that came after one cycle where
// the last came after two. Differencing the heading from cycle to cycle
// reads a reused sample as a standing car and drives the seat with a 0/2x
// square wave. Here a rate is built only when a sample comes, from the
// heading change over the time between samples, and held until the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rv {

class HeadingRate {
 public:
  // The control cycle the rate is scaled to: the cueing's rotation speed is a
  // heading change per cycle.
  static constexpr double kCycleMs = 9.0;
  // A game silent for this long has stopped telling us how it turns: the
  // rate falls to 0 and the next sample starts afresh. Three intervals of a
  // 20 Hz game, so two lost datagrams in a row do not stop the turn.
  static constexpr double kStaleMs = 150.0;
  // A rate is taken over at least this much time where the samples allow,
  // so a time stamp in whole milliseconds (8 or 9 ms apart at 120 Hz) does
  // not make it jump by an eighth from one sample to the next.
  static constexpr double kMinSpanMs = 20.0;
  // The game's time stamp is believed once it has kept pace with the
  // receive times for this long, within kPaceTolerance of them plus
  // kPaceSlackMs.
  static constexpr double kJudgeMs = 200.0;
  static constexpr double kPaceTolerance = 0.1;
  static constexpr double kPaceSlackMs = 4.0;

  // One sample as decoded: heading in degrees, the game's own time stamp
  // (milliseconds, the datagram's offset 0) and when it reached the station
  // on the station's clock (ms).
  void Add(double headingDeg, uint32_t stampMs, double arrivedMs);
  // The heading change per cycle for a cycle at `nowMs`: the rate built
  // from the last samples, held until the next one; 0 before there are two
  // samples and once the game has gone silent.
  double PerCycle(double nowMs) const;
  // Whether the last rate was timed by the game's own time stamps.
  bool OnGameTime() const { return onGameTime_; }

 private:
  struct Entry {
    double heading = 0;  // unwrapped, degrees
    double arrivedMs = 0;
    double gameMs = 0;  // the stamps summed since the stamp run began
  };
  static constexpr size_t kKeep = 128;
  const Entry& Back(size_t i) const { return kept_[(head_ + kKeep - 1 - i) % kKeep]; }

  std::array<Entry, kKeep> kept_{};
  size_t head_ = 0;   // where the next entry goes
  size_t count_ = 0;  // entries kept, newest last
  // The newest entries whose stamps advanced steadily one to the next.
  size_t stampRun_ = 0;
  uint32_t lastStamp_ = 0;
  double rate_ = 0;  // degrees per cycle
  bool onGameTime_ = false;
};

}  // namespace rv
