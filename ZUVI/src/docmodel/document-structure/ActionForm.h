// What the form actions need of the document's interactive form: the field
// list a reset, submit or import names, and the reset itself. The form
// library's AcroForm implements it, so that the actions stay in this library.
#pragma once

#include <string>
#include <vector>

namespace Core {

class PDFObjectReference;

class IActionForm {
 public:
  // A field named by the reference of its dictionary (byName clear; the
  // reference lives among the document's objects) or by its full name.
  struct FieldDesc {
    PDFObjectReference* reference = nullptr;
    std::wstring name;
    bool byName = false;
  };

  virtual ~IActionForm() = default;
  // Resets the listed fields (include) or every field but them.
  virtual void Reset(const std::vector<FieldDesc>& fields, bool include) = 0;
};

}  // namespace Core
