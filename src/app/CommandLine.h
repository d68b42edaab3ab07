// The program's command line, read the way GNU tools read theirs: options
// before the files, "--" ends them, and desktop launchers' file:// addresses
// stand for local files.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kBadUsage };
  Action action = Action::kRun;
  // The files to open, as given (addresses are resolved when they open).
  std::vector<std::string> files;
  // For kBadUsage: the line that says what was wrong.
  std::string error;
};

inline constexpr int kExitUsage = 2;

CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The text that --help prints.
std::string UsageText();
// The text that --version prints.
std::string VersionText();

// What an argument names on this machine. An argument that is not an
// address is a path and comes back as it is. A file:// address (host empty
// or "localhost") comes back as its percent-decoded path. Any other address
// answers false with *reason saying why it does not open.
bool LocalPathOf(const std::string& argument, std::string* path, std::string* reason);

}  // namespace app
