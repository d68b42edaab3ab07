// The widget annotation handler on real documents: events on a stand-in
// document view that records what the handler asks of it, the button and
// signature behaviour, the form service and the plug-in's registrations.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FormPlugin.h"
#include "FormServiceImpl.h"
#include "ScriptSupport.h"
#include "TestSupport.h"
#include "WidgetAnnotHandler.h"
#include "WidgetCtxMenu.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "DocumentViewStub.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/conv.h"
#include "ui/ContextMenus.h"

using form_plugin::Ptr;

namespace {

const std::string kData = ORLO_FORM_TEST_DATA;

void RegisterCommands() {
  static const bool done = [] {
    _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                         false, true);
    return true;
  }();
  (void)done;
}

// A view over one document whose page space is its device space; it grants
// or refuses filling and records repaints, tooltips and signing requests.
class RecordingView : public pdview::DocumentViewStub<RecordingView> {
 public:
  explicit RecordingView(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool, bool* granted) {
    asked.emplace_back(object, operation);
    *granted = mayFill;
    return 0;
  }
  int32_t Invalidate() {
    ++invalidated;
    return 0;
  }
  int32_t MapPointToPage(unsigned, const SLPointI* in, SLPointF* out) {
    *out = SLPointF{float(in->x), float(in->y)};
    return 0;
  }
  int32_t MapRectToDevice(unsigned, const SLRectF* in, SLRectI* out) {
    *out = SLRectI{int(in->x1), int(in->y1), int(in->x2), int(in->y2)};
    return 0;
  }
  int32_t ShowTooltip(const SLRectI*, const wchar_t* text) {
    tooltips.emplace_back(text);
    return 0;
  }
  int32_t SignSignature(unsigned page, _PDAnnotRec* widget) {
    signRequests.emplace_back(page, widget);
    return 0;
  }
  // The field's handle lives for the call only: its name is kept.
  int32_t VerifySignature(_AFPDFieldRec* field) {
    verified.push_back(field);
    verifiedNames.push_back(form_plugin::FieldName(field));
    return 0;
  }
  bool mayFill = true;
  int invalidated = 0;
  std::vector<std::pair<BLPermReqObj, BLPermReqOp>> asked;
  std::vector<std::wstring> tooltips;
  std::vector<std::pair<unsigned, _PDAnnotRec*>> signRequests;
  std::vector<_AFPDFieldRec*> verified;
  std::vector<std::wstring> verifiedNames;

 private:
  Ptr<BLDocument> document_;
};

Ptr<RecordingView> MakeView(Ptr<BLDocument> document) {
  auto made = RecordingView::CreateInstance(std::move(document));
  return Ptr<RecordingView>::Attach(static_cast<RecordingView*>(static_cast<BLDocumentView*>(made.Detach())));
}

form_plugin::AnnotW AnnotAt(BLDocument* document, int32_t index) {
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* raw = nullptr;
  if (page) ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &raw);
  return form_plugin::AnnotW(raw, true);
}

// The annotation of the first page whose rectangle's lower-left corner is
// (x, y).
form_plugin::AnnotW AnnotByRect(BLDocument* document, float x, float y) {
  for (int32_t i = 0;; ++i) {
    auto annot = AnnotAt(document, i);
    if (!annot) return annot;
    SLRectF rect{0, 0, 0, 0};
    ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rect);
    if (std::fmin(rect.x1, rect.x2) == x && std::fmin(rect.y1, rect.y2) == y) return annot;
  }
}

form_plugin::FieldW Field(BLDocument* document, const std::wstring& name) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _AFPDFieldRec* raw = nullptr;
  if (doc) ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw);
  return form_plugin::FieldW(raw, true);
}

std::wstring Value(BLDocument* document, const std::wstring& name) {
  return form_plugin::FieldValue(Field(document, name).get());
}

std::string StateOf(_PDAnnotRec* widget) {
  uint32_t atom = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(widget, &atom);
  const char* text = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &text) != 0 || !text) return "";
  return text;
}

int32_t DisplayState(_PDAnnotRec* widget) {
  int32_t state = -1;
  ZUVI_DOC(PDAnnotGetState)(widget, &state);
  return state;
}

