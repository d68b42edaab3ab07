// The page renderer's own code: the images cache, the draw context, the
// element views and the content traversal. The module, its tests and the
// zuvi-render driver share it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "graphics/internal/BitmapCache.h"
#include "graphics/internal/GlyphRun.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "pdview/PageRenderService.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace pdview {

struct NestingState;

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

namespace zd = ZUVI::_Detail;
using ContentW = zd::WrapperBase<_PDEContentRec*, zd::PDEContentTraits>;
using ElementW = zd::WrapperBase<_PDEElementRec*, zd::PDEElementTraits>;
using XObjectW = zd::WrapperBase<_PDEXObjectRec*, zd::PDEXObjectTraits>;
using XGroupW = zd::WrapperBase<_PDEXGroupRec*, zd::PDEXGroupTraits>;
using GStateW = zd::WrapperBase<_PDEGStateRec*, zd::PDEGStateTraits>;
using ClipW = zd::WrapperBase<_PDEClipRec*, zd::PDEClipTraits>;
using ColorW = zd::WrapperBase<_PDEColorRec*, zd::PDEColorTraits>;
using PatternW = zd::WrapperBase<_PDEPatternRec*, zd::PDEPatternTraits>;
using SoftMaskW = zd::WrapperBase<_PDESoftMaskRec*, zd::PDESoftMaskTraits>;
using OCConfigW = zd::WrapperBase<_PDOCConfigRec*, zd::PDOCConfigTraits>;
using OCMDW = zd::WrapperBase<_PDOCMDRec*, zd::PDOCMDTraits>;
using AnnotW = zd::WrapperBase<_PDAnnotRec*, zd::PDAnnotTraits>;
using TextItemW = zd::WrapperBase<_PDETextItemRec*, zd::PDETextItemTraits>;
using TextStateW = zd::WrapperBase<_PDETextStateRec*, zd::PDETextStateTraits>;
using FontW = zd::WrapperBase<_PDEFontRec*, zd::PDEFontTraits>;
using ColorSpaceW = zd::WrapperBase<_PDEColorSpaceRec*, zd::PDEColorSpaceTraits>;

// Element kinds as the document model reports them.
enum ElementKind : int32_t {
  kElementOther = 0,
  kElementContainer = 1,
  kElementPlace = 2,
  kElementPath = 3,
  kElementText = 4,
  kElementInlineImage = 5,
  kElementXObject = 6,
  kElementShading = 7,
};
enum XObjectKind : int32_t { kXObjectForm = 0, kXObjectImage = 1 };
enum PaintOp : uint8_t { kPaintStroke = 1, kPaintFill = 2, kPaintEvenOdd = 4 };

// ------------------------------------------------------------------ monitor

struct RenderMonitor {
  bool (*renderCancelled)(void* userData) = nullptr;
  void (*renderUpdated)(void* userData) = nullptr;
  void* userData = nullptr;
};
bool IsCancelled(const RenderMonitor* monitor);
void NotifyUpdated(const RenderMonitor* monitor);

// ------------------------------------------------------------- images cache

// One bitmap kept in the process-wide bitmap cache, which may drop it while
// it is unlocked.
class CacheHolder {
 public:
  explicit CacheHolder(const Ptr<GBitmap>& bitmap);
  ~CacheHolder();
  CacheHolder(const CacheHolder&) = delete;
  CacheHolder& operator=(const CacheHolder&) = delete;
  Ptr<GBitmap> Lock();
  void Unlock();

 private:
  Ptr<GBitmapCache> cache_;
  uint32_t id_ = 0;
};

class CacheRef {
 public:
  CacheRef() = default;
  explicit CacheRef(const Ptr<GBitmap>& bitmap);
  Ptr<GBitmap> Lock();
  void Unlock();

  class ScopedLock {
   public:
    explicit ScopedLock(CacheRef& ref) : bitmap_(ref.Lock()), ref_(ref) {}
    ~ScopedLock() {
      if (bitmap_) ref_.Unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    const Ptr<GBitmap>& Bitmap() const { return bitmap_; }

   private:
    Ptr<GBitmap> bitmap_;
    CacheRef& ref_;
  };

