#pragma once
// A car driven round a closed circuit at the limit of a simple point-mass
// model: lateral grip caps the corner speeds, braking and traction (with
// power fading it at speed) shape the straights, and the two share one grip
// ellipse. Everything is a function of lap time, so the sender can evaluate
// any tick without integrating state and a late tick costs nothing.

#include <istream>
#include <string_view>
#include <vector>

#include "telemetry.h"

namespace rigvane::tools {

struct Point {
  double x = 0;
  double y = 0;
};

struct VehicleLimits {
  double lateral = 15.7;      // m/s^2, about 1.6 g of cornering grip
  double braking = 14.7;      // m/s^2
  double traction = 7.0;      // m/s^2 at low speed
  double powerPerMass = 300;  // W/kg: traction falls off as power / speed
  double topSpeed = 83.0;     // m/s
  double pitchPerG = 0.025;   // rad of chassis pitch per g of longitudinal load
  double rollPerG = 0.035;    // rad of chassis roll per g of lateral load
  double bumps = 0.4;         // m/s^2 of road texture in the vertical channel
};

// Centre line from CSV: "x,y[,...]" in metres per row, lines starting with
// '#' and blank lines skipped. The last point joins the first.
std::vector<Point> ReadTrackCsv(std::istream& in, std::string_view source);
// The circuit compiled into the program (see tools/tracks/).
std::vector<Point> BuiltinTrack();

class LapModel {
 public:
  explicit LapModel(std::vector<Point> centre, VehicleLimits limits = {});

  // Vehicle state at lap time t (taken modulo the lap time). Accelerations
  // are vehicle frame: longitudinal positive forwards, lateral positive to
  // the right, so a left-hand corner has negative lateral acceleration.
  struct State {
    double s = 0;
    double x = 0;
    double y = 0;
    double course = 0;     // direction of travel, rad from +x, counter-clockwise
    double curvature = 0;  // 1/m, positive turning left
    double speed = 0;
    double longitudinal = 0;
    double lateral = 0;
  };
  State At(double t) const;

  // The telemetry fields that follow from the state (time stamp, game ID and
  // angular rates of pitch and roll are the caller's).
  GameSample Sample(double t) const;

  double LapTime() const { return tCum_.back(); }
  double Length() const { return sCum_.back(); }
  const VehicleLimits& Limits() const { return limits_; }
  // Per-point profile, for inspection.
  const std::vector<double>& Curvature() const { return kappa_; }
  const std::vector<double>& Speed() const { return v_; }

 private:
  std::vector<Point> p_;
  VehicleLimits limits_;
  std::vector<double> ds_;     // segment i runs from point i to i+1 (wrapping)
  std::vector<double> sCum_;   // size n+1
  std::vector<double> theta_;  // unwrapped course at each point
  std::vector<double> kappa_;
  std::vector<double> v_;
  std::vector<double> acc_;   // constant acceleration along segment i
  std::vector<double> tCum_;  // size n+1
};

// Heading as the station reads it: 0 when travelling along +y, growing
// counter-clockwise, wrapped to [-pi, pi).
double HeadingFromCourse(double course);
double WrapAngle(double a);

}  // namespace rigvane::tools
