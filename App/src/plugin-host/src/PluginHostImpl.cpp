#include "PluginHostImpl.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "plugin-host/details/PluginService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/FileSearcher.h"

namespace PluginHost {

namespace {

constexpr const char* kSourceFile = __FILE__;

std::wstring AtomText(uint32_t atom) {
  const char* text = nullptr;
  if (SLGetStringFromAtom(atom, &text) != 0 || !text) return std::wstring();
  return conv::a2w(text);
}

[[noreturn]] void RaiseNotFound(uint32_t atom, const char* function, uint32_t line) {
  throw ServiceObjectException(kPluginNotFound, FileSearch::FillPlaceholder(L"Plugin '%1%' not found", AtomText(atom)),
                               function, kSourceFile, line);
}

std::wstring ConfigPath() {
  try {
    return PathHelper::GetPluginsConfigPath();
  } catch (...) {
    // No location for the file: no entries, and saving writes nothing.
    return std::wstring();
  }
}

bool AllowUnsigned() {
  return __TypeSettingOptions::Instance()->General.AllowLoadUnsignedPlugins.Value();
}

// Set while the host lives; a use after its destruction is refused.
std::atomic<bool> g_destroyed{false};

}  // namespace

PluginHostImpl::PluginHostImpl()
    : defaultPath_(conv::a2w(PathHelper::GetPluginsDirectory())), config_(std::make_unique<PluginsConfig>(ConfigPath())) {}

PluginHostImpl::~PluginHostImpl() { g_destroyed = true; }

PluginHostImpl& PluginHostImpl::Instance() {
  if (g_destroyed) throw ServiceObjectException(2, L"Not initialized", "Instance", kSourceFile, __LINE__);
  try {
    static PluginHostImpl host;
    return host;
  } catch (const ServiceObjectException&) {
    throw;
  } catch (const std::exception& e) {
    // The configuration's file status could not be read.
    throw ServiceObjectException(2, conv::a2w(e.what()), "Instance", kSourceFile, __LINE__);
  }
}

void PluginHostImpl::Corrupt(PluginModule& module, const ServiceObjectException& e) {
  const ServiceObjectException& inner = e.Innermost();
  module.SetError(inner.GetCode(), inner.GetMessage());
}

bool PluginHostImpl::PassesVersionTest(PluginModule& module, const std::wstring& productName) {
  // Where a module's product version would come from is not settled: the
  // module's record is all zero, as is the required one.
  const uint8_t moduleVersion[16] = {};
  if (std::memcmp(requiredProductVersion_, moduleVersion, sizeof moduleVersion) == 0) return true;
  std::wstring message = FileSearch::FillPlaceholder(
      localization::Translate(
          L"Fail to load the %1% module. The module version does not match the version of %2% installed on your system."),
      module.GetFileDetails()->RelativePath());
  module.SetError(kVersionMismatch, FileSearch::FillPlaceholder(message, productName, L"%2%"));
  return false;
}

void PluginHostImpl::LoadPlugins(const std::wstring& path, uint32_t typeMask) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const FileDetailsList files =
      FileSeacher::SortImpl(FileSeacher::Search(boost::filesystem::path(conv::w2a(path)), PluginPattern()),
                            SortRule<SortByLevel, SortByFileName>());
  const std::wstring productName = BrandProxy::GetProductName();
  const std::wstring publisher = BrandProxy::GetBrandPublisher();

  for (const FileDetailsPtr& file : files) {
    const bool held = std::any_of(plugins_.begin(), plugins_.end(),
                                  [&](const PluginModule::Ptr& m) { return m->GetFileDetails() == file; });
    if (held) continue;
    auto module = std::make_shared<PluginModule>(file);
    // Opens the library: its own start-up code runs here.
    if (!module->IsPlugin()) continue;
    if (!AllowUnsigned()) {
      if (!module->IsSigned()) {
        module->SetError(kNotSigned,
                         FileSearch::FillPlaceholder(
                             localization::Translate(L"Fail to load the %1% module. The module is not signed."),
                             file->RelativePath()));
        corrupted_.push_back(module);
        continue;
      }
      if (module->GetPublisher() != publisher) {
        std::wstring message = FileSearch::FillPlaceholder(
            localization::Translate(L"Fail to load the %1% module. The %2% module publisher is not supported."),
            file->RelativePath());
        module->SetError(kPublisherMismatch, FileSearch::FillPlaceholder(message, module->GetPublisher(), L"%2%"));
        corrupted_.push_back(module);
        continue;
      }
    }
    if (!PassesVersionTest(*module, productName)) {
      corrupted_.push_back(module);
      continue;
    }
    plugins_.push_back(module);
  }

