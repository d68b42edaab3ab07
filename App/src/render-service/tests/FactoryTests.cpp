// The factory: argument checks, library failures, by-name calls, the
// library's start and stop, and the module as the providers see it.
#include <Graphics/RenderTarget.h>
#include <Graphics/Runtime.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include "RenderServiceTestSupport.h"
#include "graphics/internal/GlyphRun.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "support-proxy/BitmapMaker.h"
#include "support-proxy/typed-settings/Options.h"

using namespace rs_test;

namespace {

// The count belongs to one process-wide instance, so tests sharing a process compare it with a
// value read beforehand; only the fresh child process below expects it to begin at 0.
int32_t StartCount() { return Graphics::Bootstrapper::Instance().GetStartCount(); }

// One bad call: the operation's name as the error message spells it, and a callable handed the
// address of a marked slot. Rows whose bad argument is the out pointer itself leave that slot
// unnamed and pass a typed null instead.
struct NullRow {
  const char* operation;
  std::function<int32_t(RenderService*, void** out)> call;
};

}  // namespace

TEST(RenderServiceFactory, EachNullArgumentGivesThreeTheLastErrorAndAnUntouchedOut) {
  auto service = NewService();
  RenderService* s = service.get();
  auto bitmap = NewBitmap(s, 4, 4);
  GGradient* gradient = nullptr;
  // The gradient attributes below store this stop's address, so it has to outlive the table that
  // uses them.
  const GGradientStop stop{0.0f, 0xFF000000u};
  const GLinearGradientAttrs linear{&stop, 1, {0, 0}, {1, 0}, false, false};
  ASSERT_EQ(s->CreateLinearGradient(&linear, &gradient), 0);
  // Takes over the reference just created, so the gradient is released on every way out. The raw
  // pointer stays usable in the table because this holder lives until the test ends.
  const Ptr<GGradient> heldGradient = Ptr<GGradient>::Attach(gradient);
  const GBitmapAttrs attrs{1, 1, GPixelFormat_ARGB8, 96, 96};
  const GRadialGradientAttrs radial{&stop, 1, {0, 0}, 0, {0, 0}, 1, false, false};
  const GColor colour{0, 0, 0, 1};
  const unsigned int colours[1] = {0};
  const SLRectI rect{0, 0, 1, 1};
  // Supplies a non-null view address, so that row's one bad argument is its null out pointer.
  const int view = 0;
  const char data[4] = {1, 2, 3, 4};
  // Views the same void* slot as a typed out pointer, which lets one marker value serve rows of
  // every object type.
  auto G = [](void** out) { return reinterpret_cast<GGradient**>(out); };
  auto B = [](void** out) { return reinterpret_cast<GBrush**>(out); };
  // The lambdas capture by reference, so the objects above must live until the loop ends. The
  // calls go through the underscored members by way of Raw, which gives the code back as a value
  // to compare. Besides nulls, one CreateBitmapFromMemory row passes good data with a length of 0,
  // which must be refused in the same way.
  const std::vector<NullRow> rows = {
      {"CreateNSViewRenderTarget", [&](RenderService* r, void** o) { return Raw(r, r->_CreateNSViewRenderTarget, nullptr, GRuntimeMode_Software, reinterpret_cast<GRenderTarget**>(o)); }},
      {"CreateNSViewRenderTarget", [&](RenderService* r, void**) { return Raw(r, r->_CreateNSViewRenderTarget, (void*)&view, GRuntimeMode_Software, (GRenderTarget**)nullptr); }},
      {"CreateBitmapRenderTarget", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmapRenderTarget, (GBitmap*)nullptr, GRuntimeMode_Software, reinterpret_cast<GRenderTarget**>(o)); }},
      {"CreateBitmapRenderTarget", [&](RenderService* r, void**) { return Raw(r, r->_CreateBitmapRenderTarget, bitmap.get(), GRuntimeMode_Software, (GRenderTarget**)nullptr); }},
      {"CreateBitmap", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmap, (const GBitmapAttrs*)nullptr, reinterpret_cast<GBitmap**>(o)); }},
      {"CreateBitmap", [&](RenderService* r, void**) { return Raw(r, r->_CreateBitmap, &attrs, (GBitmap**)nullptr); }},
      {"CreateBitmapFromFile", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmapFromFile, (const wchar_t*)nullptr, reinterpret_cast<GBitmap**>(o)); }},
      {"CreateBitmapFromFile", [&](RenderService* r, void**) { return Raw(r, r->_CreateBitmapFromFile, L"/x.png", (GBitmap**)nullptr); }},
      {"CreateBitmapFromMemory", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmapFromMemory, (const void*)nullptr, 4ul, reinterpret_cast<GBitmap**>(o)); }},
      {"CreateBitmapFromMemory", [&](RenderService* r, void**) { return Raw(r, r->_CreateBitmapFromMemory, (const void*)data, 4ul, (GBitmap**)nullptr); }},
      {"CreateBitmapFromMemory", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmapFromMemory, (const void*)data, 0ul, reinterpret_cast<GBitmap**>(o)); }},
      {"CreateGeometry", [&](RenderService* r, void**) { return Raw(r, r->_CreateGeometry, (GGeometry**)nullptr); }},
      {"CreateLinearGradient", [&](RenderService* r, void** o) { return Raw(r, r->_CreateLinearGradient, (const GLinearGradientAttrs*)nullptr, G(o)); }},
      {"CreateLinearGradient", [&](RenderService* r, void**) { return Raw(r, r->_CreateLinearGradient, &linear, (GGradient**)nullptr); }},
      {"CreateRadialGradient", [&](RenderService* r, void** o) { return Raw(r, r->_CreateRadialGradient, (const GRadialGradientAttrs*)nullptr, G(o)); }},
      {"CreateRadialGradient", [&](RenderService* r, void**) { return Raw(r, r->_CreateRadialGradient, &radial, (GGradient**)nullptr); }},
      {"CreateMeshGradient", [&](RenderService* r, void** o) { return Raw(r, r->_CreateMeshGradient, (const GMeshVertex*)nullptr, 3ul, G(o)); }},
      {"CreateMeshGradient", [&](RenderService* r, void**) { return Raw(r, r->_CreateMeshGradient, (const GMeshVertex*)nullptr, 0ul, (GGradient**)nullptr); }},
      {"CreateSolidBrush", [&](RenderService* r, void** o) { return Raw(r, r->_CreateSolidBrush, (const GColor*)nullptr, B(o)); }},
      {"CreateSolidBrush", [&](RenderService* r, void**) { return Raw(r, r->_CreateSolidBrush, &colour, (GBrush**)nullptr); }},
      {"CreateSolidBrushARGB", [&](RenderService* r, void**) { return Raw(r, r->_CreateSolidBrushARGB, 0u, (GBrush**)nullptr); }},
      {"CreateBitmapBrush", [&](RenderService* r, void** o) { return Raw(r, r->_CreateBitmapBrush, (GBitmap*)nullptr, 1.0f, (const GBitmapBrushAttrs*)nullptr, (const SLMatrix*)nullptr, B(o)); }},
      {"CreateBitmapBrush", [&](RenderService* r, void**) { return Raw(r, r->_CreateBitmapBrush, bitmap.get(), 1.0f, (const GBitmapBrushAttrs*)nullptr, (const SLMatrix*)nullptr, (GBrush**)nullptr); }},
      {"CreateGradientBrush", [&](RenderService* r, void** o) { return Raw(r, r->_CreateGradientBrush, (GGradient*)nullptr, 1.0f, (const SLMatrix*)nullptr, B(o)); }},
      {"CreateGradientBrush", [&](RenderService* r, void**) { return Raw(r, r->_CreateGradientBrush, gradient, 1.0f, (const SLMatrix*)nullptr, (GBrush**)nullptr); }},
      {"CreatePalette", [&](RenderService* r, void** o) { return Raw(r, r->_CreatePalette, (const unsigned int*)nullptr, 1ul, reinterpret_cast<GPalette**>(o)); }},
      {"CreatePalette", [&](RenderService* r, void**) { return Raw(r, r->_CreatePalette, colours, 1ul, (GPalette**)nullptr); }},
      {"CreateRegion", [&](RenderService* r, void**) { return Raw(r, r->_CreateRegion, (GRegion**)nullptr); }},
      {"CreateRegionFromRect", [&](RenderService* r, void** o) { return Raw(r, r->_CreateRegionFromRect, (const SLRectI*)nullptr, reinterpret_cast<GRegion**>(o)); }},
      {"CreateRegionFromRect", [&](RenderService* r, void**) { return Raw(r, r->_CreateRegionFromRect, &rect, (GRegion**)nullptr); }},
      {"CreateFontFace", [&](RenderService* r, void** o) { return Raw(r, r->_CreateFontFace, (const wchar_t*)nullptr, GFontStyle_Regular, 12.0f, reinterpret_cast<GFont**>(o)); }},
      {"CreateFontFace", [&](RenderService* r, void**) { return Raw(r, r->_CreateFontFace, L"DejaVu Sans", GFontStyle_Regular, 12.0f, (GFont**)nullptr); }},
  };
  for (const NullRow& row : rows) {
    SCOPED_TRACE(row.operation);
    // A marker that is compared and never dereferenced. Starting from null would not tell a call
    // that writes null from one that leaves the slot alone.
    void* untouched = reinterpret_cast<void*>(0x5a5a);
    void* out = untouched;
    EXPECT_EQ(row.call(s, &out), 3);
    EXPECT_EQ(out, untouched);
    // Read straight after the call, before another row can replace the stored error.
    const LastError e = LastErrorOf(s);
    EXPECT_EQ(e.code, 3);
    // The iterator pair widens the name one char at a time, which is enough for plain ASCII. For
    // CreateBitmap the expected text is "RenderService::CreateBitmap() failed, code: 3".
    EXPECT_EQ(e.message, L"RenderService::" + std::wstring(row.operation, row.operation + std::strlen(row.operation)) +
                             L"() failed, code: 3");
  }
}