 private:
  std::shared_ptr<CacheHolder> holder_;
};

class ImagesCache {
 public:
  void PutBitmap(uint64_t key, const Ptr<GBitmap>& bitmap);
  Ptr<GBitmap> GetBitmap(uint64_t key);
  std::size_t KeyCount();
  // A page starts drawing: the images none of the last kPagesKept pages
  // begun drew go, so that a book keeps the pictures of the pages being
  // drawn, within the bitmap cache's quota, not every picture it drew.
  // Without calls the quota alone bounds them.
  void PageBegun();
  static constexpr uint32_t kPagesKept = 16;

 private:
  struct Entry {
    CacheRef ref;
    uint32_t page = 0;  // the page begun last when it was drawn from last
  };
  std::mutex mutex_;
  std::map<uint64_t, Entry> entries_;
  uint32_t page_ = 0;
};

// ------------------------------------------------------------ image decoder

// Sample access for packed rows of 1, 2, 4, 8 or 16 bits; both functions are
// null for any other depth.
struct BitPacker {
  using PackFn = void (*)(uint8_t* buffer, std::size_t index, uint16_t value);
  using UnpackFn = uint16_t (*)(const uint8_t* buffer, std::size_t index);
  explicit BitPacker(int32_t bits);
  PackFn Pack = nullptr;
  UnpackFn Unpack = nullptr;
};

// Holds a bitmap locked for writing (or reading) for its own lifetime.
class AutoBitmapLock {
 public:
  AutoBitmapLock(const Ptr<GBitmap>& bitmap, GLockMode mode, const SLRectI* rect = nullptr);
  ~AutoBitmapLock();
  AutoBitmapLock(const AutoBitmapLock&) = delete;
  AutoBitmapLock& operator=(const AutoBitmapLock&) = delete;
  const GLockedData& Data() const { return data_; }

 private:
  Ptr<GBitmap> bitmap_;
  GLockedData data_{};
};

// Room for a soft mask's matte colour: the most components a colour has
// (the model writes every value of /Matte, up to this many).
inline constexpr std::size_t kMatteValues = 32;

// Largest decoded bitmap; bigger images are read from every k-th sample.
inline constexpr int64_t kMaxDecodedPixels = int64_t(1) << 26;

namespace ImageDecoder {
Ptr<GBitmap> DecodeImageXObject(Ptr<RenderService> service, const XObjectW& xobject, const RenderMonitor* monitor);
Ptr<GBitmap> DecodeInlineImage(Ptr<RenderService> service, const ElementW& element, const RenderMonitor* monitor);
// The step between the samples read for an image of this size (1 when it fits).
int32_t SampleStep(int32_t width, int32_t height);
}  // namespace ImageDecoder

// -------------------------------------------------------------- draw context

struct BrushPair {
  Ptr<GBrush> paint;
  Ptr<GBrush> shape;  // set only by some pattern paints
};

// A colour with the rendering intent it is converted under; no colour is
// black.
struct InheritedPaint {
  ColorW color;
  int32_t intent = 0;
};

class GlyphOutlines;
// The line parameters a stroke is drawn with; the defaults of a page.
struct LineState {
  float width = 1.0f;
  GStrokeParams params{0, 0, 10.0f, GDashPattern{0.0f, {}, 0}};
};

class DrawContext {
 public:
  DrawContext(const Ptr<RenderService>& service, const Ptr<GRenderTarget>& target, const OCConfigW& ocConfig,
              const SLRectI* bounds);
  DrawContext(const DrawContext&) = default;
  DrawContext& operator=(const DrawContext&) = default;

