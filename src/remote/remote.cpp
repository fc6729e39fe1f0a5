// Remote control: a client names main-window controls and reads or operates
// them. Writes go through the operator's own input paths, so a control the
// operator cannot use right now (disabled, or on a disabled or closed
// window) takes nothing from the network either: otherwise a client could
// burn code while the machine is active, skip the ready step, or press a
// button of a dialog that is not even open. A write refused so says why in
// the status log. The stop is the one exception: it acts whatever the
// windows, and a flood of other requests can neither push it out of the
// socket nor queue in front of it.
#include "remote/remote.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "core/remote_names.h"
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
    // A closed window's button or box takes no click: read as disabled.
    case ControlKind::CommandButton:
      return c.Enabled() && c.ParentForm().Visible() ? "1" : "0";
    case ControlKind::CheckBox:
      return c.Enabled() && c.ParentForm().Visible() ? std::to_string(c.Value()) : "3";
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

// The kinds a write acts on; the others are left alone without a word.
bool Writable(ControlKind k) {
  switch (k) {
    case ControlKind::TextBox:
    case ControlKind::Label:
    case ControlKind::CommandButton:
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
    case ControlKind::CheckBox:
    case ControlKind::OptionButton:
    case ControlKind::ComboBox:
      return true;
    default:
      return false;
  }
}

// Why `c` takes no write now; empty when it does. In the order an operator
// would find it: the window is not there, the window is locked, the control
// is greyed out.
std::string Refusal(const Control& c) {
  const Form& f = c.ParentForm();
  if (!f.Visible()) return f.Name() + " is not open";
  if (!f.Enabled()) return f.Name() + " is disabled";
  if (!c.Enabled()) return c.FullName() + " is disabled";
  if (c.Kind() == ControlKind::TextBox && c.Locked()) return c.FullName() + " is read-only";
  return "";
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
  return c != nullptr && (c == st_.Main().FindLiteral(remote_control::kEmergencyStop.data()) ||
                          c == st_.forms.frmBAES.Find("cmdBAES"));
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

  std::string text = Latin1ToUtf8(rest);
  auto peer =
      std::find_if(peers_.begin(), peers_.end(), [&](const Peer& p) { return p.addr == sender; });
  if (!Room(text.size(), peer == peers_.end() ? nullptr : &*peer)) {
    ++droppedTotal;
    ++droppedUnreported_;
    return;
  }
  if (peer == peers_.end()) {
    // Ahead of every sender served already: a newcomer's first request is
    // not kept waiting behind a round of busy senders.
    auto at = std::find_if(peers_.begin(), peers_.end(), [](const Peer& p) { return p.served; });
    peer = peers_.insert(at, Peer{sender, {}, 0, false});
  }
  peer->bytes += text.size();
  queuedBytes_ += text.size();
  peer->jobs.push_back(Job{std::move(text), 0, false});
  ++queued_;
}

bool Remote::Room(size_t bytes, const Peer* peer) {
  const size_t has = peer == nullptr ? 0 : peer->jobs.size();
  if (has >= static_cast<size_t>(kQueuedPerSender)) return false;
  while (queued_ >= kQueuedInAll || queuedBytes_ + bytes > kQueuedBytes) {
    // The whole queue is taken: the sender holding the most of it gives up
    // its newest datagram (of equals, the one served last). A sender with
    // nothing queued always gets its turn this way, however many senders
    // share the queue; one with a queue of its own only from a sender that
    // holds at least two more, so two busy senders do not trade drops.
    auto most = peers_.end();
    for (auto p = peers_.begin(); p != peers_.end(); ++p) {
      if (&*p == peer) continue;
      const bool idle =
          std::any_of(p->jobs.begin(), p->jobs.end(), [](const Job& j) { return !j.busy; });
      if (!idle) continue;
      if (most == peers_.end() || p->jobs.size() > most->jobs.size() ||
          (p->jobs.size() == most->jobs.size() && p->bytes >= most->bytes)) {
        most = p;
      }
    }
    if (most == peers_.end()) return false;
    if (has > 0 && most->jobs.size() < has + 2) return false;
    auto j = most->jobs.end();
    do {
      --j;
    } while (j->busy);
    Drop(most, j);
    ++droppedTotal;
    ++droppedUnreported_;
  }
  return true;
}

