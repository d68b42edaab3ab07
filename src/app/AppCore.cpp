#include "AppCore.h"

#include <sys/stat.h>

#include <Graphics/Runtime.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <iostream>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/details/HFTServices.h"
#include "bl/BLService.h"
#include "StartupHooks.h"
#include "mac-platform/ThreadSafeStream.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/settings.h"
#include "support/FileSystem.h"
#include "support/ScriptServices.h"

namespace UI {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kNotInitialized = 2;
constexpr int32_t kTableFailure = 0x20002;
constexpr int32_t kGraphicsFailure = 19;
constexpr unsigned kLocaleNameChars = 32;
constexpr mode_t kOwnerOnly = S_IRWXU;
constexpr const char* kZuviSource = __FILE__;
constexpr const char* kGraphicsSource = __FILE__;
constexpr const wchar_t* kDefaultLocale = L"en";

// The renderer's messages are of no use to the application.
class GraphicsDebugLogListener : public Graphics::LogListener {
 public:
  void Write(const std::string&) override {}
};

std::wstring Translated(const wchar_t* text) {
  // Raises std::runtime_error when the singleton storage is missing.
  localization::translate_impl::LocaleHolder::Instance();
  return localization::Translate(text);
}

void WriteLocaleSetting(const std::wstring& value) {
  if (auto root = Hooks().userSettings()) root->ValueString(L"locale", value);
}

// The temporary folder the model writes into, made again (readable by the
// user only) after the start cleared it.
const std::wstring& PreparedTemporaryFolder() {
  // Kept for the process: the model may hold on to the text it was given.
  static std::wstring folder;
  folder = Hooks().temporaryFolder();
  std::error_code ec;
  const fs::path path = conv::WideToPath(folder);
  fs::create_directories(path, ec);
  ::chmod(path.c_str(), kOwnerOnly);
  return folder;
}

}  // namespace

void WriteError(const std::string& text) {
  MacSpecific::ThreadSafeStream::Instance().Out(std::cerr, [](std::ostream& s) { s.flush(); }, text);
}

std::string FailureText(const char* stage, const std::string& description) {
  return std::string("\n\nApplication ") + stage + " is failed. Reason: exception catched, description: [ " +
         description + " ];\n\n";
}

std::string UndefinedFailureText(const char* stage) {
  return std::string("\n\nApplication ") + stage + " is failed. Reason: undefined exception catched\n\n";
}

bool RunReportingFailures(const char* stage, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const ServiceObjectException& e) {
    WriteError(FailureText(stage, conv::details::w2utf_conv(e.GetMessage()).str()));
  } catch (const std::exception& e) {
    WriteError(FailureText(stage, e.what()));
  } catch (...) {
    WriteError(UndefinedFailureText(stage));
  }
  return false;
}

ApplicationEnvironment::ApplicationEnvironment() {
  auto manager = FindServiceAs<LocaleManager>("LocaleManager");
  if (!manager) return;
  // A program delivered without locales has nothing to select, and nothing
  // to judge the stored name by: asking would fail every start, and writing
  // "en" over the name would undo the user's interface language each time.
  const _LocaleInfo* locales = nullptr;
  unsigned count = 0;
  bool any = false;
  try {
    any = manager->EnumLocalies(&locales, &count) == 0 && count > 0;
  } catch (const ServiceObjectException&) {
    any = false;
  }
  if (!any) return;
  std::string name;
  try {
    wchar_t buffer[kLocaleNameChars] = {};
    unsigned size = kLocaleNameChars;
    // A stored name longer than the buffer raises (it is no locale name);
    // one that fits ends at its first NUL, the size left as it was.
    manager->LoadLocaleNameOption(buffer, &size);
    const size_t length = wcsnlen(buffer, std::min(size, kLocaleNameChars));
    name = conv::details::w2utf_conv(std::wstring(buffer, length)).str();
    const _LocaleInfo* info = nullptr;
    if (!name.empty()) manager->GetLocaleInfo(name.c_str(), &info);
    if (!info) name.clear();
  } catch (...) {
    // Whatever the reading or the check raised, the name is unusable.
    name.clear();
  }
  if (name.empty()) {
    name = "en";
    WriteLocaleSetting(kDefaultLocale);
  }
  manager->SetCurrentLocale(name.c_str(), nullptr);
}

// The providers' modules stay mapped until the process ends: modules leave
// objects with libraries that outlive them (the renderer keeps the log
// listener the render service attached), which would be called in unmapped
// code at exit.
void ApplicationEnvironment::Cleanup() {
  RunReportingFailures("deinitialization", [] {
    try {
      Hooks().notify("AppIsCleaningUp");
    } catch (const ServiceObjectException&) {
      // The clean-up goes on without the notice.
    }
  });
}

ZUVIInitializerImpl::ZUVIInitializerImpl(ProgressReporter reporter) : reporter_(std::move(reporter)) {
  try {
    InitZUVI();
    InitJavaScript();
  } catch (...) {
    // The model's threads must not outlive the clean-up that follows.
    Done();
    throw;
  }
  initialized_ = true;
}