  void PushState();
  void PopState();
  void SetGState(const GStateW& gstate);
  // Whether SetGState(gstate) changes the target's state (a blend mode, a
  // soft mask), which a caller then saves first; otherwise it only changes
  // this context.
  bool GStateChangesTarget(const GStateW& gstate) const;
  void SetClip(const ClipW& clip);
  BrushPair CreateFillBrush(const GStateW& gstate);
  BrushPair CreateStrokeBrush(const GStateW& gstate);
  BrushPair CreateBrush(const ColorW& color, int32_t intent, float opacity, const SL::Matrix& matrix);
  void FillGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate);
  void FillTextGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate);
  // The run filled as one text geometry by the target's text path; false
  // (nothing drawn) when the target has none.
  bool FillGlyphRun(const GGlyphRun& run, const GStateW& gstate);
  // Whether the target keeps text that makes no marks (a print target),
  // asked once; and such a run handed to it.
  bool KeepsUnmarkedText();
  void KeepUnmarkedGlyphRun(const GGlyphRun& run);
  void StrokeGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate);
  void FillAndStrokeGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate);

  const Ptr<RenderService>& Service() const { return service_; }
  const Ptr<GRenderTarget>& Target() const { return target_; }
  const SLRectI& Bounds() const { return bounds_; }
  void SetBounds(const SLRectI& bounds) { bounds_ = bounds; }
  const OCConfigW& OCConfig() const { return ocConfig_; }
  const SL::Matrix& BaseMatrix() const { return baseMatrix_; }
  const GStateW& PaintOverride() const { return override_; }
  void SetPaintOverride(const GStateW& gstate) {
    override_ = gstate;
    runBrushState_.reset();
  }
  // The colours of the state a form is drawn in (at its Do), which stand in
  // for the colours its content leaves unset.
  void SetInheritedPaints(const InheritedPaint& fill, const InheritedPaint& stroke) {
    inheritedFill_ = fill;
    inheritedStroke_ = stroke;
    runBrushState_.reset();
  }
  // The colour `gstate` paints with here: its own, else the Type 3 text's,
  // else the one inherited from the enclosing form's Do.
  InheritedPaint ResolvePaint(const GStateW& gstate, bool stroke) const;
  // The line state of the Do a form is drawn at, which stands in for the
  // line parameters its content leaves unset.
  void SetInheritedLine(const LineState& line) { inheritedLine_ = line; }
  // The line state `gstate` strokes with here: its own parameters, the
  // Type 3 text's for those a glyph leaves unset, else those inherited from
  // the enclosing form's Do.
  LineState ResolveLine(const GStateW& gstate) const;
  // The opacities of the Do a form without a group of its own is drawn at,
  // which stand in for those its content leaves unset.
  void SetInheritedAlphas(float fill, float stroke) {
    inheritedFillAlpha_ = fill;
    inheritedStrokeAlpha_ = stroke;
    runBrushState_.reset();
  }
  // The fill or stroke opacity of `gstate` here: its own, else the one
  // inherited from the enclosing form's Do.
  float ResolveAlpha(const GStateW& gstate, bool stroke) const;
  // In a form drawn straight onto the target at a Do, a Normal blend mode
  // its content sets replaces the one of the Do.
  void SetOwnNormalBlends(bool on) { ownNormalBlends_ = on; }
  // The nesting of contents and forms of the drawing call this context
  // belongs to; a context made for a form inside the call shares its caller's.
  NestingState& Nesting() const { return *nesting_; }
  void ShareNestingWith(const DrawContext& caller) {
    nesting_ = caller.nesting_;
    glyphs_ = caller.glyphs_;
  }
  // The glyph outlines built so far by the drawing call (shared as the
  // nesting is), or lent to it with those of earlier calls.
  GlyphOutlines& Glyphs() const { return *glyphs_; }
  void UseGlyphs(std::shared_ptr<GlyphOutlines> glyphs) {
    if (glyphs) glyphs_ = std::move(glyphs);
  }

 private:
  void Fill(const Ptr<GGeometry>& geometry, const GStateW& gstate, bool text);
  // A solid brush of `argb`. Brushes cannot change once made, so those made
  // last are handed out again for their colours: a page of text fills item
  // after item in one colour, or a few.
  Ptr<GBrush> SolidBrush(uint32_t argb);
  // The opacity of a paint: its own, times the Type 3 text's fill opacity.
  float PaintAlpha(const GStateW& gstate, bool stroke) const;

  Ptr<RenderService> service_;
  Ptr<GRenderTarget> target_;
  SLRectI bounds_;
  OCConfigW ocConfig_;
  SL::Matrix baseMatrix_;
  GStateW override_;
  InheritedPaint inheritedFill_;
  InheritedPaint inheritedStroke_;
  LineState inheritedLine_;
  float inheritedFillAlpha_ = 1.0f;
  float inheritedStrokeAlpha_ = 1.0f;
  bool ownNormalBlends_ = false;
  std::shared_ptr<NestingState> nesting_;
  std::shared_ptr<GlyphOutlines> glyphs_;
  bool glyphRunsRefused_ = false;
  // The target's run filler, once asked for; without one, runs go by name.
  bool glyphFillerAsked_ = false;
  enum class Unmarked : uint8_t { kNotAsked, kKept, kRefused };
  Unmarked keepsUnmarked_ = Unmarked::kNotAsked;
  GGlyphRunFiller glyphFiller_{nullptr};
  // The last few solid brushes made, by colour: text often goes back and
  // forth between two or three colours (links, headings, body).
  static constexpr size_t kSolidBrushes = 4;
  std::array<Ptr<GBrush>, kSolidBrushes> solidBrushes_;
  std::array<uint32_t, kSolidBrushes> solidArgbs_{};
  size_t solidNext_ = 0;
  // Whether the brush CreateBrush made last is a solid colour.
  bool lastBrushSolid_ = false;
  // The solid fill of the glyph runs drawn last, and the state (held, so
  // that no other record takes its address) and device matrix it was made
  // for: the items of a text that share one state fill alike. Forgotten when
  // what a paint resolves through (the override, the inherited paints and
  // opacities) changes.
  GStateW runBrushState_;
  SL::Matrix runBrushMatrix_;
  BrushPair runBrush_;
};

