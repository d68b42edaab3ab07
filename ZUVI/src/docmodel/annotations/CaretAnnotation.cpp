/*
 * Writes a caret annotation by handing the shared markup save a callback that adds only the
 * subtype.
 */
#include "annotations/CaretAnnotation.h"

#include "objects/PDFObject.h"

namespace Core {

PDFObjectReference* CaretAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [](PDFObjectDict& dict) { dict.Put_Opt("Subtype", new PDFObjectName("Caret")); });
  return nullptr;
}

}  // namespace Core