TEST(RenderServiceFactory, NewObjectsHoldOneReferenceAndBadBitmapAttributesGiveThree) {
  auto service = NewService();
  GGeometry* geometry = nullptr;
  ASSERT_EQ(service->CreateGeometry(&geometry), 0);
  ASSERT_NE(geometry, nullptr);
  // The caller holds the sole reference, so the single release below gives the object up.
  EXPECT_EQ(geometry->so_RefCount(geometry), 1);
  geometry->so_Release(geometry);

  struct Row {
    int width, height, format;
    int32_t code;
  };
  // Formats 0 and 11 are refused while 3 and 10 are taken, and a negative width or height is
  // refused on its own. An empty 0x0 bitmap is legal: it gives code 0 and a real object that needs
  // releasing.
  for (const Row& row : std::vector<Row>{{4, 4, 0, 3}, {4, 4, 11, 3}, {-1, 4, 3, 3}, {4, -1, 3, 3}, {0, 0, 3, 0}, {3, 2, 10, 0}}) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " format " << row.format);
    // The cast lets numbers that may not be valid formats reach the service, whose own check is
    // being tested.
    const GBitmapAttrs attrs{row.width, row.height, static_cast<GPixelFormat>(row.format), 72, 72};
    GBitmap* out = nullptr;
    EXPECT_EQ(Raw(service.get(), service->_CreateBitmap, &attrs, &out), row.code);
    // An object comes back exactly when the code is 0.
    EXPECT_EQ(out != nullptr, row.code == 0);
    if (out) out->so_Release(out);
  }
}

