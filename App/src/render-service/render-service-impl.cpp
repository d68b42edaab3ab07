// "RenderService": the factory of every render-service object. Each living
// service holds one start of the rendering library.
#include <Graphics/Runtime.h>
#include <Graphics/Bitmap.h>
#include <Graphics/Region.h>
#include <Graphics/SwGlyphCache.h>

#include <cstdarg>
#include <memory>
#include <string>

#include "Internal.h"
#include "graphics/internal/BitmapOnPaper.h"
#include "graphics/internal/GlyphRun.h"
#include "service-common/module_entry.h"
#include "service-common/so_declare.h"
#include "support-proxy/BitmapMaker.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"

namespace RenderServiceModule {

// Rethrows a library failure as the service's own exception, with kLibraryFailure as its code and
// the message widened, since that exception takes wide text. It does not return, so nothing after
// a call to it runs.
void ThrowLibraryFailure(const char* function, const std::exception& e, const char* file, uint32_t line) {
  throw ServiceObjectException(kLibraryFailure, conv::a2w(e.what()), function, file, line);
}

// Returns a reference, so the start procedure can be replaced by assigning to the result. A
// replacement counts for services created after it. As a local static it is set up on first use,
// which makes it usable even while other files are still initialising.
LibraryStartProc& LibraryStart() {
  static LibraryStartProc start = &Graphics::Startup;
  return start;
}

}  // namespace RenderServiceModule

namespace {

// The library's messages are not the service's business: dropped.
class GraphicsDebugLogListener : public Graphics::LogListener {
 public:
  void Write(const std::string&) override {}
};

}  // namespace

// Starts the library with the options' mode and filtering and stops it again.
class RenderServiceLibraryHold {
 public:
  // The listener is attached first, so that messages written during the start already go to it,
  // and the cache gets its budget before anything can be drawn. If the start fails the constructor
  // throws, and the destructor does not run for an object that was not completed: a failed start
  // is not followed by a shutdown.
  RenderServiceLibraryHold() {
    Graphics::AttachLogListener(std::make_shared<GraphicsDebugLogListener>());
    // The options are read once, here. A mode or filter changed later reaches the library only
    // through the start of a service created afterwards.
    auto* options = __TypeSettingOptions::Instance();
    Graphics::RuntimeParameters parameters;
    parameters.mode = options->Graphics.UseGPUAcceleratedGraphics.Value() ? Graphics::RuntimeMode::Hardware
                                                                          : Graphics::RuntimeMode::Software;
    parameters.highQualityDownsampling = options->Graphics.ImageFiltering.Value();
    const int64_t glyphBytes = options->Graphics.GlyphCacheBytes.Value();
    // A negative setting becomes 0. Cast directly, -1 would turn into the largest size_t and so
    // lift the limit instead of lowering it.
    Graphics::SwGlyphCache::Instance().SetBudget(glyphBytes > 0 ? static_cast<size_t>(glyphBytes) : 0);
    try {
      RenderServiceModule::LibraryStart()(parameters, nullptr);
    } catch (const Graphics::Exception& e) {
      RS_THROW_LIBRARY_FAILURE("Impl", e);
    }
  }
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  // That is why everything is caught and not just the library's own type.
  ~RenderServiceLibraryHold() {
    try {
      Graphics::Shutdown();
    } catch (...) {
      // Failures while stopping are of no use to anyone at this point.
    }
  }
  // One hold stands for one start. A copy would run the destructor a second time and stop the
  // library once too often.
  RenderServiceLibraryHold(const RenderServiceLibraryHold&) = delete;
  RenderServiceLibraryHold& operator=(const RenderServiceLibraryHold&) = delete;
};

