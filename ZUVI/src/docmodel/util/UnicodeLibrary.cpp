// The Unicode library (ICU) is opened at the first character property the
// model asks for, not linked: the model asks three of it, for its text model
// and font substitution, which a process that only draws pages does not
// reach, while the link had every process map its two libraries (the data
// library alone is 30 MB) and bind them at start-up. Each entry point the
// model calls is defined here and goes to the library's own. Without the
// library (a broken installation) a character has no case, no type and no
// block, as ICU answers for one it does not know.
#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <string>

namespace {

// The library's own names carry its version (u_tolower is u_tolower_72).
#define ORLO_ICU_TEXT(name) #name
#define ORLO_ICU_NAME(name) ORLO_ICU_TEXT(name)

// Opened once and kept for the life of the process.
void* Library() {
  static void* const library = [] {
    const std::string file = "libicuuc.so." + std::to_string(U_ICU_VERSION_MAJOR_NUM);
    return dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  }();
  return library;
}

template <class Entry>
Entry Find(const char* name) {
  void* library = Library();
  return library ? reinterpret_cast<Entry>(dlsym(library, name)) : nullptr;
}

}  // namespace

extern "C" {

UChar32 u_tolower(UChar32 c) {
  static const auto entry = Find<decltype(&::u_tolower)>(ORLO_ICU_NAME(u_tolower));
  return entry ? entry(c) : c;
}

int8_t u_charType(UChar32 c) {
  static const auto entry = Find<decltype(&::u_charType)>(ORLO_ICU_NAME(u_charType));
  return entry ? entry(c) : int8_t(U_UNASSIGNED);
}

UBlockCode ublock_getCode(UChar32 c) {
  static const auto entry = Find<decltype(&::ublock_getCode)>(ORLO_ICU_NAME(ublock_getCode));
  return entry ? entry(c) : UBLOCK_NO_BLOCK;
}

}  // extern "C"
