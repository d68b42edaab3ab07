// OrloPDF [OPTION]... [FILE]...: the application. --help and --version
// answer without a display. Otherwise the application's delegate brings the
// program up in order, each file opens as the desktop's open-file request
// (in a window of its own; a file that does not open gets a box naming it
// and the reason, also on standard error), and the program runs until it
// quits or its last window closes: exit status 1 when a given file did not
// open or the start failed, else 0; 1 as well without a display. While it
// runs, a second start hands its files to it and ends with 0.
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AppDelegate.h"
#include "CommandLine.h"
#include "pk/Screen.h"
#include "pk/SingleInstance.h"

namespace {

constexpr int kExitFailed = 1;

// Blocks from this size on are mappings of their own, which go back to the
// system when freed. The allocator otherwise raises the size after each such
// block freed, up to 32 MiB, and keeps later ones of a page bitmap's size,
// or a texture's, in its heap, where memory freed between long-lived small
// blocks stays with the process.
constexpr int kOwnMappingBytes = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  const app::CommandLine line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case app::CommandLine::Action::kHelp:
      std::fputs(app::UsageText().c_str(), stdout);
      return AppDelegate::kExitOk;
    case app::CommandLine::Action::kVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return AppDelegate::kExitOk;
    case app::CommandLine::Action::kBadUsage:
      std::fputs(line.error.c_str(), stderr);
      return app::kExitUsage;
    case app::CommandLine::Action::kRun:
      break;
  }
  if (!pk::HasDesktop()) {
    std::fprintf(stderr, "OrloPDF: no display to show windows on (DISPLAY is not set)\n");
    return kExitFailed;
  }
  if (!pk::DisplayReachable()) {
    std::fprintf(stderr, "OrloPDF: cannot connect to the display \"%s\"\n", std::getenv("DISPLAY"));
    return kExitFailed;
  }
  // A running instance takes the files over; this one has nothing to do.
  if (pk::SingleInstance::Claim(line.files) == pk::InstanceClaim::HandedOver) return AppDelegate::kExitOk;
  pk::Application* shared = pk::Application::Shared();
  AppDelegate delegate;
  shared->SetDelegate(&delegate);
  shared->FinishLaunching();
  if (delegate.LaunchFailed()) {
    // Without a window or a menu nothing could end the program.
    delegate.deinitialize();
    shared->SetDelegate(nullptr);
    return kExitFailed;
  }
  for (const std::string& file : line.files) shared->OpenFile(file);
  shared->Run();
  shared->SetDelegate(nullptr);
  return delegate.ExitStatus();
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6\nleak:libEGL\nleak:libGLX\nleak:dri\n";
}