namespace {

// Makes the object and moves its reference to the out-pointer, which stays
// untouched when the library fails.
template <class I, class Make>
int32_t Deliver(const char* operation, I** out, Make make) {
  // The object is held here until it is finished; if making it throws, the reference is released
  // on the way out. Only the library's exceptions are translated, with the operation's name added,
  // and other types pass through as they are.
  Ptr<I> made;
  try {
    made = make();
  } catch (const Graphics::Exception& e) {
    RS_THROW_LIBRARY_FAILURE(operation, e);
  }
  *out = made.Detach();
  return SOResult::kOk;
}

}  // namespace

// The hold is a base class, so the library is running before the service's own constructor body
// and is stopped only after its destructor. Nearly all methods follow one pattern: refuse bad
// arguments with a code, then let Deliver run a factory and hand over the result. Refusals are
// therefore return values, while library failures arrive as exceptions.
class RenderServiceImpl : public SOImpl::CppRenderServiceBase<RenderServiceImpl>, private RenderServiceLibraryHold {
 public:
  int32_t CreateNSViewRenderTarget(void* view, GRuntimeMode mode, GRenderTarget** out) {
    if (!view || !out) return SOResult::kInvalidArgument;
    return Deliver("CreateNSViewRenderTarget", out, [&] { return GRenderTargetCreateNSViewInstance(view, mode); });
  }
  int32_t CreateBitmapRenderTarget(GBitmap* bitmap, GRuntimeMode mode, GRenderTarget** out) {
    if (!bitmap || !out) return SOResult::kInvalidArgument;
    const Ptr<GBitmap> held(bitmap);
    // The lambda captures by reference, which works because Deliver runs it before it returns; the
    // locals and arguments are still alive then.
    return Deliver("CreateBitmapRenderTarget", out, [&] { return GRenderTargetCreateInstance(held, mode); });
  }
  // Only negative sizes are refused, so a width or height of 0 goes through to the library. The
  // factory behind this repeats none of these tests.
  int32_t CreateBitmap(const GBitmapAttrs* attrs, GBitmap** out) {
    if (!attrs || !out) return SOResult::kInvalidArgument;
    // The library takes any size and format; outside its ten formats or
    // with a negative size there is no bitmap to make.
    if (attrs->format < GPixelFormat_RGB8 || attrs->format > GPixelFormat_L1 || attrs->width < 0 || attrs->height < 0)
      return SOResult::kInvalidArgument;
    return Deliver("CreateBitmap", out, [&] { return GBitmapCreateInstance(attrs); });
  }
  int32_t CreateBitmapFromFile(const wchar_t* path, GBitmap** out) {
    if (!path || !out) return SOResult::kInvalidArgument;
    const std::wstring name(path);
    return Deliver("CreateBitmapFromFile", out, [&] { return GBitmapCreateInstance(name); });
  }
  int32_t CreateBitmapFromMemory(const void* data, unsigned long size, GBitmap** out) {
    // A size of 0 is refused even with a valid pointer, since there is no picture to read in no
    // bytes.
    if (!data || !out || size == 0) return SOResult::kInvalidArgument;
    return Deliver("CreateBitmapFromMemory", out, [&] { return GBitmapCreateInstance(data, size); });
  }
  int32_t CreateGeometry(GGeometry** out) {
    if (!out) return SOResult::kInvalidArgument;
    return Deliver("CreateGeometry", out, [&] { return GGeometryCreateInstance(); });
  }
  int32_t CreateLinearGradient(const GLinearGradientAttrs* attrs, GGradient** out) {
    // Null stops are accepted only together with a count of 0: {null, 0} passes, {null, 2} is
    // refused because the library would be told to read two stops through null.
    if (!attrs || !out || (!attrs->stops && attrs->stopCount != 0)) return SOResult::kInvalidArgument;
    return Deliver("CreateLinearGradient", out, [&] { return GGradientCreateInstance(attrs); });
  }
  int32_t CreateRadialGradient(const GRadialGradientAttrs* attrs, GGradient** out) {
    if (!attrs || !out || (!attrs->stops && attrs->stopCount != 0)) return SOResult::kInvalidArgument;
    return Deliver("CreateRadialGradient", out, [&] { return GGradientCreateInstance(attrs); });
  }
  int32_t CreateMeshGradient(const GMeshVertex* vertices, unsigned long count, GGradient** out) {
    // The same rule as for the gradient stops: null vertices are fine as long as none are
    // announced.
    if (!out || (!vertices && count != 0)) return SOResult::kInvalidArgument;
    return Deliver("CreateMeshGradient", out, [&] { return GGradientCreateInstance(vertices, count); });
  }
  int32_t CreateSolidBrush(const GColor* color, GBrush** out) {
    if (!color || !out) return SOResult::kInvalidArgument;
    return Deliver("CreateSolidBrush", out, [&] { return GBrushCreateInstance(color); });
  }
  int32_t CreateSolidBrushARGB(unsigned int argb, GBrush** out) {
    if (!out) return SOResult::kInvalidArgument;
    return Deliver("CreateSolidBrushARGB", out, [&] { return GBrushCreateInstance(argb); });
  }
  int32_t CreateBitmapBrush(GBitmap* bitmap, float opacity, const GBitmapBrushAttrs* attrs, const SLMatrix* transform,
                            GBrush** out) {
    // The attributes and the transform are left out of the test because both are optional, and the
    // factory handles null for each.
    if (!bitmap || !out) return SOResult::kInvalidArgument;
    const Ptr<GBitmap> held(bitmap);
    return Deliver("CreateBitmapBrush", out, [&] { return GBrushCreateInstance(held, opacity, attrs, transform); });
  }
  int32_t CreateGradientBrush(GGradient* gradient, float opacity, const SLMatrix* transform, GBrush** out) {
    if (!gradient || !out) return SOResult::kInvalidArgument;
    const Ptr<GGradient> held(gradient);
    return Deliver("CreateGradientBrush", out, [&] { return GBrushCreateInstance(held, opacity, transform); });
  }
  int32_t CreatePalette(const unsigned int* colors, unsigned long count, GPalette** out) {
    // The colours are required even with a count of 0, unlike the stops and vertices above.
    if (!colors || !out) return SOResult::kInvalidArgument;
    return Deliver("CreatePalette", out, [&] { return GPaletteCreateInstance(colors, count); });
  }
  int32_t CreateRegion(GRegion** out) {
    if (!out) return SOResult::kInvalidArgument;
    return Deliver("CreateRegion", out, [&] { return GRegionCreateInstance(); });
  }
  int32_t CreateRegionFromRect(const SLRectI* rect, GRegion** out) {
    if (!rect || !out) return SOResult::kInvalidArgument;
    // The caller's rectangle is read inside the lambda, which still happens within this call.
    return Deliver("CreateRegionFromRect", out, [&] {
      return GRegionCreateInstance(Graphics::Region(Graphics::Rect<int>(rect->left, rect->top, rect->right, rect->bottom)));
    });
  }
  int32_t CreateFontFace(const wchar_t* name, GFontStyle style, float size, GFont** out) {
    if (!name || !out) return SOResult::kInvalidArgument;
    const std::wstring family(name);
    return Deliver("CreateFontFace", out, [&] { return GFontCreateInstance(family, style, size); });
  }

};

