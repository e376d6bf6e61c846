// The socket under a civetweb connection. civetweb reads a page's WebSocket
// frames whole, of any length up to 2 GiB, before it hands them on; the page's
// own reader (PageReader) reads them from the socket instead, so that one
// longer than a command is refused from its header. civetweb does not say
// which socket a connection is, so it is found by its two ends: the one that
// is this server's listening address and port and whose peer is the
// connection's remote address and port (one socket of the process at most).
#pragma once

#include <optional>

struct mg_connection;

namespace vb::web {

std::optional<int> socket_of(const mg_connection* connection);

}  // namespace vb::web
