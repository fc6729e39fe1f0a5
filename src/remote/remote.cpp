// Remote control: a client names main-window controls and reads or operates
// them. Writes go through the operator's own input paths, so a control the
// operator cannot use right now (disabled, or on a disabled window) takes
// nothing from the network either: otherwise a client could burn code while
// the machine is active or skip the ready step. The stop is the one
// exception: it acts whatever the windows, and a flood of other requests
// can neither push it out of the socket nor queue in front of it.
#include "remote/remote.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "remote/remote_request.h"
#include "remote/summary.h"
#include "station/station.h"

namespace rv {

namespace {

// Nearest 32-bit integer of the value text; nothing when it is not a number
// or does not fit.
std::optional<int> ToInteger(const std::string& value) {
  double d = 0;
  if (!ParseDouble(value, &d)) return std::nullopt;
  try {
    return CLng(d);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

std::string ReadValue(const Control& c) {
  switch (c.Kind()) {
    case ControlKind::TextBox:
      return c.Text();
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
      return std::to_string(c.Value());
    case ControlKind::Label:
      return c.Visible() ? c.Caption() : "3";
    case ControlKind::CommandButton:
      return c.Enabled() ? "1" : "0";
    case ControlKind::CheckBox:
      return c.Enabled() ? std::to_string(c.Value()) : "3";
    case ControlKind::OptionButton:
      return c.Value() != 0 ? "1" : "0";
    case ControlKind::ComboBox:
      return std::to_string(c.ListIndex());
    default:
      return "";
  }
}

void WriteValue(Control& c, const std::string& value) {
  switch (c.Kind()) {
    case ControlKind::TextBox:
      c.OperatorSetText(value);
      return;
    case ControlKind::Label:
      // Not operator input as such, but a window the operator cannot use
      // should not change under the remote client either.
      if (c.TakesInput()) c.SetCaption(value);
      return;
    case ControlKind::CommandButton:
      c.OperatorClick();
      return;
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
    case ControlKind::CheckBox:
    case ControlKind::OptionButton:
      if (auto v = ToInteger(value)) c.OperatorSetValue(*v);
      return;
    case ControlKind::ComboBox:
      if (auto v = ToInteger(value)) c.OperatorSetListIndex(*v);
      return;
    default:
      return;  // frames, pictures, shapes, timers, menus, sliders, lists
  }
}

// The control a request names, and the window it is on (null when the
// window does not exist). "frmEncoderFault.cmdContinue" reaches a control
// of another window, so a station without a screen can still answer its
// fault windows.
Control* Resolve(Station& st, const RemoteRequest& p, Form** formOut) {
  Form* form = &st.Main();
  std::string controlName = p.name;
  const size_t dot = p.name.find('.');
  if (dot != std::string::npos) {
    form = nullptr;
    for (Form* f : st.forms.All()) {
      if (EqualNoCase(f->Name(), p.name.substr(0, dot))) form = f;
    }
    controlName = p.name.substr(dot + 1);
  }
  *formOut = form;
  if (p.malformed || form == nullptr) return nullptr;
  for (auto& c : form->Controls()) {
    if (!EqualNoCase(c->Name(), controlName)) continue;
    if (p.hasIndex && c->IsArray() && !(p.index && *p.index == static_cast<double>(c->Index()))) {
      continue;
    }
    return c.get();
  }
  return nullptr;
}

}  // namespace

void Remote::RemoteDatagram(const std::string& data) {
  RemoteInterpret(Latin1ToUtf8(data));
}

bool Remote::IsStop(const Control* c) const {
  return c != nullptr &&
         (c == st_.Main().Find("cmdEmergencyManualKill") || c == st_.forms.frmBAES.Find("cmdBAES"));
}

void Remote::RemoteQueue(const std::string& data, NetAddr sender) {
  // Text after the last ";" is an unfinished request and is ignored.
  const size_t last = data.rfind(';');
  if (last == std::string::npos) return;
  // The stop is taken out of the datagram whatever becomes of the rest, and
  // goes before everything queued.
  std::string rest;
  bool stopFound = false;
  for (size_t pos = 0; pos <= last;) {
    const size_t semi = data.find(';', pos);
    const std::string_view piece(data.data() + pos, semi - pos);
    Control* stop = nullptr;
    if (MayBeStopRequest(piece)) {
      Form* form = nullptr;
      Control* c = Resolve(st_, ParseRemoteRequest(piece), &form);
      if (IsStop(c)) stop = c;
    }
    if (stop != nullptr) {
      if (std::find(pendingStops_.begin(), pendingStops_.end(), stop) == pendingStops_.end()) {
        pendingStops_.push_back(stop);
      }
      if (!stopFound) rest.assign(data, 0, pos);
      stopFound = true;
    } else if (stopFound) {
      rest.append(piece).push_back(';');
    }
    pos = semi + 1;
  }
  if (!stopFound) rest.assign(data, 0, last + 1);
  if (rest.empty()) return;

  auto peer =
      std::find_if(peers_.begin(), peers_.end(), [&](const Peer& p) { return p.addr == sender; });
  const size_t has = peer == peers_.end() ? 0 : peer->jobs.size();
  if (!Room(has, peer == peers_.end() ? nullptr : &*peer)) {
    ++droppedTotal;
    ++droppedUnreported_;
    return;
  }
  if (peer == peers_.end()) peer = peers_.insert(peers_.end(), Peer{sender, {}});
  peer->jobs.push_back(Job{Latin1ToUtf8(rest), 0, false});
  ++queued_;
}

bool Remote::Room(size_t has, const Peer* peer) {
  if (has >= static_cast<size_t>(kQueuedPerSender)) return false;
  if (queued_ < kQueuedInAll) return true;
  // The whole queue is full: the sender holding the most of it gives up its
  // newest datagram, so a new sender is not shut out by many busy ones.
  Peer* most = nullptr;
  for (Peer& p : peers_) {
    if (most == nullptr || p.jobs.size() > most->jobs.size()) most = &p;
  }
  if (most == nullptr || most == peer || most->jobs.size() <= has + 1) return false;
  for (auto j = most->jobs.end(); j != most->jobs.begin();) {
    --j;
    if (j->busy) continue;
    most->jobs.erase(j);
    --queued_;
    ++droppedTotal;
    ++droppedUnreported_;
    return true;
  }
  return false;
}

void Remote::Stop(Control& c) {
  if (std::find(pendingStops_.begin(), pendingStops_.end(), &c) == pendingStops_.end()) {
    pendingStops_.push_back(&c);
  }
  RemoteStop();
}

void Remote::RemoteStop() {
  // A stop that comes while one runs (its wait pumps the cycle) is carried
  // out right after it, not inside it.
  if (stopRunning_) return;
  while (!pendingStops_.empty()) {
    Control* c = pendingStops_.front();
    pendingStops_.erase(pendingStops_.begin());
    struct Running {
      bool& flag;
      explicit Running(bool& f) : flag(f) { flag = true; }
      ~Running() { flag = false; }
    } running{stopRunning_};
    // The handler itself, as the STOP key raises it: under a fault window,
    // while the write runs, or with the stop window closed it still stops.
    c->Click();
  }
}

bool Remote::RemoteWaiting() const {
  for (const Peer& p : peers_) {
    for (const Job& j : p.jobs) {
      if (!j.busy) return true;
    }
  }
  return false;
}

int Remote::RemoteWork(int budget, double untilMs) {
  // Nothing queued goes before a stop, also not inside its wait.
  if (stopRunning_) return 0;
  int done = 0;
  while (done < budget && (done == 0 || st_.clock.NowMs() < untilMs)) {
    // The first sender in turn with a request that no running RemoteWork
    // holds. A job whose request is waiting in a handler (which runs nested
    // cycles) goes on where it stopped once that request returns.
    auto peer = peers_.end();
    std::list<Job>::iterator job;
    for (auto p = peers_.begin(); p != peers_.end() && peer == peers_.end(); ++p) {
      for (auto j = p->jobs.begin(); j != p->jobs.end(); ++j) {
        if (j->busy) continue;
        peer = p;
        job = j;
        break;
      }
    }
    if (peer == peers_.end()) break;
    // One request per turn: a sender with a thousand waiting cannot hold
    // up one with a single read.
    peers_.splice(peers_.end(), peers_, peer);
    const size_t semi = job->text.find(';', job->pos);
    const std::string piece = job->text.substr(job->pos, semi - job->pos);
    job->pos = semi + 1;
    job->busy = true;
    // Every request answers its own sender, also when a newer datagram came
    // from someone else in between.
    st_.sockets.remoteSender = peer->addr;
    auto finish = [&] {
      job->busy = false;
      if (job->pos < job->text.size()) return;
      peer->jobs.erase(job);
      --queued_;
      if (peer->jobs.empty()) peers_.erase(peer);
    };
    try {
      Request(piece);
    } catch (...) {
      finish();
      throw;
    }
    finish();
    ++done;
  }
  return done;
}

void Remote::ReportDropped() {
  if (droppedUnreported_ == 0) return;
  const double now = st_.clock.NowMs();
  if (now - lastDropReportMs_ < 1000.0) return;
  lastDropReportMs_ = now;
  const int n = droppedUnreported_;
  droppedUnreported_ = 0;
  st_.UpdateStatus("Remote control: " + std::to_string(n) + (n == 1 ? " datagram" : " datagrams") +
                   " dropped (queue full).");
}

void Remote::RemoteInterpret(const std::string& text) {
  size_t pos = 0;
  for (;;) {
    const size_t semi = text.find(';', pos);
    // Text after the last ";" is an unfinished request and is ignored.
    if (semi == std::string::npos) return;
    Request(text.substr(pos, semi - pos));
    pos = semi + 1;
  }
}

void Remote::Request(const std::string& piece) {
  const RemoteRequest p = ParseRemoteRequest(piece);
  Form* form = nullptr;
  Control* target = Resolve(st_, p, &form);
  const bool zeroSet = !p.malformed && EqualNoCase(p.name, "zeroset");
  const bool zeroSetExit = !p.malformed && EqualNoCase(p.name, "zerosetexit");
  Form& zs = st_.forms.frmZeroSet;

  if (p.isWrite) {
    // A stop is never refused: not by a disabled main window, not by a
    // closed stop window.
    if (IsStop(target)) {
      Stop(*target);
      return;
    }
    // Another window takes writes only while it is open, as it would from
    // the operator.
    if (target != nullptr && (form == &st_.Main() || form->Visible())) {
      WriteValue(*target, p.value);
    }
    if (zeroSet) zs["cmdZeroContinue"].OperatorClick();
    if (zeroSetExit) zs["cmdZeroExit"].OperatorClick();
    return;
  }

  // The whole seat in one datagram; its pairs are the reply as they are.
  if (!p.malformed && !p.hasIndex && EqualNoCase(p.name, "summary")) {
    RemoteReply(SeatSummary(st_));
    return;
  }
  std::string reply;
  if (zeroSet) {
    reply.assign(1, zs["cmdZeroContinue"].Enabled() ? '1' : '0');
  } else if (zeroSetExit) {
    reply.assign(1, zs["cmdZeroExit"].Enabled() ? '1' : '0');
  } else if (target != nullptr) {
    reply = ReadValue(*target);
  }
  RemoteReply(p.name + "=" + reply + ";");
}

void Remote::RemoteReply(const std::string& text) {
  st_.sockets.SendRemote(Utf8ToLatin1(text));
}

}  // namespace rv
