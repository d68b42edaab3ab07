// Small PDF files written by the drawing tests and opened by the real
// document model, and bitmaps of the real render service to draw on.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "ZUVI/TableClient.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"

namespace dt {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

template <class Proc>
Proc DocFn(int slot) {
  return reinterpret_cast<Proc>(g_DocmodelHFT[slot]);
}

// One page with the given content; extra objects are numbered from 5, and
// pageEntries go into the page dictionary as they are.
inline std::string OnePagePdf(const std::string& content, const std::string& resources = "<<>>",
                              const std::vector<std::string>& extraObjects = {},
                              const std::string& mediaBox = "0 0 200 200", const std::string& pageEntries = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Resources " + resources + " " +
          pageEntries + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
  const std::string out = testpdf::MinimalPdf(objects);
  return out;
}

// The document library, started once for the program.
struct Library {
  Library() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "view-logic-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    work = pattern;
    resources = (fs::path(ORLO_STAGE_DIR) / "Resources" / "Core").wstring();
    temp = (work / "temp").wstring();
    user = (work / "user").wstring();
    const _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
    started = g_DocmodelHFT && DocFn<PDInit_Proc>(PDInit_Slot)(&init) == 0;
  }
  ~Library() {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
  }
  static Library& The() {
    static Library library;
    return library;
  }
  std::filesystem::path work;
  std::wstring resources, temp, user;
  bool started = false;
};

// An open document and its first page, closed at the end.
class TestDoc {
 public:
  explicit TestDoc(const std::string& pdfText) {
    Library& lib = Library::The();
    if (!lib.started) return;
    static int serial = 0;
    path_ = (lib.work / ("doc-" + std::to_string(++serial) + ".pdf")).string();
    std::ofstream(path_, std::ios::binary) << pdfText;
    const std::wstring wide = std::filesystem::path(path_).wstring();
    const _PDDocOpenParamsRec params{sizeof params, nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
    if (DocFn<PDDocOpen_Proc>(PDDocOpen_Slot)(&params, &doc_) != 0) {
      doc_ = nullptr;
      return;
    }
    if (DocFn<PDDocAcquirePage_Proc>(PDDocAcquirePage_Slot)(doc_, 0, &page_) != 0) page_ = nullptr;
  }
  ~TestDoc() {
    if (page_) DocFn<PDPageRelease_Proc>(PDPageRelease_Slot)(page_);
    if (doc_) DocFn<PDDocClose_Proc>(PDDocClose_Slot)(doc_);
  }
  TestDoc(const TestDoc&) = delete;
  TestDoc& operator=(const TestDoc&) = delete;
  bool ok() const { return doc_ && page_; }
  _PDPageRec* page() const { return page_; }

 private:
  std::string path_;
  _PDDocRec* doc_ = nullptr;
  _PDPageRec* page_ = nullptr;
};

// The fixture's annotation service, registered under "BLPDAnnotService" at
// the first call: what its handlers drew since the last call.
inline std::string AnnotHandlerLog() {
  static const bool registered = [] {
    EXPECT_EQ(ServiceProviderRegService("BLPDAnnotService", "FakeAnnotService", "../tests/fixtures/view-logic-annots.so",
                                        "single", 0),
              0);
    return true;
  }();
  (void)registered;
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-annots.so").c_str(), RTLD_NOW);
  if (!h) return "(no fixture)";
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(h, "annots_log"))();
  dlclose(h);
  return log;
}

inline Ptr<RenderService> Render() { return SP::GetServiceAs<RenderService>("RenderService"); }

// A white ARGB8p bitmap and a software target on it.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    const auto service = Render();
    const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(0xFFFFFFFFu);
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
  int width;
  int height;
};

// No 8-bit channel of two 0xAARRGGBB pixels differs by more than tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace dt

// Opening a document starts the font catalogue, whose fontconfig patterns
// outlive the program; everything else must be freed.
extern "C" __attribute__((visibility("default"), used)) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
