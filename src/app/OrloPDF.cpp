// OrloPDF [FILE...]: the application. Each file opens in a window of its
// own that shows it through a document view; without files one empty
// window opens. A file that does not open gets a box naming it and the
// reason, also on standard error. The plug-ins of the default folder are
// loaded and started first, and stopped and unloaded at the end. Closing
// the last window ends the program: exit status 1 when a given file did not
// open, else 0; 1 as well without a display.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AppWindows.h"
#include "ZUVI/TableClient.h"
#include "pk/Window.h"
#include "plugin-host/details/PluginHostService.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitFailed = 1;
constexpr mode_t kOwnerOnly = S_IRWXU;
// Every kind of plug-in.
constexpr uint32_t kAllPluginTypes = 0xFFFFFFFFu;

using PluginHost = SODetails::BasicServiceObjectPtr<PluginHostService>;

void ReportPluginError(const char* step, const ServiceObjectException& e) {
  std::fprintf(stderr, "OrloPDF: plug-ins (%s): %s\n", step, conv::details::w2utf_conv(e.GetMessage()).str().c_str());
}

// Loads and starts the plug-ins of the default folder; the host answers
// null when there is no plug-in host.
PluginHost StartPlugins() {
  PluginHost host;
  try {
    host = SP::GetServiceAs<PluginHostService>("PluginHostService");
  } catch (const ServiceObjectException& e) {
    ReportPluginError("host", e);
    return PluginHost();
  }
  if (!host) return host;
  const wchar_t* folder = nullptr;
  try {
    host->GetDefaultPath(&folder);
    if (folder && *folder) host->LoadPlugins(folder, kAllPluginTypes);
  } catch (const ServiceObjectException& e) {
    ReportPluginError("load", e);
  }
  try {
    host->InitPlugins();
  } catch (const ServiceObjectException& e) {
    ReportPluginError("init", e);
  }
  return host;
}

void StopPlugins(PluginHost& host) {
  if (!host) return;
  try {
    host->DeInitPlugins();
  } catch (const ServiceObjectException& e) {
    ReportPluginError("de-init", e);
  }
  try {
    host->UnloadPlugins();
  } catch (const ServiceObjectException& e) {
    ReportPluginError("unload", e);
  }
  host = PluginHost();
}

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

fs::path UserFolder() {
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".orlopdf";
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr, "OrloPDF: no display to show windows on (DISPLAY is not set)\n");
    return kExitFailed;
  }
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    std::fprintf(stderr, "OrloPDF: the document model is not available\n");
    return kExitFailed;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::wstring resources = (exe.parent_path().parent_path() / "Resources" / "Core").wstring();
  std::string pattern = (fs::temp_directory_path() / "OrloPDF-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chmod(pattern.c_str(), kOwnerOnly) != 0) {
    std::fprintf(stderr, "OrloPDF: no temporary folder\n");
    return kExitFailed;
  }
  const fs::path user = UserFolder();
  fs::create_directories(user, ec);
  const std::wstring temp = fs::path(pattern).wstring();
  const std::wstring userWide = user.wstring();
  _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), userWide.c_str()};
  if (reinterpret_cast<PDInit_Proc>(g_DocmodelHFT[PDInit_Slot])(&init) != 0) {
    std::fprintf(stderr, "OrloPDF: the document library did not start\n");
    fs::remove_all(pattern, ec);
    return kExitFailed;
  }
  int status = kExitFailed;
  PluginHost plugins = StartPlugins();
  {
    pk::Application* shared = pk::Application::Shared();
    shared->FinishLaunching();
    app::Application app([shared] { shared->Terminate(); });
    status = app.Launch(std::vector<std::string>(argv + 1, argv + argc));
    shared->Run();
  }
  StopPlugins(plugins);
  // The renderer's threads and the task pools stop before the library.
  // The user interface goes first: the task pool finishes its jobs and
  // joins its workers on its notice.
  for (const char* notice : {"UIAppIsCleaningUp", "AppIsCleaningUp"}) {
    uint32_t cleaningUp = 0;
    if (SLGetAtomFromString(notice, &cleaningUp) == 0) ns::Notify(cleaningUp);
  }
  reinterpret_cast<PDDone_Proc>(g_DocmodelHFT[PDDone_Slot])();
  fs::remove_all(pattern, ec);
  return status;
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6\nleak:libEGL\nleak:libGLX\nleak:dri\n";
}
