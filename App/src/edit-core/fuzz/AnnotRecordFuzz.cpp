// Pastes arbitrary bytes as an annotation record into one open document.
// Every input must end in a new annotation, the empty wrapper of a link or a
// clear error: never a crash, a large allocation, an annotation that lands on
// the page by itself, or a file left in the temporary folder (the stamp body
// goes through one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "annot_serialization.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

namespace fs = std::filesystem;
using model_logic::Ptr;

struct Fixture {
  Fixture() {
    if (!mlt::LibraryStarted()) std::abort();
    try {
      document = mlt::Open(mlt::WriteFile("annot-record-fuzz.pdf", mlt::PlainPdf(1)));
    } catch (const ServiceObjectException& e) {
      std::fprintf(stderr, "the fixture did not open: %d %ls\n", e.GetCode(), e.GetMessage().c_str());
    }
    if (!document) std::abort();
    temp = conv::WideToPath(KnownFoldersProxy::TempFolder());
  }
  int Annots() const {
    _PDPageRec* raw = nullptr;
    document->GetPage(0, &raw);
    const ZUVI::Page page(raw, true);
    int32_t n = -1;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &n);
    return n;
  }
  bool TempFolderEmpty() const {
    std::error_code ec;
    return fs::is_empty(temp, ec) || ec;
  }

  Ptr<BLDocument> document;
  fs::path temp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept to the end of the process: the document model's own statics go
  // before a static document would be closed.
  static const Fixture& fixture = *new Fixture;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  try {
    const BL::AnnotWrapper pasted = BL::AnnotSerializer::Read(in, fixture.document);
  } catch (const ServiceObjectException&) {
    // Refused as invalid data or a failed creation: nothing may remain.
  }
  // A pasted annotation belongs to no page until the caller adds it.
  if (fixture.Annots() != 0) std::abort();
  if (!fixture.TempFolderEmpty()) std::abort();
  return 0;
}
