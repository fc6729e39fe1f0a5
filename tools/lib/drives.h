#pragma once
// What rigvane-game sends, tick by tick. A drive is asked for the sample of
// one send time; it gets a zeroed sample with time stamp and game ID already
// filled and sets the channels it owns.

#include <cstdint>
#include <memory>
#include <optional>

#include "lap.h"
#include "replay.h"
#include "telemetry.h"

namespace rigvane::tools {

class Drive {
 public:
  virtual ~Drive() = default;
  // tNs: time since the first datagram. Returns false once the drive has
  // nothing more to send.
  virtual bool Next(std::int64_t tNs, GameSample& out) = 0;
};

class IdleDrive final : public Drive {
 public:
  bool Next(std::int64_t, GameSample&) override { return true; }
};

// Slow swaying: vehicle-frame accelerations on a circle, pitch and roll out
// of phase, heading drifting back and forth so the station's rotation of the
// accelerations is exercised.
class SineDrive final : public Drive {
 public:
  SineDrive(double periodMs, double amplitude) : periodMs_(periodMs), amplitude_(amplitude) {}
  bool Next(std::int64_t tNs, GameSample& out) override;

 private:
  double periodMs_;
  double amplitude_;
};

// A steady turn: constant yaw rate at 20 m/s, the heading wrapping at ±π,
// the centripetal acceleration towards the inside of the turn.
class TurnDrive final : public Drive {
 public:
  explicit TurnDrive(double yawRate) : yawRate_(yawRate) {}
  bool Next(std::int64_t tNs, GameSample& out) override;

 private:
  double yawRate_;
};

class LapDrive final : public Drive {
 public:
  LapDrive(LapModel model, bool loop) : model_(std::move(model)), loop_(loop) {}
  bool Next(std::int64_t tNs, GameSample& out) override;
  const LapModel& Model() const { return model_; }

 private:
  LapModel model_;
  bool loop_;
  std::optional<std::int64_t> prevT_;
  float prevPitch_ = 0;
  float prevRoll_ = 0;
};

// One channel alternating between two levels: low for the first period, then
// a new level every period, `steps` changes in all, the last level held for
// one more period.
class StepDrive final : public Drive {
 public:
  StepDrive(const FloatField& field, float low, float high, std::int64_t periodMs, int steps)
      : field_(field), low_(low), high_(high), periodNs_(periodMs * 1'000'000), steps_(steps) {}
  bool Next(std::int64_t tNs, GameSample& out) override;
  // Step number (1..steps) when the sample just produced is the first to
  // carry a new level, else 0.
  int StepJustTaken() const { return justTaken_; }
  float Value() const { return value_; }

 private:
  const FloatField& field_;
  float low_, high_;
  std::int64_t periodNs_;
  int steps_;
  std::int64_t lastLevel_ = 0;
  int justTaken_ = 0;
  float value_ = 0;
};

class ReplayDrive final : public Drive {
 public:
  ReplayDrive(ReplayData data, bool loop, bool keepGameId)
      : data_(std::move(data)), loop_(loop), keepGameId_(keepGameId) {}
  bool Next(std::int64_t tNs, GameSample& out) override;

 private:
  ReplayData data_;
  bool loop_;
  bool keepGameId_;
  std::size_t row_ = 0;
};

}  // namespace rigvane::tools
