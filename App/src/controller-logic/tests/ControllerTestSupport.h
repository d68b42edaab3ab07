// What the controller-logic tests share: the services through the real
// providers, documents of the real document model, and a document view that
// serves the few operations the services call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestDocument.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "bl/BLTextSelection.h"
#include "DocumentViewStub.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/atom_of.h"

namespace ct {

using dt::Ptr;
using dt::TestDocument;

// The other modules' tests name atoms through this too.
inline uint32_t Atom(const char* name) { return SL::AtomOf(name); }

// The code of a call, or of the failure it raised.
template <class F>
int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}

template <class I>
Ptr<I> Service(const char* name) {
  return SP::GetServiceAs<I>(name);
}

// A file of the given objects, numbered from 1 in order, the first the
// catalog, with its cross-reference table.
std::string PdfOfObjects(const std::vector<std::string>& objects);

// Several pages of Helvetica text, one string per page; an empty string
// makes a page without text.
std::string TextPdf(const std::vector<std::string>& pages);

// A view over a document: it maps view pixels onto page space one to one,
// counts repaint requests and sets selections and tools as the document view
// does, through the selection and input services.
class TestView : public pdview::DocumentViewStub<TestView> {
 public:
  explicit TestView(Ptr<BLDocument> document) : document_(std::move(document)) {}
  static Ptr<TestView> Make(Ptr<BLDocument> document) {
    auto made = CreateInstance(std::move(document));
    return Ptr<TestView>::Attach(static_cast<TestView*>(static_cast<BLDocumentView*>(made.Detach())));
  }

  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t MapPointToPage(unsigned, const SLPointI* point, SLPointF* out) {
    if (!point || !out) return 3;
    *out = SLPointF{float(point->x), float(point->y)};
    return 0;
  }
  int32_t Invalidate() {
    ++invalidates;
    if (onInvalidate) onInvalidate();
    return 0;
  }
  int32_t SetSelectionAndTool(unsigned atom, void* data, BLInputHandler** out);
  int32_t GetSelection(BLSelection** out) {
    if (!out) return 3;
    *out = Ptr<BLSelection>(selection).Detach();
    return 0;
  }

  void DropDocument() { document_.reset(); }

  int invalidates = 0;
  std::function<void()> onInvalidate;
  Ptr<BLSelection> selection;
  Ptr<BLInputHandler> tool;
  unsigned toolAtom = SL::kNoAtom;

 private:
  Ptr<BLDocument> document_;
};

}  // namespace ct
