#include "telemetry/formats.h"

#include "telemetry/datagram68.h"

namespace rv::telemetry {
namespace {

// Ports the games do not fix are the station's suggestions, chosen clear of
// the ones games and their own listeners hold (Forza Horizon 6 asks to keep
// away from 5200–5300; X-Plane itself listens on 49000).
constexpr FormatInfo kFormats[] = {
    {Format::Forza, "forza", "Forza Motorsport",
     "Forza Motorsport 7, Forza Motorsport (2023), Forza Horizon 4, 5 and 6", 5400, false, false,
     kGameIdVehicleFrame},
    {Format::F1, "f1", "F1 25", "F1 2019 to F1 25 (packet formats 2019–2025)", 20777, true, false,
     kGameIdVehicleFrame},
    {Format::BeamNG, "beamng", "BeamNG.drive", "BeamNG.drive (motion simulator output)", 4444, true,
     false, kGameIdVehicleFrame},
    {Format::XPlane, "xplane", "X-Plane", "X-Plane 10, 11 and 12 (Data Output)", 49001, false,
     false, kGameIdVehicleFrame},
    {Format::Lfs, "lfs", "Live for Speed", "Live for Speed (OutSim)", 4123, false, false,
     kGameIdLiveForSpeed},
    {Format::Codemasters, "codemasters", "DiRT Rally 2.0",
     "DiRT Rally, DiRT Rally 2.0, DiRT 4, GRID (extradata 3)", 20777, true, false,
     kGameIdVehicleFrame},
    {Format::Wrc, "wrc", "EA SPORTS WRC", "EA SPORTS WRC (structure wrc, session_update)", 20777,
     true, false, kGameIdVehicleFrame},
    {Format::PCars2, "pcars2", "Project CARS 2",
     "Project CARS 2, Automobilista 2 (UDP protocol \"Project CARS 2\")", 5606, true, false,
     kGameIdVehicleFrame},
    // Assetto Corsa answers to whatever port asked, so its listen port is
    // ours to pick: clear of 9996, which the game holds on its own PC.
    {Format::Ac, "ac", "Assetto Corsa", "Assetto Corsa (Remote Telemetry UDP)", 9997, false, true,
     kGameIdVehicleFrame},
    // The console sends to this port of whoever sent the heartbeat, not to
    // the heartbeat's source port; GT Sport uses 33340.
    {Format::Gt7, "gt7", "Gran Turismo 7",
     "Gran Turismo 7, Gran Turismo Sport (Simulator Interface)", 33740, true, true,
     kGameIdVehicleFrame},
};

}  // namespace

std::span<const FormatInfo> Formats() {
  return kFormats;
}

const FormatInfo& InfoOf(Format f) {
  for (const auto& i : kFormats)
    if (i.format == f) return i;
  return kFormats[0];  // every enumerator has a row; the table test holds it to that
}

const FormatInfo* FindFormat(std::string_view name) {
  if (name == "outsim") name = "lfs";
  for (const auto& i : kFormats)
    if (i.name == name) return &i;
  return nullptr;
}

}  // namespace rv::telemetry
