// The part of the open PDF file that the object model resolves references
// through. The file layer's own class replaces this one and keeps GetObjByRef.
#pragma once

#include "objects/PDFObject.h"

namespace Core {

class PDFFile {
 public:
  virtual ~PDFFile() = default;
  // Never null: a missing or free object yields the file's shared null object.
  virtual PDFObject* GetObjByRef(const PDFObjectReference&) { return &null_; }
  PDFObjectNull* GetNullObject() { return &null_; }

 private:
  PDFObjectNull null_;
};

}  // namespace Core
