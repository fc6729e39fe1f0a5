#include "remote/remote.h"

#include "core/station.h"

namespace rv {

void Remote::RemoteDatagram(const std::string&) {}
void Remote::RemoteInterpret(const std::string&) {}
void Remote::RemoteReply(const std::string&) {}

}  // namespace rv
