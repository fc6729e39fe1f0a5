#include "telemetry/session.h"

#include <limits>

namespace rv::telemetry {
namespace {

constexpr uint16_t kAcPort = 9996, kGt7Port = 33739;
constexpr std::size_t kAcReplySize = 408, kAcCarInfoSize = 328;

enum AcOperation : uint32_t { Handshake = 0, SubscribeUpdate = 1, Dismiss = 3 };

// Identifier and version 1, as every client sends them, then the operation;
// little-endian, as the game's own structure on x86.
std::string AcRequest(uint32_t operation) {
  std::string d(12, '\0');
  const uint32_t words[3] = {1, 1, operation};
  for (std::size_t w = 0; w < 3; ++w)
    for (std::size_t i = 0; i < 4; ++i) d[4 * w + i] = static_cast<char>(words[w] >> (8 * i));
  return d;
}

// Heartbeat "A" asks for the 296-byte packet every GT7 version and GT Sport
// send; the longer ones add nothing this station reads with confidence.
const std::string kGt7Heartbeat = "A";

}  // namespace

Session::Session(Format format) : info_(&InfoOf(format)) {}

uint16_t Session::GamePort() const {
  switch (info_->format) {
    case Format::Ac:
      return kAcPort;
    case Format::Gt7:
      return kGt7Port;
    default:
      return 0;
  }
}

std::vector<std::string> Session::Outgoing(double nowMs) {
  switch (info_->format) {
    case Format::Ac:
      return AcOutgoing(nowMs);
    case Format::Gt7:
      return Gt7Outgoing(nowMs);
    default:
      return {};
  }
}

std::vector<std::string> Session::AcOutgoing(double nowMs) {
  switch (state_) {
    case State::Idle:
      break;
    case State::AwaitingReply:
      if (replied_) {
        state_ = State::Subscribed;
        // The first update gets the whole silence to come.
        lastUpdateMs_ = nowMs;
        return {AcRequest(SubscribeUpdate)};
      }
      if (nowMs - sentMs_ < kAcReplyWaitMs) return {};
      break;
    case State::Subscribed:
      if (nowMs - lastUpdateMs_ < kAcSilenceMs) return {};
      break;
  }
  state_ = State::AwaitingReply;
  replied_ = false;
  sentMs_ = nowMs;
  return {AcRequest(Handshake)};
}

std::vector<std::string> Session::Gt7Outgoing(double nowMs) {
  if (state_ != State::Idle && nowMs - sentMs_ < kGt7HeartbeatMs) return {};
  state_ = State::Subscribed;
  sentMs_ = nowMs;
  return {kGt7Heartbeat};
}

double Session::NextMs() const {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  constexpr double kNow = -std::numeric_limits<double>::infinity();
  switch (info_->format) {
    case Format::Ac:
      switch (state_) {
        case State::Idle:
          return kNow;
        case State::AwaitingReply:
          return replied_ ? kNow : sentMs_ + kAcReplyWaitMs;
        case State::Subscribed:
          return lastUpdateMs_ + kAcSilenceMs;
      }
      return kNow;
    case Format::Gt7:
      return state_ == State::Idle ? kNow : sentMs_ + kGt7HeartbeatMs;
    default:
      return kNever;
  }
}

void Session::OnDatagram(double nowMs, const uint8_t* data, std::size_t size) {
  if (info_->format != Format::Ac || state_ == State::Idle || !data) return;
  if (size == kAcReplySize) {
    // A late reply to an earlier handshake while updates flow changes nothing.
    if (state_ == State::AwaitingReply) replied_ = true;
  } else if (size == kAcCarInfoSize && data[0] == 'a') {
    // Updates coming while a handshake waits for its reply: the game still
    // has the subscription, and a second one is not needed.
    state_ = State::Subscribed;
    lastUpdateMs_ = nowMs;
  }
}

std::vector<std::string> Session::Closing() {
  const bool talked = state_ != State::Idle;
  state_ = State::Idle;
  replied_ = false;
  if (talked && info_->format == Format::Ac) return {AcRequest(Dismiss)};
  return {};
}

}  // namespace rv::telemetry
