/*
 * Finds the name of the process's real user in the password database; the wide form converts the
 * narrow one, and both are empty when no name is found.
 */
#include "support-proxy/UserSupport.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "support-proxy/conv.h"

namespace UserSupport {

std::string GetCurrentUserNameA() {
  constexpr long kFallbackBufferSize = 16384;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1, which would become an enormous size_t.
  if (size <= 0) size = kFallbackBufferSize;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return std::string();
  return std::string(found->pw_name);
}

std::wstring GetCurrentUserNameW() {
  const std::string name = GetCurrentUserNameA();
  if (name.empty()) return std::wstring();
  return conv::details::utf2w_conv(name).str();
}

}  // namespace UserSupport
