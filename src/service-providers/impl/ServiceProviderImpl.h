// The service provider: turns service-name atoms into service objects from a
// built-in table and run-time registrations, loading the modules that create
// them on first use, and hands unknown names to its parent provider.
//
// One template serves the three providers; the hooks class T names the
// parent library, the loading notification and the keeper of the logger and
// the signal service.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "service-common/ServiceProvider.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/dll_module.h"
#include "support-proxy/path_helper.h"

namespace SPImpl {

// State flags of a provider.
enum _SPStateFlag : uint32_t {
  kInitialised = 2,
  kParentBindingAttempted = 4,
  kPreloading = 8,
  kCleaningUp = 16,
  kCleanedUp = 32,
  kParentCleaningUp = 64,
  kParentReleased = 128,
};

using CreateServiceObjectProc = int (*)(uint32_t class_atom, ServiceObject** object);

namespace details {

struct ServiceConfig {
  ServiceConfig(const std::string& service, const std::string& cls, const std::string& module,
                const std::string& run_type);
  static int RTTypeFromString(const std::string& word) { return word == "single" ? 0 : 1; }

  std::string service_name;
  uint32_t service_atom = SL::kNoAtom;
  std::string class_name;
  uint32_t class_atom = SL::kNoAtom;
  std::string module_name;
  uint32_t module_atom = SL::kNoAtom;
  int run_type = 0;
};

struct ServiceRecord {
  int force_load = 0;
  ServiceConfig config;
  SODetails::BasicServiceObjectPtr<ServiceObject> kept;
};

// One per module file named by a record.
struct DllHolder {
  static constexpr uint32_t kNotTried = 0xFFFFFFFFu;
  uint32_t state = kNotTried;
  std::shared_ptr<DllModule> module;
  CreateServiceObjectProc create = nullptr;

  uint32_t Init(const std::wstring& modules_folder, const std::string& name);
  void Reset();
};

// The path of a module: a bare name stays as it is (false) unless forced;
// otherwise it is taken relative to the modules folder (or the executable's
// folder) and normalised.
bool CalcHostModulePath(const std::wstring& modules_folder, const std::string& name, std::wstring& out,
                        bool force_path);

struct ParentServiceProviderData {
  void* module_instance = nullptr;
  ServiceProviderAPI procs{};
  std::shared_ptr<DllModule> module;

  int Init(const std::wstring& modules_folder, const std::string& parent_file);
  bool IsParentExists() const;
  void Clear();
};

struct ChildLess {
  bool operator()(const ServiceProviderAPI& a, const ServiceProviderAPI& b) const {
    return std::less<void*>()(a.module_instance, b.module_instance);
  }
};

struct PendingRegistration {
  std::string service, cls, module, run_type;
  int force_load;
};

}  // namespace details

// The provider's own operations, in slot order.
class IServiceProviderImpl {
 public:
  virtual ~IServiceProviderImpl() = default;
  virtual int GetModulesDir(const wchar_t** out) = 0;
  virtual int SetModulesDir(const wchar_t* folder, bool to_parent, bool to_children, bool unused) = 0;
  virtual int LoadModule(const char* name, void** handle, unsigned* extra) = 0;
  virtual int PreloadForceModules() = 0;
  virtual int GetService(uint32_t atom, ServiceObject** out, unsigned* extra) = 0;
  virtual int RegService(const char* service, const char* cls, const char* module, const char* run_type,
                         int force_load) = 0;
  virtual int UnRegService(const char* service, const char* cls, const char* module, const char* run_type) = 0;
  virtual int Cleanup() = 0;
  virtual int RegChildSP(const ServiceProviderAPI* child) = 0;
  virtual uint32_t GetState() const = 0;
  virtual bool CheckState(uint32_t flag) const = 0;
};

// What the hooks class supplies, besides its keeper.
struct ProviderTraits {
  const char* parent_library;  // null for the root
  const char* loading_notification;
  const char* table;
  bool clears_responders;  // the root clears the signal service's responders at clean-up
  const ServiceProviderAPI* own_api;  // this library's exports, for registering with the parent
  // The module files of the table that the build made, null-terminated; a
  // record of any other module is not registered. Null for every record.
  const char* const* built_modules = nullptr;
};

// Holds the logger and the signal service from initialisation to clean-up.
class ServicesKeeper {
 public:
  void Take(SODetails::BasicServiceObjectPtr<ServiceObject> logger,
            SODetails::BasicServiceObjectPtr<ServiceObject> signaler);
  void KeepModule(const std::string& module_name, const std::shared_ptr<DllModule>& module);
  void Lose(bool clear_responders);
  ServiceObject* Signaler() const { return signaler_.get(); }

