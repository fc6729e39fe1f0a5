// The venue's pieces without a network: its configuration, the summary it
// reads, the actions it plans and confirms, the login and /metrics.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <functional>
#include <memory>

#include "auth.h"
#include "config.h"
#include "metrics.h"
#include "seat.h"
#include "server.h"

namespace rv::venue {
namespace {

constexpr char kGood[] =
    "# a venue\n"
    "[venue]\n"
    "listen = 0.0.0.0\n"
    "port = 8443\n"
    "password_hash = $argon2id$v=19$m=65536,t=2,p=1$abc$def\n"
    "read_only_view = on\n"
    "session_minutes = 30\n"
    "\n"
    "[seat]\n"
    "name = Left bay\n"
    "station = 192.168.1.21\n"
    "[seat]\n"
    "station = 192.168.1.22\n"
    "remote_port = 2008\n";

TEST(VenueConfigTest, ReadsTheSeatsAndSettings) {
  QString error;
  const auto c = ParseVenueConfig(kGood, "venue.ini", &error);
  ASSERT_TRUE(c) << error.toStdString();
  EXPECT_EQ(c->listen, "0.0.0.0");
  EXPECT_EQ(c->port, 8443);
  // The hash keeps its commas (an INI reader that makes lists of them would not).
  EXPECT_EQ(c->passwordHash, "$argon2id$v=19$m=65536,t=2,p=1$abc$def");
  EXPECT_TRUE(c->readOnlyView);
  EXPECT_EQ(c->sessionMinutes, 30);
  ASSERT_EQ(c->seats.size(), 2u);
  EXPECT_EQ(c->seats[0].name, "Left bay");
  EXPECT_EQ(c->seats[0].remotePort, 2007);
  EXPECT_EQ(c->seats[1].name, "Seat 2");
  EXPECT_EQ(c->seats[1].remotePort, 2008);
  // Safe defaults: localhost, no read-only view.
  const auto d = ParseVenueConfig("[seat]\nstation=10.0.0.5\n", "v", &error);
  ASSERT_TRUE(d) << error.toStdString();
  EXPECT_EQ(d->listen, "127.0.0.1");
  EXPECT_FALSE(d->readOnlyView);
}

TEST(VenueConfigTest, BadFilesSayWhereAndWhy) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"[venue]\nprot = 1\n[seat]\nstation=a\n", "v:2: unknown key 'prot' in [venue]"},
      {"[venue]\nport = 70000\n[seat]\nstation=a\n", "v:2: bad value for port"},
      {"[venue]\nlisten = everywhere\n[seat]\nstation=a\n", "v:2: listen is an IP address"},
      {"[venue]\npassword_hash = hunter2\n[seat]\nstation=a\n", "not a password"},
      {"[venue]\nread_only_view = maybe\n[seat]\nstation=a\n", "bad value for read_only_view"},
      {"port = 1\n", "v:1: key 'port' before any [venue] or [seat]"},
      {"[seats]\n", "unknown section [seats]"},
      {"[seat\n", "ends with ']'"},
      {"[seat]\nstation\n", "v:2: expected key = value"},
      {"[venue]\n", "no [seat] listed"},
      {"[seat]\nname = A\n", "seat 1 has no station address"},
      {"[seat]\nname=A\nstation=a\n[seat]\nname=A\nstation=b\n", "two seats are called A"},
      {"[seat]\nname=A\nstation=a\n[seat]\nname=B\nstation=a\n",
       "A and B are the same station (a, remote_port 2007)"},
      {"[venue]\ntls_certificate = c.pem\n[seat]\nstation=a\n",
       "tls_certificate and tls_key go together"},
      {"[venue]\npoll_ms = 1500\n[seat]\nstation=a\n", "unreachable_ms is at least twice poll_ms"},
      {"[seat]\nstation=a\nremote_port=0\n", "remote_port is 1..65535"},
  };
  for (const auto& r : rows) {
    QString error;
    EXPECT_FALSE(ParseVenueConfig(r.text, "v", &error)) << r.text;
    EXPECT_TRUE(error.contains(r.error)) << r.text << " -> " << error.toStdString();
  }
  QString error;
  EXPECT_FALSE(LoadVenueConfig("/nonexistent/venue.ini", &error));
  EXPECT_TRUE(error.startsWith("/nonexistent/venue.ini: ")) << error.toStdString();
}

