// A plug-in host that answers from a table, for the rows no folder of
// plug-ins produces, and counts how often it is asked for.
#pragma once

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>

#include "BLFeatures.h"
#include "plugin-host/details/PluginHostService.h"
#include "support-proxy/atoms.h"

namespace fake_host {

// What the host knows of one plug-in.
struct Known {
  // A row left at its defaults is a plug-in the host knows but has not loaded. That differs from
  // having no row, which makes the lookup itself fail.
  bool loaded = false;
  int32_t error = 0;
};

// Only IsPluginLoaded and GetError have an answer. The other questions return 1 and leave their
// out parameter unwritten, so the return value has to be looked at before the result.
class FakePlugin : public SOImpl::CppPluginObjectBase<FakePlugin, SODetails::ServiceObjectTraits> {
 public:
  explicit FakePlugin(Known known) : known_(known) {}
  int32_t GetPluginDescription(const PluginDescription**) { return 1; }
  int32_t GetPluginProductVersion(SLVersion*) { return 1; }
  int32_t GetPluginProductVersionString(const wchar_t**) { return 1; }
  int32_t GetPluginVersion(uint32_t*) { return 1; }
  int32_t GetPluginApiVersion(uint32_t*) { return 1; }
  int32_t IsPluginLoaded(int32_t* out) {
    *out = known_.loaded ? 1 : 0;
    return 0;
  }
  int32_t GetModulePath(const wchar_t**) { return 1; }
  int32_t GetModuleModificationTime(const wchar_t**) { return 1; }
  int32_t IsModuleSigned(int32_t*) { return 1; }
  int32_t GetModulePublisher(const wchar_t**) { return 1; }
  int32_t GetPluginID(uint32_t*) { return 1; }
  int32_t GetPluginType(uint32_t*) { return 1; }
  // Writes the code alone and leaves the message string untouched. The code does not depend on the
  // loaded flag, so a row can pair an error with either value of it.
  int32_t GetError(int32_t* code, SLStringWRef*) {
    *code = known_.error;
    return 0;
  }

 private:
  Known known_;
};

// How a lookup that finds nothing answers.
enum class Miss { kServiceException, kOtherException };

class FakeHost : public SOImpl::CppPluginHostServiceBase<FakeHost, SODetails::ServiceObjectTraits> {
 public:
  FakeHost(std::map<std::string, Known> byName, std::map<std::string, Known> byStem, Miss miss)
      : byName_(std::move(byName)), byStem_(std::move(byStem)), miss_(miss) {}
  int32_t LoadPlugins(const wchar_t*, uint32_t) { return 1; }
  int32_t UnloadPlugins() { return 1; }
  int32_t InitPlugins() { return 1; }
  int32_t DeInitPlugins() { return 1; }
  int32_t GetPluginsCount(uint32_t*) { return 1; }
  int32_t GetCorruptedPluginsCount(uint32_t*) { return 1; }
  int32_t GetPluginByIndex(uint32_t, PluginObject**) { return 1; }
  int32_t GetCorruptedPluginByIndex(uint32_t, PluginObject**) { return 1; }
  // The id is an atom as well, that of the file stem, so both lookups share Answer and differ only
  // in the table.
  int32_t GetPluginByID(uint32_t id, PluginObject** out) { return Answer(byStem_, id, out); }
  int32_t GetPluginByName(uint32_t atom, PluginObject** out) { return Answer(byName_, atom, out); }
  int32_t GetDefaultPath(const wchar_t**) { return 1; }

 private:
  // Turns the atom back into its text, the key of the table. An atom without text counts as a
  // miss, since no key can be made from a null pointer. A miss leaves by an exception and out is
  // not written.
  int32_t Answer(const std::map<std::string, Known>& table, uint32_t atom, PluginObject** out) {
    const char* text = nullptr;
    SLGetStringFromAtom(atom, &text);
    const auto found = text ? table.find(text) : table.end();
    if (found == table.end()) {
      if (miss_ == Miss::kOtherException) throw std::runtime_error("host failure");
      throw ServiceObjectException(0x50017, L"Plugin not found", "Answer");
    }
    *out = static_cast<PluginObject*>(FakePlugin::CreateInstance(found->second).Detach());
    return 0;
  }

  std::map<std::string, Known> byName_, byStem_;
  Miss miss_;
};

// A source of hosts for the registry that counts its calls.
struct Source {
  std::map<std::string, Known> byName, byStem;
  Miss miss = Miss::kServiceException;
  bool empty = false;
  // Get captures the Source by value, yet its copies count on this one counter because the pointer
  // is shared. Atomic, as several threads may ask at once.
  std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

  BLFeatures::HostSource Get() const {
    return [*this] {
      // Counted before the check for empty, so a request that gets no host counts too.
      ++*asked;
      if (empty) return BLFeatures::HostPtr();
      SODetails::BasicServiceObjectPtr<ServiceObject> object = FakeHost::CreateInstance(byName, byStem, miss);
      return BLFeatures::HostPtr::Attach(static_cast<PluginHostService*>(object.Detach()));
    };
  }
};

}  // namespace fake_host
