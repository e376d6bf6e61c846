/*
 * Finds the descriptor behind a civetweb connection by walking the process's descriptor numbers
 * and comparing both ends of each socket with the request info. Addresses are compared as text,
 * ports as host-order numbers. The descriptor is returned as it is, not duplicated, so closing it
 * would close civetweb's own socket.
 */
#include "pageserver/ConnectionSocket.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace vb::web {
namespace {

struct Endpoint {
  std::string address;
  int port = -1;
};

Endpoint endpoint_of(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& ip = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &ip.sin_addr, text, sizeof text);
    return {text, ntohs(ip.sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    const auto& ip = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &ip.sin6_addr, text, sizeof text);
    return {text, ntohs(ip.sin6_port)};
  }
  // Other families, such as Unix sockets, keep port -1, which matches no real port.
  return {};
}

bool is_socket(int fd) {
  struct stat status{};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

std::optional<Endpoint> end_of(int fd, bool peer) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  // getpeername fails for listening and unconnected sockets, which drops them from the search.
  if (got != 0) return std::nullopt;
  return endpoint_of(address);
}

}  // namespace

std::optional<int> socket_of(const mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  if (!request) return std::nullopt;
  const std::string remote = request->remote_addr;
  rlimit files{};
  // Bounds the scan when the limit is huge, unlimited or unreadable; a soft limit of 1024 scans 0
  // to 1023.
  const int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
  for (int fd = 0; fd < last; ++fd) {
    if (!is_socket(fd)) continue;
    const std::optional<Endpoint> peer = end_of(fd, true);
    if (!peer || peer->port != request->remote_port || peer->address != remote) continue;
    const std::optional<Endpoint> local = end_of(fd, false);
    if (local && local->port == request->server_port) return fd;
  }
  return std::nullopt;
}

}  // namespace vb::web
