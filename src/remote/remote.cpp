// Remote control: a client names main-window controls and reads or operates
// them. Writes go through the operator's own input paths, so a control the
// operator cannot use right now (disabled, or on a disabled window) takes
// nothing from the network either: otherwise a client could burn code while
// the machine is active or skip the ready step.
#include "remote/remote.h"

#include <cctype>
#include <optional>

#include "core/station.h"

namespace rv {

namespace {

// The wire carries one byte per character; the model keeps UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Characters that have no single byte become "?", as the code page would.
std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07u;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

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
  switch (c.kind()) {
    case ControlKind::TextBox:
      return c.text();
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
      return std::to_string(c.value());
    case ControlKind::Label:
      return c.visible() ? c.caption() : "3";
    case ControlKind::CommandButton:
      return c.enabled() ? "1" : "0";
    case ControlKind::CheckBox:
      return c.enabled() ? std::to_string(c.value()) : "3";
    case ControlKind::OptionButton:
      return c.value() != 0 ? "1" : "0";
    case ControlKind::ComboBox:
      return std::to_string(c.listIndex());
    default:
      return "";
  }
}

void WriteValue(Control& c, const std::string& value) {
  switch (c.kind()) {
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

}  // namespace

void Remote::RemoteDatagram(const std::string& data) {
  RemoteInterpret(Latin1ToUtf8(data));
}

void Remote::RemoteQueue(const std::string& data, NetAddr sender) {
  jobs_.push_back(Job{Latin1ToUtf8(data), 0, sender, false});
}

bool Remote::RemoteWaiting() const {
  for (const Job& j : jobs_) {
    if (!j.busy) return true;
  }
  return false;
}

int Remote::RemoteWork(int budget, double untilMs) {
  int done = 0;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    // A job whose request is waiting in a handler (which runs nested
    // cycles) goes on where it stopped once that request returns.
    if (it->busy) {
      ++it;
      continue;
    }
    Job& job = *it;
    job.busy = true;
    while (done < budget && (done == 0 || st_.clock.NowMs() < untilMs)) {
      const size_t semi = job.text.find(';', job.pos);
      // Text after the last ";" is an unfinished request and is ignored.
      if (semi == std::string::npos) {
        job.pos = job.text.size();
        break;
      }
      const std::string piece = job.text.substr(job.pos, semi - job.pos);
      job.pos = semi + 1;
      // Every job answers its own sender, also when a newer datagram came
      // from someone else in between.
      st_.sockets.remoteSender = job.sender;
      try {
        Request(piece);
      } catch (...) {
        job.busy = false;
        throw;
      }
      ++done;
    }
    job.busy = false;
    it = job.pos >= job.text.size() ? jobs_.erase(it) : std::next(it);
    if (done >= budget || (done > 0 && st_.clock.NowMs() >= untilMs)) break;
  }
  return done;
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
  const size_t eq = piece.find('=');
  const bool isWrite = eq != std::string::npos;
  std::string namePart = piece.substr(0, eq);
  std::string value;
  if (isWrite) {
    const size_t end = piece.find('=', eq + 1);
    value = piece.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
  }

  // Each request starts without an index; nothing carries over from the
  // previous one.
  bool hasIndex = false;
  bool malformed = false;
  std::optional<double> index;
  const size_t open = namePart.find('(');
  if (open != std::string::npos) {
    hasIndex = true;
    const size_t close = namePart.find(')');
    if (close == std::string::npos || close < open) {
      malformed = true;
    } else {
      double d = 0;
      if (ParseDouble(namePart.substr(open + 1, close - open - 1), &d)) index = d;
    }
    namePart.erase(open);
  }
  std::string name;
  for (char ch : namePart) {
    if (ch != ' ') name += ch;
  }

  // "frmEncoderFault.cmdContinue" reaches a control of another window, so a
  // station without a screen can still answer its fault windows. Such a
  // window takes writes only while it is open, as it would from the operator.
  Form* form = &st_.main();
  std::string controlName = name;
  const size_t dot = name.find('.');
  if (dot != std::string::npos) {
    form = nullptr;
    for (Form* f : st_.forms.All()) {
      if (EqualNoCase(f->name(), name.substr(0, dot))) form = f;
    }
    controlName = name.substr(dot + 1);
  }
  Control* target = nullptr;
  if (!malformed && form != nullptr) {
    for (auto& c : form->controls()) {
      if (!EqualNoCase(c->name(), controlName)) continue;
      if (hasIndex && c->isArray() && !(index && *index == static_cast<double>(c->index()))) {
        continue;
      }
      target = c.get();
      break;
    }
  }
  const bool zeroSet = !malformed && EqualNoCase(name, "zeroset");
  const bool zeroSetExit = !malformed && EqualNoCase(name, "zerosetexit");
  Form& zs = st_.forms.frmZeroSet;

  if (isWrite) {
    if (target != nullptr && (form == &st_.main() || form->visible())) WriteValue(*target, value);
    if (zeroSet) zs["cmdZeroContinue"].OperatorClick();
    if (zeroSetExit) zs["cmdZeroExit"].OperatorClick();
    return;
  }

  std::string reply;
  if (zeroSet) {
    reply.assign(1, zs["cmdZeroContinue"].enabled() ? '1' : '0');
  } else if (zeroSetExit) {
    reply.assign(1, zs["cmdZeroExit"].enabled() ? '1' : '0');
  } else if (target != nullptr) {
    reply = ReadValue(*target);
  }
  RemoteReply(name + "=" + reply + ";");
}

void Remote::RemoteReply(const std::string& text) {
  st_.sockets.SendRemote(Utf8ToLatin1(text));
}

}  // namespace rv