void Remote::Drop(std::list<Peer>::iterator peer, std::list<Job>::iterator job) {
  peer->bytes -= job->text.size();
  queuedBytes_ -= job->text.size();
  peer->jobs.erase(job);
  --queued_;
  if (peer->jobs.empty()) peers_.erase(peer);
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
    // holds. A job whose request is still in its handler goes on where it
    // stopped once that request returns.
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
    peer->served = true;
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
      Drop(peer, job);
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
  const double now = st_.clock.NowMs();
  if (now - refusalSecondMs_ >= 1000.0 && refusalsUnsaid_ > 0) {
    const int n = refusalsUnsaid_;
    refusalsUnsaid_ = 0;
    refusalsSaid_.clear();
    refusalSecondMs_ = now;
    st_.UpdateStatus("Remote control: " + std::to_string(n) +
                     (n == 1 ? " more write" : " more writes") + " refused.");
  }
  if (droppedUnreported_ == 0) return;
  if (now - lastDropReportMs_ < 1000.0) return;
  lastDropReportMs_ = now;
  const int n = droppedUnreported_;
  droppedUnreported_ = 0;
  st_.UpdateStatus("Remote control: " + std::to_string(n) + (n == 1 ? " datagram" : " datagrams") +
                   " dropped (queue full).");
}

void Remote::Refused(const std::string& asked, const Control& c, const std::string& why) {
  ++refusedTotal;
  const std::string control = c.ParentForm().Name() + "." + c.FullName();
  const bool named = EqualNoCase(asked, control) || EqualNoCase(asked, c.Name()) ||
                     EqualNoCase(asked, c.ParentForm().Name() + "." + c.Name());
  const std::string line =
      "Remote control: " + (named ? control : asked + " (" + control + ")") +
      (c.Kind() == ControlKind::CommandButton ? " not clicked: " : " not set: ") + why + ".";
  // A client that keeps pressing a dead button, or many, must not fill the
  // log: each refusal is said once a second, and only so many.
  const double now = st_.clock.NowMs();
  if (now - refusalSecondMs_ >= 1000.0) {
    refusalSecondMs_ = now;
    refusalsSaid_.clear();
  }
  if (refusalsSaid_.size() >= static_cast<size_t>(kRefusalLinesPerSecond) ||
      std::find(refusalsSaid_.begin(), refusalsSaid_.end(), line) != refusalsSaid_.end()) {
    ++refusalsUnsaid_;
    return;
  }
  refusalsSaid_.push_back(line);
  st_.UpdateStatus(line);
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
    Control* c = zeroSet                                         ? &zs["cmdZeroContinue"]
                 : zeroSetExit                                   ? &zs["cmdZeroExit"]
                 : target != nullptr && Writable(target->Kind()) ? target
                                                                 : nullptr;
    if (c == nullptr) return;
    // A control takes a write only while its window is open and takes
    // input, as it would from the operator; the dialog's buttons that
    // "zeroset" and "zerosetexit" press too.
    const std::string why = Refusal(*c);
    if (!why.empty()) {
      Refused(p.name, *c, why);
      return;
    }
    if (c == target) {
      WriteValue(*c, p.value);
    } else {
      c->OperatorClick();
    }
    return;
  }

  // The whole seat in one datagram; its pairs are the reply as they are.
  if (!p.malformed && !p.hasIndex && EqualNoCase(p.name, "summary")) {
    RemoteReply(SeatSummary(st_));
    return;
  }
  std::string reply;
  if (zeroSet || zeroSetExit) {
    reply = ReadValue(zs[zeroSet ? "cmdZeroContinue" : "cmdZeroExit"]);
  } else if (target != nullptr) {
    reply = ReadValue(*target);
  }
  RemoteReply(p.name + "=" + reply + ";");
}

void Remote::RemoteReply(const std::string& text) {
  st_.sockets.SendRemote(Utf8ToLatin1(text));
}

}  // namespace rv
