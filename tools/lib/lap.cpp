#include "lap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "csv.h"

namespace rigvane::tools {

// Generated from tools/tracks/ at build time.
extern const double kBuiltinTrack[][2];
extern const std::size_t kBuiltinTrackPoints;

namespace {
constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;
constexpr double kMinSegment = 1e-3;

double EllipseShare(double lateral, double lateralMax) {
  double r = lateral / lateralMax;
  return std::sqrt(std::max(0.0, 1.0 - r * r));
}
}  // namespace

double WrapAngle(double a) {
  a = std::fmod(a + kPi, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return a - kPi;
}

double HeadingFromCourse(double course) {
  return WrapAngle(course - kPi / 2);
}

std::vector<Point> ReadTrackCsv(std::istream& in, std::string_view source) {
  std::vector<Point> pts;
  ForEachCsvRow(in, source, [&](const std::vector<std::string_view>& f, std::size_t lineNo) {
    if (f.size() < 2) throw InputError(Where(source, lineNo, "expected x,y in metres"));
    auto x = ParseNumber(f[0]);
    auto y = ParseNumber(f[1]);
    if (!x || !y) throw InputError(Where(source, lineNo, "x and y must be numbers"));
    Point p{*x, *y};
    // Repeated points would give a zero-length segment and no direction.
    if (!pts.empty() && std::hypot(p.x - pts.back().x, p.y - pts.back().y) < kMinSegment) return;
    pts.push_back(p);
  });
  if (pts.size() < 8)
    throw InputError(std::string(source) + ": a circuit needs at least 8 distinct points");
  return pts;
}

std::vector<Point> BuiltinTrack() {
  std::vector<Point> pts;
  pts.reserve(kBuiltinTrackPoints);
  for (std::size_t i = 0; i < kBuiltinTrackPoints; ++i)
    pts.push_back({kBuiltinTrack[i][0], kBuiltinTrack[i][1]});
  return pts;
}

LapModel::LapModel(std::vector<Point> centre, VehicleLimits limits)
    : p_(std::move(centre)), limits_(limits) {
  const std::size_t n = p_.size();
  if (n < 8) throw InputError("a circuit needs at least 8 points");
  // The closing segment may repeat the first point.
  if (std::hypot(p_.back().x - p_.front().x, p_.back().y - p_.front().y) < kMinSegment) {
    p_.pop_back();
  }
  const std::size_t m = p_.size();
  auto nx = [m](std::size_t i) { return (i + 1) % m; };
  auto pv = [m](std::size_t i) { return (i + m - 1) % m; };

  ds_.resize(m);
  sCum_.assign(m + 1, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    ds_[i] = std::hypot(p_[nx(i)].x - p_[i].x, p_[nx(i)].y - p_[i].y);
    if (ds_[i] < kMinSegment) throw InputError("circuit has repeated points");
    sCum_[i + 1] = sCum_[i] + ds_[i];
  }

  // Chord direction through both neighbours, unwrapped, for the curvature.
  theta_.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    double a = std::atan2(p_[nx(i)].y - p_[pv(i)].y, p_[nx(i)].x - p_[pv(i)].x);
    theta_[i] = i == 0 ? a : theta_[i - 1] + WrapAngle(a - theta_[i - 1]);
  }

  // Surveyed centre lines are noisy at the metre scale; a short moving
  // average keeps the hairpins and chicanes but stops single kinks from
  // setting the corner speed.
  std::vector<double> raw(m);
  for (std::size_t i = 0; i < m; ++i) {
    double dth = WrapAngle(theta_[nx(i)] - theta_[pv(i)]);
    raw[i] = dth / (ds_[pv(i)] + ds_[i]);
  }
  kappa_.assign(m, 0.0);
  constexpr std::size_t kHalf = 2;
  for (std::size_t i = 0; i < m; ++i) {
    double sum = 0;
    for (std::size_t k = 0; k <= 2 * kHalf; ++k) sum += raw[(i + m + k - kHalf) % m];
    kappa_[i] = sum / static_cast<double>(2 * kHalf + 1);
  }

  // The course is the integral of that curvature, not the chord direction,
  // so heading, yaw rate and lateral acceleration all tell the same story; a
  // tiny uniform correction makes the integral close on whole turns.
  {
    double turn = 0;
    for (std::size_t i = 0; i < m; ++i) turn += 0.5 * (kappa_[i] + kappa_[nx(i)]) * ds_[i];
    const double closure = turn - 2 * kPi * std::round(turn / (2 * kPi));
    for (auto& k : kappa_) k -= closure / sCum_[m];
    const double start0 = theta_[0];
    theta_.assign(m + 1, start0);
    for (std::size_t i = 0; i < m; ++i)
      theta_[i + 1] = theta_[i] + 0.5 * (kappa_[i] + kappa_[nx(i)]) * ds_[i];
  }

  std::vector<double> vmax(m);
  for (std::size_t i = 0; i < m; ++i) {
    double k = std::abs(kappa_[i]);
    vmax[i] = k > 0 ? std::min(limits_.topSpeed, std::sqrt(limits_.lateral / k)) : limits_.topSpeed;
  }

  // Forward pass (traction) and backward pass (braking), started at the
  // slowest corner so the wrap-around joins without a speed jump; twice
  // round so the join settles.
  v_ = vmax;
  std::size_t start =
      static_cast<std::size_t>(std::min_element(vmax.begin(), vmax.end()) - vmax.begin());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < m; ++k) {
      std::size_t i = (start + k) % m, j = nx(i);
      double lat = v_[i] * v_[i] * std::abs(kappa_[i]);
      double drive = std::min(limits_.traction, limits_.powerPerMass / std::max(v_[i], 1.0));
      drive *= EllipseShare(lat, limits_.lateral);
      v_[j] = std::min(v_[j], std::sqrt(v_[i] * v_[i] + 2 * drive * ds_[i]));
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < m; ++k) {
      std::size_t j = (start + m - k) % m, i = pv(j);
      double lat = v_[j] * v_[j] * std::abs(kappa_[j]);
      double brake = limits_.braking * EllipseShare(lat, limits_.lateral);
      v_[i] = std::min(v_[i], std::sqrt(v_[j] * v_[j] + 2 * brake * ds_[i]));
    }
  }

  acc_.resize(m);
  tCum_.assign(m + 1, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    double v0 = v_[i], v1 = v_[nx(i)];
    acc_[i] = (v1 * v1 - v0 * v0) / (2 * ds_[i]);
    tCum_[i + 1] = tCum_[i] + 2 * ds_[i] / (v0 + v1);
  }
}

