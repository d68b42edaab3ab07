// The widget handler on widgets and fields that a damaged or unusual file
// gives it: odd rectangles, check boxes of one or a hundred states, radio
// buttons sharing their on-state, an action chain that loops and a widget
// removed between press and release. Each call answers, nothing crashes or
// hangs, and the field keeps a value that matches its widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "DocumentViewStub.h"
#include "ScriptSupport.h"
#include "ScrollBar.h"
#include "TestSupport.h"
#include "WidgetAnnotHandler.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/ServiceProvider.h"

using form_plugin::Ptr;

namespace {

// A view whose page space is its device space, that lets the user fill.
class FillingView : public pdview::DocumentViewStub<FillingView> {
 public:
  explicit FillingView(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t GetDocument(BLDocument** out) {
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t RequestPermissions(BLPermReqObj, BLPermReqOp, bool, bool* granted) {
    *granted = true;
    return 0;
  }
  int32_t Invalidate() { return 0; }
  int32_t MapPointToPage(unsigned, const SLPointI* in, SLPointF* out) {
    const float q = std::numeric_limits<float>::quiet_NaN();
    *out = lost ? SLPointF{q, q} : SLPointF{float(in->x), float(in->y)};
    return 0;
  }
  int32_t MapRectToDevice(unsigned, const SLRectF*, SLRectI* out) {
    *out = SLRectI{0, 0, 0, 0};
    return 0;
  }
  int32_t ShowTooltip(const SLRectI*, const wchar_t* text) {
    tooltip = text ? text : L"";
    return 0;
  }
  // The view maps every point to no number.
  bool lost = false;
  std::wstring tooltip;

 private:
  Ptr<BLDocument> document_;
};

Ptr<FillingView> MakeView(Ptr<BLDocument> document) {
  auto made = FillingView::CreateInstance(std::move(document));
  return Ptr<FillingView>::Attach(static_cast<FillingView*>(static_cast<BLDocumentView*>(made.Detach())));
}

void RegisterCommands() {
  static const bool done = [] {
    _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(
        &_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register, false, true);
    return true;
  }();
  (void)done;
}

ZUVI::Page FirstPage(BLDocument* document) {
  _PDPageRec* raw = nullptr;
  document->GetPage(0, &raw);
  return ZUVI::Page(raw, true);
}

form_plugin::AnnotW AnnotAt(BLDocument* document, int32_t index) {
  const ZUVI::Page page = FirstPage(document);
  _PDAnnotRec* raw = nullptr;
  if (page) ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &raw);
  return form_plugin::AnnotW(raw, true);
}

std::string StateOf(_PDAnnotRec* widget) {
  uint32_t atom = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(widget, &atom);
  const char* text = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &text) != 0 || !text) return "";
  return text;
}

std::string ValueOf(BLDocument* document, const std::wstring& name) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _AFPDFieldRec* raw = nullptr;
  if (doc) ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw);
  const form_plugin::FieldW field(raw, true);
  const std::wstring value = form_plugin::FieldValue(field.get());
  return std::string(value.begin(), value.end());
}

unsigned UndoDepth(BLDocument* document) {
  unsigned undo = 0, redo = 0;
  document->GetCommandsStackSize(&undo, &redo);
  return undo;
}

std::pair<bool, bool> Click(BLPDAnnotHandler* handler, BLDocumentView* view, _PDAnnotRec* widget) {
  const SLPointI at{0, 0};
  bool down = false, up = false;
  EXPECT_EQ(handler->MouseDown(view, 0, widget, &at, &down), 0);
  EXPECT_EQ(handler->MouseUp(view, 0, widget, &at, &up), 0);
  return {down, up};
}

std::string Stream(const std::string& content) {
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(content.size()) +
         " >>\nstream\n" + content + "\nendstream";
}

// Objects from 5 on; the page's annotations are the first `widgets`.
Ptr<BLDocument> MakeForm(const std::string& file, const std::string& fields, const std::vector<std::string>& objects,
                         int widgets) {
  std::string annots;
  for (int i = 0; i < widgets; ++i) annots += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Form) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  auto document = mlt::Open(mlt::WriteFile(file, mlt::PdfOfObjects(all)));
  EXPECT_TRUE(document) << file;
  return document;
}

std::string Check(const std::string& name, const std::string& rect, const std::string& appearance) {
  return "<< /FT /Btn /T (" + name + ") /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [" + rect +
         "] /AP << /N << " + appearance + " >> >> >>";
}

class WidgetBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCommands();
    handler = form_plugin::CreatePDAnnotWidgetHandler();
    ASSERT_TRUE(handler);
  }
  Ptr<BLPDAnnotHandler> handler;
};

// Rectangles empty, a thousand million units wide and not numbers: hit
// tests answer plainly, and a click still moves the box on.
TEST_F(WidgetBadInput, OddRectanglesHitTestAndClick) {
  auto document = MakeForm("odd-rects.pdf", "5 0 R 6 0 R 7 0 R",
                           {Check("empty", "50 50 50 50", "/Yes 8 0 R /Off 8 0 R"),
                            Check("wide", "0 600 1000000000 620", "/Yes 8 0 R /Off 8 0 R"),
                            Check("nan", "10 10 30 30", "/Yes 8 0 R /Off 8 0 R"), Stream("0 0 20 20 re f")},
                           3);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto empty = AnnotAt(document.get(), 0);
  const auto wide = AnnotAt(document.get(), 1);
  const auto nan = AnnotAt(document.get(), 2);
  ASSERT_TRUE(empty && wide && nan);
  const float q = std::numeric_limits<float>::quiet_NaN();
  const SLRectF notANumber{q, q, q, q};
  // The model takes the rectangle as it takes a damaged file's.
  EXPECT_EQ(ZUVI_DOC(PDAnnotSetRect)(nan.get(), &notANumber), 0);

  struct Hit {
    const char* what;
    _PDAnnotRec* widget;
    SLPointI at;
    bool hit;
  };
  const Hit hits[] = {
      {"empty, its corner", empty.get(), {50, 50}, true},
      {"empty, beside", empty.get(), {51, 50}, false},
      {"wide, far right", wide.get(), {2000000000, 610}, false},
      {"wide, inside", wide.get(), {900000000, 610}, true},
      {"wide, above", wide.get(), {100, 621}, false},
      {"nan, where it was", nan.get(), {20, 20}, false},
  };
  for (const Hit& h : hits) {
    bool hit = !h.hit;
    ASSERT_EQ(handler->HitTest(view.get(), 0, &h.at, h.widget, &hit), 0) << h.what;
    EXPECT_EQ(hit, h.hit) << h.what;
  }
  // A point the view maps to no number hits nothing.
  view->lost = true;
  for (const Hit& h : hits) {
    bool hit = true;
    ASSERT_EQ(handler->HitTest(view.get(), 0, &h.at, h.widget, &hit), 0) << h.what;
    EXPECT_FALSE(hit) << h.what;
  }
  view->lost = false;
  for (const auto* w : {&empty, &wide, &nan}) {
    EXPECT_EQ(Click(handler.get(), view.get(), w->get()), std::make_pair(true, true));
    EXPECT_EQ(StateOf(w->get()), "Yes");
  }
  EXPECT_EQ(ValueOf(document.get(), L"wide"), "Yes");
  EXPECT_EQ(UndoDepth(document.get()), 3u);
}

// A check box whose only state is its on-state, one with a hundred
// on-states and two radio buttons with the same on-state: every click
// leaves the field's value equal to the clicked widget's state, and undo
// takes the radio clicks back.
TEST_F(WidgetBadInput, OneOrAHundredStatesAndSharedOnStates) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "/S" + std::to_string(i) + " 9 0 R ";
  auto document = MakeForm(
      "states.pdf", "5 0 R 6 0 R 9 0 R",
      {"<< /FT /Btn /T (one) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 700 30 720]"
       " /AP << /N << /Yes 10 0 R >> >> >>",
       Check("hundred", "40 700 60 720", hundred + "/Off 10 0 R"),
       "<< /Parent 9 0 R /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [70 700 90 720]"
       " /AP << /N << /same 10 0 R /Off 10 0 R >> >> >>",
       "<< /Parent 9 0 R /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [100 700 120 720]"
       " /AP << /N << /same 10 0 R /Off 10 0 R >> >> >>",
       "<< /FT /Btn /Ff 49152 /T (pair) /V /Off /Kids [7 0 R 8 0 R] >>", Stream("0 0 20 20 re f")},
      4);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto one = AnnotAt(document.get(), 0);
  const auto hundredBox = AnnotAt(document.get(), 1);
  const auto first = AnnotAt(document.get(), 2);
  const auto second = AnnotAt(document.get(), 3);
  ASSERT_TRUE(one && hundredBox && first && second);

  // Without an off appearance the model keeps the box on: the value stays
  // with the state.
  EXPECT_EQ(Click(handler.get(), view.get(), one.get()), std::make_pair(true, true));
  EXPECT_EQ(StateOf(one.get()), "Yes");
  EXPECT_EQ(ValueOf(document.get(), L"one"), "Yes");
  Click(handler.get(), view.get(), one.get());
  EXPECT_EQ(ValueOf(document.get(), L"one"), StateOf(one.get()));

  // With a hundred on-states the model picks none: the box stays off, and
  // so does its value.
  EXPECT_EQ(Click(handler.get(), view.get(), hundredBox.get()), std::make_pair(true, true));
  EXPECT_EQ(StateOf(hundredBox.get()), "Off");
  EXPECT_EQ(ValueOf(document.get(), L"hundred"), "Off");

  Click(handler.get(), view.get(), second.get());
  EXPECT_EQ(StateOf(second.get()), "same");
  EXPECT_EQ(ValueOf(document.get(), L"pair"), "same");
  Click(handler.get(), view.get(), first.get());
  EXPECT_EQ(StateOf(first.get()), "same");
  EXPECT_EQ(ValueOf(document.get(), L"pair"), "same");
  document->Undo();
  document->Undo();
  EXPECT_EQ(ValueOf(document.get(), L"pair"), "Off");
}

