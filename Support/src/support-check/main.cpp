// orlo-support-check: exercises the support layer of the staged tree from the
// command line: where the folders are, whether the atom table answers, and
// which library the module loader finds for a name.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/dll_module.h"
#include "support-proxy/path_helper.h"

namespace {

// Prints one key=value line for each folder. Wide paths go through w2a, as cout takes narrow text.
int Paths() {
  using namespace PathHelper;
  const auto& exe = GetExecutablePath();
  // The executable path can be absent, which prints as an empty value.
  std::cout << "executable=" << (exe ? *exe : std::string()) << "\n"
            << "app=" << conv::w2a(GetAppDirectory()) << "\n"
            << "resources=" << conv::w2a(GetResourcesDirectory()) << "\n"
            << "core=" << conv::w2a(GetCoreResourcesDirectory()) << "\n"
            << "frameworks=" << GetFrameworksDirectory() << "\n"
            << "plugins=" << GetPluginsDirectory() << "\n"
            << "home=" << conv::w2a(GetHomeDirectory()) << "\n"
            << "documents=" << conv::w2a(GetDocumentsDirectory()) << "\n"
            << "userdata=" << conv::w2a(GetUserDataDirectory()) << "\n"
            << "temporary=" << conv::w2a(GetTemporaryDirectory()) << "\n";
  return 0;
}

// argc and argv hold only what follows the command word; with nothing there the text is "orlo".
int Atoms(int argc, char** argv) {
  // Preset to a recognisable value: if the call leaves it alone, the line shows 43981.
  uint32_t atom = 0xABCDu;
  int rc = SLGetAtomFromString(argc > 0 ? argv[0] : "orlo", &atom);
  std::cout << "atom rc=" << rc << " value=" << atom << "\n";
  // A pointer that is only compared and not read through. It shows whether the call for atom 0
  // wrote to its output: untouched=1 means that it did not.
  const char* text = reinterpret_cast<const char*>(0x1);
  rc = SLGetStringFromAtom(0, &text);
  std::cout << "text rc=" << rc << " untouched=" << (text == reinterpret_cast<const char*>(0x1)) << "\n";
  uint32_t hash = 0xABCDu;
  // The length 3 leaves out the terminating null.
  rc = CalculateSequenceHash("abc", 3, &hash);
  std::printf("hash rc=%d value=%08X\n", rc, hash);
  atom = 0xABCDu;
  rc = SLGetAtomFromStringW(L"wide", &atom);
  std::cout << "watom rc=" << rc << " value=" << atom << "\n";
  return 0;
}

// Returns 1 when the library does not load. A library without the orlo_fixture_name function still
// counts as loaded and prints as "(unnamed)".
int Load(const char* name) {
  DllModule module(name);
  if (!module.IsLoaded()) {
    std::cout << "load failed: " << name << "\n";
    return 1;
  }
  using Where = const char* (*)();
  auto where = module.GetProcAs<Where>("orlo_fixture_name");
  // The function is called while module is still in scope, as its code belongs to that library.
  std::cout << "loaded " << (where ? where() : "(unnamed)") << "\n";
  return 0;
}

int Temp() {
  using namespace PathHelper;
  // Two calls with the same extension, so the output shows whether the names differ.
  std::cout << "file1=" << conv::w2a(GenerateTempFilePath(L".pdf")) << "\n"
            << "file2=" << conv::w2a(GenerateTempFilePath(L".pdf")) << "\n"
            << "name=" << conv::w2a(GenerateTempFileName(L".tmp")) << "\n"
            << "folder=" << GenerateTempFolder() << "\n"
            << "unique=" << GetUniqueNameA() << "\n"
            << "pluginsconfig=" << conv::w2a(GetPluginsConfigPath()) << "\n"
            << "fontcache=" << GetSystemFontCacheDirectory() << "\n";
  return 0;
}

// Turns the success flag into an exit code: true gives 0.
int ClearTemp() { return PathHelper::ClearTemporaryDirectory() ? 0 : 1; }

// The first line must stay a complete synopsis, because main prints only that line after a wrong
// command.
const char kUsage[] =
    "usage: orlo-support-check [paths | atoms [TEXT] | load NAME | temp | clear-temp]\n"
    "       orlo-support-check --help\n"
    "Exercises the support layer of the staged tree; with no command, paths then atoms.\n"
    "  paths           the application's folders\n"
    "  atoms [TEXT]    the atom table's answers for TEXT (orlo)\n"
    "  load NAME       loads the library NAME through the module loader\n"
    "  temp            temporary file and folder names\n"
    "  clear-temp      empties the temporary folder\n"
    "  --help, -h      this text\n";

}  // namespace

// The exit code is 0 for success, 1 when load or clear-temp fails and 2 for a wrong command line.
int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "--help" || cmd == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (cmd == "paths") return Paths();
  // The command word is argv[1], so argc is at least 2 here and the count passed on cannot be
  // negative.
  if (cmd == "atoms") return Atoms(argc - 2, argv + 2);
  // Without a name, load matches nothing below either and ends in the usage error.
  if (cmd == "load" && argc > 2) return Load(argv[2]);
  if (cmd == "clear-temp") return ClearTemp();
  if (cmd == "temp") return Temp();
  // Runs both reports when no command is given; an empty first argument has the same effect.
  if (cmd.empty()) {
    Paths();
    Atoms(0, nullptr);
    return 0;
  }
  // Builds a string from the start of the text up to and including its first newline.
  std::cerr << std::string(kUsage, std::strchr(kUsage, '\n') + 1);
  return 2;
}