Pairs Seat(const char* summary) {
  auto p = DecodeSummary(summary);
  EXPECT_TRUE(p) << summary;
  return p.value_or(Pairs{});
}

TEST(VenueSummaryTest, DecodesWhatTheStationSends) {
  const Pairs p = Seat(
      "summary=1;state=LOCKED;cause=POSITION ERROR;presets=race%3Bwet|a%7Cb;preset=race%3Bwet;"
      "buttons=cmdContinue:Continue|cmdExit:Exit;windowText=Back Strut%3B Value 0;");
  EXPECT_EQ(p["state"], "LOCKED");
  EXPECT_EQ(p["preset"], "race;wet");
  EXPECT_EQ(p["windowText"], "Back Strut; Value 0");
  EXPECT_EQ(SplitList(p["presets"]), (QStringList{"race;wet", "a|b"}));
  EXPECT_EQ(SplitList(p["buttons"]), (QStringList{"cmdContinue:Continue", "cmdExit:Exit"}));
  // An older station answers the unknown name empty; another format is not read.
  for (const char* other : {"summary=;", "summary=2;state=IDLE;", "lblState=MS_IDLE;", ""}) {
    EXPECT_FALSE(DecodeSummary(other)) << other;
  }
}

TEST(VenueActionTest, EachActionIsTheConsolesControlConfirmedByTheSeat) {
  const Pairs idle = Seat(
      "summary=1;state=IDLE;active=0;run=1;stop=0;zero=0;resetStop=0;parked=0;"
      "presets=Default|race%3Bwet;preset=Default;window=;buttons=;");
  const Pairs following = Seat("summary=1;state=FOLLOWING Spa;active=1;run=1;stop=0;resetStop=0;");
  const Pairs stopped = Seat("summary=1;state=STOPPED;active=0;run=0;stop=1;resetStop=1;");
  const Pairs pressed = Seat("summary=1;state=STOPPED;active=0;run=0;stop=1;resetStop=0;");
  const Pairs fault = Seat(
      "summary=1;state=LOCKED;active=0;window=frmAmpFault;buttons=cmdContinue:Continue|cmdExit:"
      "Exit;");
  const Pairs parked = Seat("summary=1;state=IDLE;zero=1;parked=1;");
  const struct {
    const char* action;
    const char* value;
    const Pairs& now;
    const char* request;  // "" when refused
    const Pairs* done;    // a state that confirms it
    const Pairs* notDone;
  } rows[] = {
      {"estop", "", idle, "cmdEmergencyManualKill=;", &stopped, &idle},
      {"estop", "", stopped, "cmdEmergencyManualKill=;", &stopped, &following},
      {"run", "", idle, "cmdAutoReact=;", &following, &idle},
      {"run", "", following, "", nullptr, nullptr},  // a second click must not toggle it back
      {"run", "", stopped, "", nullptr, nullptr},    // RUN | STOP is disabled
      {"stop", "", following, "cmdAutoReact=;", &idle, &following},
      {"stop", "", idle, "", nullptr, nullptr},
      {"reset", "", stopped, "cmdResetStop=;", &idle, &stopped},
      {"reset", "", pressed, "", nullptr, nullptr},  // the e-stop is still pressed
      {"reset", "", idle, "", nullptr, nullptr},
      {"button", "frmAmpFault.cmdContinue", fault, "frmAmpFault.cmdContinue=;", &idle, &fault},
      {"button", "frmAmpFault.cmdOK", fault, "", nullptr, nullptr},
      {"button", "frmEncoderFault.cmdContinue", fault, "", nullptr, nullptr},
      {"button", "frmAmpFault.cmdContinue", idle, "", nullptr, nullptr},
      {"preset", "race;wet", idle, "cmbPresets=1;", nullptr, &idle},
      {"preset", "nosuch", idle, "", nullptr, nullptr},
      {"parked", "", parked, "cmdZeroParked=;", &idle, &parked},
      {"parked", "", idle, "", nullptr, nullptr},
      {"launch", "", idle, "", nullptr, nullptr},
  };
  for (const auto& r : rows) {
    QString why;
    const auto plan = PlanAction(r.action, r.value, r.now, &why);
    const std::string what = std::string(r.action) + " " + r.value;
    if (*r.request == '\0') {
      EXPECT_FALSE(plan) << what;
      EXPECT_FALSE(why.isEmpty()) << what;
      continue;
    }
    ASSERT_TRUE(plan) << what << ": " << why.toStdString();
    EXPECT_EQ(plan->request.toStdString(), r.request) << what;
    if (r.done != nullptr) {
      EXPECT_TRUE(plan->confirm(*r.done)) << what;
    }
    if (r.notDone != nullptr) {
      EXPECT_FALSE(plan->confirm(*r.notDone)) << what;
    }
  }
  QString why;
  const auto preset = PlanAction("preset", "race;wet", idle, &why);
  ASSERT_TRUE(preset);
  EXPECT_TRUE(preset->confirm(Seat("summary=1;preset=race%3Bwet;")));
}

