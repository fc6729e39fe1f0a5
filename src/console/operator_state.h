// What the operator's eye needs from the station, read in one place: the
// machine state in the operator's words with its colour of meaning, the
// struts around their ready position and whether each reading is fresh.
// Read-only: the banner, the stop area and the zoomed gauges draw from it.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

// The meaning a colour carries everywhere on the console.
enum class Tone {
  Rest,       // grey: nothing moves and nothing is wrong
  Moving,     // blue: the platform is on its way somewhere
  Following,  // green: the platform follows the game
  Override,   // amber: a person drives the struts by hand
  Fault,      // red: a fault or the stop holds the machine
};

struct MachineSummary {
  std::string state;  // "IDLE", "LIFTING", "FOLLOWING rFactor", "LOCKED", "STOPPED"...
  std::string cause;  // why it is locked or stopped; empty otherwise
  Tone tone = Tone::Rest;
  std::string preset;  // the preset in use
  std::string game;    // the game sending, or empty
  bool stopLatched = false;
};

MachineSummary Summarize(const Station& st);

// The banner's line: the state, then " — " and the cause when there is one.
std::string Headline(const MachineSummary& s);

// Ground and text colour of a tone (0xRRGGBB).
uint32_t ToneColour(Tone t);
uint32_t ToneTextColour(Tone t);

struct StrutReading {
  int32_t measured[3] = {0, 0, 0};   // Left, Back, Right, counts, as the bars show them
  int32_t commanded[3] = {0, 0, 0};  // what the station last asked for
  int32_t ready = 0;                 // the ready position, counts
  bool stale = false;                // the controller's record is too old to trust
};

StrutReading ReadStruts(const Station& st);

// The game's bars show old data once its datagrams stop.
bool GameStale(const Station& st);

}  // namespace rv
