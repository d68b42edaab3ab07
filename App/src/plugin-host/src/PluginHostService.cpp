// The "PluginHostService" service and the plug-in objects it hands out.
#include "PluginHostService.h"

#include "PluginHostImpl.h"
#include "TimeText.h"
#include "service-common/module_entry.h"
#include "support-proxy/conv.h"

namespace {

constexpr const char* kSourceFile = __FILE__;
constexpr int32_t kOk = SOResult::kOk;
constexpr int32_t kMissing = SOResult::kFailed;
constexpr int32_t kBadParam = SOResult::kInvalidArgument;

}  // namespace

namespace PluginHost {

PluginObjectImpl::PluginObjectImpl(PluginModule::Ptr module) : module_(std::move(module)) {}

template <class T, class F>
int32_t PluginObjectImpl::Answer(T* out, F value) {
  if (!module_) return kMissing;
  if (!out) return kBadParam;
  *out = value(*module_);
  return kOk;
}

int32_t PluginObjectImpl::GetPluginDescription(const PluginDescription** out) {
  return Answer(out, [](PluginModule& m) { return m.GetDescription(); });
}
int32_t PluginObjectImpl::GetPluginProductVersion(SLVersion* out) {
  return Answer(out, [this](PluginModule&) { return productVersion_; });
}
int32_t PluginObjectImpl::GetPluginProductVersionString(const wchar_t** out) {
  return Answer(out, [this](PluginModule&) { return productVersionText_.c_str(); });
}
int32_t PluginObjectImpl::GetPluginVersion(uint32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.GetVersion(); });
}
int32_t PluginObjectImpl::GetPluginApiVersion(uint32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.GetApiVersion(); });
}
int32_t PluginObjectImpl::IsPluginLoaded(int32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.IsLoaded() ? 1 : 0; });
}
int32_t PluginObjectImpl::GetModulePath(const wchar_t** out) {
  return Answer(out, [this](PluginModule& m) {
    if (!modulePath_) modulePath_ = std::make_unique<std::wstring>(m.GetFileDetails() ? m.GetFileDetails()->PathW() : L"");
    return modulePath_->c_str();
  });
}
int32_t PluginObjectImpl::GetModuleModificationTime(const wchar_t** out) {
  return Answer(out, [this](PluginModule& m) {
    if (modificationTime_.empty()) {
      const uint32_t seconds = m.GetFileDetails() ? m.GetFileDetails()->LastWriteTime() : 0;
      modificationTime_ = Time::TimeSerialize(Time::LocalFromEpochSeconds(seconds));
    }
    return modificationTime_.c_str();
  });
}
int32_t PluginObjectImpl::IsModuleSigned(int32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.IsSigned() ? 1 : 0; });
}
int32_t PluginObjectImpl::GetModulePublisher(const wchar_t** out) {
  return Answer(out, [](PluginModule& m) { return m.GetPublisher().c_str(); });
}
int32_t PluginObjectImpl::GetPluginID(uint32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.GetPluginID(); });
}
int32_t PluginObjectImpl::GetPluginType(uint32_t* out) {
  return Answer(out, [](PluginModule& m) { return m.GetPluginType(); });
}
int32_t PluginObjectImpl::GetError(int32_t* code, SLStringWRef* message) {
  if (!module_) return kMissing;
  if (!code) return kBadParam;
  std::wstring text;
  module_->GetError(*code, text);
  if (message) message->SetValue(text.c_str());
  return kOk;
}

SODetails::BasicServiceObjectPtr<PluginObject> _CreatePluginObject(PluginModule::Ptr module) {
  SODetails::BasicServiceObjectPtr<ServiceObject> object = PluginObjectImpl::CreateInstance(std::move(module));
  return SODetails::BasicServiceObjectPtr<PluginObject>::Attach(static_cast<PluginObject*>(object.Detach()));
}

}  // namespace PluginHost

using PluginHost::PluginHostImpl;

namespace {

int32_t HandOut(PluginHost::PluginModule::Ptr module, PluginObject** out) {
  *out = PluginHost::_CreatePluginObject(std::move(module)).Detach();
  return kOk;
}

}  // namespace

int32_t PluginHostServiceImpl::LoadPlugins(const wchar_t* path, uint32_t typeMask) {
  // The application never passes a null path; it is refused, not read.
  if (!path) return kBadParam;
  PluginHostImpl::Instance().LoadPlugins(std::wstring(path), typeMask);
  return kOk;
}

int32_t PluginHostServiceImpl::UnloadPlugins() {
  PluginHostImpl::Instance().UnloadPlugins();
  return kOk;
}

int32_t PluginHostServiceImpl::InitPlugins() {
  PluginHostImpl::Instance().InitPlugins();
  return kOk;
}

int32_t PluginHostServiceImpl::DeInitPlugins() {
  PluginHostImpl::Instance().DeInitPlugins();
  return kOk;
}

int32_t PluginHostServiceImpl::GetPluginsCount(uint32_t* count) {
  if (!count) return kBadParam;
  *count = PluginHostImpl::Instance().GetPluginsCount();
  return kOk;
}

int32_t PluginHostServiceImpl::GetCorruptedPluginsCount(uint32_t* count) {
  if (!count) return kBadParam;
  *count = PluginHostImpl::Instance().GetCorruptedPluginsCount();
  return kOk;
}

int32_t PluginHostServiceImpl::GetPluginByIndex(uint32_t index, PluginObject** out) {
  if (!out) return kBadParam;
  PluginHostImpl& host = PluginHostImpl::Instance();
  if (index >= host.GetPluginsCount())
    throw ServiceObjectException(PluginHost::kIncorrectIndex, L"Index is out of range", "GetPluginByIndex",
                                 kSourceFile, __LINE__);
  return HandOut(host.GetPluginByIndex(index), out);
}

int32_t PluginHostServiceImpl::GetCorruptedPluginByIndex(uint32_t index, PluginObject** out) {
  if (!out) return kBadParam;
  PluginHostImpl& host = PluginHostImpl::Instance();
  if (index >= host.GetCorruptedPluginsCount())
    throw ServiceObjectException(PluginHost::kIncorrectIndex, L"Index is out of range", "GetCorruptedPluginByIndex",
                                 kSourceFile, __LINE__);
  return HandOut(host.GetCorruptedPluginByIndex(index), out);
}

int32_t PluginHostServiceImpl::GetPluginByID(uint32_t id, PluginObject** out) {
  if (!out) return kBadParam;
  return HandOut(PluginHostImpl::Instance().GetPluginByID(id), out);
}

int32_t PluginHostServiceImpl::GetPluginByName(uint32_t nameAtom, PluginObject** out) {
  if (!out) return kBadParam;
  return HandOut(PluginHostImpl::Instance().GetPluginByName(nameAtom), out);
}

int32_t PluginHostServiceImpl::GetDefaultPath(const wchar_t** out) {
  if (!out) return kBadParam;
  *out = PluginHostImpl::Instance().DefaultPath().c_str();
  return kOk;
}

SO_REGISTER_CLASS(PluginHostServiceImpl, "PluginHostService");