// Unlike bad arguments, which answer 3, a failure inside the library surfaces as an exception with
// code 19. These rows therefore use the plain members, which throw, and not the underscored ones
// with Raw.
TEST(RenderServiceFactory, LibraryFailuresAreRaisedWithCode19NamedAfterTheOperation) {
  auto service = NewService();
  // Needs HOME in the environment, because a std::string cannot be built from a null pointer.
  const std::string path = std::string(std::getenv("HOME")) + "/not-an-image.png";
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the service opens it.
  std::ofstream(path) << "plain text, no image";
  const std::wstring wide(path.begin(), path.end());
  struct Row {
    const char* operation;
    std::function<void(GBitmap**)> call;
    std::wstring message;
  };
  // The hex escape stops at P, which is no hex digit. sizeof counts the closing zero too, so 16
  // bytes are passed.
  const char bytes[] = "\x89PNG not really";
  // The two file rows fail at different stages: a missing file gives no image source, while a text
  // file gives a source but no image from it. In the size rows, 2^20 by 2^21 is 2^41 pixels, or
  // 2^43 bytes at four bytes each, and INT32_MAX pixels in one row need almost 8 GiB, more than 32
  // bits can count.
  const std::vector<Row> rows = {
      {"CreateBitmapFromFile", [&](GBitmap** o) { service->CreateBitmapFromFile(wide.c_str(), o); },
       L"Failed to create CGImageRef from CGImageSourceRef"},
      {"CreateBitmapFromFile", [&](GBitmap** o) { service->CreateBitmapFromFile(L"/nonexistent/x.png", o); },
       L"Failed to create CGImageSourceRef"},
      {"CreateBitmapFromMemory", [&](GBitmap** o) { service->CreateBitmapFromMemory(bytes, sizeof bytes, o); },
       L"Bitmap::LoadFromMemory - Implement me please"},
      // Sizes whose pixels could never be held.
      {"CreateBitmap", [&](GBitmap** o) { const GBitmapAttrs a{INT32_MAX, 1, GPixelFormat_ARGB8, 96, 96}; service->CreateBitmap(&a, o); },
       L"Not enough memory"},
      {"CreateBitmap", [&](GBitmap** o) { const GBitmapAttrs a{1 << 20, 1 << 21, GPixelFormat_ARGB8p, 96, 96}; service->CreateBitmap(&a, o); },
       L"Not enough memory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    GBitmap* untouched = reinterpret_cast<GBitmap*>(0x77);
    GBitmap* out = untouched;
    // A call that returns without throwing is reported by the ADD_FAILURE after it. The slot is
    // checked outside the try, so it is compared on both paths.
    try {
      row.call(&out);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 19);
      EXPECT_EQ(e.GetFunction(), row.operation);
      EXPECT_EQ(e.GetMessage(), row.message);
    }
    EXPECT_EQ(out, untouched);
  }
}

