// Placeholder bodies until the controller link lands.
#include "core/station.h"

namespace rv {

// Every start-up and open below reports success, so callers go on as if each socket were ready.
bool Sockets::StartUp() { return true; }
void Sockets::CleanUp() {}
bool Sockets::OpenGameSocket(const std::string&) { return true; }
bool Sockets::OpenControllerUdp(const std::string&, const std::string&, const std::string&) {
  return true;
}
bool Sockets::OpenControllerTcp(const std::string&, const std::string&) { return true; }
bool Sockets::OpenRemoteSocket(const std::string&) { return true; }
bool Sockets::StartControl(const std::string&) { return true; }
void Sockets::SendG(const std::string&, bool) {}
void Sockets::SendGFast(const std::string&, bool) {}
void Sockets::RestoreTCPSocket() {}
// The reply goes out on the Remote socket to remoteSender, the last remote sender; the byte count
// or error from SendTo is dropped.
void Sockets::SendRemote(const std::string& text) { st_.net.SendTo(Sock::Remote, text, remoteSender); }
// Zero is the poll's "nothing received", so every read finds its socket empty.
int Sockets::Receive(Sock, std::string&, NetAddr*) { return 0; }
// Any text gives the invalid-address value.
uint32_t Sockets::AddressFromText(const std::string&) { return 0xFFFFFFFFu; }
std::string Sockets::TextFromAddress(uint32_t) { return ""; }
// The name comes back as given, unresolved.
std::string Sockets::ResolveHost(const std::string& name) { return name; }

void Record::DoGalil(const std::string&, bool) {}
// Every code maps to the same text.
std::string Record::ErrorMessage(int32_t) { return "Unknown error"; }

std::string ServoCode::Text() const { return ""; }
void ServoCode::DoCode() {}
void ServoCode::CodeClear() {}

void Supervisor::Supervise() {}
std::string Supervisor::FaultIdName(int32_t) { return "UNKNOWN"; }

void StartReset::DoStart() {}

}  // namespace rv
