// What the review tests share: a home folder of their own, the review
// module brought up through the logic-layer provider as its plug-in does,
// and a real document view over a real document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/InitService.h"
#include "graphics/internal/Geometry.h"
#include "service-common/ServiceProviderClient.h"

namespace rvt {

using mlt::Atom;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The code of a client call: what it answered, or the code it raised.
template <class F>
int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}

// A geometry's figures as its sink receives them.
struct Figure {
  std::vector<SLPointF> points;
  bool closed = false;
  bool curved = false;
};
std::vector<Figure> FiguresOf(GGeometry* geometry);

// The test process's own home folder.
const std::string& Home();

// "BLInitReview" registered in the logic-layer provider and looked up.
Ptr<InitService> InitReview();
void UnregisterInitReview();

// A new tool of the input service, or null when no factory answers.
Ptr<BLInputHandler> CreateTool(const char* name);

struct Viewed {
  explicit Viewed(const std::string& path, SLSizeI size = {800, 1000});
  ~Viewed();
  bool ok() const { return view.get() != nullptr; }

  int Dispatch(uint32_t type, uint32_t button, SLPointI at, uint32_t flags = 0);
  SLPointI ToView(unsigned page, SLPointF p);
  SLPointF ToPage(unsigned page, SLPointI p);
  unsigned ToolName();
  int AnnotCount(unsigned page);

  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
};

// Writes the document to `name` in the work folder and checks it with qpdf;
// the path, or empty when the save failed.
std::string SaveCopy(const Ptr<BLDocument>& document, const std::string& name);

// pikepdf's reading of the file's annotations, one line a page annotation:
// page, subtype, rectangle, author, line endings, modification date.
std::string Annots(const std::string& path);

}  // namespace rvt
