// The plug-in side of the host protocol, linked into every plug-in as the
// static library `plugin-entry`: it exports PluginMain, answers the
// handshake and fills the callbacks table. A plug-in supplies only its
// plug-in object and its module-wide description:
//
//   const PluginEntry::ModuleDescription kDescription(L"My Plugin", L"What it does.");
//   class MyPlugin : public PluginEntry::DescribedPlugin { ... };
//   std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
//     return kDescription.Get() ? std::make_unique<MyPlugin>(*kDescription.Get()) : nullptr;
//   }
//
// The object is made in PluginMain (InitInstance) and destroyed by the
// clean-up call (DeInitInstance).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugin-host/PluginApi.h"
#include "service-common/service_object.h"

namespace PluginApi {

// The plug-in version of the plug-ins built with this tree.
inline constexpr uint32_t kPluginVersion = 0x01000001;

// The three texts of a plug-in and the C record through which the host reads
// them; the record points into this object's own strings (a copy points into
// the copy's).
class CppPluginDescription {
 public:
  CppPluginDescription(std::wstring name, std::wstring description, std::wstring legalNotice);
  CppPluginDescription(const CppPluginDescription& other);
  CppPluginDescription& operator=(const CppPluginDescription&) = delete;

  const std::wstring& Name() const { return name_; }
  const std::wstring& Description() const { return description_; }
  const std::wstring& LegalNotice() const { return legalNotice_; }
  const PluginDescription& Record() const { return record_; }

 private:
  void Bind();

  std::wstring name_;
  std::wstring description_;
  std::wstring legalNotice_;
  PluginDescription record_{};
};

}  // namespace PluginApi

namespace PluginEntry {

// The legal-notice format; its one "%s" receives the brand's legal text.
inline constexpr const wchar_t* kLegalNoticeFormat = L"This plug-in is a part of the application. %s";

// A module's description, built once by its static initialiser: the name as
// given, the description and the legal-notice format translated by the
// "LocaleManager" service (untranslated without one), the brand's legal text
// in the format. When the shared locale holder or the brand's text cannot be
// had the description is not built and the module's PluginMain refuses (2).
class ModuleDescription {
 public:
  ModuleDescription(const wchar_t* name, const wchar_t* description);
  ModuleDescription(const ModuleDescription&) = delete;
  ModuleDescription& operator=(const ModuleDescription&) = delete;

  // Null when the build failed.
  const PluginApi::CppPluginDescription* Get() const { return built_.get(); }
  // Why the build failed; empty when it did not.
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<PluginApi::CppPluginDescription> built_;
  std::string error_;
};

// The first "%s" of `format` replaced by `text`, as plain text: a translated
// format is never used as a printf format.
std::wstring FillPlaceholder(const std::wstring& format, const std::wstring& text);

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual uint32_t Type() const = 0;
  virtual uint32_t Version() const = 0;
  // Lives as long as the object; null is refused by the host.
  virtual const PluginDescription* Description() const = 0;
  // The API version the plug-in was built for.
  virtual uint32_t ApiVersion() const { return PluginApi::kApiVersion; }

  // The plug-in's own start-up at the end of the handshake, when the host
  // callbacks are known; a non-zero code fails the handshake.
  virtual int32_t Startup() { return PluginApi::kOk; }
  virtual int32_t Register() { return PluginApi::kOk; }
  virtual int32_t UnRegister() { return PluginApi::kOk; }
  virtual int32_t Init() { return PluginApi::kOk; }
  virtual int32_t DeInit() { return PluginApi::kOk; }
  virtual int32_t Hibernate() { return PluginApi::kOk; }
};

// A plug-in object of the common layout: type, versions and a copy of the
// module-wide description, whose record the handshake hands the host. The
// record points at the module-wide strings, which live until the module is
// unloaded, so it stays valid for the object's whole life.
class DescribedPlugin : public Plugin {
 public:
  DescribedPlugin(uint32_t type, const PluginApi::CppPluginDescription& moduleWide,
                  uint32_t version = PluginApi::kPluginVersion, uint32_t apiVersion = PluginApi::kApiVersion)
      : type_(type),
        version_(version),
        apiVersion_(apiVersion),
        name_(moduleWide.Name()),
        description_(moduleWide.Description()),
        legalNotice_(moduleWide.LegalNotice()),
        record_(moduleWide.Record()) {}

  uint32_t Type() const override { return type_; }
  uint32_t Version() const override { return version_; }
  uint32_t ApiVersion() const override { return apiVersion_; }
  const PluginDescription* Description() const override { return &record_; }

  const std::wstring& Name() const { return name_; }
  const std::wstring& DescriptionText() const { return description_; }
  const std::wstring& LegalNotice() const { return legalNotice_; }

 private:
  uint32_t type_;
  uint32_t version_;
  uint32_t apiVersion_;
  std::wstring name_;
  std::wstring description_;
  std::wstring legalNotice_;
  PluginDescription record_;
};

// Defined by the plug-in; null when its object cannot be made.
std::unique_ptr<Plugin> CreatePlugin();

// Makes the module's one plug-in object, replacing (and destroying) an
// earlier one; false when none can be made.
bool InitInstance();
// Forgets the module's plug-in object, then destroys it; nothing without one.
void DeInitInstance();
// The module's plug-in object, null when there is none.
Plugin* Instance();

// The host as the handshake introduced it; every call answers 2 before the
// handshake.
namespace Host {
int32_t GetServiceObject(SPType layer, uint32_t serviceAtom, ServiceObject** out);
int32_t AddService(SPType layer, const char* service, const char* className, const char* module,
                   const char* instancing, int forceLoad);
int32_t RemoveService(SPType layer, const char* service, const char* className, const char* module,
                      const char* instancing);
int32_t GetAtomFromString(const char* text, uint32_t* atom);
// The host context (the plug-in's id at the host).
uint32_t Context();
}  // namespace Host

// Looks a service up through the host: the atom of the name from the host's
// GetAtomFromString, then the host's GetServiceObject for the layer. The
// result codes of both calls are not examined: a null pointer means that
// the service was not found. The caller owns the reference.
namespace ServiceProvider {
SODetails::BasicServiceObjectPtr<ServiceObject> GetService(SPType layer, const char* name);
}  // namespace ServiceProvider

}  // namespace PluginEntry