// The target's state for one scope: pushed now, popped when the scope ends.
class AutoTargetState {
 public:
  explicit AutoTargetState(const Ptr<GRenderTarget>& target);
  ~AutoTargetState();
  AutoTargetState(const AutoTargetState&) = delete;
  AutoTargetState& operator=(const AutoTargetState&) = delete;

 private:
  Ptr<GRenderTarget> target_;
};

// A layer of the target for one scope, composited when the scope ends.
class LayerScope {
 public:
  LayerScope(const Ptr<GRenderTarget>& target, const GLayerParams& params);
  ~LayerScope();
  LayerScope(const LayerScope&) = delete;
  LayerScope& operator=(const LayerScope&) = delete;

 private:
  Ptr<GRenderTarget> target_;
};

uint32_t ApplyOpacity(float opacity, uint32_t argb);

namespace DrawUtils {
GBlendMode ConvertBlendMode(int32_t mode);
int32_t ConvertLineCap(int32_t cap);
int32_t ConvertLineJoin(int32_t join);
GInterpolationMode SetupInterpolation(SLSizeI imageSize, bool forceHighQuality, const SL::Matrix& unitToDevice);
// The sampling of a colour image (and of its soft or explicit mask): filtered
// up to twice its pixel size, its pixels shown beyond. Stencil masks keep
// SetupInterpolation.
GInterpolationMode SetupImageInterpolation(SLSizeI imageSize, const SL::Matrix& unitToDevice);
SL::RectF MapRectToPixelBounds(const SL::RectF& rect, const SL::Matrix& matrix);
SL::RectF GetElementBound(const ElementW& element);
SL::RectF GetClipBound(const ClipW& clip);
// A text's device box grown to where its glyphs' ink may reach.
SL::RectF WithGlyphReach(const SL::RectF& device);
// The clip's box on the device, its text members' glyphs reaching past
// their boxes as well: what an element under the clip may paint.
SL::RectF ClipDeviceBound(const ClipW& clip, const SL::Matrix& ctm);
GStrokeParams CreateStrokeParameters(const GStateW& gstate);
// The line state of `gstate`, with the parameters it inherits (and those it
// cannot answer) taken from `inherited`.
LineState ReadLineState(const GStateW& gstate, const LineState& inherited);
Ptr<GGeometry> CreateGeometryFromPath(const Ptr<RenderService>& service, const ElementW& element);
Ptr<GGeometry> CreateGeometryFromTextItem(const Ptr<RenderService>& service, const TextItemW& item,
                                          const TextStateW& textState, const FontW& font,
                                          const RenderMonitor* monitor);
Ptr<GGeometry> CreateGeometryFromText(const Ptr<RenderService>& service, const ElementW& element);
// Text-space scaling [Th * size / 100, 0, 0, size, 0, rise].
SL::Matrix TextScaling(float size, float horizontalScaling, float rise);
}  // namespace DrawUtils

