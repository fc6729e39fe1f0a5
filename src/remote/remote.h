// Remote control: read and operate the main window's controls over UDP.
#pragma once

#include <string>

namespace rv {

class Station;

class Remote {
 public:
  explicit Remote(Station& st) : st_(st) {}
  void RemoteDatagram(const std::string& data);
  void RemoteInterpret(const std::string& text);
  void RemoteReply(const std::string& text);

 private:
  // One request: the text between two ";".
  void Request(const std::string& piece);
  Station& st_;
};

}  // namespace rv
