// Placeholder bodies until the motion pipeline lands.
#include "core/station.h"

namespace rv {

// Reading communication, decoding a message and the watchdog tick do nothing here, and none of
// them touch any state.
void GameInput::ProcessComm() {}
void GameInput::Decode(const std::string&) {}
void GameInput::GameWatchdogTick() {}
// Every id gives the same name, and the readings below report zero whatever the game sends.
std::string GameInput::GameName(int32_t) { return "rFactor/Unknown"; }
float GameInput::YawRate() const { return 0; }
float GameInput::Heading() const { return 0; }
float GameInput::AltYawRate() const { return 0; }
int32_t GameInput::GameId() const { return 0; }

// The ring starts as 100001 zeros, and the station reference is kept, so the station must outlive
// this object.
Cueing::Cueing(Station& st) : ring(100001, 0.0), st_(st) {}
void Cueing::DoCuing() {}

void Streaming::Activate() {}
void Streaming::Deactivate() {}
void Streaming::ServoUpdate() {}
void Streaming::Heartbeat() {}
void Streaming::RotationSupervision() {}
void Streaming::ReactionStop() {}

void Sources::DoLower() {}
void Sources::DoLift() {}

}  // namespace rv