// A seat with more presets than its summary carries lists the first ones
// and says how many it left out: the venue offers those it has, at the
// seat's own index, and says why it cannot choose another.
TEST(VenueActionTest, ACutPresetListOffersThePresetsItHas) {
  const Pairs cut = Seat(
      "summary=1;state=IDLE;active=0;preset=Track 900;presets=Track 1|Track%7C2;"
      "presetsCut=3498;");
  EXPECT_EQ(SplitList(cut["presets"]), (QStringList{"Track 1", "Track|2"}));
  QString why;
  const auto plan = PlanAction("preset", "Track|2", cut, &why);
  ASSERT_TRUE(plan) << why.toStdString();
  EXPECT_EQ(plan->request.toStdString(), "cmbPresets=1;");
  EXPECT_FALSE(PlanAction("preset", "Track 900", cut, &why));
  EXPECT_TRUE(why.contains("left 3498 out")) << why.toStdString();
  class Seat seat(0, SeatConfig{"A", "127.0.0.1", 2007}, VenueConfig{}, nullptr);
  seat.Answer(QByteArray("summary=1;state=IDLE;presets=Track 1|Track%7C2;presetsCut=3498;"));
  const QJsonObject tile = seat.ToJson()["summary"].toObject();
  EXPECT_EQ(tile["presets"].toArray().size(), 2);
  EXPECT_EQ(tile["presetsCut"].toString(), "3498");
}

TEST(VenueAuthTest, HashOnlyWrongPasswordsWaitSessionsExpire) {
  const QString hash = HashPassword("s3cret pass");
  ASSERT_TRUE(hash.startsWith("$argon2")) << hash.toStdString();
  EXPECT_FALSE(hash.contains("s3cret"));
  EXPECT_TRUE(VerifyPassword(hash, "s3cret pass"));
  EXPECT_FALSE(VerifyPassword(hash, "s3cret pas"));

  qint64 now = 1000;
  Auth auth(hash, 10, [&] { return now; });
  const QHostAddress a("192.168.1.50"), b("192.168.1.51");
  Session s;
  EXPECT_EQ(auth.TryLogin("wrong", "", a, &s), Auth::Login::Wrong);
  // The right password waits too: guessing on cannot go faster.
  EXPECT_EQ(auth.TryLogin("s3cret pass", "", a, &s), Auth::Login::TooSoon);
  EXPECT_EQ(auth.WaitMs(a, now), 1000);
  now += 1000;
  EXPECT_EQ(auth.TryLogin("wrong", "", a, &s), Auth::Login::Wrong);
  EXPECT_EQ(auth.WaitMs(a, now), 2000);  // each wrong one waits twice as long
  EXPECT_EQ(auth.WaitMs(b, now), 0);     // another address is not held up
  EXPECT_EQ(auth.failedLogins, 2u);
  now += 2000;
  ASSERT_EQ(auth.TryLogin("s3cret pass", "  Anna ", a, &s), Auth::Login::Ok);
  EXPECT_EQ(s.who, "Anna@192.168.1.50");
  EXPECT_NE(s.id, s.token);
  EXPECT_EQ(s.token.size(), 64);
  ASSERT_NE(auth.Find(s.id, now), nullptr);
  EXPECT_EQ(auth.ByToken(s.token, now), auth.Find(s.id, now));
  EXPECT_EQ(auth.ByToken("", now), nullptr);
  EXPECT_EQ(auth.Find(s.token, now), nullptr);  // the token is not a cookie
  now += 10 * 60000;
  EXPECT_EQ(auth.Find(s.id, now), nullptr);  // ten minutes later it is gone
  EXPECT_EQ(auth.ByToken(s.token, now), nullptr);

  Auth none("", 10, [&] { return now; });
  EXPECT_EQ(none.TryLogin("", "", a, &s), Auth::Login::NoPassword);
}

