// fontconfig is opened at the first look-up of an installed font, not linked:
// pages whose fonts are embedded or standard (most) never need one, and
// mapping the library with its XML parser cost every process two libraries
// at start. Each entry point the font code calls is defined here and goes to
// the library's own. Without the library no configuration, pattern, character
// set or object set is made, and the font code finds no installed font, as on
// a machine that has none; the other functions are reached only with objects
// the library made.
#include <cstdarg>

#include <fontconfig/fontconfig.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Fontconfig, CodecLibraries::kFontconfigFile, "fontconfig")

extern "C" {

FcConfig* FcConfigReference(FcConfig* config) {
  ORLO_OPENED_ENTRY(Fontconfig, FcConfigReference);
  return entry ? entry(config) : nullptr;
}
FcPattern* FcPatternCreate(void) {
  ORLO_OPENED_ENTRY(Fontconfig, FcPatternCreate);
  return entry ? entry() : nullptr;
}
FcCharSet* FcCharSetCreate(void) {
  ORLO_OPENED_ENTRY(Fontconfig, FcCharSetCreate);
  return entry ? entry() : nullptr;
}
// Variadic: the library's own takes the list as built here.
FcObjectSet* FcObjectSetBuild(const char* first, ...) {
  ORLO_OPENED_ENTRY(Fontconfig, FcObjectSetVaBuild);
  if (!entry) return nullptr;
  va_list va;
  va_start(va, first);
  FcObjectSet* set = entry(first, va);
  va_end(va);
  return set;
}

void FcConfigDestroy(FcConfig* config) { ORLO_OPENED_FORWARD(Fontconfig, FcConfigDestroy, config); }
FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind) {
  ORLO_OPENED_FORWARD(Fontconfig, FcConfigSubstitute, config, p, kind);
}
void FcDefaultSubstitute(FcPattern* pattern) { ORLO_OPENED_FORWARD(Fontconfig, FcDefaultSubstitute, pattern); }
FcFontSet* FcFontList(FcConfig* config, FcPattern* p, FcObjectSet* os) {
  ORLO_OPENED_FORWARD(Fontconfig, FcFontList, config, p, os);
}
FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp, FcResult* result) {
  ORLO_OPENED_FORWARD(Fontconfig, FcFontSort, config, p, trim, csp, result);
}
void FcFontSetDestroy(FcFontSet* s) { ORLO_OPENED_FORWARD(Fontconfig, FcFontSetDestroy, s); }
void FcObjectSetDestroy(FcObjectSet* os) { ORLO_OPENED_FORWARD(Fontconfig, FcObjectSetDestroy, os); }
void FcPatternDestroy(FcPattern* p) { ORLO_OPENED_FORWARD(Fontconfig, FcPatternDestroy, p); }
FcBool FcPatternAddBool(FcPattern* p, const char* object, FcBool b) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternAddBool, p, object, b);
}
FcBool FcPatternAddCharSet(FcPattern* p, const char* object, const FcCharSet* c) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternAddCharSet, p, object, c);
}
FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternAddInteger, p, object, i);
}
FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternAddString, p, object, s);
}
FcResult FcPatternGetBool(const FcPattern* p, const char* object, int n, FcBool* b) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternGetBool, p, object, n, b);
}
FcResult FcPatternGetCharSet(const FcPattern* p, const char* object, int n, FcCharSet** c) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternGetCharSet, p, object, n, c);
}
FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternGetInteger, p, object, n, i);
}
FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
  ORLO_OPENED_FORWARD(Fontconfig, FcPatternGetString, p, object, n, s);
}
void FcCharSetDestroy(FcCharSet* fcs) { ORLO_OPENED_FORWARD(Fontconfig, FcCharSetDestroy, fcs); }
FcBool FcCharSetAddChar(FcCharSet* fcs, FcChar32 ucs4) { ORLO_OPENED_FORWARD(Fontconfig, FcCharSetAddChar, fcs, ucs4); }
FcBool FcCharSetHasChar(const FcCharSet* fcs, FcChar32 ucs4) {
  ORLO_OPENED_FORWARD(Fontconfig, FcCharSetHasChar, fcs, ucs4);
}

}  // extern "C"
