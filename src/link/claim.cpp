#include "link/claim.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {

// Only a record this fresh tells who holds the controller now.
constexpr int64_t kFreshRecordMs = 100;
// A claim that no record has confirmed is said again after this long.
constexpr double kClaimRepeatMs = 500;
// While another station holds the controller, its records go to whoever
// asked last: ask seldom, so the owner keeps its record stream.
constexpr double kForeignAskMs = 1000;
constexpr int32_t kTokenMax = 999999;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Commands that make the controller report, and nothing else.
bool Harmless(std::string_view c) {
  return c.empty() || c == "CFI" || c == "CW2";
}

}  // namespace

ControllerClaim::ControllerClaim(Station& st) : st_(st) {
  if (st_.opt.controllerClaimed) state_ = State::Ours;
}

void ControllerClaim::Load() {
  if (st_.opt.claimToken != 0) {
    token_ = st_.opt.claimToken;
    return;
  }
  const std::string path = JoinDataPath(st_.opt.dataDir, kClaimFile);
  {
    std::ifstream in(path);
    long t = 0;
    if (in >> t && t >= 1 && t <= kTokenMax) {
      token_ = static_cast<int32_t>(t);
      return;
    }
  }
  std::random_device rd;
  token_ = static_cast<int32_t>(rd() % kTokenMax) + 1;
  // Kept whole or not at all: a torn file would only cost a new token.
  const std::string tmp = path + ".tmp";
  std::ofstream out(tmp, std::ios::trunc);
  out << token_ << "\n";
  out.flush();
  std::error_code ec;
  if (out) {
    out.close();
    std::filesystem::rename(tmp, path, ec);
  }
  if (!out || ec) {
    std::filesystem::remove(tmp, ec);
    st_.UpdateStatus("Cannot keep the controller claim in " + path +
                     "; after a restart this station waits two seconds for its own claim.");
  }
}

std::string ControllerClaim::Holder() const {
  return Sockets::TextFromAddress(holder_);
}

void ControllerClaim::SendClaim() {
  claimSentAt_ = st_.clock.NowMs();
  uint32_t host = 0;
  SkipOnError([&] { host = st_.net.LocalAddressTo(st_.sockets.controllerAddr); });
  // Shifted into the controller's signed range; the record shifts it back.
  const int64_t shifted = static_cast<int64_t>(host) - 2147483648LL;
  const std::string c =
      "OWN=" + std::to_string(token_) + ";OWH=" + std::to_string(shifted) + ";OWA=0\r";
  sendingClaim_ = true;
  SkipOnError([&] { st_.SendG(c); });
  SkipOnError([&] { st_.SendGFast(c); });
  sendingClaim_ = false;
}

void ControllerClaim::Supervise() {
  if (token_ == 0) Load();
  const ControllerStatus& cs = st_.Cs();
  const Supervisor& sup = st_.supervisor;
  const State before = state_;
  if (sup.RecordAge <= kFreshRecordMs && cs.OurProgram()) {
    if (cs.OwnerToken == token_) {
      state_ = State::Ours;
    } else if (cs.OwnerToken == 0 || cs.OwnerAge > kClaimStalePasses) {
      state_ = State::Free;
      if (st_.clock.NowMs() - claimSentAt_ >= kClaimRepeatMs) SendClaim();
    } else {
      state_ = State::Theirs;
      holder_ = cs.OwnerHost;
    }
  } else if (sup.StartupAge > 1000 && sup.ServoCodeLost &&
             (sup.UdpReplyAge <= 3000 || sup.TcpReplyAge <= 3000)) {
    // Nothing of ours runs there, so no station of ours drives it: the
    // station may write its program (and put the machine to rest).
    state_ = State::NoProgram;
  }
  if (state_ == before) return;
  if (state_ == State::Theirs) {
    st_.UpdateStatus("Controller in use by another station (" + Holder() +
                     "): this station sends it nothing that moves, powers or brakes.");
  } else if (before == State::Theirs) {
    st_.UpdateStatus("Controller no longer held by another station.");
  } else if (state_ == State::Ours && before == State::Free) {
    st_.UpdateStatus("Controller claimed by this station.");
  }
}

void ControllerClaim::Heartbeat() {
  if (state_ == State::Ours) st_.SendGFast("OWA=0\r", true);
}

bool ControllerClaim::MaySend(std::string_view text) {
  if (MayDrive() || sendingClaim_) return true;
  bool asks = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\r", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view c = Trim(text.substr(start, end - start));
    if (!Harmless(c)) {
      ++refused;
      return false;
    }
    asks = asks || !c.empty();
    start = end + 1;
  }
  if (state_ != State::Theirs || !asks) return true;
  const double now = st_.clock.NowMs();
  if (now - lastAskAt_ < kForeignAskMs) return false;
  lastAskAt_ = now;
  return true;
}

}  // namespace rv
