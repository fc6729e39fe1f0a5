// The names a remote client and the station agree on: the pairs of the
// seat's summary and the console controls a venue presses. The station
// writes the summary and finds its controls by these, the venue reads and
// sends them from here, so a renamed pair cannot leave the venue reading a
// name nobody writes any more.
#pragma once

#include <string_view>

namespace rv {

// The summary format's number: a client that finds another one (or none, as
// an older station answers an unknown name) knows what it is talking to.
inline constexpr int kSummaryVersion = 1;

// The names of the summary's name=value pairs, in the order the station
// writes them.
namespace summary_key {
inline constexpr std::string_view kSummary = "summary";  // the format's number, always first
inline constexpr std::string_view kState = "state";
inline constexpr std::string_view kTone = "tone";
inline constexpr std::string_view kCause = "cause";
inline constexpr std::string_view kCauses = "causes";
inline constexpr std::string_view kStop = "stop";
inline constexpr std::string_view kZero = "zero";
inline constexpr std::string_view kMs = "ms";
inline constexpr std::string_view kActive = "active";
inline constexpr std::string_view kManual = "manual";
inline constexpr std::string_view kGame = "game";
inline constexpr std::string_view kPreset = "preset";
inline constexpr std::string_view kPresets = "presets";  // escaped item by item, "|" between
inline constexpr std::string_view kPresetsCut = "presetsCut";
inline constexpr std::string_view kTcp = "tcp";
inline constexpr std::string_view kUdp = "udp";
inline constexpr std::string_view kCode = "code";
inline constexpr std::string_view kGameIn = "gamein";
inline constexpr std::string_view kRecordAge = "recordAge";
inline constexpr std::string_view kGameAge = "gameAge";
inline constexpr std::string_view kRun = "run";
inline constexpr std::string_view kResetStop = "resetStop";
inline constexpr std::string_view kParked = "parked";
inline constexpr std::string_view kWindow = "window";
inline constexpr std::string_view kWindowTitle = "windowTitle";
inline constexpr std::string_view kWindowText = "windowText";
inline constexpr std::string_view kButtons = "buttons";  // "name:caption" items, "|" between
inline constexpr std::string_view kPeriod = "period";
inline constexpr std::string_view kJitter = "jitter";
inline constexpr std::string_view kPeriodMax = "periodMax";
inline constexpr std::string_view kOverruns = "overruns";
inline constexpr std::string_view kWorkP50 = "workP50";
inline constexpr std::string_view kWorkP99 = "workP99";
inline constexpr std::string_view kWorkMax = "workMax";
inline constexpr std::string_view kAgeP99 = "ageP99";
inline constexpr std::string_view kFaults = "faults";
inline constexpr std::string_view kStops = "stops";
inline constexpr std::string_view kClock = "clock";

// Every name above: a summary carries each exactly once.
inline constexpr std::string_view kAll[] = {
    kSummary,     kState,      kTone,      kCause,   kCauses,  kStop,       kZero,     kMs,
    kActive,      kManual,     kGame,      kPreset,  kPresets, kPresetsCut, kTcp,      kUdp,
    kCode,        kGameIn,     kRecordAge, kGameAge, kRun,     kResetStop,  kParked,   kWindow,
    kWindowTitle, kWindowText, kButtons,   kPeriod,  kJitter,  kPeriodMax,  kOverruns, kWorkP50,
    kWorkP99,     kWorkMax,    kAgeP99,    kFaults,  kStops,   kClock};
}  // namespace summary_key

// The main window's controls a remote client presses ("name=;") or sets
// ("cmbPresets=index;"), and whose enabled state the summary reports.
namespace remote_control {
inline constexpr std::string_view kEmergencyStop = "cmdEmergencyManualKill";
inline constexpr std::string_view kRunStop = "cmdAutoReact";  // RUN | STOP, one toggle
inline constexpr std::string_view kResetStop = "cmdResetStop";
inline constexpr std::string_view kZeroParked = "cmdZeroParked";
inline constexpr std::string_view kPresets = "cmbPresets";
}  // namespace remote_control

}  // namespace rv