LapModel::State LapModel::At(double t) const {
  const std::size_t m = p_.size();
  const double lap = LapTime();
  t = std::fmod(t, lap);
  if (t < 0) t += lap;
  auto it = std::upper_bound(tCum_.begin(), tCum_.end(), t);
  std::size_t i = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(it - tCum_.begin() - 1, 0, static_cast<std::ptrdiff_t>(m - 1)));
  std::size_t j = (i + 1) % m;
  double tau = t - tCum_[i];
  double a = acc_[i];
  State st;
  st.speed = std::max(0.0, v_[i] + a * tau);
  double along = std::clamp(v_[i] * tau + 0.5 * a * tau * tau, 0.0, ds_[i]);
  double f = along / ds_[i];
  st.s = sCum_[i] + along;
  st.x = p_[i].x + f * (p_[j].x - p_[i].x);
  st.y = p_[i].y + f * (p_[j].y - p_[i].y);
  st.course = theta_[i] + ds_[i] * (kappa_[i] * f + 0.5 * (kappa_[j] - kappa_[i]) * f * f);
  st.curvature = kappa_[i] + f * (kappa_[j] - kappa_[i]);
  st.longitudinal = a;
  // Centripetal acceleration points to the inside of the turn: to the left
  // (negative lateral) when the course turns counter-clockwise.
  st.lateral = -st.speed * st.speed * st.curvature;
  return st;
}

GameSample LapModel::Sample(double t) const {
  const State st = At(t);
  GameSample g;
  const double h = HeadingFromCourse(st.course);
  // Vehicle axes in the world frame as the station rotates them back:
  // forward = (-sin h, cos h), right = (cos h, sin h).
  const double fx = -std::sin(h), fy = std::cos(h);
  const double rx = std::cos(h), ry = std::sin(h);
  g.heading = static_cast<float>(h);
  g.angVelZ = static_cast<float>(st.curvature * st.speed);
  g.altYawRate = g.angVelZ;
  g.accelX = static_cast<float>(st.longitudinal * fx + st.lateral * rx);
  g.accelY = static_cast<float>(st.longitudinal * fy + st.lateral * ry);
  g.velX = static_cast<float>(st.speed * fx);
  g.velY = static_cast<float>(st.speed * fy);
  // Braking dives the nose, accelerating squats it; the body leans out of
  // the corner, so roll has the opposite sign of lateral acceleration.
  g.pitch = static_cast<float>(limits_.pitchPerG * st.longitudinal / kG);
  g.roll = static_cast<float>(-limits_.rollPerG * st.lateral / kG);
  // Road texture tied to position so every lap feels the same; kerbs are
  // struck where the corner is tight.
  const double s = st.s;
  double z = 0.6 * std::sin(2 * kPi * s / 11.3) + 0.4 * std::sin(2 * kPi * s / 3.7 + 1.3);
  if (std::abs(st.curvature) > 1.0 / 60.0) z += 2.0 * std::sin(2 * kPi * s / 1.6);
  g.accelZ = static_cast<float>(limits_.bumps * z);
  return g;
}

}  // namespace rigvane::tools
