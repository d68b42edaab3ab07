// orlo-plugin-check [--folder DIR] [--mask M]: runs the application's plug-in
// sequence through the "PluginHostService" service (default path, load,
// init, then de-init and unload) and prints the lists of plug-ins as JSON
// with the path of the user's plug-ins configuration, which the load writes.
#include <elf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin-host/PluginApi.h"
#include "plugin-host/details/PluginHostService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "ui/UiBridgeClient.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoService = 3;
constexpr uint32_t kAllTypes = 0xFFFFFFFFu;

// The user-interface bridge client's entry, UI::GetIUiBridge(), as the
// linker names it.
constexpr const char kBridgeEntry[] = "_ZN2UI12GetIUiBridgeEv";

using Json = nlohmann::ordered_json;
using PluginObjectPtr = SODetails::BasicServiceObjectPtr<PluginObject>;

std::string Narrow(const wchar_t* text) { return text ? conv::w2a(text) : std::string(); }

Json ErrorOf(const ServiceObjectException& e) {
  return Json{{"code", e.GetCode()}, {"message", conv::w2a(e.GetMessage())}};
}

Json Describe(PluginObject& p) {
  Json j;
  uint32_t id = 0;
  p.GetPluginID(&id);
  const char* idText = nullptr;
  j["id"] = SLGetStringFromAtom(id, &idText) == 0 && idText ? idText : "";
  const wchar_t* path = nullptr;
  p.GetModulePath(&path);
  j["file"] = Narrow(path);
  const PluginDescription* d = nullptr;
  p.GetPluginDescription(&d);
  j["name"] = d ? Narrow(d->name) : "";
  j["description"] = d ? Narrow(d->description) : "";
  uint32_t type = 0, version = 0, api = 0;
  p.GetPluginType(&type);
  p.GetPluginVersion(&version);
  p.GetPluginApiVersion(&api);
  j["type"] = type;
  j["version"] = version;
  j["apiVersion"] = api;
  int32_t loaded = 0;
  p.IsPluginLoaded(&loaded);
  j["loaded"] = loaded != 0;
  int32_t code = 0;
  SLStringWRefImpl::Holder message;
  p.GetError(&code, message.get());
  j["error"] = Json{{"code", code}, {"message", conv::w2a(message.Text())}};
  return j;
}

// Whether this process has the user-interface bridge: the check runs
// without the user interface, so it has none unless some module gave one.
bool HaveBridge() {
  try {
    return UI::GetIUiBridge() != nullptr;
  } catch (const ServiceObjectException&) {
    return false;
  }
}

template <class T>
bool ReadAt(std::ifstream& in, uint64_t offset, T* out, std::size_t count = 1) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count)));
}

// Whether the library at PATH lists the bridge client's entry among its
// dynamic symbols, whether it imports it or carries it: the plug-in fetches
// the user-interface bridge. Every offset is checked against the file.
bool AsksForTheBridge(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const auto size = static_cast<uint64_t>(in.tellg());
  Elf64_Ehdr header{};
  if (!ReadAt(in, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0)
    return false;
  if (header.e_shoff > size || uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > size - header.e_shoff) return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(in, header.e_shoff, sections.data(), sections.size())) return false;
  const auto within = [size](const Elf64_Shdr& s) { return s.sh_offset <= size && s.sh_size <= size - s.sh_offset; };
  for (const Elf64_Shdr& symbols : sections) {
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size() || !within(symbols)) continue;
    const Elf64_Shdr& strings = sections[symbols.sh_link];
    if (strings.sh_type != SHT_STRTAB || !within(strings)) continue;
    std::vector<char> names(strings.sh_size);
    std::vector<Elf64_Sym> entries(symbols.sh_size / sizeof(Elf64_Sym));
    if (!ReadAt(in, strings.sh_offset, names.data(), names.size()) ||
        !ReadAt(in, symbols.sh_offset, entries.data(), entries.size()))
      return false;
    for (const Elf64_Sym& e : entries) {
      if (e.st_name >= names.size()) continue;
      const char* name = names.data() + e.st_name;
      const std::size_t room = names.size() - e.st_name;
      if (strnlen(name, room) == sizeof kBridgeEntry - 1 && std::memcmp(name, kBridgeEntry, sizeof kBridgeEntry) == 0)
        return true;
    }
  }
  return false;
}