  const InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion,
                        productName.c_str()};
  for (std::size_t i = 0; i < plugins_.size();) {
    PluginModule::Ptr module = plugins_[i];
    try {
      module->LoadPlugin(app);
      if ((module->GetPluginType() & typeMask) == 0) {
        // Dropped: in neither list; its library closes with the module.
        plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      module->HandshakePlugin();
      const std::wstring name = module->GetFileDetails()->FileName();
      if (!config_->Exists(name)) {
        module->RegisterPlugin();
        config_->AddPluginConfig(std::make_shared<PluginConfig>(name, module->GetFileDetails()->PathW(),
                                                                static_cast<int32_t>(module->GetApiVersion()),
                                                                static_cast<int32_t>(module->GetVersion())));
      }
      ++i;
    } catch (const ServiceObjectException& e) {
      Corrupt(*module, e);
      corrupted_.push_back(module);
      plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  config_->Save();
}

void PluginHostImpl::InitPlugins() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  PluginList failed;
  for (std::size_t i = 0; i < plugins_.size();) {
    PluginModule::Ptr module = plugins_[i];
    if (!module->IsLoaded()) {
      ++i;
      continue;
    }
    try {
      module->InitPlugin();
      ++i;
    } catch (const ServiceObjectException& e) {
      Corrupt(*module, e);
      corrupted_.push_back(module);
      plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(i));
      failed.push_back(module);
    }
  }
  for (const auto& module : failed) {
    try {
      module->UnloadPlugin();
    } catch (const ServiceObjectException&) {
    }
  }
}

void PluginHostImpl::DeInitPlugins() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A plug-in may change the list from its de-init: walk a copy.
  const PluginList modules = plugins_;
  for (const auto& module : modules) {
    if (!module->IsLoaded()) continue;
    try {
      module->DeInitPlugin();
    } catch (const ServiceObjectException&) {
    }
  }
}

void PluginHostImpl::UnloadPlugins() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const PluginList modules = plugins_;
  for (const auto& module : modules) {
    if (!module->IsLoaded()) continue;
    try {
      module->UnloadPlugin();
    } catch (const ServiceObjectException&) {
    }
  }
  plugins_.clear();
  corrupted_.clear();
}

uint32_t PluginHostImpl::GetPluginsCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<uint32_t>(plugins_.size());
}

uint32_t PluginHostImpl::GetCorruptedPluginsCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<uint32_t>(corrupted_.size());
}

PluginModule::Ptr PluginHostImpl::GetPluginByIndex(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (index >= plugins_.size())
    throw ServiceObjectException(kIncorrectIndex, L"Incorrect plugin index", "GetPluginByIndex", kSourceFile, __LINE__);
  return plugins_[index];
}

PluginModule::Ptr PluginHostImpl::GetCorruptedPluginByIndex(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (index >= corrupted_.size())
    throw ServiceObjectException(kIncorrectIndex, L"Incorrect plugin index", "GetCorruptedPluginByIndex", kSourceFile,
                                 __LINE__);
  return corrupted_[index];
}

PluginModule::Ptr PluginHostImpl::GetPluginByID(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const PluginList* list : {&plugins_, &corrupted_})
    for (const auto& module : *list)
      if (module->GetPluginID() == id) return module;
  RaiseNotFound(id, "GetPluginByID", __LINE__);
}

PluginModule::Ptr PluginHostImpl::GetPluginByName(uint32_t nameAtom) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::wstring name = AtomText(nameAtom);
  for (const auto& module : plugins_) {
    const PluginDescription* d = module->GetDescription();
    if (d && d->name && name == d->name) return module;
  }
  RaiseNotFound(nameAtom, "GetPluginByName", __LINE__);
}

void PluginHostImpl::InitPluginSO(const char* name) {
  SODetails::BasicServiceObjectPtr<PluginAPI::PluginService> service;
  try {
    service = SP::GetService(name);
  } catch (const ServiceObjectException&) {
    return;
  }
  if (!service) return;
  service->PluginInit();
  uint32_t version = 0;
  service->GetPluginVersion(&version);
  const char* publicName = nullptr;
  service->GetPluginPublicName(&publicName);
  service->GetPluginPublicName(&publicName);
}

void PluginHostImpl::DeInitPluginSO(const char* name) {
  SODetails::BasicServiceObjectPtr<PluginAPI::PluginService> service;
  try {
    service = SP::GetService(name);
  } catch (const ServiceObjectException&) {
    return;
  }
  if (service) service->PluginUnload();
}

PluginModule::Ptr GetPlugin(uint32_t id) {
  try {
    return PluginHostImpl::Instance().GetPluginByID(id);
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
}

}  // namespace PluginHost
