// Talking to a game that sends only to a receiver it has heard from: what
// to send it and when, with no socket and no clock inside, so the station's
// game input and rigvane-bridge follow the same rules and a test runs them
// in virtual time. One session per source; a format that needs no talking
// has nothing to send, so a receiver may keep one for every format.
//
// A receiver that owns one UDP socket per source (the game answers to the
// address the requests came from, so they go out of the listening socket):
//
//   telemetry::Session session(format);
//   game.sin_port = htons(port given by the operator, else session.GamePort());
//   while (running) {
//     for (const std::string& d : session.Outgoing(nowMs()))
//       sendto(sock, d.data(), d.size(), 0, &game, sizeof game);
//     poll(sock, until session.NextMs(), or longer when that is infinite);
//     n = recv(sock, buf, ...);
//     session.OnDatagram(nowMs(), buf, n);   // every datagram, good or bad
//     if (auto s = decoder.Decode(buf, n, stats)) use(*s);
//   }
//   for (const std::string& d : session.Closing()) sendto(sock, ...);
//
// Assetto Corsa: a handshake, then, once the game has replied, a
// subscription to the car-info updates. The handshake goes again when no
// reply comes within kAcReplyWaitMs and when updates stop for kAcSilenceMs
// (a restarted game forgets its subscribers). Closing unsubscribes.
// Gran Turismo: a heartbeat every kGt7HeartbeatMs, whatever arrives: the
// console stops sending when it hears none for a while, and the published
// clients that work re-send every 100 ms to every 10 s. Closing sends
// nothing; the console gives up on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "telemetry/formats.h"

namespace rv::telemetry {

inline constexpr double kAcReplyWaitMs = 1000;
inline constexpr double kAcSilenceMs = 2000;
// Half the shortest re-send interval known to keep the stream, so one lost
// heartbeat does not stop it.
inline constexpr double kGt7HeartbeatMs = 500;

class Session {
 public:
  explicit Session(Format format);

  const FormatInfo& Info() const { return *info_; }
  bool TalksFirst() const { return info_->handshake; }
  // The game's port to send to: 9996 for Assetto Corsa, 33739 for Gran
  // Turismo 7 (GT Sport listens on 33339: the operator names it); 0 for
  // formats that need no talking.
  uint16_t GamePort() const;

  // The datagrams to send the game now, in order; empty when nothing is
  // due. Call it often, at the latest by NextMs().
  std::vector<std::string> Outgoing(double nowMs);
  // When Outgoing will next have something to send: now or earlier when
  // it already has, infinity when nothing is pending.
  double NextMs() const;
  // A datagram from the game, whatever the decoder makes of it.
  void OnDatagram(double nowMs, const uint8_t* data, std::size_t size);
  void OnDatagram(double nowMs, std::span<const uint8_t> datagram) {
    OnDatagram(nowMs, datagram.data(), datagram.size());
  }
  // What to send when the receiver stops; the session then starts over
  // from the first handshake if Outgoing is called again.
  std::vector<std::string> Closing();

 private:
  enum class State { Idle, AwaitingReply, Subscribed };

  std::vector<std::string> AcOutgoing(double nowMs);
  std::vector<std::string> Gt7Outgoing(double nowMs);

  const FormatInfo* info_;
  State state_ = State::Idle;
  bool replied_ = false;
  double sentMs_ = 0;        // the last handshake or heartbeat
  double lastUpdateMs_ = 0;  // the last update, or the subscription before any came
};

}  // namespace rv::telemetry