// --------------------------------------------------------------- the views

namespace ContentView {
void Draw(DrawContext& context, const ContentW& content, ImagesCache* cache, const RenderMonitor* monitor);
}
void _DrawContent(DrawContext& context, const ContentW& content, ImagesCache* cache, const RenderMonitor* monitor);
void _DrawElement(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
void _DrawGraphic(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);

namespace XObjectView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
}
namespace FormXObjectView {
void Draw(DrawContext& context, const XObjectW& xobject, const GStateW& gstate, ImagesCache* cache,
          const RenderMonitor* monitor);
void Draw(DrawContext& context, const XObjectW& xobject, float opacity, ImagesCache* cache,
          const RenderMonitor* monitor);
}  // namespace FormXObjectView
namespace PathView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
}
namespace TextView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
}
// The decoded bitmap of an image (or of an image's soft or explicit mask),
// from the cache when it holds one; null when the image does not decode.
Ptr<GBitmap> CreateDrawBitmap(Ptr<RenderService> service, const XObjectW& xobject, ImagesCache* cache,
                              const RenderMonitor* monitor);
Ptr<GBitmap> CreateDrawBitmap(Ptr<RenderService> service, const ElementW& element, ImagesCache* cache,
                              const RenderMonitor* monitor);
Ptr<GBitmap> CreateMaskBitmap(Ptr<RenderService> service, const XObjectW& xobject, ImagesCache* cache,
                              const RenderMonitor* monitor);
// Replaces the target's opacity mask by one that lets everything through.
void OverrideSoftMask(Ptr<RenderService> service, Ptr<GRenderTarget> target);

namespace InlineImageView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
}
namespace ImageXObjectView {
void Draw(DrawContext& context, const XObjectW& xobject, const GStateW& gstate, ImagesCache* cache,
          const RenderMonitor* monitor);
}
namespace ShadingView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor);
}

// How deep contents may nest (containers, forms, glyph procedures, tiling
// cells, mask groups) before the drawing stops going down.
inline constexpr int kMaxContentNesting = 64;

// ------------------------------------------------------- pages and annotations

enum DrawFlags : unsigned char { kDrawPrinting = 1, kDrawNoContent = 2, kDrawNoAnnots = 4 };

namespace PageView {
void Draw(DrawContext& context, const ZUVI::Page& page, float zoom, PDRotate viewRotation, unsigned char flags,
          ImagesCache* cache, const RenderMonitor* monitor);
}
void RenderAnnot(DrawContext& context, const AnnotW& annot, float zoom, PDRotate viewRotation, PDRotate pageRotation,
                 unsigned char flags, ImagesCache* cache, const RenderMonitor* monitor);

}  // namespace pdview

// The render context's images cache, as the module's drawing calls take it.
std::shared_ptr<pdview::ImagesCache> PageRenderContext_GetImagesCache(PageRenderContext* context);
// Glyph outlines lent by the render context to one drawing call at a time
// (null without a context), given back when the call is done. Outlines lent
// before the context's caches were purged are not taken back.
struct GlyphOutlinesLoan {
  std::shared_ptr<pdview::GlyphOutlines> glyphs;
  uint64_t generation = 0;
};
GlyphOutlinesLoan PageRenderContext_LendGlyphOutlines(PageRenderContext* context);
void PageRenderContext_GiveBackGlyphOutlines(PageRenderContext* context, GlyphOutlinesLoan loan);
pdview::Ptr<PageRenderContext> PageRenderContext_Create();