// A plug-in the host gave up on only because this process has no
// user-interface bridge: it asks for the bridge, and it failed with the
// code of a missing object, as the handshake answers without one. It
// cannot be judged here; anything else the host gave up on is corrupted.
bool NeedsUserInterface(const Json& plugin, bool haveBridge) {
  return !haveBridge && plugin["error"]["code"] == PluginApi::kMissingObject &&
         AsksForTheBridge(plugin["file"].get<std::string>());
}

template <class Count, class At>
Json List(Count count, At at) {
  Json list = Json::array();
  uint32_t n = 0;
  count(&n);
  for (uint32_t i = 0; i < n; ++i) {
    PluginObject* raw = nullptr;
    at(i, &raw);
    PluginObjectPtr object = PluginObjectPtr::Attach(raw);
    if (object) list.push_back(Describe(*object));
  }
  return list;
}

const char kUsage[] =
    "usage: orlo-plugin-check [--folder DIR] [--mask M]\n"
    "       orlo-plugin-check --help\n"
    "Loads, starts, stops and unloads the plug-ins as the application does and prints, as JSON, the\n"
    "plug-ins that came up, those that are corrupted and those that need the user interface (they\n"
    "fetch its bridge, which this program has not), with the path of the user's plug-ins\n"
    "configuration.\n"
    "  --folder DIR    the folder the plug-ins are loaded from (the application's)\n"
    "  --mask M        the plug-in types loaded, a number up to 0xFFFFFFFF (all)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 done; 1 a plug-in failed to load; 2 bad arguments; 3 no plug-in host service.\n";

int Usage() {
  std::cerr << std::string(kUsage, std::strchr(kUsage, '\n') + 1);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  bool haveFolder = false;
  uint32_t mask = kAllTypes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
      haveFolder = true;
    } else if (arg == "--mask" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      const unsigned long long value = std::strtoull(text, &end, 0);
      if (!*text || *end || value > kAllTypes || std::strchr(text, '-')) return Usage();
      mask = static_cast<uint32_t>(value);
    } else {
      return Usage();
    }
  }

  SODetails::BasicServiceObjectPtr<PluginHostService> host;
  try {
    host = SP::GetServiceAs<PluginHostService>("PluginHostService");
  } catch (const ServiceObjectException& e) {
    std::cerr << "orlo-plugin-check: " << conv::w2a(e.GetMessage()) << "\n";
    return kExitNoService;
  }
  if (!host) {
    std::cerr << "orlo-plugin-check: no PluginHostService\n";
    return kExitNoService;
  }

  Json out;
  int status = kExitOk;
  try {
    const wchar_t* defaultPath = nullptr;
    host->GetDefaultPath(&defaultPath);
    const std::wstring path = haveFolder ? conv::a2w(folder) : std::wstring(defaultPath ? defaultPath : L"");
    out["folder"] = conv::w2a(path);
    out["config"] = conv::w2a(PathHelper::GetPluginsConfigPath());
    // Like the application: nothing is loaded from an empty path.
    if (!path.empty()) {
      try {
        host->LoadPlugins(path.c_str(), mask);
      } catch (const ServiceObjectException& e) {
        out["loadError"] = ErrorOf(e);
        status = kExitLoadFailed;
      }
      host->InitPlugins();
    }
    out["plugins"] = List([&](uint32_t* n) { return host->GetPluginsCount(n); },
                          [&](uint32_t i, PluginObject** o) { return host->GetPluginByIndex(i, o); });
    const Json failed = List([&](uint32_t* n) { return host->GetCorruptedPluginsCount(n); },
                             [&](uint32_t i, PluginObject** o) { return host->GetCorruptedPluginByIndex(i, o); });
    const bool haveBridge = HaveBridge();
    out["corrupted"] = Json::array();
    out["needsUserInterface"] = Json::array();
    for (const Json& p : failed)
      out[NeedsUserInterface(p, haveBridge) ? "needsUserInterface" : "corrupted"].push_back(p);
    host->DeInitPlugins();
    host->UnloadPlugins();
  } catch (const ServiceObjectException& e) {
    out["error"] = ErrorOf(e);
    status = kExitLoadFailed;
  }
  std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return status;
}
