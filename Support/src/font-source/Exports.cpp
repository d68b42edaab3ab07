// The library's three doors. Each object is built on first use under the
// thread-safe initialisation of statics; the font list runs the whole
// enumeration on the first caller's thread while later callers wait.
#include "support/FontSource.h"

#include "CMapTables.h"
#include "FontMemory.h"
#include "FontSourceInfo.h"

extern "C" {

IFontSourceInfo* GetFontSourceInfo() {
  static AppleFontApi::FontSourceInfo info;
  return &info;
}

IFontMemoryProvider* GetFontMemoryProvider() {
  // Stateless and never destroyed, so it stays usable during exit.
  static auto* provider = new AppleFontApi::FontMemoryProvider();
  return provider;
}

IFontCMapTableFactory* GetFontCMapTableFactory() {
  static AppleFontApi::FontCMapTableFactory factory;
  return &factory;
}
}
