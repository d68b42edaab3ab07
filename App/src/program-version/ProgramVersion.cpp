/*
 * Answers the program's version text, kProjectVersion unless a replacement is set; one mutex
 * guards the replacement for both functions.
 */
#include "program-version/ProgramVersion.h"

#include <mutex>

namespace program_version {

namespace {
std::mutex g_mutex;
std::optional<std::string> g_replacement;
}  // namespace

std::string Text() {
  std::lock_guard lock(g_mutex);
  return g_replacement ? *g_replacement : std::string(kProjectVersion);
}

// std::nullopt brings kProjectVersion back.
void Replace(std::optional<std::string> text) {
  std::lock_guard lock(g_mutex);
  g_replacement = std::move(text);
}

}  // namespace program_version
