// The caret annotation: a markup annotation loaded and saved with its markup
// keys; it builds no appearance of its own and keeps the one it was read with.
#pragma once

#include "annotations/MarkupAnnotation.h"

namespace Core {

class CaretAnnotation : public MarkupAnnotation {
 public:
  // No pop-up is made here.
  explicit CaretAnnotation(Repository& repository) : MarkupAnnotation(repository, Caret) {}

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override {
    return MarkupAnnotation::Load(dict, reference);
  }
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
};

}  // namespace Core