namespace {

// The service object is ignored, because the glyph cache is a single instance shared by all
// services: asking any of them gives the same numbers.
int32_t GetGlyphCacheStatsByName(ServiceObject*, va_list* ap) {
  auto* out = va_arg(*ap, GGlyphCacheStats*);
  if (!out) return SOResult::kInvalidArgument;
  Graphics::SwGlyphCache& cache = Graphics::SwGlyphCache::Instance();
  // The counters come in one snapshot, the budget in a second call when the record is filled.
  const Graphics::SwGlyphCache::Stats stats = cache.GetStats();
  *out = GGlyphCacheStats{stats.hits, stats.misses, stats.bytes, stats.entries, cache.GetBudget()};
  return SOResult::kOk;
}

int32_t PurgeGlyphCacheByName(ServiceObject*, va_list*) {
  Graphics::SwGlyphCache::Instance().Purge();
  return SOResult::kOk;
}

int32_t SetGlyphCacheBudgetByName(ServiceObject*, va_list* ap) {
  // va_arg has to name the type that was passed. A caller must give a full uint64_t; a plain int
  // such as the literal 0 would make the read undefined.
  const uint64_t bytes = va_arg(*ap, uint64_t);
  Graphics::SwGlyphCache::Instance().SetBudget(static_cast<size_t>(bytes));
  return SOResult::kOk;
}

int32_t GlyphCachePageBegunByName(ServiceObject*, va_list*) {
  Graphics::SwGlyphCache::Instance().PageBegun();
  return SOResult::kOk;
}

// Changes the bitmap itself and makes no new one, so whoever shares it sees the result.
int32_t PutBitmapOnPaperByName(ServiceObject*, va_list* ap) {
  auto* raw = va_arg(*ap, GBitmap*);
  if (!raw) return SOResult::kInvalidArgument;
  const Ptr<GBitmap> bitmap(raw);
  try {
    GBitmapGetInternalBitmap(bitmap)->PutOnWhite();
  } catch (const Graphics::Exception&) {
    // A library failure comes back as a code here, where Deliver would throw a
    // ServiceObjectException for it.
    return RenderServiceModule::kLibraryFailure;
  }
  return SOResult::kOk;
}

// The glyph cache's controls and the paper, bound late: the interface's record stays as it is.
const bool kLateCallsRegistered = [] {
  // One zeroed item for each call registered below, static so that the items remain after the
  // lambda. Another call needs a larger array and an index of its own, since two registrations
  // must not share an item.
  static SODetails::ImplBase::SOMethodMetaDataListItem items[5]{};
  RenderServiceModule::RegisterLateMethod<RenderServiceImpl>(items[0], kGGetGlyphCacheStats, &GetGlyphCacheStatsByName);
  RenderServiceModule::RegisterLateMethod<RenderServiceImpl>(items[1], kGPurgeGlyphCache, &PurgeGlyphCacheByName);
  RenderServiceModule::RegisterLateMethod<RenderServiceImpl>(items[2], kGSetGlyphCacheBudget, &SetGlyphCacheBudgetByName);
  RenderServiceModule::RegisterLateMethod<RenderServiceImpl>(items[3], kGPutBitmapOnPaper, &PutBitmapOnPaperByName);
  RenderServiceModule::RegisterLateMethod<RenderServiceImpl>(items[4], kGGlyphCachePageBegun, &GlyphCachePageBegunByName);
  return true;
}();

}  // namespace

// Makes the class available under this name, by which clients ask for the service.
SO_REGISTER_CLASS(RenderServiceImpl, "RenderService");

// The bitmap maker of the support layer's clients (the clipboard): the
// render service's own reading of a picture file, so that their bitmaps are
// the ones the render service makes.
class BitmapMakerImpl : public SOImpl::CppBitmapMakerBase<BitmapMakerImpl>, private RenderServiceLibraryHold {
 public:
  // Goes through the same factory and the same Deliver as CreateBitmapFromFile, so a file is read
  // alike on both paths. The class has a library hold of its own and therefore works even when no
  // render service is alive.
  int32_t MakeBitmapFromFile(const wchar_t* path, GBitmap** out) {
    if (!path || !out) return SOResult::kInvalidArgument;
    const std::wstring name(path);
    return Deliver("MakeBitmapFromFile", out, [&] { return GBitmapCreateInstance(name); });
  }
};

// Registered under a shared constant and not a literal, so that clients and this file cannot
// differ in the name.
SO_REGISTER_CLASS(BitmapMakerImpl, kBitmapMakerService);