ZUVIInitializerImpl::~ZUVIInitializerImpl() { Done(); }

void ZUVIInitializerImpl::Done() {
  if (!modelStarted_) return;
  modelStarted_ = false;
  initialized_ = false;
  ZUVI_TRY_DOC(PDDone);
}

void ZUVIInitializerImpl::Report(const wchar_t* text) const {
  if (reporter_) reporter_(Translated(text));
}

void ZUVIInitializerImpl::InitZUVI() {
  Report(L"Initializing PDF Core ...");
  {
    auto service = FindServiceAs<DocmodelHFTService>("DocmodelService");
    void** table = nullptr;
    const int32_t rc = service ? service->ProvideHFT(&table) : kTableFailure;
    if (rc != 0 || !table)
      throw ServiceObjectException(kTableFailure, L"Fail to initialize ZUVI HFT", "InitZUVI", kZuviSource, 84);
    g_DocmodelHFT = table;
  }
  SODetails::BasicServiceObjectPtr<SLFileSystem> fileSystem;
  {
    auto service = FindServiceAs<SLFileSystemService>("FileSystemService");
    SLFileSystem* raw = nullptr;
    if (service) service->GetDefaultFileSystem(&raw);
    if (!raw)
      throw ServiceObjectException(kTableFailure, Translated(L"Fail to get default FileSystem"), "InitZUVI",
                                   kZuviSource, 93);
    fileSystem = SODetails::BasicServiceObjectPtr<SLFileSystem>::Attach(raw);
  }
  const std::wstring& resources = PathHelper::GetCoreResourcesDirectory();
  const std::wstring& temp = PreparedTemporaryFolder();
  const std::wstring user = PathHelper::GetUserDataDirectory();
  _PDInitParamsRec init{sizeof init, fileSystem.get(), resources.c_str(), temp.c_str(), user.c_str()};
  const int rc = ZUVI_DOC(PDInit)(&init);
  if (rc != 0)
    throw ServiceObjectException(rc, Translated(L"PDF Library initialization failed."), "InitZUVI", kZuviSource, 116);
  modelStarted_ = true;
}

void ZUVIInitializerImpl::InitJavaScript() {
  Report(L"Initializing JavaScript subsystem ...");
  auto bl = FindServiceAs<BLService>("BLService");
  if (!bl) throw ServiceObjectException(kNotInitialized, L"Not initialized", "InitJavaScript", kZuviSource, 129);
  ScriptLogicService* raw = nullptr;
  bl->GetJavaScriptService(&raw);
  if (!raw) throw ServiceObjectException(kNotInitialized, L"Not initialized", "InitJavaScript", kZuviSource, 134);
  auto script = SODetails::BasicServiceObjectPtr<ScriptLogicService>::Attach(raw);
  script->Initialize();
}

GraphicsInitializer::GraphicsInitializer(const GraphicsRuntimeParameters& parameters) {
  Graphics::AttachLogListener(std::make_shared<GraphicsDebugLogListener>());
  Graphics::RuntimeParameters requested;
  requested.mode = static_cast<Graphics::RuntimeMode::Enum>(parameters.mode);
  requested.highQualityDownsampling = parameters.highQualityDownsampling;
  Graphics::RuntimeParameters effective;
  effective.mode = Graphics::RuntimeMode::Hardware;
  effective.highQualityDownsampling = true;
  try {
    Hooks().startRenderer(requested, &effective);
  } catch (const Graphics::Exception& e) {
    throw ServiceObjectException(kGraphicsFailure, conv::a2w(e.what()), "GraphicsInitializer", kGraphicsSource, 50);
  }
}

void GraphicsInitializer::Shutdown() {
  try {
    Hooks().stopRenderer();
  } catch (...) {
    // Nothing can be done about a renderer that does not stop.
  }
}

Application::Application(ProgressReporter reporter, const GraphicsRuntimeParameters& parameters) {
  ApplicationEnvironment environment;
  std::unique_ptr<ZUVIInitializerImpl> zuvi;
  try {
    zuvi = std::make_unique<ZUVIInitializerImpl>(std::move(reporter));
  } catch (...) {
    ApplicationEnvironment::Cleanup();
    throw;
  }
  try {
    GraphicsInitializer graphics(parameters);
  } catch (...) {
    zuvi.reset();
    ApplicationEnvironment::Cleanup();
    throw;
  }
  try {
    Hooks().preloadModules();
  } catch (...) {
    GraphicsInitializer::Shutdown();
    zuvi.reset();
    ApplicationEnvironment::Cleanup();
    throw;
  }
  zuvi_ = zuvi.release();
  graphics_ = true;
}

Application::~Application() {
  if (graphics_) GraphicsInitializer::Shutdown();
  delete zuvi_;
  ApplicationEnvironment::Cleanup();
}

}  // namespace UI
