// One station per controller. A controller has no idea how many stations
// talk to it: a second one started on the same controller would put it to
// rest in the middle of the first one's ride. So each station claims its
// controller before it sends anything that moves, powers or brakes: it
// writes its token and address into the servo code's claim variables, the
// records report them back, and the owner's heartbeat keeps the claim
// alive. A claim whose owner has been silent for two seconds is free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rv {

class Station;

class ControllerClaim {
 public:
  enum class State {
    Unknown,    // no record of our program heard yet
    Free,       // nobody's, or its owner went silent: our claim is on its way
    Ours,       // the records carry our token
    Theirs,     // another live station drives this controller
    NoProgram,  // the controller answers but runs no program of ours
  };

  explicit ControllerClaim(Station& st);

  // The token from the data folder (a restarted station takes its own
  // claim back at once), or a new one kept there.
  void Load();
  // Each supervisor pass, from the latest record.
  void Supervise();
  // The owner's word that it is alive, with every heartbeat.
  void Heartbeat();
  // Whether a command line may go to the controller now: all of them while
  // the controller is ours (or runs nothing of ours to claim with); else only
  // the claim itself and what makes the controller report.
  bool MaySend(std::string_view text);

  State Now() const { return state_; }
  // Neither settled as ours nor another's yet: the link is not usable.
  bool Pending() const { return state_ == State::Unknown || state_ == State::Free; }
  bool InUse() const { return state_ == State::Theirs; }
  // Everything may go to the controller: it is ours, or runs nothing of ours.
  bool MayDrive() const { return state_ == State::Ours || state_ == State::NoProgram; }
  // The address of the station that holds the controller ("10.0.0.7").
  std::string Holder() const;
  int32_t Token() const { return token_; }
  // Command lines refused since start (not sent: the controller is not ours).
  uint64_t refused = 0;

 private:
  void SendClaim();
  Station& st_;
  State state_ = State::Unknown;
  int32_t token_ = 0;
  uint32_t holder_ = 0;
  double claimSentAt_ = -1e18, lastAskAt_ = -1e18;
  bool sendingClaim_ = false;
};

// The file in the data folder that keeps the station's token.
inline constexpr const char* kClaimFile = "controller-claim.txt";
// Record passes (20 ms each) without the owner's heartbeat before its
// claim is free.
inline constexpr int32_t kClaimStalePasses = 100;

}  // namespace rv