unsigned UndoDepth(BLDocument* document) {
  unsigned undo = 0, redo = 0;
  document->GetCommandsStackSize(&undo, &redo);
  return undo;
}

// A press and release as the view hands them over; `handled` of both.
std::pair<bool, bool> Click(BLPDAnnotHandler* handler, BLDocumentView* view, _PDAnnotRec* widget) {
  const SLPointI at{0, 0};
  bool down = false, up = false;
  EXPECT_EQ(handler->MouseDown(view, 0, widget, &at, &down), 0);
  EXPECT_EQ(handler->MouseUp(view, 0, widget, &at, &up), 0);
  return {down, up};
}

std::string Literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// One page whose annotations are objects 5.. (`widgets`), and fields `fields`
// (references) in the form.
Ptr<BLDocument> MakeForm(const std::string& file, const std::string& fields, const std::vector<std::string>& objects,
                         const std::string& annots) {
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Form) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  auto document = mlt::Open(mlt::WriteFile(file, mlt::PdfOfObjects(all)));
  EXPECT_TRUE(document) << file;
  return document;
}

// An appearance stream object of a check box state.
const char kOnOffAppearance[] = "/AP << /N << /Yes 20 0 R /Off 20 0 R >> >>";
const std::string kEmptyForm = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";

// A signer that arms a field without a key: the field holds a certificate
// of a few bytes; signing is never reached, since nothing is saved.
constexpr uint8_t kFakeCertificate[] = {0x30, 0x03, 0x02, 0x01, 0x01};
int32_t FakeCertificate(void*, uint8_t* out, uint32_t capacity, uint32_t* size) {
  *size = sizeof(kFakeCertificate);
  if (capacity < sizeof(kFakeCertificate)) return PDResultBufferTooSmall;
  std::copy(std::begin(kFakeCertificate), std::end(kFakeCertificate), out);
  return PDResultOK;
}
int32_t FakeSignature(void*, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*) { return PDResultFailed; }

class WidgetHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCommands();
    handler = form_plugin::CreatePDAnnotWidgetHandler();
    ASSERT_TRUE(handler);
  }
  Ptr<BLPDAnnotHandler> handler;
};

// The reportlab form: a check box, then a radio group of two buttons, read
// back through the saved file by pikepdf as well.
TEST_F(WidgetHandler, CheckBoxAndRadioClicksRecordUndoableValues) {
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto box = AnnotAt(document.get(), 1);
  const auto basic = AnnotAt(document.get(), 2);
  const auto full = AnnotAt(document.get(), 3);
  ASSERT_EQ(StateOf(box.get()), "Off");
  ASSERT_EQ(StateOf(full.get()), "Off");

  EXPECT_EQ(Click(handler.get(), view.get(), box.get()), std::make_pair(true, true));
  EXPECT_EQ(StateOf(box.get()), "Yes");
  EXPECT_EQ(Value(document.get(), L"member"), L"Yes");
  EXPECT_EQ(UndoDepth(document.get()), 1u);
  // Release leaves the rollover look; every event repainted.
  EXPECT_EQ(DisplayState(box.get()), form_plugin::kStateRollover);
  EXPECT_GE(view->invalidated, 2);
  ASSERT_FALSE(view->asked.empty());
  EXPECT_EQ(view->asked[0], std::make_pair(BLPermReqObj{5}, BLPermReqOp{11}));

  Click(handler.get(), view.get(), full.get());
  EXPECT_EQ(StateOf(full.get()), "full");
  EXPECT_EQ(StateOf(basic.get()), "Off");
  EXPECT_EQ(Value(document.get(), L"plan"), L"full");
  // A radio button that is on stays on, and the command still runs.
  Click(handler.get(), view.get(), full.get());
  EXPECT_EQ(StateOf(full.get()), "full");
  EXPECT_EQ(UndoDepth(document.get()), 3u);

  const std::string saved = mlt::WorkFolder() + "/clicked.pdf";
  const std::wstring wide = conv::a2w(saved);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr,
                                   nullptr, nullptr};
  ASSERT_EQ(mlt::Code([&] { document->Save(&params); }), 0);
  std::string out;
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", saved}, &out), 0) << out;
  out.clear();
  mlt::RunTool({"/usr/bin/python3", "-c",
                "import sys, pikepdf\n"
                "with pikepdf.open(sys.argv[1]) as p:\n"
                "    f = {x.T: x for x in p.Root.AcroForm.Fields}\n"
                "    print(f['member'].V, f['member'].AS, f['plan'].V, [str(k.AS) for k in f['plan'].Kids])",
                saved},
               &out);
  EXPECT_EQ(out, "/Yes /Yes /full ['/Off', '/full']\n");

  // A second click on the check box turns it off; undo brings back each step.
  Click(handler.get(), view.get(), box.get());
  EXPECT_EQ(StateOf(box.get()), "Off");
  document->Undo();
  EXPECT_EQ(Value(document.get(), L"member"), L"Yes");
}

