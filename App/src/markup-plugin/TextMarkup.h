// The text-markup selection, its service-object form and the provider that
// turns pointer drags on a document view into its character range. The
// classes are exported by the markup plug-in for the tools that make
// highlight, underline and strike-out annotations.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

#define MARKUP_EXPORT __attribute__((visibility("default")))

namespace markup {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// The atom of "TextMarkup", the selection's type, and of "RenderService".
uint32_t TextMarkupAtom();
uint32_t RenderServiceAtom();

}  // namespace markup

// A run of page text marked for a text-markup annotation: the character
// range, its outline on each page (filled in one colour) and the
// quadrilaterals of the characters of the page built last while the range
// was open. All in page space.
class MARKUP_EXPORT TextMarkupSelection {
 public:
  // Raises the provider's or the render service's ServiceObjectException
  // when the render service or the brush cannot be had.
  TextMarkupSelection(const markup::Ptr<BLDocument>& document, uint32_t argb);

  // A non-empty range also keeps its pages loaded.
  void SetCharRange(const ZUVI::CharRange& range);
  ZUVI::CharRange GetCharRange() const;
  void PreventPagesUnload();
  void TrueRangeComplete(bool complete) { complete_ = complete; }
  bool IsTrueRangeComplete() const { return complete_; }

  ZUVI::CharRange GetSelectionRangeOnPage(unsigned page) const;
  // One rectangle per left-to-right run of a line, one closed figure per
  // rotated or skewed character; none for a page without text or without
  // part of the range. While the range is open it also gathers the quads.
  markup::Ptr<GGeometry> CreateSelectionGeometryForPage(unsigned page);

  void Draw(GRenderTarget* target, unsigned page);
  // `hit` is written only when the page has an outline.
  void HitTest(unsigned page, const SLPointF& point, bool* hit);
  // The page of the range's begin and its outline's bounds; the zero
  // rectangle when that page has no outline.
  void GetDestination(unsigned* page, SLRectF* rect);

  const std::vector<SL::Quad>& GetQuads() const { return quads_; }
  uint32_t GetColor() const { return color_; }
  const std::vector<ZUVI::Page>& KeptPages() const { return kept_; }

 private:
  uint32_t PageIndexOf(const ZUVI::CharIterator& position) const;
  // The range's pages, lower first; false for an empty range.
  bool RangePages(uint32_t* first, uint32_t* last) const;

  markup::Ptr<BLDocument> document_;
  ZUVI::CharIterator begin_;
  ZUVI::CharIterator end_;
  std::vector<ZUVI::Page> kept_;
  markup::Ptr<RenderService> render_;
  markup::Ptr<GBrush> brush_;
  std::vector<SL::Quad> quads_;
  uint32_t color_;
  bool complete_ = false;
};

// The selection as a view's selection: type "TextMarkup", drawn, hit-tested
// and scrolled to, its quads read by the review tools.
class TextMarkupSelectionSO : public SOImpl::CppBLSelectionBase<TextMarkupSelectionSO> {
 public:
  void Set(std::shared_ptr<TextMarkupSelection> selection) { selection_ = std::move(selection); }

  int32_t GetType(unsigned* out);
  int32_t Init(BLDocument*, void*) { return SOResult::kNotPresent; }
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t GetSelectionData(void**) { return SOResult::kNotPresent; }
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long* count);
  // The buffer takes GetNumQuads entries.
  int32_t GetQuadPoints(SLQuad* quads);

 private:
  std::shared_ptr<TextMarkupSelection> selection_;
};

// A new service object over the selection, one reference for the caller.
MARKUP_EXPORT markup::Ptr<BLSelection> CreateTextMarkupSelection(std::shared_ptr<TextMarkupSelection> selection);

// A point of a drag: its page (kNoPage for none) and its place there.
struct MARKUP_EXPORT SelectPoint {
  uint32_t page = markup::kNoPage;
  SL::PointF point;
  bool IsValid() const { return page != markup::kNoPage; }
};

// A character found in an area, with its quadrilateral.
struct MARKUP_EXPORT CharQuad {
  ZUVI::CharIterator position;
  SL::Quad quad;
};

// Turns a drag on a view (device points) into the range of a selection.
// The view is not held and must outlive the provider.
class MARKUP_EXPORT TextMarkupSelectionProvider {
 public:
  TextMarkupSelectionProvider(BLDocumentView* view, std::shared_ptr<TextMarkupSelection> selection)
      : view_(view), selection_(std::move(selection)) {}

  bool OnLButtonDown(const SLPointI& point);
  bool OnMouseMove(bool pressed, const SLPointI& point);
  void OnLButtonUp(const SLPointI& point);
  bool SelectRect();
  uint32_t GetPageIndex() const { return locked_; }
  void ResetPageIndex() { locked_ = markup::kNoPage; }

  ZUVI::CharIterator CalculateCaretPosition(const SelectPoint& p, const SelectPoint& q);
  SL::RectF GetSelectionRect(const SelectPoint& p, const SelectPoint& q);
  void GetCharsInPageRect(uint32_t page, const SL::RectF& area, std::vector<CharQuad>& out);
  ZUVI::CharIterator GetNearestChar(const SL::PointF& point, const std::vector<CharQuad>& list);

  const SelectPoint& Anchor() const { return anchor_; }
  const SelectPoint& Current() const { return current_; }

  static bool HitTest(BLDocumentView* view, const SLPointI& point);
  static ZUVI::CharIterator GetCharAtSelectPoint(BLDocument* document, const SelectPoint& point);
  static float DistanceToQuad(const SL::PointF& point, const SL::Quad& quad);
  static float DistanceToSegment(const SL::PointF& point, const SL::PointF& a, const SL::PointF& b);

 private:
  // The page under a device point and the point mapped onto it.
  SelectPoint AtDevice(const SLPointI& point) const;
  markup::Ptr<BLDocument> Document(const char* function) const;

  SelectPoint current_;
  SelectPoint anchor_;
  BLDocumentView* view_;
  std::shared_ptr<TextMarkupSelection> selection_;
  uint32_t locked_ = markup::kNoPage;
};