TEST(VenueMetricsTest, PrometheusTextPerSeat) {
  SeatFigures live;
  live.name = "Bay \"2\"";
  live.reachable = true;
  live.pairs = Seat(
      "summary=1;state=FOLLOWING Spa;causes=ZERO UNKNOWN;stop=0;tcp=1;udp=1;"
      "code=wrong;gamein=1;period=9.0001;workP99=-;gameAge=12;faults=3;stops=1;");
  live.answerAgeSeconds = 0.25;
  live.polls = 40;
  live.answers = 39;
  SeatFigures gone;
  gone.name = "Bay 3";
  VenueFigures v;
  v.requests["page"] = 2;
  v.actions["done"] = 5;
  const QString text = QString::fromUtf8(FormatMetrics({live, gone}, v));
  for (const char* line : {
           "rigvane_seat_up{seat=\"Bay \\\"2\\\"\"} 1\n",
           "rigvane_seat_up{seat=\"Bay 3\"} 0\n",
           "rigvane_seat_state{seat=\"Bay \\\"2\\\"\",state=\"FOLLOWING\"} 1\n",
           "rigvane_seat_state{seat=\"Bay \\\"2\\\"\",state=\"IDLE\"} 0\n",
           "rigvane_seat_state{seat=\"Bay 3\",state=\"UNREACHABLE\"} 1\n",
           "rigvane_seat_lock_cause{seat=\"Bay \\\"2\\\"\",cause=\"ZERO UNKNOWN\"} 1\n",
           "rigvane_seat_lock_cause{seat=\"Bay \\\"2\\\"\",cause=\"E-STOP\"} 0\n",
           "rigvane_seat_lock_cause{seat=\"Bay 3\",cause=\"E-STOP\"} NaN\n",
           "rigvane_seat_stop_latched{seat=\"Bay \\\"2\\\"\"} 0\n",
           "rigvane_seat_link{seat=\"Bay \\\"2\\\"\",link=\"code\"} 0\n",
           "rigvane_seat_link{seat=\"Bay \\\"2\\\"\",link=\"tcp\"} 1\n",
           "rigvane_seat_cycle_period_ms{seat=\"Bay \\\"2\\\"\"} 9.0001\n",
           "rigvane_seat_cycle_work_p99_us{seat=\"Bay \\\"2\\\"\"} NaN\n",
           "rigvane_seat_game_sample_age_ms{seat=\"Bay \\\"2\\\"\"} 12\n",
           "# TYPE rigvane_seat_faults_total counter\n",
           "rigvane_seat_faults_total{seat=\"Bay \\\"2\\\"\"} 3\n",
           "rigvane_seat_stops_total{seat=\"Bay \\\"2\\\"\"} 1\n",
           "rigvane_seat_answer_age_seconds{seat=\"Bay 3\"} NaN\n",
           "rigvane_venue_answers_total{seat=\"Bay \\\"2\\\"\"} 39\n",
           "rigvane_venue_requests_total{kind=\"page\"} 2\n",
           "rigvane_venue_actions_total{result=\"done\"} 5\n",
       }) {
    EXPECT_TRUE(text.contains(line)) << line;
  }
  // A seat that never answered has no count to report, rather than a 0 that
  // would read as a reset.
  EXPECT_FALSE(text.contains("rigvane_seat_faults_total{seat=\"Bay 3\"}"));
}

