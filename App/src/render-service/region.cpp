// GRegion: areas of whole pixels over the library's region.
#include <Graphics/Font.h>
#include <Graphics/Region.h>

#include <memory>

#include "Internal.h"
#include "service-common/so_declare.h"

namespace {

// Takes the edges as given; an area of whole pixels with right and bottom as its outer limits.
Graphics::Region FromRect(const SLRectI& r) { return Graphics::Region(Graphics::Rect<int>(r.left, r.top, r.right, r.bottom)); }

// True when every pixel of `inner` lies in `outer`.
bool Covers(const Graphics::Region& outer, const Graphics::Region& inner) {
  // Takes the outer region away from the inner one and asks whether anything is left. Along one
  // axis, an inner span of 5 to 12 less an outer of 0 to 10 leaves 10 to 12, so it is not covered;
  // 2 to 8 leaves nothing and is. An empty inner region therefore counts as covered. Swapping the
  // operands would answer the opposite question.
  return Graphics::Region::Combine(inner, outer, Graphics::CombineMode::Exclude).IsAreaEmpty();
}

}  // namespace

// Holds its region by value and not through a shared pointer, so two handles do not share an area.
// Offset and the Combine methods change this handle's own region in place; the others only read
// it. Rectangles are turned into regions first, so that both kinds of argument go through the same
// set operations.
class GRegionImpl : public SOImpl::CppGRegionBase<GRegionImpl> {
 public:
  GRegionImpl() = default;
  explicit GRegionImpl(const Graphics::Region& region) : region(region) {}

  int32_t IsAreaEmpty(bool* empty) {
    if (!empty) return SOResult::kInvalidArgument;
    *empty = region.IsAreaEmpty();
    return SOResult::kOk;
  }
  int32_t GetBound(SLRectI* bound) {
    if (!bound) return SOResult::kInvalidArgument;
    // A reference to what the library returns, read at once; the caller gets a copy of the four
    // edges.
    const Graphics::Rect<int>& r = region.GetBound();
    *bound = SLRectI{r.left, r.top, r.right, r.bottom};
    return SOResult::kOk;
  }
  int32_t ContainsPoint(const SLPointI* point, bool* contains) {
    if (!point || !contains) return SOResult::kInvalidArgument;
    *contains = region.Contains(Graphics::Point<int>(point->x, point->y));
    return SOResult::kOk;
  }
  int32_t ContainsRect(const SLRectI* rect, bool* contains) {
    if (!rect || !contains) return SOResult::kInvalidArgument;
    *contains = Covers(region, FromRect(*rect));
    return SOResult::kOk;
  }
  int32_t Contains(GRegion* other, bool* contains) {
    if (!other || !contains) return SOResult::kInvalidArgument;
    // The helper takes a smart pointer, so the raw argument is wrapped after its null test. The
    // other region is then used in place and not copied.
    const Ptr<GRegion> held(other);
    *contains = Covers(region, *GRegionGetInternalRegion(held));
    return SOResult::kOk;
  }
  int32_t HasIntersection(GRegion* other, bool* intersects) {
    if (!other || !intersects) return SOResult::kInvalidArgument;
    const Ptr<GRegion> held(other);
    *intersects = region.HasIntersection(*GRegionGetInternalRegion(held));
    return SOResult::kOk;
  }
  int32_t HasIntersectionWithRect(const SLRectI* rect, bool* intersects) {
    if (!rect || !intersects) return SOResult::kInvalidArgument;
    *intersects = region.HasIntersection(FromRect(*rect));
    return SOResult::kOk;
  }
  int32_t Offset(int32_t dx, int32_t dy) {
    region.Offset(dx, dy);
    return SOResult::kOk;
  }
  int32_t Combine(GRegion* other, GCombineMode mode) {
    if (!other || !RenderServiceModule::IsValidCombineMode(mode)) return SOResult::kInvalidArgument;
    const Ptr<GRegion> held(other);
    // The result is built completely before it replaces the old region, so combining a region with
    // itself still reads intact operands. The current region is the first operand, which decides
    // what is left for modes such as Exclude.
    region = Graphics::Region::Combine(region, *GRegionGetInternalRegion(held), static_cast<Graphics::CombineMode::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t CombineRect(const SLRectI* rect, GCombineMode mode) {
    if (!rect || !RenderServiceModule::IsValidCombineMode(mode)) return SOResult::kInvalidArgument;
    region = Graphics::Region::Combine(region, FromRect(*rect), static_cast<Graphics::CombineMode::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t EnumRects(GRegionEnumRectsProc callback, void* context) {
    if (!callback) return SOResult::kInvalidArgument;
    // The whole list first: a callback that changes the region does not
    // disturb the walk.
    const Graphics::RectList<int> list = region.GetRects();
    for (const Graphics::Rect<int>& r : list.rects) {
      // The callback gets the address of this local, so it has to copy the rectangle if it wants
      // to keep it. An empty list means no call at all, and still kOk.
      const SLRectI copy{r.left, r.top, r.right, r.bottom};
      callback(&copy, context);
    }
    return SOResult::kOk;
  }

  Graphics::Region region;
};

Ptr<GRegion> GRegionCreateInstance() { return RenderServiceModule::Typed<GRegion>(GRegionImpl::CreateInstance()); }

// The region is copied into the handle, so the caller's own one may change or go away afterwards.
Ptr<GRegion> GRegionCreateInstance(const Graphics::Region& region) {
  return RenderServiceModule::Typed<GRegion>(GRegionImpl::CreateInstance(region));
}

// Points into the handle itself: the pointer dies with the handle, and a change made through it
// changes that handle's region. Bitmaps and geometries differ here, as they give out a shared
// pointer.
Graphics::Region* GRegionGetInternalRegion(const Ptr<GRegion>& region) {
  return &static_cast<GRegionImpl*>(region.get())->region;
}

// Only carries the library's font and adds no calls of its own. The font is reached through
// GFontGetInternalFont.
class GFontImpl : public SOImpl::CppGFontBase<GFontImpl> {
 public:
  explicit GFontImpl(std::shared_ptr<Graphics::Font> font) : font(std::move(font)) {}
  std::shared_ptr<Graphics::Font> font;
};

Ptr<GFont> GFontCreateInstance(const std::wstring& name, GFontStyle style, float size) {
  // The style is cast by its number, so the two style enumerations have to agree.
  return GFontCreateInstance(
      std::shared_ptr<Graphics::Font>(new Graphics::Font(name, static_cast<Graphics::FontStyle::Enum>(style), size)));
}

Ptr<GFont> GFontCreateInstance(std::shared_ptr<Graphics::Font> font) {
  return RenderServiceModule::Typed<GFont>(GFontImpl::CreateInstance(std::move(font)));
}

// An unchecked downcast for handles made by GFontCreateInstance; null is for the caller to rule
// out.
std::shared_ptr<Graphics::Font> GFontGetInternalFont(const Ptr<GFont>& font) {
  return static_cast<GFontImpl*>(font.get())->font;
}
