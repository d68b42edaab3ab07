// One running application per user: a second start hands its files to the
// first over a socket only the user can reach ($XDG_RUNTIME_DIR, mode
// 0600, the peer's user checked) and ends; the first opens them through
// its delegate's application:openFile:, one call per path, in order, on
// the main thread.
#pragma once

#include <string>
#include <vector>

#include "pk/Api.h"

namespace pk {

enum class InstanceClaim {
  // This process listens now (or runs alone: no usable runtime folder).
  First,
  // A running instance took the files: this one may end.
  HandedOver,
};

// Limits of one forwarding message; more is ignored whole.
inline constexpr size_t kMaxForwardedPaths = 1024;
inline constexpr size_t kMaxForwardedPathBytes = 4096;
inline constexpr size_t kMaxForwardedMessageBytes = 1 << 20;

class PK_API SingleInstance {
 public:
  // Relative paths are made absolute against the current folder first. A
  // socket left by an instance that crashed is replaced.
  static InstanceClaim Claim(const std::vector<std::string>& paths);
  // Stops listening and removes the socket.
  static void Release();
  // $XDG_RUNTIME_DIR/orlopdf.socket; empty without a usable folder.
  static std::string SocketPath();
  static bool Listening();
};

}  // namespace pk
