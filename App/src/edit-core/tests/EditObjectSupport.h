// Edit objects over the real elements of a page, as an editing module makes
// them: the matrix set by SetEditCTM is written to the element by a command
// run through the document, so that one undo takes it back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "MultiSelectTransformer.h"
#include "TestSupport.h"
#include "ZUVI/ZUVI.h"
#include "bl/BLTextSelection.h"
#include "bl/PageElementCommands.h"
#include "bl/detail/EditCoreObject.h"
#include "service-common/so_result.h"
#include "service-common/task.h"
#include "support-proxy/atoms.h"

namespace ect {

using edit::ElementRef;
using edit::Ptr;

inline uint32_t Atom(const char* name) { return mlt::Atom(name); }

// The result code of a call, also when the client wrapper raises it.
template <class F>
int32_t CodeOf(F&& call) {
  try {
    return call();
  } catch (const ServiceObjectException& e) {
    return static_cast<int32_t>(e.GetCode());
  }
}

// A selection of a given type that hands out the given data.
class TestSelection : public SOImpl::CppBLSelectionBase<TestSelection> {
 public:
  TestSelection(uint32_t type, void* data) : type_(type), data_(data) {}
  static Ptr<BLSelection> Make(uint32_t type, void* data) {
    return Ptr<BLSelection>::Attach(static_cast<BLSelection*>(CreateInstance(type, data).Detach()));
  }
  int32_t GetType(unsigned* out) {
    *out = type_;
    return SOResult::kOk;
  }
  int32_t GetSelectionData(void** out) {
    *out = data_;
    return SOResult::kOk;
  }
  int32_t Init(BLDocument*, void*) { return SOResult::kNotPresent; }
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t HitTest(unsigned, const SLPointF*, bool*) { return SOResult::kNotPresent; }
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned*, SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  uint32_t type_;
  void* data_;
};


inline SL::Matrix MatrixOf(_PDEElementRec* element) {
  SLMatrix m{1, 0, 0, 1, 0, 0};
  ZUVI_READ(PDEElementGetMatrix)(element, &m);
  return SL::Matrix(m);
}

inline SL::RectF BoxOf(_PDEElementRec* element) {
  SLRectF box{0, 0, 0, 0};
  ZUVI_READ(PDEElementGetBBox)(element, &box);
  return SL::RectF(box);
}

// Which operation answers `code` instead of working, and after how many
// good calls of it.
struct Failure {
  enum class At { kNone, kGetBounds, kSetEditCTM, kApplyEdit, kDelete };
  At at = At::kNone;
  int after = 0;
  int32_t code = SOResult::kFailed;
};

class TestObject : public SOImpl::CppEditCoreObjectBase<TestObject> {
 public:
  TestObject(Ptr<BLDocument> document, uint32_t page, ElementRef element, uint32_t type)
      : document_(std::move(document)), page_(page), element_(std::move(element)), type_(type) {}

  static Ptr<EditCoreObject> Make(Ptr<BLDocument> document, uint32_t page, ElementRef element, uint32_t type) {
    auto made = CreateInstance(std::move(document), page, std::move(element), type);
    return Ptr<EditCoreObject>::Attach(static_cast<EditCoreObject*>(made.Detach()));
  }
  static TestObject* Of(const Ptr<EditCoreObject>& o) { return static_cast<TestObject*>(o.get()); }