TEST_F(WidgetHandler, RefusedFillingTakesPressesAndKeysWithoutEffect) {
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  view->mayFill = false;
  const auto box = AnnotAt(document.get(), 1);
  const SLPointI at{0, 0};
  bool handled = false;
  ASSERT_EQ(handler->MouseDown(view.get(), 0, box.get(), &at, &handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(DisplayState(box.get()), form_plugin::kStateDown);
  EXPECT_EQ(view->invalidated, 1);
  handled = false;
  ASSERT_EQ(handler->MouseUp(view.get(), 0, box.get(), &at, &handled), 0);
  EXPECT_TRUE(handled);
  handled = false;
  ASSERT_EQ(handler->KeyUp(view.get(), 0, box.get(), form_plugin::kKeySpace, &handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(StateOf(box.get()), "Off");
  EXPECT_EQ(Value(document.get(), L"member"), L"Off");
  EXPECT_EQ(UndoDepth(document.get()), 0u);
}

TEST_F(WidgetHandler, SpaceAndReturnPressButtonsOtherKeysPassOn) {
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto box = AnnotAt(document.get(), 1);
  struct Case {
    uint32_t key;
    bool handled;
    const char* stateAfter;
  };
  const Case cases[] = {{form_plugin::kKeySpace, true, "Yes"}, {form_plugin::kKeyReturn, true, "Off"}, {50, false, "Off"}};
  for (const Case& c : cases) {
    bool down = !c.handled, up = !c.handled;
    ASSERT_EQ(handler->KeyDown(view.get(), 0, box.get(), c.key, &down), 0);
    EXPECT_EQ(down, c.handled) << c.key;
    if (c.handled) {
      EXPECT_EQ(DisplayState(box.get()), form_plugin::kStateDown) << c.key;
    }
    ASSERT_EQ(handler->KeyUp(view.get(), 0, box.get(), c.key, &up), 0);
    EXPECT_EQ(up, c.handled) << c.key;
    EXPECT_EQ(StateOf(box.get()), c.stateAfter) << c.key;
    EXPECT_EQ(DisplayState(box.get()), form_plugin::kStateNormal) << c.key;
  }
  EXPECT_EQ(UndoDepth(document.get()), 2u);
}

// Made widgets: a push button whose release sets another field, a read-only
// check box, a check box whose rectangle has x1 > x2, a widget without a
// field, an unsigned signature field and a text field with a tooltip.
TEST_F(WidgetHandler, PushButtonsHitTestsSignaturesAndTooltips) {
  const std::string js = "<< /S /JavaScript /JS " + Literal("this.getField('out').value = 'pushed';") + " >>";
  auto document = MakeForm(
      "made-widgets.pdf", "5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R",
      {"<< /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 700 150 720] /A " + js + " >>",
       "<< /FT /Btn /Ff 1 /T (locked) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 650 70 670] " +
           std::string(kOnOffAppearance) + " >>",
       "<< /FT /Btn /T (backwards) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [90 600 70 620] " +
           std::string(kOnOffAppearance) + " >>",
       "<< /FT /Sig /T (sign) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 700 150 660] >>",
       "<< /Type /Annot /Subtype /Widget /P 4 0 R /Rect [300 300 320 320] >>",
       "<< /FT /Tx /T (out) /V () /TU (Where it lands) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 500 250 520] >>",
       "<< /FT /Tx /T (plain) /V () /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 450 250 470] >>", "<< >>",
       "<< >>", "<< >>", "<< >>", "<< >>", "<< >>", "<< >>", "<< >>", kEmptyForm},
      "5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto push = AnnotByRect(document.get(), 50, 700);
  const auto locked = AnnotByRect(document.get(), 50, 650);
  const auto backwards = AnnotByRect(document.get(), 70, 600);
  const auto sign = AnnotByRect(document.get(), 50, 660);
  const auto orphan = AnnotByRect(document.get(), 300, 300);
  const auto out = AnnotByRect(document.get(), 50, 500);
  const auto plain = AnnotByRect(document.get(), 50, 450);
  for (const auto* w : {&push, &locked, &backwards, &sign, &orphan, &out, &plain}) ASSERT_TRUE(*w);

  // The push button runs its action; no command.
  EXPECT_EQ(Click(handler.get(), view.get(), push.get()), std::make_pair(true, true));
  EXPECT_EQ(Value(document.get(), L"out"), L"pushed");
  EXPECT_EQ(UndoDepth(document.get()), 0u);

  struct Hit {
    const form_plugin::AnnotW* widget;
    SLPointI at;
    bool hit;
  };
  const Hit hits[] = {{&locked, {60, 660}, false},   {&backwards, {70, 600}, true}, {&backwards, {90, 620}, true},
                      {&backwards, {91, 610}, false}, {&orphan, {310, 310}, false}, {&push, {100, 710}, true}};
  for (const Hit& h : hits) {
    bool hit = !h.hit;
    ASSERT_EQ(handler->HitTest(view.get(), 0, &h.at, h.widget->get(), &hit), 0);
    EXPECT_EQ(hit, h.hit) << h.at.x << "," << h.at.y;
  }
  bool ignored = false;
  const SLPointI at{0, 0};
  EXPECT_EQ(mlt::Code([&] { handler->HitTest(nullptr, 0, &at, push.get(), &ignored); }), 3);
  EXPECT_EQ(mlt::Code([&] { handler->MouseDown(view.get(), 0, push.get(), nullptr, &ignored); }), 3);

  // A widget without a field: the state moves, nothing is handled.
  EXPECT_EQ(Click(handler.get(), view.get(), orphan.get()), std::make_pair(false, false));

  // An unsigned field asks to be signed, with the page and the widget.
  Click(handler.get(), view.get(), sign.get());
  ASSERT_EQ(view->signRequests.size(), 1u);
  EXPECT_EQ(view->signRequests[0].second, sign.get());
  EXPECT_TRUE(view->verified.empty());

  // The tooltip shows the alternate name, and only where there is one;
  // the unsigned signature field shows its own.
  for (const auto* w : {&out, &plain, &sign}) ASSERT_EQ(handler->MouseEnter(view.get(), 0, w->get()), 0);
  ASSERT_EQ(view->tooltips.size(), 2u);
  EXPECT_EQ(view->tooltips[0], L"Where it lands");
  EXPECT_EQ(view->tooltips[1], L"Unsigned signature field (Click to sign)");
}

// The form service: a reset restores the defaults, below non-terminal
// parents too; import and export read and write nothing and say so; the
// export leaves out the password field under its parent.
TEST(FormService, ResetImportExport) {
  auto document = MakeForm(
      "service.pdf", "5 0 R 6 0 R",
      {"<< /FT /Tx /T (top) /V (changed) /DV (first) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 700 150 720] >>",
       "<< /T (group) /Kids [7 0 R 8 0 R] >>",
       "<< /FT /Tx /Parent 6 0 R /T (inner) /V (typed) /DV (default) /Type /Annot /Subtype /Widget /P 4 0 R"
       " /Rect [50 600 150 620] >>",
       "<< /FT /Tx /Ff 8192 /Parent 6 0 R /T (secret) /V (pw) /Type /Annot /Subtype /Widget /P 4 0 R"
       " /Rect [50 500 150 520] >>"},
      "5 0 R 7 0 R 8 0 R");
  ASSERT_TRUE(document);
  auto made = form_plugin::BLFormServiceImpl::CreateInstance();
  auto service = Ptr<BLFormService>::Attach(static_cast<BLFormService*>(made.Detach()));
  EXPECT_EQ(mlt::Code([&] { return service->ResetForm(nullptr); }), 3);
  EXPECT_EQ(mlt::Code([&] { return service->ExportForm(nullptr, L"x.fdf"); }), 3);
  EXPECT_EQ(service->ResetForm(document.get()), 0);
  EXPECT_EQ(Value(document.get(), L"top"), L"first");
  EXPECT_EQ(Value(document.get(), L"group.inner"), L"default");
  EXPECT_EQ(UndoDepth(document.get()), 0u);

  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  const auto passwords = form_plugin::PasswordFields(doc);
  ASSERT_EQ(passwords.size(), 1u);
  EXPECT_EQ(form_plugin::FieldName(passwords[0].get()), L"secret");

  const std::string target = mlt::WorkFolder() + "/exported.fdf";
  EXPECT_EQ(service->ExportForm(document.get(), conv::a2w(target).c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(service->ImportForm(document.get(), L"/nonexistent.fdf"), 1);
  EXPECT_EQ(Value(document.get(), L"top"), L"first");
}

TEST(WidgetMenu, CopyCutPasteEveryTime) {
  const auto factory = form_plugin::_CreateWidgetCtxMenuFactory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(mlt::Code([&] { factory->GetStructure(nullptr); }), 3);
  UI::_ContextMenuStructure* first = nullptr;
  UI::_ContextMenuStructure* second = nullptr;
  ASSERT_EQ(factory->GetStructure(&first), 0);
  ASSERT_EQ(factory->GetStructure(&second), 0);
  EXPECT_EQ(first, second);
  ASSERT_EQ(first->items.size(), 3u);
  const char* keys[] = {"ButtonCopyCaption", "ButtonCutCaption", "ButtonPasteCaption"};
  const char* commands[] = {"CommandBlInputCopy", "CommandBlInputCut", "CommandBlInputPaste"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first->items[i].titleKey, keys[i]);
    EXPECT_EQ(first->items[i].commandAtom, mlt::Atom(commands[i]));
    EXPECT_EQ(first->items[i].kind, UI::ContextMenuStructureItem::kCommand);
  }
  UI::ContextMenuInstanceWrapper empty;
  EXPECT_EQ(mlt::Code([&] { factory->CreateCtxMenu(nullptr, &empty); }), 3);
  EXPECT_EQ(form_plugin::_MakeUnicodeTextAtom4Mac(), mlt::Atom("public.utf8-plain-text"));
}

}  // namespace

namespace {

// The handler registered for an atom, through the hub's annotation service.
Ptr<BLPDAnnotHandler> HandlerFor(uint32_t subtype) {
  const auto hub = form_plugin::Hub();
  BLPDAnnotService* rawService = nullptr;
  if (hub) hub->GetPDAnnotService(&rawService);
  const auto service = Ptr<BLPDAnnotService>::Attach(rawService);
  BLPDAnnotHandler* raw = nullptr;
  if (service) service->GetPDAnnotHandler(subtype, &raw);
  return Ptr<BLPDAnnotHandler>::Attach(raw);
}

// Init installs the widget handler and the two menu factories, twice over
// without harm; DeInit withdraws them, and the command list with them.
TEST(FormPluginEntry, InitAndDeInitTwice) {
  const auto& description = form_plugin::ModuleDescription();
  ASSERT_TRUE(description.Get()) << description.Error();
  EXPECT_EQ(description.Get()->Name(), L"Form Filling Plugin");
  form_plugin::AcroFormPlugin plugin(*description.Get());
  EXPECT_EQ(plugin.Type(), 3u);
  EXPECT_EQ(plugin.Version(), 0x01000001u);
  const uint32_t widget = mlt::Atom("Widget");
  const auto fallback = HandlerFor(widget);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(plugin.Init(), 0);
    EXPECT_EQ(plugin.Init(), 0);
    const auto installed = HandlerFor(widget);
    ASSERT_TRUE(installed);
    EXPECT_NE(installed.get(), fallback.get());
    for (const char* menu : {"TextField", "ComboBox"}) EXPECT_TRUE(UI::GetCtxtMenuFactory(mlt::Atom(menu))) << menu;
    EXPECT_EQ(plugin.DeInit(), 0);
    const auto after = HandlerFor(widget);
    EXPECT_NE(after.get(), installed.get());
    for (const char* menu : {"TextField", "ComboBox"}) EXPECT_FALSE(UI::GetCtxtMenuFactory(mlt::Atom(menu))) << menu;
  }
  // Tests that follow use the command.
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                       false, true);
}

}  // namespace

namespace {

std::wstring ShownText(_PDAnnotRec* widget) {
  return form_plugin::ReadModelText([&](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(PDTextWidgetAnnotGetText)(widget, b, n, got);
  });
}

// A change the widget reports of its own (operation 4) reformats a text
// field's shown value through its Format script; other operations and
// button widgets are left alone.
TEST_F(WidgetHandler, OwnChangesReformatTextFields) {
  const std::string format = "<< /S /JavaScript /JS " + Literal("AFNumber_Format(2, 0, 0, 0, '', true);") + " >>";
  auto document = MakeForm(
      "reformat.pdf", "5 0 R 6 0 R",
      {"<< /FT /Tx /T (amount) /V (1) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 700 150 720]"
       " /DA (/Helv 10 Tf 0 g) /AA << /F " + format + " >> >>",
       "<< /FT /Btn /T (agree) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 650 70 670] >>"},
      "5 0 R 6 0 R");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto amount = AnnotByRect(document.get(), 50, 700);
  const auto agree = AnnotByRect(document.get(), 50, 650);
  ASSERT_TRUE(amount);
  ASSERT_TRUE(agree);
  const std::wstring before = ShownText(amount.get());
  ASSERT_EQ(handler->NotifyChanged(view.get(), static_cast<PDAnnotOperation>(3), 0, amount.get()), 0);
  EXPECT_EQ(ShownText(amount.get()), before);
  ASSERT_EQ(handler->NotifyChanged(view.get(), static_cast<PDAnnotOperation>(4), 0, amount.get()), 0);
  EXPECT_EQ(ShownText(amount.get()), L"1.00");
  EXPECT_EQ(Value(document.get(), L"amount"), L"1");
  ASSERT_EQ(handler->NotifyChanged(view.get(), static_cast<PDAnnotOperation>(4), 0, agree.get()), 0);
  EXPECT_EQ(Value(document.get(), L"agree"), L"Off");
}

// Empties one slot of the document model's table, for every caller, until
// the end of the scope.
class EmptiedSlot {
 public:
  explicit EmptiedSlot(int slot) : slot_(slot), saved_(g_DocmodelHFT[slot]) { g_DocmodelHFT[slot] = nullptr; }
  ~EmptiedSlot() { g_DocmodelHFT[slot_] = saved_; }
  EmptiedSlot(const EmptiedSlot&) = delete;
  EmptiedSlot& operator=(const EmptiedSlot&) = delete;

 private:
  int slot_;
  void* saved_;
};

// Without the functions that set and announce the displayed state a press
// fails naming the function, before the fill permission is asked and
// without a repaint.
TEST_F(WidgetHandler, AMissingStateFunctionFailsThePressBeforeTheGate) {
  struct Case {
    const char* name;
    int slot;
    int32_t stateAfter;
  };
  for (const Case& c : {Case{"PDAnnotSetState", PDAnnotSetState_Slot, form_plugin::kStateNormal},
                        Case{"PDDocNotifyAnnotChanged", PDDocNotifyAnnotChanged_Slot, form_plugin::kStateDown}}) {
    SCOPED_TRACE(c.name);
    auto document = mlt::Open(kData + "/reportlab-form.pdf");
    ASSERT_TRUE(document);
    auto view = MakeView(document);
    const auto box = AnnotAt(document.get(), 1);
    ASSERT_EQ(DisplayState(box.get()), form_plugin::kStateNormal);
    const SLPointI at{0, 0};
    bool handled = false;
    {
      const EmptiedSlot gone(c.slot);
      try {
        handler->MouseDown(view.get(), 0, box.get(), &at, &handled);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(DisplayState(box.get()), c.stateAfter);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(view->asked.empty());
    EXPECT_EQ(view->invalidated, 0);
  }
}

}  // namespace

namespace {

// On the form signed by the project's own signing code: a click on the
// signed field asks for its verification with the field, one on the empty
// field for a signature with the page and the widget; only the empty one
// shows the signing tooltip.
TEST_F(WidgetHandler, SignedFieldsAreVerifiedEmptyOnesSigned) {
  auto document = mlt::Open(kData + "/signed-form.pdf");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  form_plugin::AnnotW empty, approved;
  for (int32_t i = 0;; ++i) {
    auto annot = AnnotAt(document.get(), i);
    if (!annot) break;
    const std::wstring name = form_plugin::FieldName(form_plugin::FieldOf(annot.get()).get());
    if (name == L"sig") empty = annot;
    if (name == L"approved") approved = annot;
  }
  ASSERT_TRUE(empty && approved);
  EXPECT_EQ(Click(handler.get(), view.get(), approved.get()), std::make_pair(true, true));
  EXPECT_EQ(view->verifiedNames, std::vector<std::wstring>{L"approved"});
  EXPECT_TRUE(view->signRequests.empty());

  const SLPointI at{0, 0};
  constexpr unsigned kPage = 0;
  bool down = false, up = false;
  ASSERT_EQ(handler->MouseDown(view.get(), kPage, empty.get(), &at, &down), 0);
  ASSERT_EQ(handler->MouseUp(view.get(), kPage, empty.get(), &at, &up), 0);
  ASSERT_EQ(view->signRequests.size(), 1u);
  EXPECT_EQ(view->signRequests[0], std::make_pair(kPage, empty.get()));
  EXPECT_EQ(view->verified.size(), 1u);

  for (const auto* w : {&approved, &empty}) ASSERT_EQ(handler->MouseEnter(view.get(), 0, w->get()), 0);
  EXPECT_EQ(view->tooltips, std::vector<std::wstring>{L"Unsigned signature field (Click to sign)"});
  EXPECT_EQ(UndoDepth(document.get()), 0u);

  // Filled in and waiting for the save: clicks and the pointer ask nothing
  // more, and the view is neither asked to sign nor to verify it.
  const AFPDSignIdentity identity{nullptr, &FakeSignature, &FakeCertificate, nullptr};
  ASSERT_EQ(ZUVI_FORMS(AFPDSignFieldSign)(form_plugin::FieldOf(empty.get()).get(), &identity, L"Approved"), PDResultOK);
  constexpr int kClicks = 3;
  for (int i = 0; i < kClicks; ++i)
    EXPECT_EQ(Click(handler.get(), view.get(), empty.get()), std::make_pair(true, true));
  ASSERT_EQ(handler->MouseEnter(view.get(), 0, empty.get()), 0);
  EXPECT_EQ(view->signRequests.size(), 1u);
  EXPECT_EQ(view->verified.size(), 1u);
  EXPECT_EQ(view->tooltips.size(), 1u);
}

}  // namespace

namespace {

// What the commands manager answers for a command of that name made with
// a value for the field.
int32_t MakeCommand(const char* name, FormFieldSetValueParams* params) {
  const auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  if (!manager) return -1;
  Command* made = nullptr;
  const int32_t code = mlt::Code([&] { return manager->CreateCommand(mlt::Atom(name), params, &made); });
  if (made) made->so_Release(made);
  return code;
}

// The module's command list goes with DeInit: its command's name is then
// as unknown as one nobody registered.
TEST(FormPluginEntry, DeInitWithdrawsTheCommandList) {
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  const auto field = Field(document.get(), L"member");
  ASSERT_TRUE(field);
  FormFieldSetValueParams params{document, FormFieldHandle(field.get(), false), L"Yes"};
  const auto& description = form_plugin::ModuleDescription();
  ASSERT_TRUE(description.Get()) << description.Error();
  form_plugin::AcroFormPlugin plugin(*description.Get());
  const int32_t unknown = MakeCommand("NoSuchFormCommand", &params);
  EXPECT_NE(unknown, 0);
  ASSERT_EQ(plugin.Init(), 0);
  EXPECT_EQ(MakeCommand("FormField.SetValue", &params), 0);
  ASSERT_EQ(plugin.DeInit(), 0);
  EXPECT_EQ(MakeCommand("FormField.SetValue", &params), unknown);
  // Tests that follow use the command.
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                       false, true);
}

// Without a hub (and so without its annotation service) Init only skips the
// widget handler: the menu factories and the command list still come, and
// DeInit takes them away again. In a child process: the hub's registration
// is the process's.
TEST(FormPluginEntry, WithoutAHubInitSkipsOnlyTheHandler) {
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  const auto field = Field(document.get(), L"member");
  ASSERT_TRUE(field);
  FormFieldSetValueParams params{document, FormFieldHandle(field.get(), false), L"Yes"};
  const auto& description = form_plugin::ModuleDescription();
  ASSERT_TRUE(description.Get()) << description.Error();
  form_plugin::AcroFormPlugin plugin(*description.Get());
  const int32_t unknown = MakeCommand("NoSuchFormCommand", &params);
  ASSERT_EQ(plugin.DeInit(), 0);
  ASSERT_EQ(MakeCommand("FormField.SetValue", &params), unknown);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kHubStillThere = 1, kInitFailed = 2, kNoMenus = 4, kNoCommand = 8, kMenusStay = 16, kRaised = 32;
  const auto child = [&] {
    int failures = 0;
    ServiceProviderRegService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
    try {
      if (form_plugin::Hub()) failures |= kHubStillThere;
      if (plugin.Init() != 0) failures |= kInitFailed;
      for (const char* menu : {"TextField", "ComboBox"})
        if (!UI::GetCtxtMenuFactory(mlt::Atom(menu))) failures |= kNoMenus;
      if (MakeCommand("FormField.SetValue", &params) != 0) failures |= kNoCommand;
      plugin.DeInit();
      for (const char* menu : {"TextField", "ComboBox"})
        if (UI::GetCtxtMenuFactory(mlt::Atom(menu))) failures |= kMenusStay;
    } catch (...) {
      failures |= kRaised;
    }
    return failures;
  };
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
  // Tests that follow use the command.
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                       false, true);
}

}  // namespace

namespace {

// The page drawn again and again on another thread, as the deferred
// renderer draws it, through the drawing service and so through the widget
// handler the plug-in installed, while this thread clicks the check box:
// every click lands and is recorded, every drawing answers.
TEST(WidgetThreads, ClicksWhileAnotherThreadDrawsThePage) {
  const auto& description = form_plugin::ModuleDescription();
  ASSERT_TRUE(description.Get()) << description.Error();
  form_plugin::AcroFormPlugin plugin(*description.Get());
  ASSERT_EQ(plugin.Init(), 0);
  auto document = mlt::Open(kData + "/reportlab-form.pdf");
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const auto box = AnnotAt(document.get(), 1);
  ASSERT_TRUE(box);
  const auto handler = HandlerFor(mlt::Atom("Widget"));
  ASSERT_TRUE(handler);
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  ASSERT_TRUE(page);
  const auto drawing = SP::GetServiceAs<BLDrawingService>("BLDrawingService");
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(drawing && render);

  constexpr int kSide = 256;
  constexpr float kZoom = 0.5f;
  constexpr int kClicks = 40;
  constexpr int kOverlappingPasses = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0}, failedPasses{0};
  std::thread drawer([&] {
    const GBitmapAttrs attrs{kSide, kSide, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
    const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
    const PageRenderParams params{target.get(), SLRectI{0, 0, kSide, kSide}, nullptr, nullptr,
                                  PageRenderMonitor{nullptr, nullptr, nullptr}};
    while (!stop) {
      target->BeginPaint();
      target->Clear(0xFFFFFFFFu);
      try {
        if (drawing->DrawPage(page.get(), &params, kZoom, 0, 0) != 0) ++failedPasses;
      } catch (const ServiceObjectException&) {
        ++failedPasses;
      }
      target->EndPaint();
      ++passes;
    }
  });
  // The clicks start once the drawing runs, and it runs on past them.
  while (passes == 0) std::this_thread::yield();
  for (int i = 0; i < kClicks; ++i) Click(handler.get(), view.get(), box.get());
  const int seen = passes;
  while (passes < seen + kOverlappingPasses) std::this_thread::yield();
  stop = true;
  drawer.join();

  EXPECT_EQ(failedPasses, 0);
  // An even number of clicks leaves the box as it opened, one step each.
  EXPECT_EQ(StateOf(box.get()), "Off");
  EXPECT_EQ(Value(document.get(), L"member"), L"Off");
  EXPECT_EQ(UndoDepth(document.get()), unsigned{kClicks});
  EXPECT_EQ(plugin.DeInit(), 0);
  // Tests that follow use the command.
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                       false, true);
}

}  // namespace
