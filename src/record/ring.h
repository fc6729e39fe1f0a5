// What the flight recorder keeps of each control cycle and of each game
// datagram, and the fixed-size rings that hold them. The cycle writes one
// entry per cycle; a saver thread copies the ring meanwhile, a chunk at a
// time under the ring's lock, so the cycle waits at most for one chunk's
// copy (microseconds) and never for the disk.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rv {

// Fault flags of a cycle sample (bit numbers).
enum RecordFault : uint32_t {
  RfSafetyLock = 1u << 0,
  RfNetFault = 1u << 1,
  RfUdpLost = 1u << 2,
  RfTcpLost = 1u << 3,
  RfServoCodeLost = 1u << 4,
  RfWrongServoCode = 1u << 5,
  RfEstop = 1u << 6,
  RfDoorBelt = 1u << 7,
  RfServoFault = 1u << 8,
  RfAmpFault = 1u << 9,
  RfGeneralFault = 1u << 10,
  RfEncoderFault = 1u << 11,
};

struct CycleSample {
  uint64_t seq = 0;    // position in the ring's history (set by the ring)
  uint64_t cycle = 0;  // the station's cycle counter
  double timeMs = 0;   // station clock, end of the cycle
  float periodMs = 0;  // time between this cycle's start and the previous one's
  int32_t state = 0;
  bool servoActive = false, manual = false;
  uint32_t faults = 0;     // RecordFault bits
  uint8_t inputs[4] = {};  // general inputs, banks 5 and 11, input 84
  uint8_t outputs[4] = {};
  // The game sample as decoded.
  float lateral = 0, longitudinal = 0, vertical = 0, pitch = 0, roll = 0, speed = 0;
  // Cueing outputs: strut lengths (Left, Right, Back) and the rotation speed.
  float cue[3] = {};
  double rotCmd = 0;
  // Commanded and measured strut positions in counts (Left, Right, Back),
  // measured as extension (the controller counts downwards).
  int32_t cmd[3] = {};
  int32_t pos[3] = {};
  // The rotation axis reports its following error, not its position (the
  // constant-rotation servo code); its speed is not measured.
  int32_t errRot = 0;
  float torque[3] = {};
};

struct DatagramSample {
  static constexpr size_t kBytes = 68;
  uint64_t seq = 0;
  uint64_t cycleSeq = 0;  // the cycle sample whose receive poll read it
  uint8_t len = 0;        // bytes kept (a longer datagram keeps its first 68)
  // When it reached the station (station clock, ms), as its decoder and
  // the heading's rate were told: a replay needs it to time the rotation
  // as the station did, which the cycle that read it does not tell.
  double arrivedMs = 0;
  uint8_t bytes[kBytes] = {};
};

template <typename T>
class SeqRing {
 public:
  explicit SeqRing(size_t capacity) : slots_(capacity) {}
  size_t Capacity() const { return slots_.size(); }
  // Number of entries ever pushed; the next entry gets this seq.
  uint64_t Next() const { return next_.load(std::memory_order_acquire); }

  void Push(T v) {
    std::lock_guard<std::mutex> lk(mu_);
    const uint64_t s = next_.load(std::memory_order_relaxed);
    v.seq = s;
    slots_[s % slots_.size()] = v;
    next_.store(s + 1, std::memory_order_release);
  }

  // Appends the entries with seq in [from, to) that the ring still holds,
  // oldest first, with no gap. Entries overwritten while the copy runs are
  // left out; when the writer overtakes the copy between two chunks, what
  // was copied before the hole is dropped too, so a recording never jumps.
  void Copy(uint64_t from, uint64_t to, std::vector<T>* out, size_t chunk = 512) const {
    const uint64_t n = Next();
    const uint64_t cap = slots_.size();
    if (to > n) to = n;
    if (n > cap && from < n - cap) from = n - cap;
    const size_t start = out->size();
    for (uint64_t s = from; s < to;) {
      const uint64_t end = std::min<uint64_t>(to, s + chunk);
      std::lock_guard<std::mutex> lk(mu_);
      for (; s < end; ++s) {
        const T& e = slots_[s % cap];
        if (e.seq == s) {
          out->push_back(e);
        } else if (out->size() > start) {
          out->resize(start);
        }
      }
    }
  }

  // The newest `count` entries through `fn` (oldest first), under the lock:
  // for readers on the cycle's own thread that want no copy.
  template <typename F>
  void Visit(size_t count, F&& fn) const {
    std::lock_guard<std::mutex> lk(mu_);
    const uint64_t n = next_.load(std::memory_order_relaxed);
    const uint64_t have = std::min<uint64_t>(n, slots_.size());
    const uint64_t k = std::min<uint64_t>(have, count);
    for (uint64_t s = n - k; s < n; ++s) fn(slots_[s % slots_.size()]);
  }

 private:
  std::vector<T> slots_;
  std::atomic<uint64_t> next_{0};
  mutable std::mutex mu_;
};

}  // namespace rv
