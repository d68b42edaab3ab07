/*
 * Answers whether the network looks reachable, using an installed probe if there is one and
 * otherwise looking for a running, non-loopback interface with an IPv4 or IPv6 address. The probe
 * is shared by all threads and guarded by one lock.
 */
#include "pk/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <mutex>

namespace pk {

namespace {

std::mutex& ProbeLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::function<bool()>& Probe() {
  static auto* probe = new std::function<bool()>();
  return *probe;
}

bool InterfaceUp() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const struct ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next) {
    // getifaddrs() may list interfaces that have no address.
    if (a->ifa_addr == nullptr) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = a->ifa_flags;
    up = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return up;
}

}  // namespace

bool IsNetworkReachable() {
  std::function<bool()> probe;
  {
    std::lock_guard lock(ProbeLock());
    // Copied so that the probe runs unlocked and may itself replace the probe.
    probe = Probe();
  }
  return probe ? probe() : InterfaceUp();
}

void SetReachabilityProbe(std::function<bool()> probe) {
  std::lock_guard lock(ProbeLock());
  Probe() = std::move(probe);
}

}  // namespace pk
