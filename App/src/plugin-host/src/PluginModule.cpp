#include "PluginModule.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "SPManager.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace PluginHost {

namespace {

constexpr const char* kSourceFile = __FILE__;

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const std::wstring& value, const char* function,
                        uint32_t line) {
  throw ServiceObjectException(code, FileSearch::FillPlaceholder(message, value), function, kSourceFile, line);
}

// The platform's loader maps a library's segments as its program headers
// say; a segment that reaches past the end of a truncated file faults the
// whole process when the loader clears its tail. Only a file whose header
// and loadable segments lie within it is handed to the loader.
bool WholeElfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  Elf64_Ehdr header{};
  if (size < static_cast<std::streamoff>(sizeof header)) return false;
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0) return false;
  const uint64_t tableEnd = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  if (header.e_phoff > static_cast<uint64_t>(size) || tableEnd > static_cast<uint64_t>(size)) return false;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!in.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr))))
    return false;
  for (const Elf64_Phdr& s : segments) {
    if (s.p_type != PT_LOAD) continue;
    if (s.p_offset > static_cast<uint64_t>(size) || s.p_filesz > static_cast<uint64_t>(size) - s.p_offset) return false;
  }
  return true;
}

}  // namespace

PluginDllModule::PluginDllModule(const std::string& path, const std::wstring& shownPath) : createdPath_(shownPath) {
  if (!path.empty() && WholeElfFile(path)) Load(path, 0);
}

bool PluginDllModule::IsPlugin() const { return IsLoaded() && GetProc(PluginApi::kPluginMainName) != nullptr; }

int32_t PluginDllModule::PluginMain(const InitAppData* app, InitPluginData* plugin) {
  if (!IsLoaded()) Raise(kLoadError, L"Load plugin module '%1%' failed", createdPath_, "PluginMain", __LINE__);
  if (!entry_) {
    entry_ = GetProcAs<PluginMainProc>(PluginApi::kPluginMainName);
    if (!entry_)
      Raise(kLoadError, L"Call 'PluginMain' from module '%1%' failed", createdPath_, "PluginMain", __LINE__);
  }
  return entry_(app, plugin);
}

PluginModule::PluginModule(FileDetailsPtr file) : file_(std::move(file)) {
  if (file_) {
    const std::string stem = file_->Path().stem().string();
    uint32_t atom = 0;
    if (SLGetAtomFromString(stem.c_str(), &atom) == 0) id_ = atom;
  }
}

std::wstring PluginModule::FullPath() const { return file_ ? file_->PathW() : std::wstring(); }

void PluginModule::LazyInit() {
  if (!library_) library_ = std::make_shared<PluginDllModule>(file_ ? file_->Path().string() : std::string(), FullPath());
}

bool PluginModule::IsPlugin() {
  LazyInit();
  return library_->IsPlugin();
}

void PluginModule::LoadPlugin(const InitAppData& app) {
  if (loaded_) Raise(kLoadError, L"Plugin %1% is already loaded", file_->RelativePath(), "LoadPlugin", __LINE__);
  LazyInit();
  InitPluginData data{};
  const int32_t r = library_->PluginMain(&app, &data);
  if (r != 0) Raise(r, L"Load plugin %1% failed", FullPath(), "LoadPlugin", __LINE__);
  if (data.size != PluginApi::kInitPluginDataSize)
    Raise(PluginApi::kSizeMismatch, L"Plugin %1% init data size mismatch", file_->RelativePath(), "LoadPlugin",
          __LINE__);
  data_ = data;
  loaded_ = true;
  errorCode_ = 0;
}