TEST(RenderServiceFactory, ByNameCallsReachTheCalledObjectsOwnOperations) {
  auto service = NewService();
  auto bitmap = NewBitmap(service.get(), 7, 5);
  auto other = NewBitmap(service.get(), 30, 20);
  auto target = BitmapTarget(service.get(), other.get());

  SLSizeI size{};
  EXPECT_EQ(bitmap->so_Invoke(bitmap.get(), "GetSize", &size), 0);
  EXPECT_EQ(size.width, 7);
  EXPECT_EQ(size.height, 5);
  // The target answers with the size of the bitmap it draws on. That bitmap is 30x20, not 7x5, so
  // values left over from the previous call would be noticed.
  EXPECT_EQ(target->so_Invoke(target.get(), "GetSize", &size), 0);
  EXPECT_EQ(size.width, 30);
  EXPECT_EQ(size.height, 20);

  // Floats travel as doubles, booleans as integers.
  EXPECT_EQ(target->so_Invoke(target.get(), "ScaleCTM", 2.0, 3.0), 0);
  SLMatrix m{};
  ASSERT_EQ(target->GetCTM(&m), 0);
  // Exact comparison is fine, since 2 and 3 have exact float forms. The two factors differ so that
  // swapped axes would show.
  EXPECT_EQ(m.a, 2.0f);
  EXPECT_EQ(m.d, 3.0f);
  EXPECT_EQ(target->so_Invoke(target.get(), "SetStrokeAdjustment", 1), 0);
  // Reads the setting from the library's own target behind the interface. Switching it on and then
  // off shows that both values arrive, whatever the setting was at first.
  EXPECT_TRUE(GRenderTargetGetInternalTarget(target)->GetStrokeAdjustment());
  EXPECT_EQ(target->so_Invoke(target.get(), "SetStrokeAdjustment", 0), 0);
  EXPECT_FALSE(GRenderTargetGetInternalTarget(target)->GetStrokeAdjustment());

  // An operation of another interface, or none at all, is not found.
  EXPECT_EQ(bitmap->so_Invoke(bitmap.get(), "ScaleCTM", 2.0, 3.0), 8);
  // GetSize worked on the bitmap and the target above, yet the service answers 8: names are looked
  // up per object, not in one shared list.
  EXPECT_EQ(service->so_Invoke(service.get(), "GetSize", &size), 8);
  EXPECT_EQ(target->so_Invoke(target.get(), "NoSuchOperation"), 8);
  // By name, the same checks answer.
  EXPECT_EQ(target->so_Invoke(target.get(), "GetCTM", static_cast<SLMatrix*>(nullptr)), 3);
}

