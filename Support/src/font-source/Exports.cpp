// The library's three doors. Each object is built on first use under the
// thread-safe initialisation of statics; the font list runs the whole
// enumeration on the first caller's thread while later callers wait.
#include "support/FontSource.h"

#include <new>

#include "CMapTables.h"
#include "FontMemory.h"
#include "FontSourceInfo.h"

extern "C" {

IFontSourceInfo* GetFontSourceInfo() {
  static AppleFontApi::FontSourceInfo info;
  return &info;
}

IFontMemoryProvider* GetFontMemoryProvider() {
  // Stateless and never destroyed, so it stays usable during exit. It lives
  // in the library's own storage rather than on the heap: once the library
  // is unloaded no pointer to a heap block would remain, and the block would
  // count as leaked.
  alignas(AppleFontApi::FontMemoryProvider) static unsigned char storage[sizeof(AppleFontApi::FontMemoryProvider)];
  static auto* provider = new (storage) AppleFontApi::FontMemoryProvider();
  return provider;
}

IFontCMapTableFactory* GetFontCMapTableFactory() {
  static AppleFontApi::FontCMapTableFactory factory;
  return &factory;
}
}