// A push button whose action names itself as its next action: the click
// ends, the script has run a bounded number of times and the button is
// handled.
TEST_F(WidgetBadInput, AnActionChainThatLoopsEnds) {
  const std::string js = "this.getField('count').value = Number(this.getField('count').value) + 1;";
  auto document = MakeForm(
      "loop.pdf", "5 0 R 6 0 R",
      {"<< /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 700 60 720] /A 7 0 R >>",
       "<< /FT /Tx /T (count) /V (0) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 600 60 620] >>",
       "<< /S /JavaScript /JS (" + js + ") /Next [7 0 R 8 0 R] >>", "<< /S /JavaScript /JS (" + js + ") /Next 7 0 R >>"},
      2);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto push = AnnotAt(document.get(), 0);
  ASSERT_TRUE(push);
  EXPECT_EQ(Click(handler.get(), view.get(), push.get()), std::make_pair(true, true));
  const int count = std::stoi(ValueOf(document.get(), L"count"));
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 2);
  EXPECT_EQ(UndoDepth(document.get()), 0u);
}

// The widget leaves the page between the press and the release: the
// release is answered, and the field's value matches the widget's state.
TEST_F(WidgetBadInput, AWidgetRemovedBetweenPressAndRelease) {
  auto document = MakeForm("removed.pdf", "5 0 R", {Check("gone", "10 700 30 720", "/Yes 6 0 R /Off 6 0 R"),
                                                    Stream("0 0 20 20 re f")},
                           1);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto box = AnnotAt(document.get(), 0);
  ASSERT_TRUE(box);
  const ZUVI::Page page = FirstPage(document.get());
  const SLPointI at{20, 710};
  bool handled = false;
  ASSERT_EQ(handler->MouseDown(view.get(), 0, box.get(), &at, &handled), 0);
  EXPECT_TRUE(handled);
  ASSERT_EQ(ZUVI_DOC(PDPageRemoveAnnot)(page.get(), box.get()), 0);
  EXPECT_FALSE(AnnotAt(document.get(), 0));
  handled = false;
  ASSERT_EQ(handler->MouseUp(view.get(), 0, box.get(), &at, &handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(ValueOf(document.get(), L"gone"), StateOf(box.get()));
}

// A widget whose field has no kind, and one without a page: no event is
// taken, and drawing them answers 0.
TEST_F(WidgetBadInput, FieldsOfNoKindAndWidgetsWithoutAPage) {
  auto document = MakeForm("no-kind.pdf", "5 0 R 6 0 R",
                           {"<< /T (kindless) /V (x) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 700 30 720] >>",
                            "<< /FT /Btn /T (pageless) /V /Off /AS /Off /Type /Annot /Subtype /Widget"
                            " /Rect [40 700 60 720] >>"},
                           2);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto kindless = AnnotAt(document.get(), 0);
  const auto pageless = AnnotAt(document.get(), 1);
  ASSERT_TRUE(kindless && pageless);
  const std::string before = ValueOf(document.get(), L"kindless");
  EXPECT_EQ(Click(handler.get(), view.get(), kindless.get()), std::make_pair(false, false));
  EXPECT_EQ(ValueOf(document.get(), L"kindless"), before);
  EXPECT_EQ(UndoDepth(document.get()), 0u);
  bool key = true;
  EXPECT_EQ(handler->KeyDown(view.get(), 0, kindless.get(), form_plugin::kKeySpace, &key), 0);
  EXPECT_FALSE(key);
  // Without /P the widget is still the page's, through its list.
  EXPECT_EQ(Click(handler.get(), view.get(), pageless.get()), std::make_pair(true, true));
  EXPECT_EQ(ValueOf(document.get(), L"pageless"), StateOf(pageless.get()));
}

}  // namespace

namespace {

// Without a hub (one that answers no object, registered as the logic
// layer's) the widget's scripts and the annotation service are missing: a
// click on a check box whose press and focus run scripts still ticks it and
// records its value, the other events and a text field's own change answer
// without raising, and drawing answers 0. In a child process: the hub's
// registration is the process's.
TEST_F(WidgetBadInput, WithoutAHubWidgetsStillAnswer) {
  auto document = MakeForm(
      "no-hub.pdf", "5 0 R 6 0 R",
      {"<< /FT /Btn /T (ticked) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 700 30 720]"
       " /AP << /N << /Yes 7 0 R /Off 7 0 R >> >> /AA << /D 8 0 R /Fo 8 0 R /E 8 0 R >> >>",
       "<< /FT /Tx /T (amount) /V (1) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 600 90 620]"
       " /AA << /F 9 0 R >> >>",
       Stream("0 0 20 20 re f"), "<< /S /JavaScript /JS (app.alert(1);) >>",
       "<< /S /JavaScript /JS (event.value = 'formatted';) >>"},
      2);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto box = AnnotAt(document.get(), 0);
  const auto amount = AnnotAt(document.get(), 1);
  ASSERT_TRUE(box && amount);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  constexpr int kSide = 64;
  const GBitmapAttrs attrs{kSide, kSide, GPixelFormat_ARGB8p, 96, 96};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  ASSERT_TRUE(target);
  const PageRenderParams params{target.get(), SLRectI{0, 0, kSide, kSide}, nullptr, nullptr,
                                PageRenderMonitor{nullptr, nullptr, nullptr}};
  constexpr unsigned char kHighlightFlags = form_plugin::kDrawHighlightFields;

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kHubStillThere = 1, kClickNotTaken = 2, kValueLost = 4, kEventFailed = 8, kDrawFailed = 16,
                kChangeFailed = 32, kRaised = 64;
  // Run in the child: the hub given up, every event, the hub back.
  const auto child = [&] {
        int failures = 0;
        ServiceProviderRegService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        try {
          if (form_plugin::Hub()) failures |= kHubStillThere;
          BLDocumentView* v = view.get();
          if (handler->Focus(v, 0, box.get()) != 0 || handler->MouseEnter(v, 0, box.get()) != 0)
            failures |= kEventFailed;
          const SLPointI at{20, 710};
          bool down = false, up = false;
          if (handler->MouseDown(v, 0, box.get(), &at, &down) != 0 || handler->MouseUp(v, 0, box.get(), &at, &up) != 0 ||
              !down || !up)
            failures |= kClickNotTaken;
          if (StateOf(box.get()) != "Yes" || ValueOf(document.get(), L"ticked") != "Yes") failures |= kValueLost;
          if (handler->MouseExit(v, 0, box.get()) != 0 || handler->Blur(v, 0, box.get()) != 0) failures |= kEventFailed;
          if (handler->NotifyChanged(v, static_cast<PDAnnotOperation>(form_plugin::kAnnotOperationOwnChange), 0,
                                     amount.get()) != 0)
            failures |= kChangeFailed;
          target->BeginPaint();
          for (const auto& widget : {box.get(), amount.get()})
            if (handler->Draw(widget, &params, 1.0f, PDRotate{}, kHighlightFlags) != 0) failures |= kDrawFailed;
          target->EndPaint();
        } catch (...) {
          failures |= kRaised;
        }
        ServiceProviderUnregService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single");
        return failures;
  };
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}

// Without the render service the plug-in's own marks are left out: the
// field highlight, the signature banner and a scroll bar draw nothing, and
// drawing answers 0 without raising. The widgets are hidden, so that their
// common drawing, which needs the renderer too, draws nothing of them. In a
// child process: the registration is the process's.
TEST_F(WidgetBadInput, WithoutTheRenderServiceTheMarksAreLeftOut) {
  auto document = MakeForm(
      "no-render.pdf", "5 0 R 6 0 R",
      {"<< /FT /Sig /T (sig) /F 2 /Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 64 64] >>",
       "<< /FT /Tx /T (amount) /V () /F 2 /Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 64 64] >>"},
      2);
  ASSERT_TRUE(document);
  std::vector<form_plugin::AnnotW> widgets;
  for (int i = 0; i < 2; ++i) {
    widgets.push_back(AnnotAt(document.get(), i));
    ASSERT_TRUE(widgets.back());
  }
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  constexpr int kSide = 64;
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  const GBitmapAttrs attrs{kSide, kSide, GPixelFormat_ARGB8p, 96, 96};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  ASSERT_TRUE(target);
  const PageRenderParams params{target.get(), SLRectI{0, 0, kSide, kSide}, nullptr, nullptr,
                                PageRenderMonitor{nullptr, nullptr, nullptr}};
  // Page space turned over onto the bitmap, so the widgets cover it.
  const SLMatrix page{1, 0, 0, -1, 0, kSide};
  form_plugin::ScrollBar bar;
  bar.SetScrollRange(0, 100);
  bar.SetPageSize(10);
  bar.SetPlacement(SL::RectF(52, 0, 64, 64), 0);
  bar.SetVisible(true);
  auto whitePixels = [&] {
    int n = 0;
    const SLRectI all{0, 0, kSide, kSide};
    GLockedData data{};
    if (bitmap->Lock(&all, GLockMode_Read, &data) != 0) return -1;
    for (int y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
      for (int x = 0; x < kSide; ++x) n += row[x] == kWhite;
    }
    bitmap->Unlock();
    return n;
  };
  // Draws the widgets highlighted and the bar on white; answers the
  // failures seen.
  constexpr int kDrawFailed = 1, kRaised = 2, kServiceStillThere = 4, kMarksDrawn = 8, kNoMarksWithService = 16;
  auto drawAll = [&] {
    int failures = 0;
    try {
      target->BeginPaint();
      target->Clear(kWhite);
      target->SetCTM(&page);
      for (const auto& w : widgets) {
        target->PushState();
        if (handler->Draw(w.get(), &params, 1.0f, PDRotate{}, form_plugin::kDrawHighlightFields) != 0)
          failures |= kDrawFailed;
        target->PopState();
      }
      bar.Draw(target.get());
      target->EndPaint();
    } catch (...) {
      failures |= kRaised;
    }
    return failures;
  };
  // With the service the marks show: a check that the drawing below would
  // find them.
  ASSERT_EQ(drawAll(), 0);
  const int marked = whitePixels();
  ASSERT_GE(marked, 0);
  ASSERT_LT(marked, kSide * kSide);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [&] {
    int failures = 0;
    // A class the module does not have: the lookup fails as for a service
    // no provider knows.
    ServiceProviderRegService("RenderService", "NoRenderService", "render-service.so", "single", 0);
    try {
      if (SP::GetServiceAs<RenderService>("RenderService")) failures |= kServiceStillThere;
    } catch (const ServiceObjectException&) {
    }
    failures |= drawAll();
    if (whitePixels() != kSide * kSide) failures |= kMarksDrawn;
    ServiceProviderRegService("RenderService", "RenderService", "render-service.so", "single", 0);
    if (drawAll() != 0 || whitePixels() != marked) failures |= kNoMarksWithService;
    return failures;
  };
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}

// Without the locale manager the empty signature field's tooltip is shown
// as written, and the pointer's entry raises nothing. In a child process:
// the registration is the process's.
TEST_F(WidgetBadInput, WithoutTheLocaleManagerTheTooltipStaysAsWritten) {
  auto document = MakeForm("no-locale.pdf", "5 0 R",
                           {"<< /FT /Sig /T (sig) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 64 64] >>"}, 1);
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto sig = AnnotAt(document.get(), 0);
  ASSERT_TRUE(sig);
  const std::wstring kAsWritten = L"Unsigned signature field (Click to sign)";
  ASSERT_EQ(handler->MouseEnter(view.get(), 0, sig.get()), 0);
  ASSERT_EQ(view->tooltip, kAsWritten);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kLocaleStillThere = 1, kEnterFailed = 2, kRaised = 4, kOtherTooltip = 8;
  const auto child = [&] {
    int failures = 0;
    // A class the module does not have: the lookup fails as for a service
    // no provider knows.
    ServiceProviderRegService("LocaleManager", "NoLocaleManager", "locale-service.so", "single", 0);
    try {
      try {
        if (SP::GetService("LocaleManager")) failures |= kLocaleStillThere;
      } catch (const ServiceObjectException&) {
      }
      view->tooltip.clear();
      if (handler->MouseEnter(view.get(), 0, sig.get()) != 0) failures |= kEnterFailed;
      if (view->tooltip != kAsWritten) failures |= kOtherTooltip;
    } catch (...) {
      failures |= kRaised;
    }
    return failures;
  };
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