// The run filler a target hands out, found by name once, fills a run as the
// call by name does: the same pixels, the same answers to bad arguments.
TEST(RenderServiceFactory, TheRunFillerFillsWhatTheRunByNameFills) {
  auto service = NewService();
  GGeometry* raw = nullptr;
  ASSERT_EQ(service->CreateGeometry(&raw), 0);
  auto triangle = Ptr<GGeometry>::Attach(raw);
  const SLPointF corners[] = {{0, 0}, {7.5f, 1.25f}, {2.5f, 9}};
  triangle->BeginFigure(&corners[0]);
  triangle->LineTo(&corners[1]);
  triangle->LineTo(&corners[2]);
  triangle->EndFigureClose();
  // One triangle is used twice, moved by (2.25, 3) and by (14, 5.5). The copies span x 2.25 to
  // 9.75 and 14 to 21.5, so they stay apart and inside the 30x20 bitmap, and the fractional
  // offsets make partly covered edge pixels part of the comparison. The entries hold a plain
  // pointer, so the triangle must outlive the run.
  const GGlyphRunGlyph glyphs[] = {{triangle.get(), {1, 0, 0, 1, 2.25f, 3}}, {triangle.get(), {1, 0, 0, 1, 14, 5.5f}}};
  const GGlyphRun run{glyphs, 2};
  auto brush = SolidBrush(service.get(), 0xFF204080u);

  auto byName = NewBitmap(service.get(), 30, 20);
  auto bound = NewBitmap(service.get(), 30, 20);
  auto nameTarget = BitmapTarget(service.get(), byName.get());
  auto boundTarget = BitmapTarget(service.get(), bound.get());
  // Starts out null, so the check after the call proves that the call filled it in.
  GGlyphRunFiller filler{nullptr};
  ASSERT_EQ(boundTarget->so_Invoke(boundTarget.get(), kGGetGlyphRunFiller, &filler), 0);
  ASSERT_NE(filler.fill, nullptr);
  // Both bitmaps get the same white background, which the byte comparison and the count of inked
  // pixels depend on.
  for (const Ptr<GRenderTarget>* t : {&nameTarget, &boundTarget}) {
    (*t)->BeginPaint();
    (*t)->Clear(0xFFFFFFFFu);
  }
  EXPECT_EQ(nameTarget->so_Invoke(nameTarget.get(), kGFillGlyphRun, &run, brush.get()), 0);
  // The filler is a plain function pointer, so the target has to be passed explicitly as its first
  // argument.
  EXPECT_EQ(filler.fill(boundTarget.get(), &run, brush.get()), 0);
  // Both paints are ended before any pixel is read.
  nameTarget->EndPaint();
  boundTarget->EndPaint();
  EXPECT_EQ(PixelBytes(bound.get()), PixelBytes(byName.get()));
  // Equal bytes would also result if neither call drew anything, so some ink is required. Each
  // triangle covers about 32 pixels, roughly 64 for the two, which leaves room above the limit of
  // 40.
  int inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) inked += Pixel32(bound.get(), x, y) != 0xFFFFFFFFu;
  EXPECT_GT(inked, 40);

  // Claims one glyph but has no array, so the check must look inside the run and not only at the
  // run pointer.
  const GGlyphRun broken{nullptr, 1};
  for (const GGlyphRun* r : {static_cast<const GGlyphRun*>(nullptr), &broken}) {
    EXPECT_EQ(filler.fill(boundTarget.get(), r, brush.get()),
              nameTarget->so_Invoke(nameTarget.get(), kGFillGlyphRun, r, brush.get()));
    // The comparison above only shows that both routes agree; this pins the answer they agree on.
    EXPECT_EQ(filler.fill(boundTarget.get(), r, brush.get()), 3);
  }
  EXPECT_EQ(filler.fill(boundTarget.get(), &run, nullptr), 3);
  // Nowhere to put it, or an object that draws no runs.
  EXPECT_EQ(boundTarget->so_Invoke(boundTarget.get(), kGGetGlyphRunFiller, static_cast<GGlyphRunFiller*>(nullptr)),
            3);
  // A bitmap does not know the name at all, hence 8, whereas the target above knew it and refused
  // the null with 3.
  EXPECT_EQ(bound->so_Invoke(bound.get(), kGGetGlyphRunFiller, &filler), 8);
}