void PluginModule::HandshakePlugin() {
  if (!loaded_) Raise(kLoadError, L"Plugin %1% is not loaded", file_->RelativePath(), "HandshakePlugin", __LINE__);
  if (handshaken_)
    Raise(kLoadError, L"Plugin %1% is already handshake", file_->RelativePath(), "HandshakePlugin", __LINE__);
  LazyInit();
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize,
                   data_.apiVersion,
                   PluginApi::kInitPluginDataSize,
                   data_.apiVersion,
                   id_,
                   &PluginHost::GetServiceProvider,
                   &PluginHost::GetAtomFromString,
                   &table};
  // A plug-in that filled no handshake function fails like one that refused.
  const int32_t r = data_.handshake ? data_.handshake(&ctx) : PluginApi::kMissingObject;
  if (r != 0) Raise(r, L"Handshake plugin %1% failed", FullPath(), "HandshakePlugin", __LINE__);
  if (ctx.size != PluginApi::kHandshakeCtxSize)
    Raise(PluginApi::kSizeMismatch, L"Plugin %1% handshake size mismatch", file_->RelativePath(), "HandshakePlugin",
          __LINE__);
  if (table.size != PluginApi::kPluginCallbacksSize)
    Raise(PluginApi::kSizeMismatch, L"Plugin %1% handshake data size mismatch", file_->RelativePath(),
          "HandshakePlugin", __LINE__);
  if (!table.description || table.description->size != PluginApi::kPluginDescriptionSize)
    Raise(PluginApi::kSizeMismatch, L"Plugin %1% description size mismatch", file_->RelativePath(),
          "HandshakePlugin", __LINE__);
  callbacks_ = table;
  handshaken_ = true;
}

int32_t PluginModule::CallTable(PluginCallProc PluginCallbacks::*entry, int32_t notLoadedCode, const wchar_t* failure,
                                const char* function) {
  if (!IsLoaded()) Raise(notLoadedCode, L"Plugin isn't loaded %1%", file_->RelativePath(), function, __LINE__);
  PluginCallProc fn = callbacks_.*entry;
  // A table entry the plug-in left empty counts as its missing object.
  const int32_t r = fn ? fn() : PluginApi::kMissingObject;
  if (r != 0) Raise(r, failure, FullPath(), function, __LINE__);
  return r;
}

int32_t PluginModule::RegisterPlugin() {
  return CallTable(&PluginCallbacks::RegisterPlugin, kRegisterNotLoaded, L"Register plugin %1% failed",
                   "RegisterPlugin");
}
int32_t PluginModule::UnRegisterPlugin() {
  return CallTable(&PluginCallbacks::UnRegisterPlugin, kUnRegisterNotLoaded, L"UnRegister plugin %1% failed",
                   "UnRegisterPlugin");
}
int32_t PluginModule::InitPlugin() {
  return CallTable(&PluginCallbacks::InitPlugin, kInitNotLoaded, L"Init plugin %1% failed", "InitPlugin");
}
int32_t PluginModule::DeInitPlugin() {
  return CallTable(&PluginCallbacks::DeInitPlugin, kDeInitNotLoaded, L"DeInit plugin %1% failed", "DeInitPlugin");
}

void PluginModule::UnloadPlugin() {
  if (IsLoaded() && callbacks_.CleanupPlugin) callbacks_.CleanupPlugin();
  // The table and the description it points to live in the library: none
  // of it may be handed out once the library may be gone.
  callbacks_ = PluginCallbacks{};
  library_.reset();
  loaded_ = false;
  handshaken_ = false;
  errorCode_ = 2;
}

void PluginModule::SetError(int32_t code, std::wstring message) {
  errorCode_ = code;
  errorMessage_ = std::move(message);
}

void PluginModule::GetError(int32_t& code, std::wstring& message) const {
  code = errorCode_;
  message = errorMessage_;
}

HostServiceProvider ORLO_PLUGIN_CALL GetServiceProvider(uint32_t) {
  return HostServiceProvider{&PluginHost::GetServiceObject, &PluginHost::AddService, &PluginHost::RemoveService};
}

int32_t ORLO_PLUGIN_CALL GetAtomFromString(uint32_t, const char* text, uint32_t* atom) {
  return SLGetAtomFromString(text, atom);
}

int32_t ORLO_PLUGIN_CALL GetServiceObject(uint32_t, SPType layer, uint32_t serviceAtom, ServiceObject** out) {
  return SPManager::Instance().GetServiceObject(layer, serviceAtom, out);
}

int32_t ORLO_PLUGIN_CALL AddService(uint32_t, SPType layer, const char* service, const char* className,
                                    const char* module, const char* instancing, int forceLoad) {
  return SPManager::Instance().AddService(layer, service, className, module, instancing, forceLoad);
}

int32_t ORLO_PLUGIN_CALL RemoveService(uint32_t, SPType layer, const char* service, const char* className,
                                       const char* module, const char* instancing) {
  return SPManager::Instance().RemoveService(layer, service, className, module, instancing);
}

}  // namespace PluginHost