// A station on loopback answering each summary read with `head`, its clock
// (one more each answer) and `tail`; other requests go to `onRequest`.
class FakeStation {
 public:
  explicit FakeStation(QByteArray answer) : head(std::move(answer)) {
    sock_.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&sock_, &QUdpSocket::readyRead, [this] {
      while (sock_.hasPendingDatagrams()) {
        const QNetworkDatagram d = sock_.receiveDatagram();
        if (d.data() != "summary;") {
          if (onRequest) onRequest(d.data());
          continue;
        }
        ++reads;
        if (silent) continue;
        sock_.writeDatagram(head + "clock=" + QByteArray::number(++clock) + ";" + tail,
                            d.senderAddress(), static_cast<quint16>(d.senderPort()));
      }
    });
  }
  int Port() const { return sock_.localPort(); }
  QByteArray head, tail = "preset=Default;";
  int clock = 0, reads = 0;
  bool silent = false;
  std::function<void(const QByteArray&)> onRequest;

 private:
  QUdpSocket sock_;
};

bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// The one application object of the tests that run an event loop.
void App() {
  static int argc = 1;
  static char name[] = "venue_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

TEST(VenuePollerTest, OneSocketForAllSeatsPushesOnlyWhatChanged) {
  App();

  FakeStation a("summary=1;state=IDLE;tone=rest;active=0;stop=0;");
  FakeStation b("summary=1;state=MANUAL;tone=override;");
  VenueConfig venue;
  venue.pollMs = 30;
  venue.unreachableMs = 400;
  Poller poller(venue.pollMs);
  class Seat seatA(0, SeatConfig{"A", "127.0.0.1", a.Port()}, venue, &poller);
  class Seat seatB(1, SeatConfig{"B", "localhost", b.Port()}, venue, &poller);
  poller.Add(&seatA);
  poller.Add(&seatB);
  int changes[2] = {0, 0};
  for (class Seat* s : {&seatA, &seatB}) {
    QObject::connect(s, &Seat::Changed, [&changes](int i) { ++changes[i]; });
  }
  QString error;
  ASSERT_TRUE(poller.Start(&error)) << error.toStdString();

  // Each answer reaches its own seat; the clock moves every time, and the
  // tiles were pushed once, when the seats first answered.
  ASSERT_TRUE(RunUntil([&] { return seatA.answers >= 6 && seatB.answers >= 6; }, 5000));
  EXPECT_EQ(seatA.StateWord(), "IDLE");
  EXPECT_EQ(seatB.StateWord(), "MANUAL");
  EXPECT_EQ(seatA.SummaryPairs().value("clock"), QString::number(seatA.answers));
  EXPECT_EQ(seatA.SummaryPairs().value("preset"), "Default");
  EXPECT_EQ(changes[0], 1);
  EXPECT_EQ(changes[1], 1);

  // An answer from seat A's address but another port is no seat's.
  QUdpSocket stranger;
  stranger.bind(QHostAddress::LocalHost, 0);
  stranger.writeDatagram("summary=1;state=LOCKED;", QHostAddress::LocalHost, poller.Port());
  ASSERT_TRUE(RunUntil([&] { return poller.strays == 1; }, 2000));
  EXPECT_EQ(seatA.StateWord(), "IDLE");
  EXPECT_EQ(changes[0], 1);

  // A change at the station: one push, with the new state.
  a.head = "summary=1;state=FOLLOWING Spa;tone=following;active=1;stop=0;";
  ASSERT_TRUE(RunUntil([&] { return seatA.StateWord() == "FOLLOWING Spa"; }, 2000));
  const uint64_t seen = seatA.answers;
  ASSERT_TRUE(RunUntil([&] { return seatA.answers >= seen + 3; }, 2000));
  EXPECT_EQ(changes[0], 2);
  // So is a pair after the clock that changes.
  a.tail = "preset=Race;";
  ASSERT_TRUE(RunUntil([&] { return seatA.SummaryPairs().value("preset") == "Race"; }, 2000));
  EXPECT_EQ(changes[0], 3);

  // The stop, sent through the same socket, is confirmed by the state read back.
  a.onRequest = [&a](const QByteArray& request) {
    if (request == "cmdEmergencyManualKill=;") a.head = "summary=1;state=STOPPED;active=0;stop=1;";
  };
  QString why;
  const auto stop = PlanAction("estop", {}, seatA.SummaryPairs(), &why);
  ASSERT_TRUE(stop);
  std::optional<bool> confirmed;
  seatA.Act(*stop, [&confirmed](bool ok, const QString&) { confirmed = ok; });
  ASSERT_TRUE(RunUntil([&] { return confirmed.has_value(); }, 5000));
  EXPECT_TRUE(*confirmed);
  EXPECT_EQ(seatA.StateWord(), "STOPPED");

  // Station B falls silent: UNREACHABLE, pushed; seat A goes on answering.
  b.silent = true;
  ASSERT_TRUE(RunUntil([&] { return !seatB.Reachable(); }, 2000));
  EXPECT_EQ(seatB.StateWord(), "UNREACHABLE");
  EXPECT_EQ(changes[1], 2);
  EXPECT_TRUE(seatA.Reachable());
  // A silent station is still asked, but about once a second rather than at
  // every poll, so a busy one does not find its queue full of reads.
  const int readsBefore = b.reads;
  RunUntil([] { return false; }, 1500);
  EXPECT_GE(b.reads - readsBefore, 1);
  EXPECT_LE(b.reads - readsBefore, 2);

  // An older station answers the read it does not know with an empty value.
  b.head = "summary=;";
  b.tail.clear();
  b.silent = false;
  ASSERT_TRUE(RunUntil([&] { return seatB.Incompatible(); }, 2000));
  EXPECT_FALSE(seatB.Reachable());
}

// The threads this process runs now.
qsizetype Threads() {
  return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The venue shuts down while a login's password is still being checked: the
// check ends before the server goes, and its verdict, which would answer a
// connection that is gone, is dropped.
TEST(VenueServerTest, APasswordCheckStillRunningAtShutdownEndsWithTheServer) {
  App();
  // A hash that takes a good while to check, so the server goes first.
  ASSERT_GE(sodium_init(), 0);
  char hash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(hash, "pw", 2, 10, size_t{32} << 20), 0);
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(VerifyPassword(hash, "pw"));
  const qint64 checkMs = t.elapsed();

  VenueConfig cfg;
  cfg.port = 0;
  cfg.passwordHash = hash;
  cfg.seats.push_back(SeatConfig{"A", "127.0.0.1", 9});
  auto server = std::make_unique<VenueServer>(cfg);
  QString error;
  ASSERT_TRUE(server->Start(&error)) << error.toStdString();
  const qsizetype threads = Threads();
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server->Port());
  ASSERT_TRUE(client.waitForConnected(2000));
  const QByteArray body = R"({"password":"pw","name":"Anna"})";
  client.write(
      "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      QByteArray::number(body.size()) + "\r\n\r\n" + body);
  t.restart();
  // The check has begun once a thread runs it.
  ASSERT_TRUE(RunUntil([&] { return Threads() > threads; }, 2000));
  // Still checking when the server goes (else this shows nothing).
  ASSERT_LT(t.elapsed(), checkMs / 2) << "the check took " << checkMs << " ms";
  server.reset();
  // Nothing of the check runs on: a finished thread leaves the process within
  // moments, a check that outlived the server would be there for at least
  // half the check's time.
  t.restart();
  while (Threads() > threads && t.elapsed() < checkMs / 4) QThread::msleep(1);
  EXPECT_EQ(Threads(), threads);
  // No answer comes, and nothing is left to deliver one.
  RunUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 2000);
  RunUntil([] { return false; }, 2 * static_cast<int>(checkMs));
  EXPECT_EQ(client.readAll(), QByteArray());
  EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
}

}  // namespace
}  // namespace rv::venue