TEST(RenderServiceStart, AFreshProcessStartsTheLibraryWithTheOptionsModeAndFiltering) {
  // In this style the child runs the test binary afresh instead of continuing from a fork of this
  // process, so starts made by earlier tests are not carried over and the count can be expected to
  // be 0.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The options are set before the service is made, because its creation starts the library with
  // them. The child reports through its exit code: 0 only if the count went 0, 1, 0 with software
  // mode and filtering off. The service is reset by hand since std::exit does not destroy local
  // objects.
  EXPECT_EXIT(
      {
        UseOwnHome();
        auto* options = __TypeSettingOptions::Instance();
        options->Graphics.UseGPUAcceleratedGraphics.Value(false);
        options->Graphics.ImageFiltering.Value(false);
        const int32_t before = StartCount();
        auto service = NewService();
        const bool ok = before == 0 && StartCount() == 1 &&
                        Graphics::g_RuntimeParameters.mode == Graphics::RuntimeMode::Software &&
                        !Graphics::g_RuntimeParameters.highQualityDownsampling;
        service.reset();
        std::exit(ok && StartCount() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

namespace {
Graphics::RuntimeParameters g_requested;
int g_starts = 0;
// Records the request and then passes it on to the real start, so the service gets a started
// library and the count still balances when the service goes.
void RecordingStart(const Graphics::RuntimeParameters& requested, Graphics::RuntimeParameters* effective) {
  g_requested = requested;
  ++g_starts;
  Graphics::Startup(requested, effective);
}
// Throws before the real start is reached, so the library's count is never raised.
void FailingStart(const Graphics::RuntimeParameters&, Graphics::RuntimeParameters*) {
  throw Graphics::Exception("the library cannot start here");
}
// Swaps the start procedure for one scope. The slot is shared by later tests, so the destructor
// puts the real one back even when a failed assertion leaves the test early.
struct StartHook {
  explicit StartHook(RenderServiceModule::LibraryStartProc p) { RenderServiceModule::LibraryStart() = p; }
  ~StartHook() { RenderServiceModule::LibraryStart() = &Graphics::Startup; }
};
}  // namespace

TEST(RenderServiceStart, TheOptionsChooseTheRequestedModeAndFiltering) {
  UseOwnHome();
  StartHook hook(&RecordingStart);
  auto* options = __TypeSettingOptions::Instance();
  struct Row {
    bool gpu, filtering;
    Graphics::RuntimeMode::Enum mode;
  };
  // Each option changes while the other stays put: the second row differs from the first in the
  // mode alone, the third in the filtering alone.
  for (const Row& row : std::vector<Row>{{true, true, Graphics::RuntimeMode::Hardware},
                                         {false, true, Graphics::RuntimeMode::Software},
                                         {true, false, Graphics::RuntimeMode::Hardware}}) {
    options->Graphics.UseGPUAcceleratedGraphics.Value(row.gpu);
    options->Graphics.ImageFiltering.Value(row.filtering);
    // The hook runs for every service made, even if the library is already started. The recorded
    // request is checked, not the parameters in force, since a later start does not change those.
    const int before = g_starts;
    auto service = NewService();
    EXPECT_EQ(g_starts, before + 1);
    EXPECT_EQ(g_requested.mode, row.mode);
    EXPECT_EQ(g_requested.highQualityDownsampling, row.filtering);
  }
  // The options instance is shared across the process, so both values are set to true again for
  // the tests that follow.
  options->Graphics.UseGPUAcceleratedGraphics.Value(true);
  options->Graphics.ImageFiltering.Value(true);
}

TEST(RenderServiceStart, LaterStartsOnlyCountAndEveryHolderKeepsTheLibraryStarted) {
  UseOwnHome();
  auto* options = __TypeSettingOptions::Instance();
  // The application's own start, before the service: filtering on.
  Graphics::RuntimeParameters app;
  app.highQualityDownsampling = true;
  // This start belongs to the test itself and is paired with the Shutdown near the end.
  Graphics::Startup(app, nullptr);
  // Taken after the application's start, so it already includes it; the two services then bring
  // base + 2.
  const int32_t base = StartCount();
  // Asks for the opposite of what the application started with. Filtering still reads true below,
  // which shows that the later request was not applied.
  options->Graphics.ImageFiltering.Value(false);
  auto first = NewService();
  auto second = NewService();
  EXPECT_EQ(StartCount(), base + 2);
  EXPECT_TRUE(Graphics::g_RuntimeParameters.highQualityDownsampling);
  first.reset();
  EXPECT_EQ(StartCount(), base + 1);
  second.reset();
  EXPECT_EQ(StartCount(), base);
  Graphics::Shutdown();
  options->Graphics.ImageFiltering.Value(true);
}

TEST(RenderServiceStart, AFailingStartIsCode19FromImplAndCountsNothing) {
  UseOwnHome();
  StartHook hook(&FailingStart);
  const int32_t before = StartCount();
  uint32_t atom = 0xFFFFFFFFu;
  SLGetAtomFromString("RenderService", &atom);
  ServiceObject* out = nullptr;
  try {
    // Goes to the registration list directly, so the test can see both the exception and the out
    // pointer.
    ServiceObjectDllRegistration::CreateServiceObjectFromList(atom, &out);
    ADD_FAILURE() << "the service was made";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 19);
    // The failure happens while the service is being constructed, so the name reported is Impl and
    // not an operation. The library's own text is carried over as the message.
    EXPECT_EQ(e.GetFunction(), "Impl");
    EXPECT_EQ(e.GetMessage(), L"the library cannot start here");
  }
  EXPECT_EQ(out, nullptr);
  // A failed start must not be matched by a shutdown either, which would take away a start held by
  // someone else.
  EXPECT_EQ(StartCount(), before);
}

// The support layer's bitmap maker: the service's own reading of a file,
// holding the library started while it lives.
TEST(RenderServiceBitmapMaker, ReadsAFileAsTheServiceDoesAndRefusesWhatTheServiceRefuses) {
  UseOwnHome();
  auto service = NewService();
  // Includes the start held by the service, so the maker's own share shows as one more.
  const int32_t base = StartCount();
  uint32_t atom = 0xFFFFFFFFu;
  SLGetAtomFromString(kBitmapMakerService, &atom);
  ServiceObject* object = nullptr;
  ASSERT_EQ(ServiceObjectDllRegistration::CreateServiceObjectFromList(atom, &object), 0);
  auto maker = Ptr<BitmapMaker>::Attach(static_cast<BitmapMaker*>(object));
  EXPECT_EQ(StartCount(), base + 1);

  auto bitmap = NewBitmap(service.get(), 3, 2, GPixelFormat_ARGB8);
  // The alphas run from opaque through partial to zero, so differences in how the two readers
  // treat transparency can show.
  const std::vector<uint32_t> argb = {0xFF000000, 0xFFFFFFFF, 0x80336699, 0x00000000, 0xC0ABCDEF, 0xFF010203};
  std::vector<uint32_t> pixels = argb;
  // A row is 3 pixels of 4 bytes, 12 bytes, and the two rows take up the 24 bytes of the vector.
  const GLockedData data{reinterpret_cast<uint8_t*>(pixels.data()), 3 * 4, 3 * 4};
  ASSERT_EQ(bitmap->CopyFromMemory(nullptr, &data), 0);
  const std::string png = std::string(std::getenv("HOME")) + "/maker.png";
  const std::wstring wide(png.begin(), png.end());
  ASSERT_EQ(bitmap->SaveToFile(wide.c_str()), 0);

  GBitmap* made = nullptr;
  GBitmap* created = nullptr;
  ASSERT_EQ(maker->MakeBitmapFromFile(wide.c_str(), &made), 0);
  ASSERT_EQ(service->CreateBitmapFromFile(wide.c_str(), &created), 0);
  const auto fromMaker = Ptr<GBitmap>::Attach(made);
  const auto fromService = Ptr<GBitmap>::Attach(created);
  SLSizeI size{};
  fromMaker->GetSize(&size);
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 2);
  GPixelFormat makerFormat{}, serviceFormat{};
  fromMaker->GetPixelFormat(&makerFormat);
  fromService->GetPixelFormat(&serviceFormat);
  // Format and bytes are compared between the two readers, not with fixed values, because the
  // promise is that they agree.
  EXPECT_EQ(makerFormat, serviceFormat);
  EXPECT_EQ(PixelBytes(fromMaker.get()), PixelBytes(fromService.get()));
  // Column 2 of row 0 was written as 0x80336699, a partly transparent pixel.
  EXPECT_EQ(Pixel32(fromMaker.get(), 2, 0), Pixel32(fromService.get(), 2, 0));

  GBitmap* const untouched = reinterpret_cast<GBitmap*>(0x77);
  GBitmap* out = untouched;
  EXPECT_EQ(Raw(maker.get(), maker->_MakeBitmapFromFile, (const wchar_t*)nullptr, &out), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(maker.get(), maker->_MakeBitmapFromFile, wide.c_str(), (GBitmap**)nullptr),
            SOResult::kInvalidArgument);
  const std::string text = std::string(std::getenv("HOME")) + "/maker-not-an-image.png";
  std::ofstream(text) << "plain text, no image";
  const std::wstring wideText(text.begin(), text.end());
  try {
    // The marker in out also has to survive the throw; it is compared after the catch.
    maker->MakeBitmapFromFile(wideText.c_str(), &out);
    ADD_FAILURE() << "a text file was read as a bitmap";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 19);
    EXPECT_EQ(e.GetFunction(), "MakeBitmapFromFile");
  }
  EXPECT_EQ(out, untouched);

  maker.reset();
  // The bitmap made by the maker is still alive here, so a bitmap does not keep the library
  // started; only the maker did.
  EXPECT_EQ(StartCount(), base);
}

// The module as every other module reaches it.
TEST(RenderServiceModuleFile, TheProvidersHandOutOneServiceAndOneCache) {
  UseOwnHome();
  auto a = SP::GetServiceAs<RenderService>("RenderService");
  auto b = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(a);
  // Equal pointers mean that the second request returned the same object and did not make another.
  EXPECT_EQ(a.get(), b.get());
  auto c = SP::GetServiceAs<GBitmapCache>("BitmapCache");
  auto d = SP::GetServiceAs<GBitmapCache>("BitmapCache");
  ASSERT_TRUE(c);
  EXPECT_EQ(c.get(), d.get());
  // Pins the size of the object as other modules see it: 17 pointers is 136 bytes and 7 pointers
  // is 56 on a 64-bit build. Adding or removing an entry breaks these checks.
  EXPECT_EQ(a->so_size, 17 * sizeof(void*));
  EXPECT_EQ(c->so_size, 7 * sizeof(void*));
  // Its objects work through the module's own copy of the code.
  GGeometry* geometry = nullptr;
  ASSERT_EQ(a->CreateGeometry(&geometry), 0);
  bool empty = false;
  EXPECT_EQ(geometry->IsEmpty(&empty), 0);
  EXPECT_TRUE(empty);
  geometry->so_Release(geometry);
}

TEST(RenderServiceModuleFile, ExportsOnlyTheEntriesAndTheExceptionType) {
  const std::string module = std::string(ORLO_STAGE_DIR) + "/Frameworks/render-service.so";
  // Lists the symbols defined in the module's dynamic table, with C++ names made readable. The
  // quotes keep a path with spaces in one piece.
  FILE* pipe = ::popen(("nm -D --defined-only '" + module + "' | c++filt").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    s.erase(s.find_last_not_of("\n") + 1);
    // A line reads as address, type letter, name, so the name starts after the second space. In
    // "0000000000001139 T CreateServiceObject" the spaces are at 16 and 18 and the name begins at
    // 19. Later spaces, as in "typeinfo for ...", stay in the name.
    const size_t space = s.find(' ', s.find(' ') + 1);
    names.insert(s.substr(space + 1));
  }
  // A shell pipeline reports the status of its last command, so this covers c++filt. If nm fails,
  // the set comes out empty and the comparison below catches it.
  ASSERT_EQ(::pclose(pipe), 0);
  // The exception's type information is exported along with the two entries so that code in
  // another module can match it in a catch clause.
  const std::set<std::string> expected = {"CreateServiceObject", "ReflectServiceObjectInfo",
                                          "typeinfo for ServiceObjectException",
                                          "typeinfo name for ServiceObjectException"};
  // Whole sets are compared, so an extra export fails the test just as a missing one does.
  EXPECT_EQ(names, expected);
}