  int32_t GetDoc(BLDocument** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLDocument>(document_).Detach();
    return SOResult::kOk;
  }
  int32_t GetPageIndex(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = page_;
    return SOResult::kOk;
  }
  int32_t GetObjectType(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = type_;
    return SOResult::kOk;
  }
  int32_t IsEqual(EditCoreObject* other, bool* out) {
    if (!other || !out) return SOResult::kInvalidArgument;
    *out = static_cast<TestObject*>(other)->element_.get() == element_.get();
    return SOResult::kOk;
  }
  int32_t HitTestPoint(const SLPointF* p, bool* out) {
    if (!p || !out) return SOResult::kInvalidArgument;
    ++hitTests;
    *out = BoxOf(element_.get()).Contains(SL::PointF(*p));
    return SOResult::kOk;
  }
  // A hit when the element's box meets the rectangle, its corners either way.
  int32_t HitTestRect(const SLRectF* r, bool* out) {
    if (!r || !out) return SOResult::kInvalidArgument;
    ++hitTests;
    const SL::RectF band(std::min(r->x1, r->x2), std::min(r->y1, r->y2), std::max(r->x1, r->x2),
                         std::max(r->y1, r->y2));
    *out = BoxOf(element_.get()).HasIntersection(band);
    return SOResult::kOk;
  }
  int32_t GetObjectSpaceRect(SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetCTM(SLMatrix* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = MatrixOf(element_.get());
    return SOResult::kOk;
  }
  int32_t GetBounds(SLQuad* out) {
    if (!out) return SOResult::kInvalidArgument;
    if (const int32_t f = Fails(Failure::At::kGetBounds)) return f;
    const SL::RectF b = BoxOf(element_.get());
    *out = SL::Quad(SL::PointF(b.Left(), b.Top()), SL::PointF(b.Right(), b.Top()), SL::PointF(b.Left(), b.Bottom()),
                    SL::PointF(b.Right(), b.Bottom()));
    return SOResult::kOk;
  }
  // A correcting object shifts every matrix it is given by `correction`.
  int32_t SetEditCTM(const SLMatrix* m, bool* changed) {
    if (!m || !changed) return SOResult::kInvalidArgument;
    if (const int32_t f = Fails(Failure::At::kSetEditCTM)) return f;
    pending_ = SL::Matrix(*m);
    pending_.h += correction;
    *changed = correction != 0.0f;
    return SOResult::kOk;
  }
  int32_t GetEditBounds(SLQuad*) { return SOResult::kNotPresent; }
  int32_t ApplyEdit() {
    if (const int32_t f = Fails(Failure::At::kApplyEdit)) return f;
    if (useElementCommands) {
      ++applied;
      ChangeElementMatrixParams record{document_, page_, element_, pending_};
      return CodeOf([&] {
        document_->Do(Atom("ChangeElementMatrix"), &record, nullptr);
        return SOResult::kOk;
      });
    }
    _PDEElementRec* element = element_.get();
    const SL::Matrix before = MatrixOf(element);
    const SL::Matrix after = pending_;
    mlt::HookParams hooks{[element, after] { ZUVI_WRITE(PDEElementSetMatrix)(element, &after); },
                          [element, before] { ZUVI_WRITE(PDEElementSetMatrix)(element, &before); }};
    ++applied;
    return Run(hooks);
  }
  int32_t Delete() {
    if (const int32_t f = Fails(Failure::At::kDelete)) return f;
    if (useElementCommands) {
      DeleteElementParams record{document_, page_, element_};
      const int32_t code = CodeOf([&] {
        document_->Do(Atom("DeleteElement"), &record, nullptr);
        return SOResult::kOk;
      });
      deleted = code == SOResult::kOk;
      return code;
    }
    bool* deleted = &this->deleted;
    mlt::HookParams hooks{[deleted] { *deleted = true; }, [deleted] { *deleted = false; }};
    return Run(hooks);
  }
  int32_t GetData(const void**) { return SOResult::kNotPresent; }
  int32_t GetPDEElement(_PDEElementRec** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = ZUVI_READ(PDEElementAcquire)(element_.get());
    return SOResult::kOk;
  }

  _PDEElementRec* element() const { return element_.get(); }

  float correction = 0.0f;
  // The editing module's way: the page-element commands write the matrix
  // and remove the element.
  bool useElementCommands = false;
  Failure failure;
  int applied = 0;
  int hitTests = 0;
  bool deleted = false;

 private:
  int32_t Fails(Failure::At at) {
    if (failure.at != at) return SOResult::kOk;
    if (failure.after-- > 0) return SOResult::kOk;
    return failure.code;
  }
  int32_t Run(mlt::HookParams& hooks) {
    ResultHolder* result = nullptr;
    document_->Do(mlt::HookCommand(), &hooks, &result);
    Ptr<ResultHolder>::Attach(result);
    return SOResult::kOk;
  }

  Ptr<BLDocument> document_;
  uint32_t page_;
  ElementRef element_;
  uint32_t type_;
  SL::Matrix pending_;
};

// The elements of a page in content order, each with a reference of its
// own; the content lock is let go before they are handed out.
inline std::vector<ElementRef> ElementsOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  const ZUVI::Page page(raw, true);
  std::vector<ElementRef> out;
  const auto content = page.GetContent();
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* element = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &element);
    out.emplace_back(element, true);
  }
  return out;
}

inline PDEElementType TypeOf(_PDEElementRec* element) {
  PDEElementType type = PDEElementOther;
  ZUVI_READ(PDEElementGetType)(element, &type);
  return type;
}

inline unsigned UndoDepth(const Ptr<BLDocument>& document) {
  unsigned undo = 0, redo = 0;
  document->GetCommandsStackSize(&undo, &redo);
  return undo;
}

// The fixture page (two filled paths, a text and an image), opened anew for
// every test, with its elements in content order.
class FixturePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    document = mlt::Open(ORLO_EDIT_CORE_DATA_DIR "/objects.pdf");
    ASSERT_TRUE(document);
    elements = ElementsOf(document, 0);
    ASSERT_GE(elements.size(), 4u);
  }

  Ptr<BLDocument> document;
  std::vector<ElementRef> elements;
};

}  // namespace ect
