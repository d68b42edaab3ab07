// Pastes arbitrary bytes as a form widget into one open document. Every
// input must end in a new widget with its field or in nothing: never a
// crash, a read or allocation past the bytes, a widget that lands on the
// page by itself, or a field left in the form without its widget.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "WidgetClipboard.h"
#include "ZUVI/Page.h"

namespace {

using model_logic::Ptr;

struct Fixture {
  Fixture() {
    if (!mlt::LibraryStarted()) std::abort();
    try {
      document = mlt::Open(mlt::WriteFile("widget-clipboard-fuzz.pdf", mlt::PlainPdf(1)));
    } catch (const ServiceObjectException& e) {
      std::fprintf(stderr, "the fixture did not open: %d %ls\n", e.GetCode(), e.GetMessage().c_str());
    }
    if (!document) std::abort();
    document->GetPDDoc(&model);
    if (!model) std::abort();
  }
  int Annots() const {
    _PDPageRec* raw = nullptr;
    document->GetPage(0, &raw);
    const ZUVI::Page page(raw, true);
    int32_t n = -1;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &n);
    return n;
  }
  int Fields() const {
    int32_t n = -1;
    ZUVI_FORMS(PDDocGetNumAFFields)(model, &n);
    return n;
  }

  Ptr<BLDocument> document;
  _PDDocRec* model = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept to the end of the process: the document model's own statics go
  // before a static document would be closed.
  static const Fixture& fixture = *new Fixture;
  const int before = fixture.Fields();
  const forms::AnnotHolder pasted =
      forms::WidgetClipboard::Paste(fixture.model, std::string(reinterpret_cast<const char*>(data), size));
  if (fixture.Annots() != 0) std::abort();
  if (fixture.Fields() != before + (pasted.get() ? 1 : 0)) std::abort();
  if (pasted.get()) {
    _AFPDFieldRec* raw = nullptr;
    ZUVI_FORMS(PDWidgetAnnotGetParent)(pasted.get(), &raw);
    if (!raw) std::abort();
    const forms::FieldHolder field(raw, true);
    // The form grows with every paste; it is emptied so that it stays small.
    ZUVI_FORMS(PDDocRemoveAFField)(fixture.model, field.get());
  }
  return 0;
}
