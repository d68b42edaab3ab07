// The save command as its own program, so that the tests run it as a user
// does: arguments, exit code, messages.
#include <cstring>
#include <iostream>

#include "SaveCommand.h"

namespace {

const char kUsage[] =
    "usage: zuvi-dump-save-driver [--incremental] [--encrypt 2|3|4|4-rc4|5|6 USER OWNER] [--password PW] IN OUT\n"
    "       zuvi-dump-save-driver --help\n"
    "Runs \"zuvi-dump save\" on its own: IN written to OUT in full or as an update.\n"
    "  --incremental   OUT is IN with an update appended\n"
    "  --encrypt R USER OWNER\n"
    "                  OUT is encrypted at revision R with these passwords\n"
    "  --password PW   the password to open IN with\n"
    "  --help, -h      this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  return ZuviDumpSave(argc - 1, argv + 1, std::cout, std::cerr);
}
