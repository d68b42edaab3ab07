#include "ServiceProviderImpl.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>
#include <wchar.h>

#include "ModuleHandleStore.h"
#include "signal-service/Signaler.h"
#include "support-proxy/atom_of.h"

namespace fs = std::filesystem;

namespace SPImpl {
namespace details {

namespace {

bool FolderExists(const std::wstring& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_directory(fs::path(conv::w2a(folder)), ec);
}
}  // namespace

ServiceConfig::ServiceConfig(const std::string& service, const std::string& cls, const std::string& module,
                             const std::string& run_type)
    : service_name(service),
      service_atom(SL::AtomOf(service)),
      class_name(cls),
      class_atom(SL::AtomOf(cls)),
      module_name(module),
      module_atom(SL::AtomOf(module)),
      run_type(RTTypeFromString(run_type)) {}

namespace {

// Whether joining `name` to `folder` as text gives what normalising the
// joined path would: an absolute folder without empty, "." or ".." parts or
// a separator at its end, and a name that is one plain file name. Each
// provider is a library of its own, and a path through std::filesystem there
// bound a dozen of its functions at every start, only to join a parent's
// file name to the program's folder.
bool IsPlainPart(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

bool JoinsAsText(const std::string& folder, const std::string& name) {
  if (folder.size() < 2 || folder[0] != '/' || folder.back() == '/') return false;
  if (!IsPlainPart(name) || name.find('/') != std::string::npos) return false;
  for (size_t start = 1; start <= folder.size();) {
    const size_t end = std::min(folder.find('/', start), folder.size());
    if (!IsPlainPart(std::string_view(folder).substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool CalcHostModulePath(const std::wstring& modules_folder, const std::string& name, std::wstring& out,
                        bool force_path) {
  if (name.empty()) return false;
  if (!force_path && name[0] != '.' && name[0] != '/' && name[0] != '\\') {
    out = conv::a2w(name);
    return false;
  }
  std::string base = conv::w2a(modules_folder);
  if (base.empty()) {
    const auto& exe = PathHelper::GetExecutablePath();
    if (!exe) return false;
    const auto slash = exe->find_last_of('/');
    base = slash == std::string::npos || slash == 0 ? fs::path(*exe).parent_path().string() : exe->substr(0, slash);
  }
  out = conv::a2w(JoinsAsText(base, name) ? base + '/' + name : (fs::path(base) / name).lexically_normal().string());
  return true;
}

uint32_t DllHolder::Init(const std::wstring& modules_folder, const std::string& name) {
  if (state != kNotTried) return state;
  module = std::make_shared<DllModule>();
  std::wstring path;
  if (CalcHostModulePath(modules_folder, name, path, false)) module->Load(conv::w2a(path), 0);
  if (!module->IsLoaded()) module->Load(name, 0);
  if (!module->IsLoaded()) {
    module.reset();
    state = SPResult::kModuleNotFound;
    return state;
  }
  create = module->GetProcAs<CreateServiceObjectProc>("CreateServiceObject");
  state = create ? SOResult::kOk : SPResult::kNoEntryPoint;
  return state;
}

void DllHolder::Reset() {
  create = nullptr;
  module.reset();
  state = kNotTried;
}

int ParentServiceProviderData::Init(const std::wstring& modules_folder, const std::string& parent_file) {
  if (parent_file.empty()) return SOResult::kInvalidArgument;
  module = std::make_shared<DllModule>();
  std::wstring path;
  if (CalcHostModulePath(modules_folder, parent_file, path, true)) module->Load(conv::w2a(path), 0);
  if (!module->IsLoaded()) module->Load(parent_file, 0);
  if (!module->IsLoaded()) {
    module.reset();
    return SPResult::kNoParentLibrary;
  }
  procs.GetModulesRootDirectory =
      module->GetProcAs<SPGetModulesRootDirectoryProc>("ServiceProviderGetModulesRootDirectory");
  procs.SetModulesRootDirectory =
      module->GetProcAs<SPSetModulesRootDirectoryProc>("ServiceProviderSetModulesRootDirectory");
  procs.RegService = module->GetProcAs<SPRegServiceProc>("ServiceProviderRegService");
  procs.UnregService = module->GetProcAs<SPUnregServiceProc>("ServiceProviderUnregService");
  procs.LoadModule = module->GetProcAs<SPLoadModuleProc>("ServiceProviderLoadModule");
  procs.PreloadForceModules = module->GetProcAs<SPPreloadForceModulesProc>("ServiceProviderPreloadForceModules");
  procs.GetServiceObject = module->GetProcAs<SPGetServiceObjectProc>("ServiceProviderGetServiceObject");
  procs.RegChild = module->GetProcAs<SPRegChildProc>("ServiceProviderRegChild");
  procs.Cleanup = module->GetProcAs<SPCleanupProc>("ServiceProviderCleanup");
  const bool all = procs.GetModulesRootDirectory && procs.SetModulesRootDirectory && procs.RegService &&
                   procs.UnregService && procs.LoadModule && procs.PreloadForceModules && procs.GetServiceObject &&
                   procs.RegChild && procs.Cleanup;
  return all ? SOResult::kOk : SPResult::kNoParentProcedure;
}

bool ParentServiceProviderData::IsParentExists() const {
  return (module_instance || (module && module->IsLoaded())) && procs.GetModulesRootDirectory &&
         procs.SetModulesRootDirectory && procs.RegService && procs.UnregService && procs.GetServiceObject &&
         procs.RegChild;
}

void ParentServiceProviderData::Clear() {
  module_instance = nullptr;
  procs = ServiceProviderAPI{};
  module.reset();
}

}  // namespace details

using details::DllHolder;

// Keeper

void ServicesKeeper::Take(SODetails::BasicServiceObjectPtr<ServiceObject> logger,
                          SODetails::BasicServiceObjectPtr<ServiceObject> signaler) {
  logger_ = std::move(logger);
  signaler_ = std::move(signaler);
}

void ServicesKeeper::KeepModule(const std::string& module_name, const std::shared_ptr<DllModule>& module) {
  if (!module) return;
  // A reference of its own, so the module outlives the holder's clean-up.
  auto copy = std::make_shared<DllModule>(*module);
  if (module_name == "logger.so")
    logger_module_ = copy;
  else
    signal_module_ = copy;
}

void ServicesKeeper::Lose(bool clear_responders) {
  if (clear_responders && signaler_) {
    auto* signaler = static_cast<NSSignaler*>(signaler_.get());
    try {
      signaler->CleanupRespondersStorage();
    } catch (const ServiceObjectException&) {
    }
  }
  signaler_.reset();
  logger_.reset();
  signal_module_.reset();
  logger_module_.reset();
}

// Provider

ServiceProviderImplBase::ServiceProviderImplBase(const ProviderTraits& traits) : traits_(traits) {
  if (!traits_.parent_library) {
    // The root looks for modules beside the other libraries of the bundle.
    const std::wstring frameworks = conv::a2w(PathHelper::GetFrameworksDirectory());
    if (details::FolderExists(frameworks))
      modules_folder_ = conv::a2w(fs::path(conv::w2a(frameworks)).lexically_normal().string());
  }
}

ServiceProviderImplBase::~ServiceProviderImplBase() = default;

size_t ServiceProviderImplBase::RecordCount() {
  std::lock_guard lock(mutex_);
  return records_.size();
}

size_t ServiceProviderImplBase::HolderCount() {
  std::lock_guard lock(mutex_);
  return holders_.size();
}

int ServiceProviderImplBase::GetModulesDir(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  if (modules_folder_.empty()) {
    const std::wstring parent = _GetParentSPModulesDir();
    if (!parent.empty()) modules_folder_ = parent;
  }
  if (modules_folder_.empty()) {
    *out = nullptr;
    return SPResult::kNoModulesFolder;
  }
  *out = modules_folder_.c_str();
  return SOResult::kOk;
}

int ServiceProviderImplBase::SetModulesDir(const wchar_t* folder, bool to_parent, bool to_children, bool) {
  if (!folder || !*folder) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  if (to_parent) _InitializeParentSP(folder);
  return DoSetModulesDir(folder, to_parent, to_children);
}

int ServiceProviderImplBase::DoSetModulesDir(const std::wstring& folder, bool to_parent, bool to_children) {
  if (folder.empty()) return SOResult::kInvalidArgument;
  if (wcsncmp(modules_folder_.c_str(), folder.c_str(), 8192) == 0) return SOResult::kOk;
  if (!details::FolderExists(folder)) return SOResult::kInvalidArgument;
  modules_folder_ = conv::a2w(fs::path(conv::w2a(folder)).lexically_normal().string());
  int result = 0;
  if (to_parent && parent_.IsParentExists())
    result = parent_.procs.SetModulesRootDirectory(modules_folder_.c_str(), 1, to_children ? 1 : 0, 0);
  if (to_children)
    for (const auto& child : children_)
      if (child.SetModulesRootDirectory) result = child.SetModulesRootDirectory(modules_folder_.c_str(), 0, 1, 0);
  return result;
}

std::wstring ServiceProviderImplBase::_GetParentSPModulesDir() {
  if (!parent_.IsParentExists()) _InitializeParentSP(std::wstring());
  if (!parent_.procs.GetModulesRootDirectory) return std::wstring();
  const wchar_t* folder = nullptr;
  if (parent_.procs.GetModulesRootDirectory(&folder) != 0 || !folder) return std::wstring();
  return folder;
}

int ServiceProviderImplBase::_InitializeParentSP(const std::wstring& folder) {
  if (CheckState(kParentBindingAttempted)) return SOResult::kOk;
  Set(kParentBindingAttempted);
  if (!traits_.parent_library) return SOResult::kOk;
  int rc = parent_.Init(folder.empty() ? modules_folder_ : folder, traits_.parent_library);
  if (rc == SOResult::kOk && parent_.procs.RegChild && traits_.own_api) {
    ServiceProviderAPI mine = *traits_.own_api;
    mine.module_instance = GetModuleInstance();
    rc = parent_.procs.RegChild(&mine);
  }
  return rc;
}

int ServiceProviderImplBase::_InitializeSP() {
  std::lock_guard lock(mutex_);
  if (CheckState(kInitialised)) return SOResult::kOk;
  Clear(kCleanedUp | kParentReleased);
  if (traits_.parent_library) _InitializeParentSP(std::wstring());
  int result = 0;
  if (!traits_.table || !*traits_.table)
    result = SPResult::kEmptyTable;
  else
    _ReadConfig(traits_.table);
  if (modules_folder_.empty()) {
    const std::wstring parent = _GetParentSPModulesDir();
    if (details::FolderExists(parent)) modules_folder_ = parent;
  }
  Set(kInitialised);
  std::list<details::PendingRegistration> pending;
  pending.swap(pending_);
  for (const auto& r : pending) DoAddService(r);
  OnInitComplete();
  return result;
}

namespace {
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
template <class Pred>
bool AllOf(std::string_view w, Pred p) {
  return !w.empty() && std::all_of(w.begin(), w.end(), p);
}
}  // namespace

// Records are "service class module run-type [force-load];" separated by any
// white space. A record with more words is read from the words closest to
// its semicolon; one that does not fit is skipped.
int ServiceProviderImplBase::_ReadConfig(const char* text) {
  std::lock_guard lock(mutex_);
  const std::string_view s(text);
  // A record's words are views into the table, copied only for a record that
  // is registered: every provider reads its table at start-up.
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t semi = s.find(';'); semi != std::string_view::npos; start = semi + 1, semi = s.find(';', start)) {
    words.clear();
    for (size_t i = start; i < semi;) {
      while (i < semi && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      const size_t begin = i;
      while (i < semi && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (i > begin) words.push_back(s.substr(begin, i - begin));
    }
    int force = 0;
    if (words.size() >= 5 && words.back() == "force-load") {
      force = 1;
      words.pop_back();
    }
    if (words.size() < 4) continue;
    const size_t n = words.size();
    const std::string_view service = words[n - 4], cls = words[n - 3], module = words[n - 2], run = words[n - 1];
    if (!AllOf(service, IsNameChar) || !AllOf(cls, IsNameChar) || !AllOf(module, IsNameChar) || !AllOf(run, IsWordChar))
      continue;
    const std::string moduleName(module);
    if (!IsBuilt(moduleName)) continue;
    _RegService(std::string(service), std::string(cls), moduleName, std::string(run), force);
  }
  return SOResult::kOk;
}

bool ServiceProviderImplBase::IsBuilt(const std::string& module) const {
  if (!traits_.built_modules) return true;
  for (const char* const* m = traits_.built_modules; *m; ++m)
    if (module == *m) return true;
  return false;
}

int ServiceProviderImplBase::_RegService(const std::string& service, const std::string& cls,
                                         const std::string& module, const std::string& run_type, int force_load) {
  std::lock_guard lock(mutex_);
  details::ServiceConfig config(service, cls, module, run_type);
  const uint32_t service_atom = config.service_atom;
  const uint32_t module_atom = config.module_atom;
  records_.erase(service_atom);
  records_.emplace(service_atom, details::ServiceRecord{force_load, std::move(config), {}});
  holders_.try_emplace(module_atom);
  return SOResult::kOk;
}

int ServiceProviderImplBase::GetService(uint32_t atom, ServiceObject** out, unsigned* extra) {
  if (atom == SL::kNoAtom || !out) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  _InitializeSP();
  return DoGetService(atom, out, extra);
}

int ServiceProviderImplBase::DoGetService(uint32_t atom, ServiceObject** out, unsigned* extra) {
  if (atom == SL::kNoAtom || !out) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  auto it = records_.find(atom);
  if (it == records_.end()) {
    if (parent_.procs.GetServiceObject) return parent_.procs.GetServiceObject(atom, out, extra);
    return SPResult::kNoService;
  }
  details::ServiceRecord& record = it->second;
  DllHolder* holder = nullptr;
  const std::string module_name = record.config.module_name;
  const uint32_t module_atom = record.config.module_atom;
  const uint32_t class_atom = record.config.class_atom;
  const int run_type = record.config.run_type;
  const int rc = _LoadHostModule(module_name, module_atom, nullptr, &holder, extra);
  if (rc != SOResult::kOk) return rc;
  if (!holder) return SPResult::kModuleNotFound;
  // A lookup re-entered from the module's creation may have replaced the record.
  it = records_.find(atom);
  if (it == records_.end()) return SPResult::kNoService;
  if (!it->second.kept) {
    if (class_atom == 0 || !holder->create) return SOResult::kInvalidArgument;
    ServiceObject* created = nullptr;
    const int created_rc = holder->create(class_atom, &created);
    it = records_.find(atom);
    if (it == records_.end()) {
      if (created && created->so_Release) created->so_Release(created);
      return SPResult::kNoService;
    }
    it->second.kept = SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(created);
    if (created_rc != SOResult::kOk) {
      it->second.kept.reset();
      return created_rc;
    }
  }
  if (run_type == 1) {
    *out = it->second.kept.Detach();
    return SOResult::kOk;
  }
  if (run_type == 0) {
    ServiceObject* kept = it->second.kept.get();
    if (kept && kept->so_Acquire) kept->so_Acquire(kept);
    *out = kept;
    return SOResult::kOk;
  }
  return SPResult::kNoService;
}

int ServiceProviderImplBase::_LoadHostModule(const std::string& name, uint32_t module_atom, void** handle,
                                             DllHolder** holder_out, unsigned* extra) {
  (void)extra;
  if (module_atom == 0) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  auto it = holders_.find(module_atom);
  if (it == holders_.end()) return SPResult::kNoService;
  DllHolder& holder = it->second;
  if (holder.state != SOResult::kOk) {
    OnServiceModuleLoading(name);
    const int rc = static_cast<int>(holder.Init(modules_folder_, name));
    OnServiceModuleLoaded(name, holder, rc);
    if (rc != SOResult::kOk) return rc;
  }
  if (holder_out) *holder_out = &holder;
  if (handle) *handle = holder.module ? holder.module->Handle() : nullptr;
  return SOResult::kOk;
}

int ServiceProviderImplBase::_ForceLoadServiceHostModule(uint32_t service_atom, unsigned* extra) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(service_atom);
  if (it == records_.end()) return SPResult::kNoService;
  const std::string name = it->second.config.module_name;
  return _LoadHostModule(name, it->second.config.module_atom, nullptr, nullptr, extra);
}

int ServiceProviderImplBase::LoadModule(const char* name, void** handle, unsigned* extra) {
  std::lock_guard lock(mutex_);
  _InitializeSP();
  if (!name || !*name) return SOResult::kInvalidArgument;
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  return _LoadHostModule(name, atom, handle, nullptr, extra);
}

int ServiceProviderImplBase::PreloadForceModules() {
  {
    std::lock_guard lock(mutex_);
    _InitializeSP();
  }
  return DoPreloadForceModules();
}

int ServiceProviderImplBase::DoPreloadForceModules() {
  if (CheckState(kPreloading)) return SPResult::kBusy;
  Set(kPreloading);
  int result = 0;
  std::vector<uint32_t> forced;
  std::vector<ServiceProviderAPI> children;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [atom, record] : records_)
      if (record.force_load) forced.push_back(atom);
    children.assign(children_.begin(), children_.end());
  }
  unsigned extra = 0;
  for (uint32_t atom : forced) result = _ForceLoadServiceHostModule(atom, &extra);
  for (const auto& child : children)
    if (child.PreloadForceModules) result = child.PreloadForceModules();
  if (parent_.IsParentExists() && parent_.procs.PreloadForceModules) result = parent_.procs.PreloadForceModules();
  Clear(kPreloading);
  return result;
}

int ServiceProviderImplBase::RegService(const char* service, const char* cls, const char* module,
                                        const char* run_type, int force_load) {
  if (!service || !cls || !module || !run_type) return SOResult::kInvalidArgument;
  return DoAddService({service, cls, module, run_type, force_load});
}

int ServiceProviderImplBase::DoAddService(const details::PendingRegistration& r) {
  std::lock_guard lock(mutex_);
  if (!CheckState(kInitialised)) {
    pending_.push_back(r);
    return SOResult::kOk;
  }
  _RegService(r.service, r.cls, r.module, r.run_type, r.force_load);
  if (r.force_load) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(r.service.c_str(), &atom);
    unsigned extra = 0;
    _ForceLoadServiceHostModule(atom, &extra);
  }
  return SOResult::kOk;
}

int ServiceProviderImplBase::UnRegService(const char* service, const char* cls, const char* module,
                                          const char* run_type) {
  if (!CheckState(kInitialised)) return SOResult::kFailed;
  if (!service || !cls || !module || !run_type) return SOResult::kInvalidArgument;
  return DoRemoveService(service, cls, module, run_type);
}

int ServiceProviderImplBase::DoRemoveService(const char* service, const char* cls, const char* module,
                                             const char* run_type) {
  std::lock_guard lock(mutex_);
  const details::ServiceConfig config(service, cls, module, run_type);
  auto it = records_.find(config.service_atom);
  if (it == records_.end() || it->second.config.class_atom != config.class_atom ||
      it->second.config.module_atom != config.module_atom)
    return SPResult::kNoMatchingRecord;
  // The kept object goes after the record has left the map: its release may
  // call back into the provider.
  auto node = records_.extract(it);
  node.mapped().kept.reset();
  return SOResult::kOk;
}

int ServiceProviderImplBase::RegChildSP(const ServiceProviderAPI* child) {
  if (!child) return SOResult::kInvalidArgument;
  std::lock_guard lock(mutex_);
  if (!child->Cleanup) return SOResult::kInvalidArgument;
  if (children_.count(*child)) return SOResult::kAlreadyPresent;
  children_.insert(*child);
  return SOResult::kOk;
}

int ServiceProviderImplBase::Cleanup() {
  const int result = DoCleanupTemplate();
  if (result != SPResult::kBusy && result != SPResult::kCleanedUp) keeper_.Lose(traits_.clears_responders);
  return result;
}

int ServiceProviderImplBase::DoCleanupTemplate() {
  if (CheckState(kCleaningUp)) return SPResult::kBusy;
  if (CheckState(kCleanedUp)) return SPResult::kCleanedUp;
  if (CheckState(kParentBindingAttempted) && !CheckState(kParentCleaningUp)) {
    Set(kParentCleaningUp);
    if (parent_.IsParentExists() && parent_.procs.Cleanup) parent_.procs.Cleanup();
    parent_.Clear();
    Clear(kParentBindingAttempted | kParentCleaningUp | kParentReleased);
    Set(kParentReleased);
  }
  if (CheckState(kCleanedUp)) return SPResult::kCleanedUp;

  std::lock_guard lock(mutex_);
  Set(kCleaningUp);
  std::vector<ServiceProviderAPI> children(children_.begin(), children_.end());
  for (const auto& child : children)
    if (child.Cleanup) child.Cleanup();
  children_.clear();
  const int services = DoCleanupServices();
  CleanupSingletonStaticDataStorage();
  const int modules = DoCleanupModules();
  Clear(kInitialised | kCleaningUp | kCleanedUp);
  Set(kCleanedUp);
  return services != 0 ? services : modules;
}

int ServiceProviderImplBase::DoCleanupServices() {
  if (records_.empty()) return SPResult::kNoRecords;
  // Released one at a time outside the map walk: a release may reach the provider.
  std::vector<SODetails::BasicServiceObjectPtr<ServiceObject>> kept;
  for (auto& [atom, record] : records_)
    if (record.kept) kept.push_back(std::move(record.kept));
  kept.clear();
  return SOResult::kOk;
}

int ServiceProviderImplBase::DoCleanupModules() {
  if (holders_.empty()) return SPResult::kNoHolders;
  for (auto& [atom, holder] : holders_) holder.Reset();
  return SOResult::kOk;
}

void ServiceProviderImplBase::OnInitComplete() {
  auto lookup = [this](const char* name) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(name, &atom);
    ServiceObject* object = nullptr;
    unsigned extra = 0;
    if (atom == SL::kNoAtom || DoGetService(atom, &object, &extra) != SOResult::kOk) object = nullptr;
    return SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(object);
  };
  auto logger = lookup("Logger");
  auto signaler = lookup("SignalService");
  keeper_.Take(std::move(logger), std::move(signaler));
}

void ServiceProviderImplBase::OnServiceModuleLoading(const std::string& name) {
  ServiceObject* signaler = keeper_.Signaler();
  if (!signaler || name == "logger.so" || name == "signal-service.so") return;
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(traits_.loading_notification, &atom);
  NSNotificationData data{atom, nullptr, const_cast<char*>(name.c_str())};
  bool delivered = false;
  try {
    static_cast<NSSignaler*>(signaler)->Notify(&data, &delivered);
  } catch (const ServiceObjectException&) {
  }
}

void ServiceProviderImplBase::OnServiceModuleLoaded(const std::string& name, DllHolder& holder, int result) {
  if (result == SOResult::kOk && (name == "logger.so" || name == "signal-service.so")) keeper_.KeepModule(name, holder.module);
}

void* GetModuleInstance() {
  try {
    return ModuleHandleStore::Instance().ImageBase();
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
}

}  // namespace SPImpl
