// What the inserting module's tests share: the module brought up through
// the logic-layer provider as its plug-in does, a real document view over
// a real document with the module's own selections and tools, small files
// written on the fly and saved copies checked with qpdf.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InsertCommon.h"
#include "TestSupport.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "bl/InitService.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "bl/detail/InsertLogicService.h"
#include "service-common/ServiceProviderClient.h"

namespace ilt {

using insert::ElementRef;
using insert::Ptr;
using mlt::Atom;

// The code of a client call: what it answered, or the code it raised.
template <class F>
int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}

// "BLInitInsert" registered with the provider; Init has run once.
Ptr<InitService> InitInsert();
void RegisterInitInsert();
void UnregisterInitInsert();
Ptr<InsertLogicService> Service();

// A stand-in selection and tool for "Transform", for a view whose module
// has not registered its own: each keeps its own share of the object it is
// given.
void RegisterModeStandIns();
struct ModeRecord {
  uint32_t name;
  const void* object;  // the shared object behind the data
};
std::vector<ModeRecord>& ModesMade();

struct Viewed {
  explicit Viewed(const std::string& path);
  ~Viewed();
  bool ok() const { return view.get() != nullptr; }
  // The name of the view's selection, SL::kNoAtom without one.
  uint32_t SelectionName() const;
  // The shared object behind the view's selection.
  template <class T>
  std::shared_ptr<T> Object() const {
    const auto selection = Selection();
    void* data = nullptr;
    if (selection) selection->GetSelectionData(&data);
    return data ? *static_cast<const std::shared_ptr<T>*>(data) : std::shared_ptr<T>();
  }
  Ptr<BLSelection> Selection() const;
  // Puts the "Transform" mode over the element through the module service.
  void Select(unsigned page, const ElementRef& element);

  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
};

// The elements of a page's top-level sequence, and of the container at
// `index` of it.
std::vector<ElementRef> ElementsOf(const Ptr<BLDocument>& document, unsigned page);
std::vector<ElementRef> ElementsInside(const Ptr<BLDocument>& document, unsigned page, int index);
int UndoDepth(const Ptr<BLDocument>& document);

// A one-page file (`width` x `height`) drawing `content` with the given
// resources; `extra` objects are numbered from 6 on.
std::string PagePdf(const std::string& content, const std::string& resources, const std::vector<std::string>& extra,
                    int width = 400, int height = 400);
// Pixels of one colour, as bytes of an RGB sample.
inline const std::string kRed("\xff\x00\x00", 3);
inline const std::string kGreen("\x00\xff\x00", 3);

// An uncompressed RGB image XObject of one colour, with an optional
// opaque soft mask given as an object number.
std::string ImageObject(int width, int height, const std::string& rgb, int smask = 0, const std::string& extra = "");
std::string MaskObject(int width, int height);

// Saves a copy into the work folder and checks it with qpdf; the path, or
// empty after a failure.
std::string SaveCopy(const Ptr<BLDocument>& document, const std::string& name);
// The XObjects a saved page draws, as placements.py prints them: per line
// the name, the matrix in force and the clipping rectangles.
std::string Placements(const std::string& path, int page = 1);
// The six numbers of the matrix of the nth XObject drawn (the writer
// names them anew); empty when absent.
std::vector<float> MatrixOfPlacement(const std::string& placements, int nth);

// A page as pdftoppm draws it at 72 dpi (one pixel a unit, y down).
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // Whether the pixel is white (every channel above 240).
  bool White(int x, int y) const;
  bool Red(int x, int y) const;
};
Raster Render(const std::string& path, int page = 1);

// A white ARGB picture to draw into; Begin gives its target, painting,
// with the given matrix.
struct Canvas {
  Canvas(int width, int height);
  Ptr<GRenderTarget> Begin(const SLMatrix& matrix);
  void End();
  uint32_t Pixel(int x, int y) const;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  int width;
  int height;
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// The output of a tool, failing the test when it does not run.
std::string ToolOutput(const std::vector<std::string>& argv);

}  // namespace ilt