 private:
  std::shared_ptr<DllModule> logger_module_;
  SODetails::BasicServiceObjectPtr<ServiceObject> logger_;
  std::shared_ptr<DllModule> signal_module_;
  SODetails::BasicServiceObjectPtr<ServiceObject> signaler_;
};

class ServiceProviderImplBase : public IServiceProviderImpl {
 public:
  explicit ServiceProviderImplBase(const ProviderTraits& traits);
  ~ServiceProviderImplBase() override;

  int GetModulesDir(const wchar_t** out) override;
  int SetModulesDir(const wchar_t* folder, bool to_parent, bool to_children, bool unused) override;
  int LoadModule(const char* name, void** handle, unsigned* extra) override;
  int PreloadForceModules() override;
  int GetService(uint32_t atom, ServiceObject** out, unsigned* extra) override;
  int RegService(const char* service, const char* cls, const char* module, const char* run_type,
                 int force_load) override;
  int UnRegService(const char* service, const char* cls, const char* module, const char* run_type) override;
  int Cleanup() override;
  int RegChildSP(const ServiceProviderAPI* child) override;
  uint32_t GetState() const override { return state_.load(); }
  bool CheckState(uint32_t flag) const override { return (state_.load() & flag) != 0; }

  // For tests and diagnostics.
  size_t RecordCount();
  size_t HolderCount();

 private:
  void Set(uint32_t f) { state_.fetch_or(f); }
  void Clear(uint32_t f) { state_.fetch_and(~f); }

  int _InitializeSP();
  int _ReadConfig(const char* text);
  // Whether the table's record of `module` is registered (ProviderTraits::built_modules).
  bool IsBuilt(const std::string& module) const;
  int _RegService(const std::string& service, const std::string& cls, const std::string& module,
                  const std::string& run_type, int force_load);
  int DoGetService(uint32_t atom, ServiceObject** out, unsigned* extra);
  int _LoadHostModule(const std::string& name, uint32_t module_atom, void** handle, details::DllHolder** holder,
                      unsigned* extra);
  int _ForceLoadServiceHostModule(uint32_t service_atom, unsigned* extra);
  int DoPreloadForceModules();
  int _InitializeParentSP(const std::wstring& folder);
  std::wstring _GetParentSPModulesDir();
  int DoSetModulesDir(const std::wstring& folder, bool to_parent, bool to_children);
  int DoAddService(const details::PendingRegistration& r);
  int DoRemoveService(const char* service, const char* cls, const char* module, const char* run_type);
  int DoCleanupTemplate();
  int DoCleanupServices();
  int DoCleanupModules();
  void OnInitComplete();
  void OnServiceModuleLoading(const std::string& name);
  void OnServiceModuleLoaded(const std::string& name, details::DllHolder& holder, int result);

  ProviderTraits traits_;
  std::atomic<uint32_t> state_{0};
  std::recursive_mutex mutex_;
  std::wstring modules_folder_;
  std::map<uint32_t, details::DllHolder> holders_;
  std::map<uint32_t, details::ServiceRecord> records_;
  details::ParentServiceProviderData parent_;
  std::set<ServiceProviderAPI, details::ChildLess> children_;
  std::list<details::PendingRegistration> pending_;
  ServicesKeeper keeper_;
};

// The base address of this library's image: the module instance of its
// ServiceProviderAPI record.
void* GetModuleInstance();

}  // namespace SPImpl
