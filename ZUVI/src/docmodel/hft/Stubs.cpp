// Slots that have no working form: the generated ones (kind S) answer "not
// implemented" whatever they are given; the ones below (kind C) check what
// they must first. None touches anything.
#include "hft/Functions.h"

#define ZUVI_STUB(ret, name, params) \
  extern "C" ret name params { return PDResultNotImplemented; }
#include "hft/Stubs.inc"

extern "C" {

int32_t PDDocGetID(_PDDocRec* doc, void*, uint32_t, void*, uint32_t) {
  return doc ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t PDDocSetOpenAction(_PDDocRec* doc, _PDActionRec* action) {
  return doc && action ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t PDDocSetOpenDestination(_PDDocRec* doc, _PDDestRec* dest) {
  return doc && dest ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t PDActionCreateNext(_PDActionRec* action, uint32_t, _PDActionRec** out) {
  return action && out ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t PDActionCreateChild(_PDActionRec* action, uint32_t, _PDActionRec** out) {
  return action && out ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t PDEFontGetName(_PDEFontRec* font, void* out) {
  return font && out ? PDResultNotImplemented : PDResultInvalidArgument;
}

// The record's second 32-bit word must be non-zero.
int32_t PDECreateInlineImage(const void* attrs, const void* data, _PDEElementRec**) {
  if (!attrs || !data) return PDResultInvalidArgument;
  const auto* words = static_cast<const uint32_t*>(attrs);
  return words[1] == 0 ? PDResultInvalidArgument : PDResultNotImplemented;
}

int32_t PDECreatePatternShading(_PDEShadingRec* shading, _PDEPatternRec** out) {
  return shading && out ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t AFExportFDF(_PDDocRec* doc, const void*, uint32_t* size) {
  return doc && size ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t AFImportFDF(_PDDocRec* doc, const void* source) {
  return doc && source ? PDResultNotImplemented : PDResultInvalidArgument;
}

int32_t AFPDFieldGetParent(_AFPDFieldRec* field, _AFPDFieldRec** out) {
  return field && out ? PDResultNotImplemented : PDResultInvalidArgument;
}

}  // extern "C"
