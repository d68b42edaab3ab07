// The text-edit and type-text tools, the text-edit selection and the text
// edit object on a real document view over the three-page fixture: events
// in view pixels at characters' quadrilaterals, the page text after them,
// undo and redo.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <memory>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "Caret.h"
#include "CommandTestSupport.h"
#include "EditLogicService.h"
#include "TextEditObjectImpl.h"
#include "TextEditHighlight.h"
#include "TextEditSelection.h"
#include "graphics/internal/RenderTarget.h"
#include "TextEditTools.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/DocManager.h"
#include "bl/BLTextSelection.h"
#include "bl/TransformerPainter.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"

namespace elt {
namespace {

constexpr uint32_t kShift = kBLInputFlagShift;
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr uint32_t kKeyBackspace = 0x33;
constexpr uint32_t kKeyPageUp = 0x74;
constexpr uint32_t kKeyRight = 0x7C;
constexpr uint32_t kKeyA = 0x00;
constexpr PDFontStyle kBoldStyle = 1;

template <class I, class Impl>
Ptr<I> Make() {
  auto made = Impl::CreateInstance();
  return Ptr<I>::Attach(static_cast<I*>(made.Detach()));
}

// The code of a call, also when the proxy turned it into an exception.
template <class F>
int32_t Code(F call) {
  try {
    return call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
}

void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// The view's default tool: takes no event and stays.
class IdleTool : public SOImpl::CppBLInputHandlerBase<IdleTool> {
 public:
  int32_t Initialize(BLDocumentView*, void*) { return 0; }
  int32_t Terminate() { return 0; }
  int32_t GetToolName(unsigned* out) {
    *out = SL::AtomOf("Hand");
    return 0;
  }
  int32_t IsFinished(bool* out) {
    *out = false;
    return 0;
  }
  int32_t HandleEvent(const BLInputEvent*, bool* handled) {
    *handled = false;
    return 0;
  }
  int32_t Removed(bool*) { return 1; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return 1; }
  int32_t RestoreSelection() { return 1; }
};

class IdleToolFactory : public SOImpl::CppBLInputHandlerFactoryBase<IdleToolFactory> {
 public:
  int32_t CreateInputHandler(BLInputHandler** out) {
    *out = static_cast<BLInputHandler*>(IdleTool::CreateInstance().Detach());
    return 0;
  }
};

void RegisterIdleTool() {
  static const bool registered = [] {
    auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
    auto factory = IdleToolFactory::CreateInstance();
    return inputs &&
           inputs->RegisterInputHandlerFactory(SL::AtomOf("Hand"), static_cast<BLInputHandlerFactory*>(factory.get())) == 0;
  }();
  EXPECT_TRUE(registered);
}

// A view opens with the layout and zoom of the user's settings, read from
// the home the tests run in. The gestures below are drags of whole device
// pixels: fitting the width (the setting's default, about two pixels a point
// on these pages) halves how far a drag takes the block, and a facing layout
// moves the pages. Every view here opens continuous at actual size, whatever
// that home holds.
struct OpeningLayoutPinned {
  static constexpr int kContinuous = 2;  // the "View State" setting
  static constexpr int kActualSize = 0;  // the "Page View" setting
  OpeningLayoutPinned() {
    auto& layout = __TypeSettingOptions::Instance()->Layout;
    viewState = layout.ViewState.Value();
    pageView = layout.PageView.Value();
    layout.ViewState.Value(kContinuous);
    layout.PageView.Value(kActualSize);
  }
  ~OpeningLayoutPinned() {
    auto& layout = __TypeSettingOptions::Instance()->Layout;
    layout.ViewState.Value(viewState);
    layout.PageView.Value(pageView);
  }
  OpeningLayoutPinned(const OpeningLayoutPinned&) = delete;
  OpeningLayoutPinned& operator=(const OpeningLayoutPinned&) = delete;
  int viewState = 0;
  int pageView = 0;
};

struct Viewed {
  explicit Viewed(const char* fixture, bool path = false) : doc(path ? std::string(fixture) : Fixture(fixture)) {
    try {
      Open();
    } catch (const ServiceObjectException& e) {
      ADD_FAILURE() << "ServiceObjectException " << e.GetCode() << " from " << e.GetFunction();
    }
  }
  void Open() {
    RegisterIdleTool();
    // Once for the program: the lists stay entered.
    static const bool entered = (edit_logic::ApplyModuleLists(true), true);
    EXPECT_TRUE(entered);
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views) return;
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, doc.get(), &raw);
    view = Ptr<BLDocumentView>::Attach(raw);
    if (!view) return;
    const SLSizeI size{800, 600};
    view->InitialUpdate(&size);
    Pump();
    service = Make<EditLogicService, edit_logic::EditLogicServiceImpl>();
  }
  ~Viewed() {
    if (view) view->ResetSelection();
    view.reset();
    Pump();
  }

  // Starts editing at a character of a page.
  std::shared_ptr<BL::Caret> EditAt(unsigned page, int n) {
    const ZUVI::CharIterator at = doc.At(page, n);
    EXPECT_EQ(service->CreateAndSetCaret(view.get(), at.getHandle(), false, nullptr), 0);
    return CaretOfView();
  }
  std::shared_ptr<BL::Caret> CaretOfView() {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    const auto selection = Ptr<BLSelection>::Attach(raw);
    if (!selection) return {};
    void* data = nullptr;
    selection->GetSelectionData(&data);
    return data ? *static_cast<std::shared_ptr<BL::Caret>*>(data) : nullptr;
  }
  // A point of a character at fractions of its width and height.
  SLPointI InChar(unsigned page, int n, float across, float up) {
    SLQuad q{};
    ZUVI_READ(PDECharIteratorGetQuad)(doc.At(page, n).getHandle(), &q);
    SLPointF p{q.p3.x + (q.p4.x - q.p3.x) * across, q.p3.y + (q.p1.y - q.p3.y) * up};
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  }
  SLPointI OnPage(unsigned page, SLPointF p) {
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  }
  void Send(uint32_t type, uint32_t word, int32_t x, int32_t y, uint32_t flags) {
    const BLInputEvent e{type, word, x, y, flags};
    view->DispatchEvent(&e);
  }
  void Click(const SLPointI& p, uint32_t flags = 0) {
    Send(kBLInputButtonDown, kBLInputLeftButton, p.x, p.y, flags);
    Send(kBLInputButtonUp, kBLInputLeftButton, p.x, p.y, flags);
  }
  // A key carries its flags in the word of x.
  void Key(uint32_t code, uint32_t flags = 0) { Send(kBLInputKeyDown, code, int32_t(flags), 0, 0); }
  void Char(uint32_t c) { Send(kBLInputCharacter, c, 0, 0, 0); }
  // The text put on the clipboard and the view's "Paste" command sent; the
  // code it raised, 0 when none.
  int32_t Paste(const std::wstring& text) {
    {
      Clipboard clipboard;
      clipboard.Clear();
      clipboard.PutUnicodeText(text);
    }
    return Code([&] {
      Send(kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0);
      return 0;
    });
  }
  unsigned ActiveTool() {
    unsigned tool = 0;
    view->GetActiveTool(&tool);
    return tool;
  }

  // First, so that the view opens with it and it outlives the view.
  OpeningLayoutPinned pinned;
  OpenedDocument doc;
  Ptr<BLDocumentView> view;
  Ptr<EditLogicService> service;
};

TEST(TextEditTool, ClicksTypingAndKeysEditThePage) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto caret = v.EditAt(1, 0);
  ASSERT_TRUE(caret);
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  unsigned name = 0;
  v.view->GetActiveToolName(&name);
  EXPECT_EQ(name, SL::AtomOf("Edit"));

  // The right half of a character puts the caret after it, the left half
  // before it.
  v.Click(v.InChar(1, 1, 0.75f, 0.3f));
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 2));
  v.Click(v.InChar(1, 1, 0.25f, 0.3f));
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 1));
  EXPECT_FALSE(caret->HasSelection());

  // Printable characters and the paragraph break go in; Tab, other
  // control characters, surrogate halves and non-characters do not.
  for (uint32_t c : {uint32_t('Z'), 0x09u, 0x00u, 0xFFFEu, 0xD800u, 0x110000u}) v.Char(c);
  EXPECT_EQ(v.doc.Text(1).substr(0, 6), L"AZlpha");
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  v.Key(kKeyBackspace);
  EXPECT_EQ(v.doc.Text(1).substr(0, 5), L"Alpha");
  EXPECT_EQ(v.doc.UndoCount(), 2u);

  // Shift extends, a plain move collapses.
  v.Key(kKeyRight, kShift);
  v.Key(kKeyRight, kShift);
  EXPECT_EQ(caret->GetSelectedText(), L"lp");
  v.Key(kKeyPageUp);
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 0));
  EXPECT_FALSE(caret->HasSelection());

  // A double click selects the word; Copy puts it on the clipboard.
  v.Send(kBLInputDoubleClick, kBLInputLeftButton, v.InChar(1, 7, 0.5f, 0.3f).x, v.InChar(1, 7, 0.5f, 0.3f).y, 0);
  EXPECT_EQ(caret->GetSelectedText(), L"beta");
  v.Send(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0);
  {
    Clipboard clipboard;
    EXPECT_EQ(clipboard.GetUnicodeText(), L"beta");
  }
  // Typing over the selection replaces it.
  v.Char('B');
  EXPECT_EQ(v.doc.Text(1).substr(0, 14), L"Alpha B gamma ");

  // Command-A: the caret's block; with Shift the whole document.
  v.Key(kKeyA, kCommand);
  EXPECT_EQ(caret->GetSelectedText(), L"Alpha B gamma");
  v.Key(kKeyA, kCommand | kShift);
  EXPECT_TRUE(caret->GetSelectionStart() == v.doc.At(0, 0));

  // A press off text hands the view back to the tool below.
  v.Click(v.OnPage(1, SLPointF{390, 10}));
  EXPECT_NE(v.ActiveTool(), SL::AtomOf("TextEdit"));

  v.doc->Undo();
  v.doc->Undo();
  v.doc->Undo();
  EXPECT_EQ(v.doc.Text(1).substr(0, 17), L"Alpha beta gamma ");
  v.doc->Redo();
  EXPECT_EQ(v.doc.Text(1).substr(0, 6), L"AZlpha");
}

// A copy of a fixture encrypted by qpdf with the given restrictions and an
// empty user password.
std::string Restricted(const char* fixture, const std::vector<std::string>& restrictions, const char* tag) {
  const std::string out = ::testing::TempDir() + "/restricted-" + tag + ".pdf";
  std::string command = "qpdf --encrypt '' owner 256";
  for (const std::string& r : restrictions) command += " " + r;
  command += " -- '" + Fixture(fixture) + "' '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

TEST(TextEditTool, RefusedPermissionsChangeAndCopyNothing) {
  {
    Viewed v(Restricted("three-pages.pdf", {"--modify=none"}, "modify").c_str(), true);
    ASSERT_TRUE(v.view);
    const std::wstring before = v.doc.Text(1);
    auto caret = v.EditAt(1, 2);
    ASSERT_TRUE(caret);
    v.Char('Z');
    v.Key(kKeyBackspace);
    v.Send(kBLInputCommand, SL::AtomOf("Delete"), 0, 0, 0);
    EXPECT_EQ(v.doc.Text(1), before);
    EXPECT_EQ(v.doc.UndoCount(), 0u);
    // The refused key still moved nothing but was taken.
    EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 2));
    // Nor does a click of the type-text tool start a block.
    const int blocks = v.doc.TextBlocks(1);
    const SLPointI margin = v.OnPage(1, SLPointF{180, 40});
    Code([&] { return v.service->SetupTextEditTool(v.view.get(), &margin); });
    for (const wchar_t c : std::wstring(L"No")) v.Char(c);
    EXPECT_EQ(v.doc.TextBlocks(1), blocks);
    EXPECT_EQ(v.doc.Text(1), before);
    EXPECT_EQ(v.doc.UndoCount(), 0u);
    bool modified = true;
    v.doc->IsModified(&modified);
    EXPECT_FALSE(modified);
  }
  {
    Viewed v(Restricted("three-pages.pdf", {"--extract=n"}, "extract").c_str(), true);
    ASSERT_TRUE(v.view);
    {
      Clipboard clipboard;
      clipboard.Clear();
      clipboard.PutUnicodeText(L"kept");
    }
    auto caret = v.EditAt(1, 0);
    ASSERT_TRUE(caret);
    caret->SelectRange(v.doc.At(1, 0), v.doc.At(1, 5));
    v.Send(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0);
    Clipboard clipboard;
    EXPECT_EQ(clipboard.GetUnicodeText(), L"kept");
  }
}

TEST(TextEditTool, TakesNothingBeforeTheCaretHasAPlace) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto tool = Make<BLInputHandler, edit_logic::TextEditInputHandler>();
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(tool->Initialize(v.view.get(), &caret), 0);
  {
    Clipboard clipboard;
    clipboard.Clear();
    clipboard.PutUnicodeText(L"pasted");
  }
  const std::wstring before = v.doc.Text(1);
  constexpr uint32_t kKeyForwardDelete = 0x75, kKeyLeft = 0x7B;
  for (const BLInputEvent& e : {BLInputEvent{kBLInputCharacter, 'Z', 0, 0, 0},
                                BLInputEvent{kBLInputCharacter, '\r', 0, 0, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyBackspace, 0, 0, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyForwardDelete, 0, 0, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyLeft, int32_t(kShift), 0, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyA, int32_t(kCommand), 0, 0},
                                BLInputEvent{kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0},
                                BLInputEvent{kBLInputCommand, SL::AtomOf("Cut"), 0, 0, 0},
                                BLInputEvent{kBLInputCommand, SL::AtomOf("Delete"), 0, 0, 0}}) {
    bool handled = true;
    ASSERT_EQ(tool->HandleEvent(&e, &handled), 0);
    EXPECT_FALSE(handled) << e.type << " " << e.button;
  }
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  EXPECT_EQ(v.doc.Text(1), before);
  EXPECT_FALSE(caret->GetPosition());
}

// What an input method may commit that names no character the page can
// hold: each is dropped between two letters that both go in, the page reads
// as if it had never come, and it costs no undo step.
TEST(TextEditToolBadInput, CharactersThePageCannotHoldAreDroppedFromACommit) {
  struct Row {
    const char* what;
    uint32_t c;
  };
  const Row rows[] = {{"NUL", 0x00},           {"escape", 0x1B},          {"U+FFFE", 0xFFFE},
                      {"U+FFFF", 0xFFFF},      {"high surrogate", 0xD835}, {"low surrogate", 0xDC00},
                      {"last low half", 0xDFFF}, {"U+FDD0", 0xFDD0},         {"U+FDEF", 0xFDEF},
                      {"U+1FFFE", 0x1FFFE},    {"U+10FFFF", 0x10FFFF},    {"beyond U+10FFFF", 0x110000},
                      {"all bits", 0xFFFFFFFFu}};
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto caret = v.EditAt(1, 5);
  ASSERT_TRUE(caret);
  const std::wstring before = v.doc.Text(1);
  size_t steps = 0;
  std::wstring typed;
  for (const Row& row : rows) {
    v.Char('m');
    v.Char(row.c);
    v.Char('n');
    typed += L"mn";
    steps += 2;  // one for each letter
    EXPECT_EQ(v.doc.Text(1).substr(5, typed.size()), typed) << row.what;
    EXPECT_EQ(v.doc.Text(1).size(), before.size() + typed.size()) << row.what;
    EXPECT_EQ(v.doc.UndoCount(), steps) << row.what;
    EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 5 + int(typed.size()))) << row.what;
  }
  for (size_t k = 0; k < steps; ++k) v.doc->Undo();
  EXPECT_EQ(v.doc.Text(1), before);
}

// A commit of a thousand characters arrives as a thousand character events:
// every one goes in, in order, each its own undo step as typing is, and
// undoing them all gives the page back.
TEST(TextEditToolBadInput, AThousandCharacterCommitIsTypedWhole) {
  constexpr size_t kCommitted = 1000;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring before = v.doc.Text(1);
  const std::wstring alphabet = L"abcdefghij\u00E9\u00DF klmnopqrstuvwxyz";
  std::wstring commit;
  for (size_t k = 0; k < kCommitted; ++k) commit += alphabet[k % alphabet.size()];
  for (const wchar_t c : commit) v.Char(uint32_t(c));
  const std::wstring after = v.doc.Text(1);
  EXPECT_EQ(after.size(), before.size() + kCommitted);
  EXPECT_EQ(after.substr(0, 5), before.substr(0, 5));
  EXPECT_EQ(after.substr(5, kCommitted), commit);
  EXPECT_EQ(after.substr(5 + kCommitted), before.substr(5));
  EXPECT_EQ(v.doc.UndoCount(), kCommitted);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 5 + int(kCommitted)));
  for (size_t k = 0; k < kCommitted; ++k) v.doc->Undo();
  EXPECT_EQ(v.doc.Text(1), before);
}

// Edit > Paste follows the view's operations: a caret in a block just
// started, or moved into a word, offers Paste whatever put the text on the
// clipboard, another program included.
TEST(TextEditTool, ACaretOffersPasteToTheViewFromItsFirstPlace) {
  constexpr unsigned kPasteOperation = 2;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const SLPointI margin = v.OnPage(1, SLPointF{40, 100});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &margin), 0);
  Pump();
  unsigned ops = 0;
  v.view->GetAvailableOperations(&ops);
  EXPECT_NE(ops & kPasteOperation, 0u) << ops;
  ASSERT_TRUE(v.EditAt(1, 5));
  Pump();
  ops = 0;
  v.view->GetAvailableOperations(&ops);
  EXPECT_NE(ops & kPasteOperation, 0u) << ops;
}

TEST(TextEditTool, ANewBlockStartsWhereTheUserClicks) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const int blocks = v.doc.TextBlocks(1);
  const SLPointI margin = v.OnPage(1, SLPointF{40, 100});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &margin), 0);
  EXPECT_EQ(v.doc.TextBlocks(1), blocks + 1);
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetPosition() == ZUVI::CharIteratorFactory::CreateEndPage(v.doc.Page(1).get()));
  for (wchar_t c : std::wstring(L"Note")) v.Char(c);
  EXPECT_NE(v.doc.Text(1).find(L"Note"), std::wstring::npos);
  // Off every page, and between two pages, nothing starts.
  const unsigned undo = v.doc.UndoCount();
  const SLPointI outside{-5000, -5000};
  EXPECT_EQ(Code([&] { return v.service->SetupTextEditTool(v.view.get(), &outside); }), 2);
  const SLPointI bottomOfFirst = v.OnPage(0, SLPointF{200, 0});
  const SLPointI topOfSecond = v.OnPage(1, SLPointF{200, 300});
  ASSERT_GT(topOfSecond.y - bottomOfFirst.y, 1);
  const SLPointI between{bottomOfFirst.x, (bottomOfFirst.y + topOfSecond.y) / 2};
  EXPECT_EQ(Code([&] { return v.service->SetupTextEditTool(v.view.get(), &between); }), 2);
  EXPECT_EQ(v.doc.UndoCount(), undo);
  EXPECT_EQ(v.doc.TextBlocks(0), 1);
}

// A letter only the fallback font shows, typed through the view into a new
// block: the view tells of it once however often it is typed there, and
// once again in the next block started.
TEST(TextEditTool, TellsOfTheFallbackFontOnceABlock) {
  constexpr wchar_t kFallbackLetter = 0x4E2D;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  std::vector<std::wstring> told;
  SOEvent::Subscriptions subs;
  subs += v.view->SubscribeEvent_OnShowUserNotification(
      [&](const wchar_t* text, unsigned long n) { told.emplace_back(text, n); });
  const SLPointI first = v.OnPage(1, SLPointF{180, 140});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &first), 0);
  for (const wchar_t c : std::wstring(L"Note")) v.Char(c);
  v.Char(kFallbackLetter);
  v.Char(kFallbackLetter);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].find(L"The font is embedded in the document but not installed"), 0u);
  const SLPointI second = v.OnPage(1, SLPointF{180, 40});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &second), 0);
  v.Char(kFallbackLetter);
  EXPECT_EQ(told.size(), 2u);
  const std::wstring text = v.doc.Text(1);
  EXPECT_NE(text.find(std::wstring(L"Note") + kFallbackLetter + kFallbackLetter), std::wstring::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), kFallbackLetter), 3);
}

// A letter beyond the 16-bit range arrives as one character event: typed
// into a word whose font has it, it goes in as one character and one undo
// step, saved; the caret then goes on to another block, where a drag
// selects. A letter beyond that range that no installed font has (Adlam
// capital alif), typed into Helvetica text, changes nothing and the view is
// told why.
TEST(TextEditTool, TypesALetterBeyondSixteenBitsAsOneCharacter) {
  constexpr uint32_t kWideLetter = 0x1D400;
  Viewed v("wide-letter.pdf");
  ASSERT_TRUE(v.view);
  const std::wstring before = v.doc.Text(0);
  const size_t gamma = before.find(L"Gamma");
  ASSERT_NE(gamma, std::wstring::npos) << conv::w2a(before);
  ASSERT_TRUE(v.EditAt(0, int(gamma) + 2));
  v.Char(kWideLetter);
  const std::wstring typed = v.doc.Text(0);
  EXPECT_EQ(typed.substr(gamma, 6), std::wstring(L"Ga") + wchar_t(kWideLetter) + L"mma") << conv::w2a(typed);
  EXPECT_EQ(typed.size(), before.size() + 1);
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  const std::string saved = ::testing::TempDir() + "/wide-letter-typed.pdf";
  {
    const std::wstring wide(saved.begin(), saved.end());
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr,
                                     nullptr, nullptr};
    v.doc->Save(&params);
  }
  EXPECT_EQ(OpenedDocument(saved).Text(0), typed);

  // On into "Beta" and across it.
  const size_t beta = typed.find(L"Beta");
  ASSERT_NE(beta, std::wstring::npos);
  const SLPointI from = v.InChar(0, int(beta), 0.1f, 0.3f), to = v.InChar(0, int(beta) + 3, 0.9f, 0.3f);
  v.Send(kBLInputButtonDown, kBLInputLeftButton, from.x, from.y, 0);
  v.Send(kBLInputPointerMove, 0, to.x, to.y, 0);
  v.Send(kBLInputButtonUp, kBLInputLeftButton, to.x, to.y, 0);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->GetSelectedText(), L"Beta");

  // Into "Alpha", set in Helvetica: no font of the system has the letter.
  // The view is told so once, however often it is typed, and the model's
  // refusal reaches it.
  constexpr uint32_t kNoFontLetter = 0x1E900;
  constexpr int32_t kNoFontShowsIt = 0x2000E;
  std::vector<std::wstring> told;
  SOEvent::Subscriptions subs;
  subs += v.view->SubscribeEvent_OnShowUserNotification(
      [&](const wchar_t* text, unsigned long n) { told.emplace_back(text, n); });
  v.Click(v.InChar(0, 2, 0.75f, 0.3f));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(Code([&] {
                v.Char(kNoFontLetter);
                return 0;
              }),
              kNoFontShowsIt);
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].find(L"All or part of the selection has no available system font"), 0u);
  EXPECT_EQ(v.doc.Text(0), typed);
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  v.doc->Undo();
  EXPECT_EQ(v.doc.Text(0), before);
}

TEST(TextEditTool, UndoAndRedoKeepTheEditingOn) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring before = v.doc.Text(1);
  for (wchar_t c : std::wstring(L"XY")) v.Char(c);
  ASSERT_NE(v.doc.Text(1).find(L"XY"), std::wstring::npos);
  const auto command = [&](const char* name) { v.Send(kBLInputCommand, SL::AtomOf(name), 0, 0, 0); };
  command("Undo");
  command("Undo");
  Pump();
  EXPECT_EQ(v.doc.Text(1), before);
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->GetTextBlockTransformer()->GetPageIndex(), 1u);
  // The caret went back to where the typing started.
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 5));
  command("Redo");
  command("Redo");
  Pump();
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  ASSERT_TRUE(v.CaretOfView());
  // Typing goes on after the redone letters, on the same page.
  v.Char('Q');
  EXPECT_NE(v.doc.Text(1).find(L"XYQ"), std::wstring::npos) << conv::w2a(v.doc.Text(1));
  EXPECT_EQ(v.doc.Text(0).find(L"Q"), std::wstring::npos);
  // Moving after the redo walks the redone text: two to the left is between
  // X and Y, and a selection made there by Shift is replaced by what is typed.
  constexpr uint32_t kKeyLeft = 0x7B;
  v.Key(kKeyLeft);
  v.Key(kKeyLeft);
  v.Char('R');
  EXPECT_NE(v.doc.Text(1).find(L"XRYQ"), std::wstring::npos) << conv::w2a(v.doc.Text(1));
  v.Key(kKeyRight, kShift);
  v.Char('S');
  EXPECT_NE(v.doc.Text(1).find(L"XRSQ"), std::wstring::npos) << conv::w2a(v.doc.Text(1));
  // Undone under the caret once more, the letter comes back with the caret
  // after it, and typing goes on there.
  command("Undo");
  Pump();
  EXPECT_NE(v.doc.Text(1).find(L"XRYQ"), std::wstring::npos) << conv::w2a(v.doc.Text(1));
  v.Char('T');
  EXPECT_NE(v.doc.Text(1).find(L"XRYTQ"), std::wstring::npos) << conv::w2a(v.doc.Text(1));
}

TEST(EditModuleService, AHighlightLeavesTheEditingAlone) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto caret = v.EditAt(1, 3);
  ASSERT_TRUE(caret);
  BLInputHandler* const untouched = reinterpret_cast<BLInputHandler*>(&v);
  BLInputHandler* handler = untouched;
  ASSERT_EQ(v.service->CreateAndSetCaret(v.view.get(), v.doc.At(0, 2).getHandle(), true, &handler), 0);
  EXPECT_EQ(handler, untouched);
  EXPECT_EQ(v.CaretOfView(), caret);
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 3));
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  EXPECT_EQ(Code([&] { return v.service->CreateAndSetCaret(v.view.get(), nullptr, true, nullptr); }), 3);
}

TEST(EditModuleService, MergesOnlyASelectionAcrossBlocks) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const int blocks = v.doc.TextBlocks(1);
  const unsigned undo = v.doc.UndoCount();
  const int delta = int(v.doc.Text(1).find(L"Delta"));
  ASSERT_GT(delta, 0);
  // Not editing text: nothing to merge, and no failure.
  const auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->CreateAndSetDocumentTextSelection(SL::AtomOf("DocumentAllTextCopySelection"), v.view.get()), 0);
  EXPECT_EQ(v.service->MergeTextBlocks(v.view.get()), 0);
  const auto caret = v.EditAt(1, 2);
  ASSERT_TRUE(caret);
  EXPECT_EQ(v.service->MergeTextBlocks(v.view.get()), 0);
  caret->SelectRange(v.doc.At(1, 1), v.doc.At(1, 5));
  EXPECT_EQ(v.service->MergeTextBlocks(v.view.get()), 0);
  EXPECT_EQ(v.doc.TextBlocks(1), blocks);
  EXPECT_EQ(v.doc.UndoCount(), undo);
  caret->SelectRange(v.doc.At(1, 1), v.doc.At(1, delta + 2));
  EXPECT_EQ(v.service->MergeTextBlocks(v.view.get()), 0);
  EXPECT_EQ(v.doc.TextBlocks(1), blocks - 1);
  EXPECT_EQ(v.doc.UndoCount(), undo + 1);
  EXPECT_EQ(Code([&] { return v.service->MergeTextBlocks(nullptr); }), 3);
}

// Bold as the window's command gives it: the style the font host holds,
// its bold bit flipped.
void ToggleBold(OpenedDocument& doc) {
  BLFontHost* raw = nullptr;
  doc->GetFontHost(&raw);
  const auto host = Ptr<BLFontHost>::Attach(raw);
  ASSERT_TRUE(host);
  BLFontContext font{};
  host->GetSelectedFont(&font);
  host->SetFontStyle(PDFontStyle(font.style ^ kBoldStyle));
}

// Saved over its own file as the window saves, which also clears the
// history.
void SaveInPlace(OpenedDocument& doc, const std::string& path) {
  const std::wstring wide = conv::details::utf2w_conv(path).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, nullptr, wide.c_str(), nullptr, nullptr, nullptr};
  EXPECT_EQ(FailureOf([&] { doc->Save(&params); }).code, -1);
  doc->SetModified(false);
}

bool BoldAt(OpenedDocument& doc, unsigned page, int n) { return (FontOf(doc.At(page, n)).style & kBoldStyle) != 0; }

// A word typed and made bold (and the bold undone, or not), saved over its
// file; the same word double-clicked and Ctrl+B given again, saved once
// more: the file read back has the word in the other style. An undo ends
// the text editing, so there the caret is put back into the word first, as
// picking the text with the object tool does.
TEST(TextEditTool, AWordRestyledAfterASaveIsSavedSo) {
  for (const bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "bold undone before the save" : "bold saved");
    const std::string path = ::testing::TempDir() + "/restyled-after-save.pdf";
    std::filesystem::copy_file(Fixture("three-pages.pdf"), path, std::filesystem::copy_options::overwrite_existing);
    bool wanted = false;
    {
      Viewed v(path.c_str(), true);
      ASSERT_TRUE(v.view);
      const SLPointI margin = v.OnPage(1, SLPointF{40, 100});
      ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &margin), 0);
      for (wchar_t c : std::wstring(L"Orlo")) v.Char(c);
      const std::size_t at = v.doc.Text(1).find(L"Orlo");
      ASSERT_NE(at, std::wstring::npos);
      const int first = int(at);
      const auto doubleClick = [&] {
        const SLPointI p = v.InChar(1, first + 1, 0.5f, 0.5f);
        v.Send(kBLInputDoubleClick, kBLInputLeftButton, p.x, p.y, 0);
        Pump();
      };
      doubleClick();
      ToggleBold(v.doc);
      EXPECT_TRUE(BoldAt(v.doc, 1, first));
      if (undone) {
        v.doc->Undo();
        v.doc->Redo();
        v.doc->Undo();
        Pump();
        EXPECT_FALSE(BoldAt(v.doc, 1, first));
      }
      SaveInPlace(v.doc, path);
      if (undone) {
        EXPECT_NE(v.ActiveTool(), SL::AtomOf("TextEdit"));
        ASSERT_TRUE(v.EditAt(1, first));
      }

      doubleClick();
      auto caret = v.CaretOfView();
      ASSERT_TRUE(caret);
      EXPECT_EQ(caret->GetSelectedText(), L"Orlo");
      wanted = !BoldAt(v.doc, 1, first);
      ToggleBold(v.doc);
      EXPECT_EQ(BoldAt(v.doc, 1, first), wanted);
      bool modified = false;
      v.doc->IsModified(&modified);
      EXPECT_TRUE(modified);
      SaveInPlace(v.doc, path);
    }
    // Read back, the page may order its blocks otherwise.
    OpenedDocument reopened(path);
    const std::size_t found = reopened.Text(1).find(L"Orlo");
    ASSERT_NE(found, std::wstring::npos);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(BoldAt(reopened, 1, int(found) + i), wanted) << i;
  }
}

TEST(TypeTextTool, StaysUntilAClickThatStartsABlock) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto tool = Make<BLInputHandler, edit_logic::TypeTextInputHandler>();
  bool handled = true;
  const BLInputEvent early{kBLInputButtonUp, kBLInputLeftButton, 0, 0, 0};
  EXPECT_EQ(Code([&] { return tool->HandleEvent(&early, &handled); }), 2);
  ASSERT_EQ(tool->Initialize(v.view.get(), nullptr), 0);
  const BLInputEvent move{kBLInputPointerMove, 0, 10, 10, 0};
  ASSERT_EQ(tool->HandleEvent(&move, &handled), 0);
  EXPECT_TRUE(handled);
  const BLInputEvent dbl{kBLInputDoubleClick, kBLInputLeftButton, 10, 10, 0};
  ASSERT_EQ(tool->HandleEvent(&dbl, &handled), 0);
  EXPECT_FALSE(handled);
  bool finished = true;
  tool->IsFinished(&finished);
  EXPECT_FALSE(finished);
}

TEST(TextEditSelection, RelaysTheCaretAndWarnsOncePerCode) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  EXPECT_EQ(Code([&] { return selection->Init(v.doc.get(), nullptr); }), 3);
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  int warnings = 0, positions = 0;
  std::vector<unsigned> operations;
  SOEvent::Subscriptions subs;
  subs += selection->SubscribeEvent_OnShowUserNotification([&](const wchar_t*, unsigned long) { ++warnings; });
  subs += selection->SubscribeEvent_OnCaretPositionChanged([&](const BLTextCaretPosition* p) {
    ++positions;
    EXPECT_EQ(p->page, 1u);
  });
  subs += selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned v) { operations.push_back(v); });
  caret->MoveTo(v.doc.At(1, 0));
  EXPECT_EQ(positions, 1);
  caret->SelectRange(v.doc.At(1, 0), v.doc.At(1, 5));
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0], BL::kCaretOpsWithSelection);

  caret->OnUserNotification(BL::kFontFallbackNotice);
  caret->OnUserNotification(BL::kFontFallbackNotice);
  caret->OnUserNotification(42);
  EXPECT_EQ(warnings, 1);

  // Hits and quads of the selected characters.
  SLQuad q{};
  ZUVI_READ(PDECharIteratorGetQuad)(v.doc.At(1, 2).getHandle(), &q);
  const SLPointF inside{(q.p1.x + q.p4.x) / 2, (q.p1.y + q.p4.y) / 2};
  bool hit = false;
  ASSERT_EQ(selection->HitTest(1, &inside, &hit), 0);
  EXPECT_TRUE(hit);
  unsigned long quads = 0;
  selection->GetNumQuads(&quads);
  EXPECT_EQ(quads, 5u);
  ASSERT_EQ(selection->HitTest(0, &inside, &hit), 0);
  EXPECT_FALSE(hit);
  unsigned page = 0;
  SLRectF rect{};
  ASSERT_EQ(selection->GetDestination(&page, &rect), 0);
  EXPECT_EQ(page, 1u);
  EXPECT_GT(std::fabs(rect.x2 - rect.x1), 0.0f);
}

// A white bitmap with a software target on it, page space mapped onto it as
// a view would for a 400 by 300 page at 100 %.
struct Canvas {
  static constexpr int kWidth = 400, kHeight = 300;
  explicit Canvas(const Ptr<RenderService>& service) {
    const GBitmapAttrs attrs{kWidth, kHeight, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(kWhite);
    const SLMatrix pageToDevice{1, 0, 0, -1, 0, float(kHeight)};
    target->SetCTM(&pageToDevice);
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

TEST(TextEditHighlight, OutlinesTheHoveredBlockOnItsPageOnly) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  // Through the edit service: the outline comes without a selection or tool.
  ASSERT_EQ(v.service->CreateAndSetCaret(v.view.get(), v.doc.At(1, 2).getHandle(), true, nullptr), 0);
  EXPECT_FALSE(v.CaretOfView());

  auto highlight = Make<BLSelection, edit_logic::TextEditHighlight>();
  EXPECT_EQ(Code([&] { return highlight->Init(v.doc.get(), nullptr); }), 3);
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(highlight->Init(v.doc.get(), &caret), 0);
  caret->MoveTo(v.doc.At(1, 2));
  unsigned type = 0;
  highlight->GetType(&type);
  EXPECT_EQ(type, edit_logic::TextEditHighlightAtom());
  const SLPointF inside{60, 245};
  bool hit = true;
  EXPECT_EQ(highlight->HitTest(1, &inside, &hit), 0);
  EXPECT_FALSE(hit);
  unsigned page = 0;
  SLRectF rect{};
  ASSERT_EQ(highlight->GetDestination(&page, &rect), 0);
  EXPECT_EQ(page, 1u);
  void* data = nullptr;
  unsigned long quads = 0;
  const std::vector<int32_t> unsupported = {
      Code([&] { return highlight->Draw(nullptr, 1); }), Code([&] { return highlight->GetSelectionData(&data); }),
      Code([&] { return highlight->GetProperties(nullptr); }), Code([&] { return highlight->GetNumQuads(&quads); }),
      Code([&] { return highlight->GetQuadPoints(nullptr); })};
  EXPECT_EQ(unsupported, std::vector<int32_t>(unsupported.size(), 1));

  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  const Placement block = PlacementOf(v.doc, 1, 0);
  // The frame's top edge, 2 above the block, on a device row; its middle.
  const int top = SL::Math::Trunc(float(Canvas::kHeight) - (block.position.y + 2));
  const int across = SL::Math::Trunc(block.position.x + block.width / 2);
  const int middleRow = SL::Math::Trunc(float(Canvas::kHeight) - (block.position.y - block.height / 2));
  Canvas other(render);
  EXPECT_EQ(highlight->DrawHighlight(other.target.get(), 0), 0);
  other.target->EndPaint();
  EXPECT_EQ(other.Pixel(across, top), Canvas::kWhite);

  Canvas on(render);
  EXPECT_EQ(highlight->DrawHighlight(on.target.get(), 1), 0);
  // The target's matrix is as it was.
  SLMatrix after{};
  on.target->GetCTM(&after);
  EXPECT_FLOAT_EQ(after.d, -1);
  EXPECT_FLOAT_EQ(after.v, float(Canvas::kHeight));
  on.target->EndPaint();
  EXPECT_NE(on.Pixel(across, top), Canvas::kWhite);
  EXPECT_EQ(on.Pixel(across, top - 2), Canvas::kWhite);
  EXPECT_EQ(on.Pixel(across, top + 2), Canvas::kWhite);
  // Stroked, not filled.
  EXPECT_EQ(on.Pixel(across, middleRow), Canvas::kWhite);
}

// The outline's corners go to pixel centres cut toward zero: a side at 10.7
// lights column 10 alone, one at -0.7 column 0. Its colour is read when a
// highlight is made.
TEST(TextEditHighlight, SitsOnPixelCentresAndKeepsItsColour) {
  constexpr unsigned kRed = 0xFFFF0000u;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  const auto made = [&] {
    auto highlight = Make<BLSelection, edit_logic::TextEditHighlight>();
    EXPECT_EQ(highlight->Init(v.doc.get(), &caret), 0);
    return highlight;
  };
  auto highlight = made();
  caret->MoveTo(v.doc.At(1, 2));
  const SL::Quad q = caret->GetTextBlockTransformer()->GetBounds();
  ASSERT_FLOAT_EQ(q.p1.x, q.p3.x) << "an upright block";
  const int middleRow = SL::Math::Trunc(float(Canvas::kHeight) - (q.p1.y + q.p3.y) / 2);
  // The block's left side put at device x `left`.
  const auto paint = [&](const Ptr<BLSelection>& h, float left) {
    auto canvas = std::make_unique<Canvas>(render);
    const SLMatrix m{1, 0, 0, -1, left - q.p1.x, float(Canvas::kHeight)};
    canvas->target->SetCTM(&m);
    EXPECT_EQ(h->DrawHighlight(canvas->target.get(), 1), 0);
    canvas->target->EndPaint();
    return canvas;
  };
  {
    const auto at = paint(highlight, 10.7f);
    EXPECT_NE(at->Pixel(10, middleRow), Canvas::kWhite);
    EXPECT_EQ(at->Pixel(11, middleRow), Canvas::kWhite);
    EXPECT_EQ(at->Pixel(9, middleRow), Canvas::kWhite);
  }
  {
    const auto at = paint(highlight, -0.7f);
    EXPECT_NE(at->Pixel(0, middleRow), Canvas::kWhite);
    EXPECT_EQ(at->Pixel(1, middleRow), Canvas::kWhite);
  }
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const unsigned colour = look.TextTransformerHighlightColor.Value();
  look.TextTransformerHighlightColor.Value(kRed);
  const auto reddish = [](uint32_t p) { return ((p >> 16) & 0xFFu) > (p & 0xFFu) + 0x40; };
  EXPECT_FALSE(reddish(paint(highlight, 10.0f)->Pixel(10, middleRow))) << "made before the change";
  EXPECT_TRUE(reddish(paint(made(), 10.0f)->Pixel(10, middleRow))) << "made after it";
  look.TextTransformerHighlightColor.Value(colour);
}

// The transformer painter in pixels: a frame's corner at (10.7, 20.2) lights
// column 10 and row 20 alone, a side at -0.7 column 0; the dashes of a
// dashed frame leave gaps; a frame without brushes paints nothing.
TEST(TransformerPainterPixels, CornersGoToPixelCentresCutTowardZero) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  GBrush* raw = nullptr;
  ASSERT_EQ(render->CreateSolidBrushARGB(0xFF000000u, &raw), 0);
  const auto black = Ptr<GBrush>::Attach(raw);
  const auto frame = [&](float left, float top, float right, float bottom, const GDashPattern* dash,
                         bool stroked = true) {
    auto canvas = std::make_unique<Canvas>(render);
    canvas->target->SetCTM(nullptr);
    const SL::Quad q(SL::PointF(left, top), SL::PointF(right, top), SL::PointF(left, bottom),
                     SL::PointF(right, bottom));
    BL::TransformerPainter::DrawFrame(render, canvas->target, q, nullptr, stroked ? black : nullptr, dash);
    canvas->target->EndPaint();
    return canvas;
  };
  {
    const auto c = frame(10.7f, 20.2f, 60.4f, 50.9f, nullptr);
    EXPECT_NE(c->Pixel(10, 35), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(11, 35), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(9, 35), Canvas::kWhite);
    EXPECT_NE(c->Pixel(30, 20), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(30, 21), Canvas::kWhite);
    EXPECT_NE(c->Pixel(60, 35), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(61, 35), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(30, 35), Canvas::kWhite) << "stroked, not filled";
  }
  {
    const auto c = frame(-0.7f, 20.0f, 40.0f, 50.0f, nullptr);
    EXPECT_NE(c->Pixel(0, 35), Canvas::kWhite);
    EXPECT_EQ(c->Pixel(1, 35), Canvas::kWhite);
  }
  {
    GDashPattern dash{};
    dash.lengths[0] = 10.0f;
    dash.count = 1;
    const auto c = frame(20.0f, 20.0f, 220.0f, 60.0f, &dash);
    int lit = 0;
    for (int x = 30; x < 210; ++x) lit += c->Pixel(x, 20) != Canvas::kWhite ? 1 : 0;
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 120) << "ten on, ten off";
  }
  {
    const auto c = frame(20.0f, 20.0f, 60.0f, 60.0f, nullptr, false);
    EXPECT_EQ(c->Pixel(20, 40), Canvas::kWhite);
  }
  // A handle at -0.7 is a ring about column 0.
  auto canvas = std::make_unique<Canvas>(render);
  canvas->target->SetCTM(nullptr);
  BL::TransformerPainter::DrawMarker(canvas->target, nullptr, black, SL::PointF(-0.7f, 100.2f), 4.0f);
  canvas->target->EndPaint();
  EXPECT_NE(canvas->Pixel(4, 100), Canvas::kWhite);
  EXPECT_EQ(canvas->Pixel(0, 100), Canvas::kWhite) << "the ring's middle";
  EXPECT_NE(canvas->Pixel(0, 96), Canvas::kWhite);
}

// The edited block's frame: blue with white round handles at rest, the
// middle handles only while the frame is long enough on screen, and during a
// gesture the old frame dashed, the snapped box green and the pivot only
// when the block turns or scales.
TEST(TextEditSelection, FramesTheEditedBlockAndFollowsItsGesture) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  caret->MoveTo(v.doc.At(1, 2));
  const auto transformer = caret->GetTextBlockTransformer();
  ASSERT_TRUE(transformer);
  // Hairlines are smoothed: a colour is told by its dominant channel.
  const auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFFu); };
  const auto blue = [&](uint32_t p) { return channel(p, 0) > channel(p, 16) + 0x40 && channel(p, 0) > channel(p, 8); };
  const auto green = [&](uint32_t p) {
    return channel(p, 8) > channel(p, 16) + 0x40 && channel(p, 8) > channel(p, 0) + 0x40;
  };
  // Device pixels of the page canvas: y runs down from the top.
  const auto device = [](const SL::PointF& p) { return SLPointI{int(p.x), int(float(Canvas::kHeight) - p.y)}; };
  const auto paint = [&](unsigned page, float scale = 1) {
    auto canvas = std::make_unique<Canvas>(render);
    const SLMatrix m{scale, 0, 0, -scale, 0, float(Canvas::kHeight)};
    canvas->target->SetCTM(&m);
    EXPECT_EQ(selection->Draw(canvas->target.get(), page), 0);
    canvas->target->EndPaint();
    return canvas;
  };
  const SL::Quad q = transformer->GetBounds();
  const SLPointI topLeft = device(q.p1), topRight = device(q.p2), bottomLeft = device(q.p3);
  const int midX = (topLeft.x + topRight.x) / 2, midY = (topLeft.y + bottomLeft.y) / 2;
  ASSERT_GT(topRight.x - topLeft.x, 40);
  {
    const auto other = paint(0);
    EXPECT_EQ(other->Pixel(topLeft.x, topLeft.y), Canvas::kWhite);
    EXPECT_EQ(other->Pixel(midX - 10, topLeft.y), Canvas::kWhite);
  }
  {
    const auto at = paint(1);
    EXPECT_TRUE(blue(at->Pixel(midX - 10, topLeft.y))) << std::hex << at->Pixel(midX - 10, topLeft.y);
    EXPECT_EQ(at->Pixel(topLeft.x, topLeft.y), Canvas::kWhite) << "a handle's white middle";
    EXPECT_TRUE(blue(at->Pixel(topLeft.x + 4, topLeft.y))) << "its blue ring";
    EXPECT_EQ(at->Pixel(midX, topLeft.y), Canvas::kWhite) << "the top middle handle";
    // Long enough across for the top and bottom middles, too short down
    // for the side ones: the left side's middle is bare frame.
    ASSERT_LT(bottomLeft.y - topLeft.y, 18);
    EXPECT_TRUE(blue(at->Pixel(topLeft.x, midY))) << "no left middle handle on a short side";
    EXPECT_EQ(at->Pixel(midX, midY), Canvas::kWhite) << "stroked, not filled";
  }
  {
    // Far out the frame is shorter than three scale zones: corners only.
    const float small = 17.0f / float(topRight.x - topLeft.x);
    const auto far = paint(1, small);
    const int x = int((q.p1.x + q.p2.x) / 2 * small), y = int(float(Canvas::kHeight) - q.p1.y * small);
    EXPECT_TRUE(blue(far->Pixel(x, y))) << "no middle handle over the line";
  }
  transformer->StartOperation(BL::kTransformMove);
  transformer->SetOperationTransform(transformer->GetTransform() * SL::Matrix(1, 0, 0, 1, 60, 0));
  {
    const auto moving = paint(1);
    int framed = 0;
    for (int x = topLeft.x + 1; x < topLeft.x + 41; ++x) framed += blue(moving->Pixel(x, topLeft.y)) ? 1 : 0;
    EXPECT_GT(framed, 10);
    EXPECT_LT(framed, 30) << "the old frame is dashed";
    EXPECT_TRUE(green(moving->Pixel(midX + 60 - 10, topLeft.y + 2))) << "the snapped box inside the margins";
    EXPECT_TRUE(blue(moving->Pixel(midX + 60, topLeft.y))) << "no handles while moving";
    EXPECT_EQ(moving->Pixel(midX + 60, midY), Canvas::kWhite) << "no pivot while moving";
  }
  // Back where it was: the release writes nothing.
  transformer->SetOperationTransform(transformer->GetTransform());
  transformer->EndOperation();
  transformer->StartOperation(BL::kTransformRotate);
  transformer->SetOperationTransform(transformer->GetTransform());
  {
    const auto turning = paint(1);
    EXPECT_TRUE(blue(turning->Pixel(midX, midY))) << "the pivot's dot";
    EXPECT_TRUE(blue(turning->Pixel(midX, topLeft.y))) << "no handles while turning";
  }
  transformer->EndOperation();
}

// Settings as the frame reads them: the handles' radius at each paint, the
// frame's colour when a selection starts.
TEST(TextEditSelection, TheFrameReadsItsRadiusWhenPaintedAndItsColourWhenMade) {
  constexpr float kWiderRadius = 8.0f;
  constexpr unsigned kRed = 0xFFFF0000u;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float radius = look.TransformerAnchorRadius.Value();
  const unsigned colour = look.TextTransformerFrameColor.Value();
  const auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFFu); };
  const auto blue = [&](uint32_t p) { return channel(p, 0) > channel(p, 16) + 0x40 && channel(p, 0) > channel(p, 8); };
  const auto red = [&](uint32_t p) { return channel(p, 16) > channel(p, 0) + 0x40 && channel(p, 16) > channel(p, 8); };
  const auto made = [&] {
    auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
    auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
    EXPECT_EQ(selection->Init(v.doc.get(), &caret), 0);
    caret->MoveTo(v.doc.At(1, 2));
    return std::make_pair(selection, caret);
  };
  const auto paint = [&](const Ptr<BLSelection>& selection) {
    auto canvas = std::make_unique<Canvas>(render);
    EXPECT_EQ(selection->Draw(canvas->target.get(), 1), 0);
    canvas->target->EndPaint();
    return canvas;
  };
  auto [first, caret] = made();
  const SL::Quad q = caret->GetTextBlockTransformer()->GetBounds();
  const SLPointI corner{int(q.p1.x), int(float(Canvas::kHeight) - q.p1.y)};
  EXPECT_TRUE(blue(paint(first)->Pixel(corner.x + int(radius), corner.y))) << "the ring at the default radius";
  look.TransformerAnchorRadius.Value(kWiderRadius);
  look.TextTransformerFrameColor.Value(kRed);
  {
    const auto wider = paint(first);
    EXPECT_EQ(wider->Pixel(corner.x + int(radius), corner.y), Canvas::kWhite) << "inside the wider handle";
    EXPECT_TRUE(blue(wider->Pixel(corner.x + int(kWiderRadius), corner.y))) << "the old colour stays";
  }
  const auto later = made();
  const auto& second = later.first;
  EXPECT_TRUE(red(paint(second)->Pixel(corner.x + int(kWiderRadius), corner.y))) << "a new selection in the new colour";
  // Radii that make no handle still leave the frame drawn, at rest and
  // while the block turns.
  const float origin = look.TransformerOriginRadius.Value();
  const float scaleZone = look.TransformerScaleZoneRadius.Value();
  const int alongTop = corner.x + 2 * int(kWiderRadius) + 2;
  for (const float bad : {0.0f, -4.0f, std::nanf("")}) {
    look.TransformerAnchorRadius.Value(bad);
    look.TransformerOriginRadius.Value(bad);
    look.TransformerScaleZoneRadius.Value(bad);
    EXPECT_TRUE(red(paint(second)->Pixel(alongTop, corner.y))) << bad;
    const auto transformer = later.second->GetTextBlockTransformer();
    transformer->StartOperation(BL::kTransformRotate);
    transformer->SetOperationTransform(transformer->GetTransform());
    EXPECT_TRUE(red(paint(second)->Pixel(alongTop, corner.y))) << bad << " turning";
    transformer->EndOperation();
  }
  look.TransformerOriginRadius.Value(origin);
  look.TransformerScaleZoneRadius.Value(scaleZone);
  look.TransformerAnchorRadius.Value(radius);
  look.TextTransformerFrameColor.Value(colour);
}

// The pointer shape the tools last asked for; -1 without a cursor service.
int CursorKind() {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return -1;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  BLCursorType kind = kBLCursorArrow;
  if (!cursor || cursor->GetCursor(&kind) != 0) return -1;
  return int(kind);
}

// The edited block's frame on screen, and a tool of its own over the view.
struct Framed {
  explicit Framed(Viewed& viewed, unsigned page = 1, int character = 2) : v(viewed) {
    caret = v.EditAt(page, character);
    if (!caret || !caret->GetTextBlockTransformer()) return;
    const SL::Quad q = caret->GetTextBlockTransformer()->GetBounds();
    const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
    for (int k = 0; k < 4; ++k) corner[k] = v.OnPage(page, corners[k]);
    tool = Make<BLInputHandler, edit_logic::TextEditInputHandler>();
    tool->Initialize(v.view.get(), &caret);
  }
  edit_logic::TextEditInputHandler& Handler() {
    return *static_cast<edit_logic::TextEditInputHandler*>(static_cast<BLInputHandler*>(tool.get()));
  }
  SLPointI At(int k, int dx, int dy) const { return SLPointI{corner[k].x + dx, corner[k].y + dy}; }
  SLPointI Between(int a, int b, int dx = 0, int dy = 0) const {
    return SLPointI{(corner[a].x + corner[b].x) / 2 + dx, (corner[a].y + corner[b].y) / 2 + dy};
  }
  // A press, moves to each point and a release there.
  void Drag(const SLPointI& from, const std::vector<SLPointI>& path, uint32_t flags = 0) {
    v.Send(kBLInputButtonDown, kBLInputLeftButton, from.x, from.y, flags);
    for (const SLPointI& p : path) v.Send(kBLInputPointerMove, 0, p.x, p.y, flags);
    const SLPointI end = path.empty() ? from : path.back();
    v.Send(kBLInputButtonUp, kBLInputLeftButton, end.x, end.y, flags);
  }
  Viewed& v;
  std::shared_ptr<BL::Caret> caret;
  SLPointI corner[4]{};  // top-left, top-right, bottom-left, bottom-right
  Ptr<BLInputHandler> tool;
};

TEST(TextBlockGestures, WhatAPressGrabsOfTheFrame) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  Framed f(v);
  ASSERT_TRUE(f.tool);
  using Context = edit_logic::TextEditInputHandler::TransformContext;
  struct Row {
    const char* what;
    SLPointI at;
    uint32_t flags;
    bool hit;
    BL::TransformType type;
    BL::AnchorPlace anchor;
  };
  const BL::TransformType resize = BL::kTransformResize;
  const Row rows[] = {
      {"6 px from a corner resizes", f.At(0, 6, 0), 0, true, resize, BL::kAnchorTopLeft},
      {"with Shift it scales", f.At(3, 0, -6), kShift, true, BL::kTransformScale, BL::kAnchorBottomRight},
      {"7 px from a corner outside turns", f.At(1, 5, -5), 0, true, BL::kTransformRotate, BL::kAnchorTopRight},
      {"20 px outside still turns", f.At(2, -14, 14), 0, true, BL::kTransformRotate, BL::kAnchorBottomLeft},
      {"21 px outside is nothing", f.At(2, -15, 15), 0, false, BL::kTransformNone, BL::kAnchorNone},
      {"the top middle handle", f.Between(0, 1, 3, 0), 0, true, resize, BL::kAnchorTop},
      {"the right middle handle", f.Between(1, 3, 0, 2), 0, true, resize, BL::kAnchorRight},
      {"the edge moves", f.Between(0, 1, -30, 0), 0, true, BL::kTransformMove, BL::kAnchorNone},
      {"inside is the text", f.Between(0, 3, -30, 0), 0, false, BL::kTransformNone, BL::kAnchorNone},
      {"far away is nothing", SLPointI{2, 2}, 0, false, BL::kTransformNone, BL::kAnchorNone},
  };
  for (const Row& row : rows) {
    Context context;
    EXPECT_EQ(f.Handler()._TransformerHitTest(SL::PointI(row.at), &context, row.flags), row.hit) << row.what;
    if (!row.hit) continue;
    EXPECT_EQ(context.type, row.type) << row.what;
    EXPECT_EQ(context.anchor, row.anchor) << row.what;
  }

  // Hovering shows what a press would do: a resize arrow up for the top
  // middle handle, the constrained one with Command.
  v.Send(kBLInputPointerMove, 0, f.Between(0, 1).x, f.Between(0, 1).y, 0);
  EXPECT_EQ(CursorKind(), 9);
  v.Send(kBLInputPointerMove, 0, f.Between(0, 1).x, f.Between(0, 1).y, kCommand);
  EXPECT_EQ(CursorKind(), 17);
  v.Send(kBLInputPointerMove, 0, f.At(3, 0, 0).x, f.At(3, 0, 0).y, 0);
  EXPECT_EQ(CursorKind(), 12) << "down-right";
  v.Send(kBLInputPointerMove, 0, f.Between(0, 1, -30, 0).x, f.Between(0, 1).y, 0);
  EXPECT_EQ(CursorKind(), 7);
  v.Send(kBLInputPointerMove, 0, f.At(0, -8, -8).x, f.At(0, -8, -8).y, 0);
  EXPECT_EQ(CursorKind(), 8);

  // Nonsense radii grab no handle, but the edge still moves.
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float scaleZone = look.TransformerScaleZoneRadius.Value();
  const float rotateZone = look.TransformerRotateZoneRadius.Value();
  for (const float bad : {std::nanf(""), -6.0f, 0.0f}) {
    look.TransformerScaleZoneRadius.Value(bad);
    look.TransformerRotateZoneRadius.Value(bad);
    Context context;
    const bool near = f.Handler()._TransformerHitTest(SL::PointI(f.At(3, 0, -5)), &context, 0);
    EXPECT_TRUE(!near || context.type == BL::kTransformMove) << bad << " grabbed " << context.type;
    EXPECT_FALSE(f.Handler()._TransformerHitTest(SL::PointI(f.At(1, 5, -5)), &context, 0)) << bad;
    EXPECT_TRUE(f.Handler()._TransformerHitTest(SL::PointI(f.Between(0, 1, -30, 0)), &context, 0)) << bad;
  }
  look.TransformerScaleZoneRadius.Value(scaleZone);
  look.TransformerRotateZoneRadius.Value(rotateZone);
}

TEST(TextBlockGestures, ResizeArrowsTurnWithTheBlockAndThePage) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  Framed f(v);
  ASSERT_TRUE(f.tool);
  auto& h = f.Handler();
  h.AdjustCursor(BL::kTransformResize, BL::kAnchorTop, false);
  EXPECT_EQ(CursorKind(), 9);
  h.AdjustCursor(BL::kTransformScale, BL::kAnchorBottomLeft, true);
  EXPECT_EQ(CursorKind(), 9 + 5 + 8);
  h.AdjustCursor(BL::kTransformMove, BL::kAnchorNone, false);
  EXPECT_EQ(CursorKind(), 7);
  h.AdjustCursor(BL::kTransformNone, BL::kAnchorNone, false);
  EXPECT_EQ(CursorKind(), 0);
  // The turned block stands at 30 degrees: one eighth round, counter-clockwise.
  const int turned = int(v.doc.Text(1).find(L"Turned"));
  ASSERT_GT(turned, 0);
  Framed t(v, 1, turned + 1);
  ASSERT_TRUE(t.tool);
  t.Handler().AdjustCursor(BL::kTransformResize, BL::kAnchorTop, false);
  EXPECT_EQ(CursorKind(), 9 + 7);

  // A page turned a quarter: the top handle of an upright block points left.
  const std::string rotated = WritePdf(
      "rotated.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>",
       Stream("", "BT /F1 24 Tf 60 200 Td (Sideways text) Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  Viewed r(rotated.c_str(), true);
  ASSERT_TRUE(r.view);
  Framed s(r, 0, 2);
  ASSERT_TRUE(s.tool);
  s.Handler().AdjustCursor(BL::kTransformResize, BL::kAnchorTop, false);
  EXPECT_EQ(CursorKind(), 15);
  s.Handler().AdjustCursor(BL::kTransformResize, BL::kAnchorTop, true);
  EXPECT_EQ(CursorKind(), 23);
}

// Drags through the view's tool, each one command, undone and redone, and
// the saved file read back with pdftotext.
TEST(TextBlockGestures, DragsMoveResizeScaleAndTurnTheBlock) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  // An undo ends text editing: each drag after one starts it again.
  auto framed = std::make_unique<Framed>(v);
  ASSERT_TRUE(framed->tool);
  const auto again = [&] {
    framed.reset();
    framed = std::make_unique<Framed>(v);
    return framed->tool ? true : false;
  };
  const Placement before = PlacementOf(v.doc, 1, 0);
  const std::wstring text = v.doc.Text(1);
  const auto pageOf = [&](const SLPointI& p) {
    SLPointF out{0, 0};
    v.view->MapPointToPage(1, &p, &out);
    return out;
  };

  // A press released where it began issues nothing.
  const SLPointI edge = framed->Between(0, 1, -30, 0);
  framed->Drag(edge, {edge});
  EXPECT_EQ(v.doc.UndoCount(), 0u);

  // Command moves without snapping: by the pointer's way from the start.
  const SLPointI to{edge.x + 60, edge.y - 40};
  framed->Drag(edge, {{edge.x + 20, edge.y - 10}, to}, kCommand);
  ASSERT_EQ(v.doc.UndoCount(), 1u);
  const SLPointF s = pageOf(edge), e = pageOf(to);
  const Placement moved = PlacementOf(v.doc, 1, 0);
  EXPECT_NEAR(moved.position.x - before.position.x, e.x - s.x, 0.01f);
  EXPECT_NEAR(moved.position.y - before.position.y, e.y - s.y, 0.01f);
  EXPECT_FLOAT_EQ(moved.width, before.width);
  EXPECT_EQ(v.doc.Text(1), text);
  v.doc->Undo();
  EXPECT_FLOAT_EQ(PlacementOf(v.doc, 1, 0).position.x, before.position.x);
  v.doc->Redo();
  EXPECT_FLOAT_EQ(PlacementOf(v.doc, 1, 0).position.x, moved.position.x);
  v.doc->Undo();
  ASSERT_TRUE(again());

  // Without Command a drag that ends near the page's left side snaps onto
  // it; with Command it stops where the pointer does.
  const SLPointI nearEdge{edge.x - 52, edge.y};
  framed->Drag(edge, {nearEdge}, kCommand);
  const float unsnapped = PlacementOf(v.doc, 1, 0).position.x;
  EXPECT_GT(unsnapped, 0.5f);
  v.doc->Undo();
  ASSERT_TRUE(again());
  framed->Drag(edge, {nearEdge});
  ASSERT_EQ(v.doc.UndoCount(), 1u);
  EXPECT_NEAR(PlacementOf(v.doc, 1, 0).position.x, 0.0f, 0.01f) << "snapped";
  v.doc->Undo();
  ASSERT_TRUE(again());

  // The right middle handle resizes: wider, the same height and text.
  framed->Drag(framed->Between(1, 3), {framed->Between(1, 3, 40, 0)});
  const Placement wider = PlacementOf(v.doc, 1, 0);
  EXPECT_GT(wider.width, before.width + 20);
  EXPECT_NEAR(wider.position.x, before.position.x, 0.01f);
  EXPECT_EQ(v.doc.Text(1), text);
  v.doc->Undo();
  ASSERT_TRUE(again());

  // Dragged across the left side it mirrors: stored reflected and turned
  // half round.
  framed->Drag(framed->Between(1, 3), {SLPointI{framed->corner[0].x - 60, framed->Between(1, 3).y}});
  const Placement mirrored = PlacementOf(v.doc, 1, 0);
  EXPECT_TRUE(mirrored.reflected);
  EXPECT_NEAR(std::fabs(mirrored.angle), float(M_PI), 0.01f);
  v.doc->Undo();
  ASSERT_TRUE(again());

  // Shift on a corner scales by one factor.
  framed->Drag(framed->corner[3], {framed->At(3, 40, 40)}, kShift);
  const Placement scaled = PlacementOf(v.doc, 1, 0);
  EXPECT_GT(scaled.width, before.width * 1.1f);
  EXPECT_NEAR(scaled.width / before.width, scaled.height / before.height, 0.02f);
  v.doc->Undo();
  ASSERT_TRUE(again());

  // Command in a corner's rotation zone turns to a whole eighth round.
  const SLPointI zone = framed->At(1, 6, -6);
  framed->Drag(zone, {SLPointI{zone.x - 10, zone.y - 60}}, kCommand);
  const Placement turned = PlacementOf(v.doc, 1, 0);
  const float eighths = turned.angle / float(M_PI / 4);
  EXPECT_NEAR(eighths, std::round(eighths), 0.001f);
  EXPECT_NE(std::round(eighths), 0.0f);

  // Saved: page 2's words moved as the block did, the file sound.
  v.doc->Undo();
  ASSERT_TRUE(again());
  framed->Drag(edge, {to}, kCommand);
  const std::string path = SaveCopy(v.doc, "moved.pdf");
  std::string bbox;
  ASSERT_EQ(elt::Run({"pdftotext", "-bbox", "-f", "2", "-l", "2", path, "-"}, &bbox), 0);
  const auto xMinOf = [&](const std::string& word) {
    const size_t at = bbox.find(">" + word + "<");
    if (at == std::string::npos) return -1.0f;
    const size_t x = bbox.rfind("xMin=\"", at);
    return std::stof(bbox.substr(x + 6));
  };
  EXPECT_NEAR(xMinOf("Alpha"), 40 + (moved.position.x - before.position.x), 0.05f) << bbox;
  EXPECT_NEAR(xMinOf("Delta"), 40, 0.05f) << "the other block stays";
}

// A typed block made narrower by its corner: its words wrap onto new lines
// and are written in reading order, so that a reader of the saved file gets
// them as they were typed.
TEST(TextBlockGestures, AReflowedBlockIsSavedInReadingOrder) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const SLPointI click = v.OnPage(1, SLPointF{60, 120});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &click), 0);
  for (const wchar_t c : std::wstring(L"Wrap these words")) v.Char(c);
  const int block = v.doc.TextBlocks(1) - 1;
  const Placement typed = PlacementOf(v.doc, 1, block);
  TransformTextBlockData record{v.doc.ptr(), 1, uint32_t(block), typed.position.x, typed.position.y, typed.angle,
                                typed.width / 3, typed.height, false, typed.reflected};
  v.doc.Do("TransformTextBlock", &record);
  EXPECT_GT(PlacementOf(v.doc, 1, block).height, typed.height) << "wrapped onto more lines";
  const std::string path = SaveCopy(v.doc, "reflowed.pdf");
  std::string raw;
  ASSERT_EQ(elt::Run({"pdftotext", "-raw", "-f", "2", "-l", "2", path, "-"}, &raw), 0);
  std::istringstream in(raw);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  ASSERT_GE(words.size(), 3u) << raw;
  EXPECT_EQ(std::vector<std::string>(words.end() - 3, words.end()),
            (std::vector<std::string>{"Wrap", "these", "words"}))
      << raw;
}

// Command on a corner resizes in proportion; a frame zoomed out below three
// scale zones across keeps its corners but loses its middle handles.
TEST(TextBlockGestures, CommandCornersKeepProportionsAndShortFramesLoseTheirMiddles) {
  constexpr float kShortFrame = 15.0f;  // device pixels, under three 6-pixel zones
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto framed = std::make_unique<Framed>(v);
  ASSERT_TRUE(framed->tool);
  // The frame keeps its proportions (its margins with it).
  const auto sides = [&] {
    const SL::Quad q = framed->caret->GetTextBlockTransformer()->GetBounds();
    return std::pair<float, float>(std::hypot(q.p2.x - q.p1.x, q.p2.y - q.p1.y),
                                   std::hypot(q.p3.x - q.p1.x, q.p3.y - q.p1.y));
  };
  const auto [wide, high] = sides();
  framed->Drag(framed->corner[3], {framed->At(3, 60, 5)}, kCommand);
  const auto [wider, higher] = sides();
  EXPECT_GT(wider, wide * 1.2f);
  EXPECT_NEAR(wider / wide, higher / high, 0.01f);
  EXPECT_EQ(v.doc.Text(1).find(L"Alpha beta gamma"), 0u) << "resized, not scaled: the text stays";
  v.doc->Undo();
  framed.reset();

  framed = std::make_unique<Framed>(v);
  ASSERT_TRUE(framed->tool);
  using Context = edit_logic::TextEditInputHandler::TransformContext;
  Context context;
  ASSERT_TRUE(framed->Handler()._TransformerHitTest(SL::PointI(framed->Between(0, 1)), &context, 0));
  ASSERT_EQ(context.anchor, BL::kAnchorTop) << "a middle handle at this zoom";
  float zoom = 0;
  v.view->GetZoom(&zoom);
  const float across = float(framed->corner[1].x - framed->corner[0].x);
  ASSERT_GT(zoom, 0.0f);
  const SLPointI centre = framed->Between(0, 3);
  v.view->ZoomTo(kBLZoomCustom, zoom * kShortFrame / across, &centre);
  Pump();
  framed.reset();
  framed = std::make_unique<Framed>(v);
  ASSERT_TRUE(framed->tool);
  const int shown = framed->corner[1].x - framed->corner[0].x;
  ASSERT_LT(shown, 18);
  ASSERT_GT(shown, 12);
  ASSERT_TRUE(framed->Handler()._TransformerHitTest(SL::PointI(framed->Between(0, 1)), &context, 0));
  EXPECT_EQ(context.type, BL::kTransformMove) << "the top middle is edge";
  EXPECT_EQ(context.anchor, BL::kAnchorNone);
  // The frame is two pixels high: a right corner, whichever is nearer.
  ASSERT_TRUE(framed->Handler()._TransformerHitTest(SL::PointI(framed->corner[3]), &context, 0));
  EXPECT_EQ(context.type, BL::kTransformResize);
  EXPECT_TRUE(context.anchor == BL::kAnchorBottomRight || context.anchor == BL::kAnchorTopRight)
      << "the corners stay: " << context.anchor;
}

// Command turns snap the block's own angle to eighths round, halves away
// from zero.
TEST(TextBlockGestures, ConstrainedTurnsEndOnEighths) {
  struct Row {
    float start, turn, end;
  } rows[] = {{10, 10, 0}, {10, 20, 45}, {-10, -20, -45}};
  for (const Row& row : rows) {
    Viewed v("three-pages.pdf");
    ASSERT_TRUE(v.view);
    Framed f(v);
    ASSERT_TRUE(f.tool);
    const auto transformer = f.caret->GetTextBlockTransformer();
    const SL::PointF o = transformer->GetRotationOrigin();
    const auto about = [&](float degrees) {
      const float r = degrees * float(M_PI / 180), c = std::cos(r), s = std::sin(r);
      return SL::Matrix(c, s, -s, c, o.y * s + o.x * (1 - c), o.y * (1 - c) - o.x * s);
    };
    transformer->StartOperation(BL::kTransformRotate);
    transformer->SetOperationTransform(transformer->GetTransform() * about(row.start));
    transformer->EndOperation();
    ASSERT_NEAR(transformer->GetRotation_PropertyTest(), row.start * float(M_PI / 180), 0.001f);
    // From a point well outside the top-right corner's zone, on the line
    // from the centre, turned by the row's angle about the centre.
    const SL::PointF cornerOnPage = transformer->GetBounds().p2;
    const auto onScreen = [&](const SL::PointF& p) { return v.OnPage(1, p); };
    const SL::PointF away(o.x + (cornerOnPage.x - o.x) * 1.0f, o.y + (cornerOnPage.y - o.y) * 1.0f);
    const SLPointI press = onScreen(away);
    const SL::PointF turnedTo = about(row.turn).MapPoint(SL::PointF(away.x + (away.x - o.x), away.y + (away.y - o.y)));
    edit_logic::TextEditInputHandler::TransformContext context;
    const SLPointI zone{press.x + 5, press.y - 5};
    ASSERT_TRUE(f.Handler()._TransformerHitTest(SL::PointI(zone), &context, kCommand));
    ASSERT_EQ(context.type, BL::kTransformRotate);
    f.Drag(zone, {onScreen(turnedTo)}, kCommand);
    EXPECT_NEAR(PlacementOf(v.doc, 1, 0).angle, row.end * float(M_PI / 180), 0.001f)
        << row.start << " + " << row.turn;
  }
}

// A one-page file whose page has the given extra entries, with a line of
// text at (60, 200).
std::string OnePage(const std::string& name, const std::string& pageEntries) {
  return WritePdf(name, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] " + pageEntries +
                             " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                         Stream("", "BT /F1 24 Tf 60 200 Td (Sideways text) Tj ET"),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

bool Finite(const Placement& p) {
  return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.width) &&
         std::isfinite(p.height) && std::isfinite(p.angle);
}

// A full turn in many small steps, again and again, each step a command:
// the block comes back where it was, within what float steps lose.
TEST(TextBlockGestureBadInput, TenThousandTurnsComeBackWhereTheyStarted) {
  constexpr int kTurns = 10000;
  constexpr float kStepDegrees = 36.0f;  // ten steps a full turn
  // Well under a screen pixel at 96 dpi (0.75 units), which float steps
  // of a 260-unit position reach after this many turns.
  constexpr float kPositionBound = 0.5f, kAngleBound = 1e-3f, kSizeBound = 0.01f;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  Framed f(v);
  ASSERT_TRUE(f.tool);
  const Placement before = PlacementOf(v.doc, 1, 0);
  const auto transformer = f.caret->GetTextBlockTransformer();
  const float r = kStepDegrees * float(M_PI / 180), c = std::cos(r), s = std::sin(r);
  for (int k = 0; k < kTurns; ++k) {
    const SL::PointF o = transformer->GetRotationOrigin();
    transformer->StartOperation(BL::kTransformRotate);
    transformer->SetOperationTransform(transformer->GetTransform() *
                                       SL::Matrix(c, s, -s, c, o.y * s + o.x * (1 - c), o.y * (1 - c) - o.x * s));
    transformer->EndOperation();
  }
  const Placement after = PlacementOf(v.doc, 1, 0);
  ASSERT_TRUE(Finite(after));
  EXPECT_NEAR(after.position.x, before.position.x, kPositionBound);
  EXPECT_NEAR(after.position.y, before.position.y, kPositionBound);
  EXPECT_NEAR(after.width, before.width, kSizeBound);
  EXPECT_NEAR(after.height, before.height, kSizeBound);
  EXPECT_NEAR(std::remainder(after.angle - before.angle, float(2 * M_PI)), 0.0f, kAngleBound);
  EXPECT_EQ(v.doc.UndoCount(), unsigned(kTurns));
  const std::string path = SaveCopy(v.doc, "turned-often.pdf");
  std::string text;
  ASSERT_EQ(elt::Run({"pdftotext", "-f", "2", "-l", "2", path, "-"}, &text), 0);
  EXPECT_NE(text.find("Alpha beta gamma"), std::string::npos) << text;
}

// Pointer positions at the ends of the integer range: the block stays on
// the page, finite, with its text; a press there grabs nothing.
TEST(TextBlockGestureBadInput, PointersAtTheEndsOfTheRangeKeepTheBlockOnThePage) {
  constexpr int32_t kFar = std::numeric_limits<int32_t>::max(), kNear = std::numeric_limits<int32_t>::min();
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto framed = std::make_unique<Framed>(v);
  ASSERT_TRUE(framed->tool);
  const std::wstring text = v.doc.Text(1);
  edit_logic::TextEditInputHandler::TransformContext context;
  for (const SLPointI& p : {SLPointI{kFar, kFar}, SLPointI{kNear, kNear}, SLPointI{kFar, kNear}})
    EXPECT_FALSE(framed->Handler()._TransformerHitTest(SL::PointI(p), &context, 0)) << p.x << ", " << p.y;
  struct Row {
    const char* what;
    int from;  // corner index, or -1 for the top edge
    SLPointI to;
    uint32_t flags;
  } rows[] = {
      {"a move far right and down", -1, {kFar, kFar}, kCommand},
      {"a move far left and up", -1, {kNear, kNear}, kCommand},
      {"a snapped move far away", -1, {kNear, kFar}, 0},
      {"a resize to the far corner", 3, {kFar, kFar}, 0},
      {"a resize past the fixed side", 3, {kNear, kNear}, 0},
      {"a scale to the far corner", 3, {kFar, kFar}, kShift},
      {"a turn about a far point", 1, {kFar, kNear}, kCommand},
  };
  // The fixture's pages, top first.
  const SL::RectF page(0, 300, 400, 0);
  for (const Row& row : rows) {
    const SLPointI start = row.from < 0 ? framed->Between(0, 1, -30, 0)
                                        : (row.from == 1 ? framed->At(1, 6, -6) : framed->corner[row.from]);
    framed->Drag(start, {row.to}, row.flags);
    const Placement now = PlacementOf(v.doc, 1, 0);
    EXPECT_TRUE(Finite(now)) << row.what;
    EXPECT_LE(std::max(now.width, now.height), BL::kTextBlockMaximumExtent) << row.what;
    EXPECT_EQ(v.doc.Text(1), text) << row.what;
    // Some part of the block's frame stays on the page.
    const SL::Quad q = framed->caret->GetTextBlockTransformer()->GetBounds();
    EXPECT_TRUE(q.HasIntersection(page)) << row.what << ": " << q.p1.x << " " << q.p1.y << " " << q.p4.x << " "
                                         << q.p4.y;
    while (v.doc.UndoCount() > 0) v.doc->Undo();
    framed.reset();
    framed = std::make_unique<Framed>(v);
    ASSERT_TRUE(framed->tool) << row.what;
  }
  SaveCopy(v.doc, "far-pointers.pdf");
}

// Pages turned three quarters, cropped to nothing or to a sliver: the
// resize arrow follows the page, a drag moves by the pointer's way in page
// units, and nothing leaves the page box NaN.
TEST(TextBlockGestureBadInput, TurnedAndCroppedPages) {
  const std::string turned = OnePage("turned-270.pdf", "/Rotate 270");
  Viewed t(turned.c_str(), true);
  ASSERT_TRUE(t.view);
  {
    Framed f(t, 0, 2);
    ASSERT_TRUE(f.tool);
    f.Handler().AdjustCursor(BL::kTransformResize, BL::kAnchorTop, false);
    EXPECT_EQ(CursorKind(), 11) << "the top handle's arrow points right";
    const Placement before = PlacementOf(t.doc, 0, 0);
    // A quarter along the top edge, wherever the page turns it.
    const SLPointI edge{(3 * f.corner[0].x + f.corner[1].x) / 4, (3 * f.corner[0].y + f.corner[1].y) / 4};
    const SLPointI to{edge.x + 40, edge.y + 30};
    f.Drag(edge, {to}, kCommand);
    SLPointF a{0, 0}, b{0, 0};
    t.view->MapPointToPage(0, &edge, &a);
    t.view->MapPointToPage(0, &to, &b);
    const Placement moved = PlacementOf(t.doc, 0, 0);
    EXPECT_NEAR(moved.position.x - before.position.x, b.x - a.x, 0.01f);
    EXPECT_NEAR(moved.position.y - before.position.y, b.y - a.y, 0.01f);
    EXPECT_FLOAT_EQ(moved.angle, before.angle);
  }
  for (const char* crop : {"/CropBox [0 0 0 0]", "/CropBox [100 100 100.5 100.5]"}) {
    const std::string cropped = OnePage("cropped.pdf", crop);
    Viewed c(cropped.c_str(), true);
    ASSERT_TRUE(c.view) << crop;
    const Placement before = PlacementOf(c.doc, 0, 0);
    Framed f(c, 0, 2);
    if (f.tool) {
      f.Drag(f.Between(0, 1, -20, 0), {f.Between(0, 1, 40, 30)}, kCommand);
      f.Drag(f.corner[3], {f.At(3, 30, 30)}, kShift);
      f.Drag(f.At(1, 6, -6), {f.At(1, -20, -40)}, 0);
    }
    const Placement after = PlacementOf(c.doc, 0, 0);
    EXPECT_TRUE(Finite(after)) << crop;
    EXPECT_EQ(c.doc.Text(0), L"Sideways text") << crop;
    while (c.doc.UndoCount() > 0) c.doc->Undo();
    EXPECT_FLOAT_EQ(PlacementOf(c.doc, 0, 0).position.x, before.position.x) << crop;
    SaveCopy(c.doc, "cropped-saved.pdf");
  }
}

// A view that maps points and grants edits through the real one and
// answers nothing else: no zoom, no grid, nothing a snap could be collected
// from.
BLDocumentView* g_mappingView = nullptr;
int32_t ForwardToPage(ServiceObject*, unsigned page, const SLPointI* p, SLPointF* out) {
  return g_mappingView->MapPointToPage(page, p, out);
}
int32_t ForwardToDevice(ServiceObject*, unsigned page, const SLPointF* p, SLPointI* out) {
  return g_mappingView->MapPointToDevice(page, p, out);
}
int32_t ForwardPermissions(ServiceObject*, BLPermReqObj object, BLPermReqOp operation, bool ask, bool* granted) {
  return g_mappingView->RequestPermissions(object, operation, ask, granted);
}
struct MappingOnlyView : BLDocumentView {
  explicit MappingOnlyView(BLDocumentView* real) {
    g_mappingView = real;
    std::memset(static_cast<void*>(static_cast<BLDocumentView*>(this)), 0, sizeof(BLDocumentView));
    so_size = sizeof(BLDocumentView) - sizeof(ServiceObject);
    _MapPointToPage.slot = &ForwardToPage;
    _MapPointToDevice.slot = &ForwardToDevice;
    _RequestPermissions.slot = &ForwardPermissions;
  }
};

// Without zoom, grid or snap data (the page's snap targets cannot be
// collected through this view) a drag of the frame's edge still moves the
// block by the pointer's way, in one step.
TEST(TextBlockGestureBadInput, AViewWithoutZoomGridOrSnapDataStillMoves) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto caret = v.EditAt(1, 2);
  ASSERT_TRUE(caret && caret->GetTextBlockTransformer());
  MappingOnlyView bare(v.view.get());
  auto tool = Make<BLInputHandler, edit_logic::TextEditInputHandler>();
  auto shared = caret;
  ASSERT_EQ(tool->Initialize(&bare, &shared), 0);
  const Placement before = PlacementOf(v.doc, 1, 0);
  const SL::Quad q = caret->GetTextBlockTransformer()->GetBounds();
  const SLPointI a = v.OnPage(1, q.p1), b = v.OnPage(1, q.p2);
  const SLPointI edge{(3 * a.x + b.x) / 4, a.y};
  // Close to the page's left side, where a snap would take it.
  const SLPointI to{edge.x - 30, edge.y - 20};
  for (const auto& [type, at] : {std::pair<uint32_t, SLPointI>{kBLInputButtonDown, edge},
                                 {kBLInputPointerMove, to},
                                 {kBLInputButtonUp, to}}) {
    const BLInputEvent e{type, kBLInputLeftButton, at.x, at.y, 0};
    bool handled = false;
    EXPECT_EQ(Code([&] { return tool->HandleEvent(&e, &handled); }), 0) << type;
  }
  EXPECT_FALSE(caret->GetTextBlockTransformer()->GetSnapData()) << "nothing to snap onto";
  ASSERT_EQ(v.doc.UndoCount(), 1u);
  SLPointF s{0, 0}, e{0, 0};
  v.view->MapPointToPage(1, &edge, &s);
  v.view->MapPointToPage(1, &to, &e);
  const Placement moved = PlacementOf(v.doc, 1, 0);
  EXPECT_NEAR(moved.position.x - before.position.x, e.x - s.x, 0.01f);
  EXPECT_NEAR(moved.position.y - before.position.y, e.y - s.y, 0.01f);
  tool->Terminate();
}

// At the zooms' ends a click into a word still puts the caret in it and a
// typed letter goes in there, one step.
TEST(TextEditToolBadInput, TheZoomsEndsStillPlaceTheCaretAndType) {
  for (const float zoom : {0.1f, 64.0f}) {
    Viewed v("three-pages.pdf");
    ASSERT_TRUE(v.view);
    ASSERT_TRUE(v.EditAt(1, 0));
    const SLPointI centre{400, 300};
    v.view->ZoomTo(kBLZoomCustom, zoom, &centre);
    Pump();
    float now = 0;
    v.view->GetZoom(&now);
    EXPECT_NEAR(now, zoom, zoom * 0.01f);
    v.Click(v.InChar(1, 2, 0.5f, 0.3f));
    const auto caret = v.CaretOfView();
    ASSERT_TRUE(caret) << zoom;
    const std::wstring before = v.doc.Text(1);
    v.Char('Q');
    // At a tenth a letter is a pixel or two wide: the caret lands in the
    // word, on the letter or beside it.
    std::wstring text = v.doc.Text(1);
    const size_t at = text.find(L'Q');
    EXPECT_LE(at, before.find(L' ')) << zoom << " " << conv::w2a(text);
    if (zoom > 1) {
      EXPECT_TRUE(at == 2 || at == 3) << conv::w2a(text);
    }
    if (at != std::wstring::npos) text.erase(at, 1);
    EXPECT_EQ(text, before) << zoom;
    EXPECT_EQ(v.doc.UndoCount(), 1u) << zoom;
  }
}

// A block of 50,000 characters: a letter typed into its middle and taken
// back with Backspace are one step each, and the block reads as before.
TEST(TextEditToolBadInput, TypingIntoAFiftyThousandCharacterBlock) {
  constexpr size_t kWords = 10000;  // "word " ten thousand times
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto caret = v.EditAt(1, 5);
  ASSERT_TRUE(caret);
  std::wstring words;
  for (size_t k = 0; k < kWords; ++k) words += L" word";
  caret->Insert(words);
  const std::wstring big = v.doc.Text(1);
  ASSERT_GE(big.size(), words.size());
  const int middle = int(words.size() / 2) + 5;
  caret->MoveTo(v.doc.At(1, middle));
  v.Char('Q');
  EXPECT_EQ(v.doc.Text(1).size(), big.size() + 1);
  EXPECT_EQ(v.doc.Text(1)[size_t(middle)], L'Q');
  v.Key(kKeyBackspace);
  EXPECT_EQ(v.doc.Text(1), big);
  EXPECT_EQ(v.doc.UndoCount(), 3u);
}

// Command-Shift-A on a thousand pages selects the whole document; Delete
// takes all its text in one step, and one undo brings the last page's back.
TEST(TextEditToolBadInput, SelectingAThousandPagesAndDeletingIsOneStep) {
  constexpr uint32_t kKeyForwardDelete = 0x75;
  constexpr unsigned kPages = 1000;
  Viewed v(ManyPages(int(kPages)).c_str(), true);
  ASSERT_TRUE(v.view);
  const std::wstring last = v.doc.Text(kPages - 1);
  ASSERT_FALSE(last.empty());
  const auto caret = v.EditAt(0, 0);
  ASSERT_TRUE(caret);
  v.Key(kKeyA, kCommand | kShift);
  EXPECT_TRUE(caret->GetSelectionStart() == v.doc.At(0, 0));
  v.Key(kKeyForwardDelete);
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  std::string text;
  ASSERT_EQ(elt::Run({"pdftotext", SaveCopy(v.doc, "thousand-deleted.pdf"), "-"}, &text), 0);
  EXPECT_EQ(text.find("Page"), std::string::npos) << text.substr(0, 200);
  v.doc->Undo();
  text.clear();
  ASSERT_EQ(elt::Run({"pdftotext", "-f", "1000", "-l", "1000", SaveCopy(v.doc, "thousand-undone.pdf"), "-"}, &text), 0);
  EXPECT_EQ(conv::a2w(text).substr(0, last.size()), last);
}

// A page whose content did not load whole is kept as it was read: a block
// started there is refused, nothing is added and the document stays
// unmodified; the sound page after it still takes one.
TEST(TextEditToolBadInput, APageKeptAsReadTakesNoBlock) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 7 0 R >> >> "
      "/Contents 4 0 R >>",
      Stream("/Filter /FlateDecode", "this is not deflated data at all"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 7 0 R >> >> "
      "/Contents 6 0 R >>",
      Stream("", "BT /F1 14 Tf 40 250 Td (Sound page) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  Viewed v(WritePdf("edit-logic-kept-as-read.pdf", objects).c_str(), true);
  ASSERT_TRUE(v.view);
  const SLPointI damaged = v.OnPage(0, SLPointF{100, 100});
  Code([&] { return v.service->SetupTextEditTool(v.view.get(), &damaged); });
  for (const wchar_t c : std::wstring(L"No")) {
    Code([&] {
      v.Char(c);
      return 0;
    });
  }
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  bool modified = true;
  v.doc->IsModified(&modified);
  EXPECT_FALSE(modified);
  EXPECT_EQ(v.doc.Text(1), L"Sound page");
  const SLPointI sound = v.OnPage(1, SLPointF{100, 100});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &sound), 0);
  v.Char('Y');
  EXPECT_NE(v.doc.Text(1).find(L'Y'), std::wstring::npos) << conv::w2a(v.doc.Text(1));
}

// A clipboard that holds an image and no text: Paste adds nothing, makes no
// step and leaves the document unmodified.
TEST(TextEditToolBadInput, AnImageOnlyClipboardPastesNothing) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring text = v.doc.Text(1);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  const GBitmapAttrs attrs{8, 8, GPixelFormat_ARGB8p, 72, 72};
  GBitmap* raw = nullptr;
  render->CreateBitmap(&attrs, &raw);
  const auto image = Ptr<GBitmap>::Attach(raw);
  ASSERT_TRUE(image);
  {
    Clipboard clipboard;
    clipboard.Clear();
    clipboard.PutBitmap(image);
  }
  v.Send(kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0);
  EXPECT_EQ(v.doc.Text(1), text);
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  bool modified = true;
  v.doc->IsModified(&modified);
  EXPECT_FALSE(modified);
}

// Pasted text of more than a mebibyte of characters, in lines, is refused
// whole: the model's refusal reaches the view, the page reads as it did and
// no step is made.
TEST(TextEditToolBadInput, APasteOfMoreThanAMebibyteIsRefusedWhole) {
  constexpr size_t kMebibyte = size_t(1) << 20;
  constexpr int32_t kRefused = 3;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring before = v.doc.Text(1);
  std::wstring pasted;
  for (size_t line = 0; pasted.size() <= kMebibyte; ++line)
    pasted += L"pasted line " + std::to_wstring(line) + L" of many\n";
  EXPECT_EQ(v.Paste(pasted), kRefused);
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  EXPECT_TRUE(v.doc.Text(1) == before);
  bool modified = true;
  v.doc->IsModified(&modified);
  EXPECT_FALSE(modified);
  // The caret is still in its place and typing goes on.
  v.Char('Q');
  EXPECT_EQ(v.doc.Text(1).substr(0, 6), before.substr(0, 5) + L"Q");
}

// Pasted text of many lines just within the model's mebibyte goes in whole
// and in order (each line break a paragraph break, which the page's text
// reads as a space), the caret after it; one undo step gives the page back
// as it was.
TEST(TextEditToolBadInput, APasteNearTheMebibyteGoesInWholeAndUndoesInOneStep) {
  constexpr size_t kMebibyte = size_t(1) << 20;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring before = v.doc.Text(1);
  const int blocks = v.doc.TextBlocks(1);
  const SLRectF box = v.doc.BlockBox(1, 0);
  std::wstring pasted, read;
  for (size_t line = 0;; ++line) {
    const std::wstring next = L"pasted line " + std::to_wstring(line) + L" of many\n";
    if (pasted.size() + next.size() > kMebibyte) break;
    pasted += next;
    read += next.substr(0, next.size() - 1) + L" ";
  }
  ASSERT_GT(pasted.size(), kMebibyte - 64);
  EXPECT_EQ(v.Paste(pasted), 0);
  const std::wstring after = v.doc.Text(1);
  ASSERT_EQ(after.size(), before.size() + read.size());
  EXPECT_TRUE(after.compare(0, 5, before, 0, 5) == 0);
  EXPECT_TRUE(after.compare(5, read.size(), read) == 0) << conv::w2a(after.substr(5, 200));
  EXPECT_TRUE(after.compare(5 + read.size(), std::wstring::npos, before, 5) == 0);
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  v.doc->Undo();
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  EXPECT_TRUE(v.doc.Text(1) == before);
  EXPECT_EQ(v.doc.TextBlocks(1), blocks);
  EXPECT_TRUE(SameRect(v.doc.BlockBox(1, 0), box));
}

// Pasted text holding what the page cannot hold (a NUL, non-characters)
// goes in without them, in one step, rather than the whole paste being
// refused for one bad unit. (The clipboard itself hands a lone surrogate
// over as U+FFFD.)
TEST(TextEditToolBadInput, APasteDropsWhatThePageCannotHold) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  ASSERT_TRUE(v.EditAt(1, 5));
  const std::wstring before = v.doc.Text(1);
  std::wstring pasted = L"ab";
  for (const uint32_t bad : {0x00u, 0xFFFEu, 0xFDD0u, 0x1FFFFu}) {
    pasted += wchar_t(bad);
    pasted += L"c";
  }
  EXPECT_EQ(v.Paste(pasted), 0);
  EXPECT_EQ(v.doc.Text(1).substr(0, 11), before.substr(0, 5) + L"abcccc") << conv::w2a(v.doc.Text(1));
  EXPECT_EQ(v.doc.Text(1).substr(11), before.substr(5));
  EXPECT_EQ(v.doc.UndoCount(), 1u);
}

// The document closed while its text is edited: the tool's later keys,
// characters and clicks raise nothing and touch no freed state (the
// sanitizers watch).
TEST(TextEditToolBadInput, TheDocumentClosedWhileEditing) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto caret = v.EditAt(1, 3);
  ASSERT_TRUE(caret);
  auto tool = Make<BLInputHandler, edit_logic::TextEditInputHandler>();
  auto shared = caret;
  ASSERT_EQ(tool->Initialize(v.view.get(), &shared), 0);
  const SLPointI into = v.InChar(1, 1, 0.75f, 0.3f);
  auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  ASSERT_TRUE(manager);
  manager->CloseDocument(false, v.doc.get());
  Pump();
  for (const BLInputEvent& e : {BLInputEvent{kBLInputCharacter, 'Z', 0, 0, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyBackspace, 0, 0, 0},
                                BLInputEvent{kBLInputButtonDown, kBLInputLeftButton, into.x, into.y, 0},
                                BLInputEvent{kBLInputButtonUp, kBLInputLeftButton, into.x, into.y, 0}}) {
    bool handled = false;
    EXPECT_EQ(Code([&] { return tool->HandleEvent(&e, &handled); }), 0) << e.type;
  }
  tool->Terminate();
}

// A service taken for a scope from the registry library that lists it (the
// one the program has loaded under that name) and given back as its entry
// reads.
struct ServiceWithdrawn {
  using Unregister = int (*)(const char*, const char*, const char*, const char*);
  using Register = int (*)(const char*, const char*, const char*, const char*, int);
  ServiceWithdrawn(const char* registry, const char* service, const char* module, int forceLoad)
      : library(dlopen(registry, RTLD_NOW | RTLD_NOLOAD)), service(service), module(module), forceLoad(forceLoad) {
    const auto unregister =
        library ? reinterpret_cast<Unregister>(dlsym(library, "ServiceProviderUnregService")) : nullptr;
    withdrawn = unregister && unregister(service, service, module, "single") == 0;
  }
  ~ServiceWithdrawn() {
    const auto again = library ? reinterpret_cast<Register>(dlsym(library, "ServiceProviderRegService")) : nullptr;
    if (withdrawn && again) again(service, service, module, "single", forceLoad);
    if (library) dlclose(library);
  }
  ServiceWithdrawn(const ServiceWithdrawn&) = delete;
  ServiceWithdrawn& operator=(const ServiceWithdrawn&) = delete;
  void* library;
  const char* service;
  const char* module;
  int forceLoad;
  bool withdrawn = false;
};

// Without a cursor service the frame's handles still take their gestures:
// hovering and a corner drag raise nothing, and the corner drag resizes the
// block in one step, its text kept.
TEST(TextBlockGestureBadInput, NoCursorServiceLeavesTheGesturesWorking) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  Framed f(v);
  ASSERT_TRUE(f.tool);
  const Placement before = PlacementOf(v.doc, 1, 0);
  const std::wstring text = v.doc.Text(1);
  const ServiceWithdrawn cursor("logic-registry.so", "BLCursor", "model-logic.so", 0);
  ASSERT_TRUE(cursor.withdrawn);
  const auto send = [&](uint32_t type, const SLPointI& p) {
    const BLInputEvent e{type, kBLInputLeftButton, p.x, p.y, 0};
    bool handled = false;
    return Code([&] { return f.tool->HandleEvent(&e, &handled); });
  };
  const SLPointI corner = f.At(3, 0, 0), to = f.At(3, 40, 0);
  EXPECT_EQ(send(kBLInputPointerMove, corner), 0) << "hovering a handle";
  EXPECT_EQ(send(kBLInputButtonDown, corner), 0);
  EXPECT_EQ(send(kBLInputPointerMove, to), 0);
  EXPECT_EQ(send(kBLInputButtonUp, to), 0);
  EXPECT_EQ(v.doc.UndoCount(), 1u);
  EXPECT_GT(PlacementOf(v.doc, 1, 0).width, before.width + 20);
  EXPECT_EQ(v.doc.Text(1), text);
}

// Without a render service nothing of the text editing can be drawn: the
// edit module refuses to start it with the provider's code, leaves the view
// without a caret and the document as it was, and starts it again once the
// service is back.
TEST(TextBlockGestureBadInput, NoRenderServiceRefusesToStartEditing) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const std::wstring text = v.doc.Text(1);
  {
    const ServiceWithdrawn render("root-registry.so", "RenderService", "render-service.so", 1);
    ASSERT_TRUE(render.withdrawn);
    const ZUVI::CharIterator at = v.doc.At(1, 2);
    EXPECT_NE(Code([&] { return v.service->CreateAndSetCaret(v.view.get(), at.getHandle(), false, nullptr); }), 0);
    EXPECT_FALSE(v.CaretOfView());
    EXPECT_NE(v.ActiveTool(), SL::AtomOf("TextEdit"));
    v.Char('Z');
    EXPECT_EQ(v.doc.Text(1), text);
    EXPECT_EQ(v.doc.UndoCount(), 0u);
  }
  ASSERT_TRUE(v.EditAt(1, 2));
  v.Char('Z');
  EXPECT_EQ(v.doc.Text(1).substr(0, 3), L"AlZ");
}

// An undo that takes the block away while its frame is dragged: the rest
// of the drag changes nothing and the release issues no command.
TEST(TextBlockGestureBadInput, AnUndoMidDragLeavesNothingToWrite) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  // Blank space on the second page.
  const std::wstring text = v.doc.Text(1);
  const SLPointI click = v.OnPage(1, SLPointF{200, 120});
  ASSERT_EQ(v.service->SetupTextEditTool(v.view.get(), &click), 0);
  for (const wchar_t ch : std::wstring(L"Gone soon")) v.Char(ch);
  ASSERT_NE(v.doc.Text(1), text);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret && caret->GetTextBlockTransformer());
  auto tool = Make<BLInputHandler, edit_logic::TextEditInputHandler>();
  auto shared = caret;
  ASSERT_EQ(tool->Initialize(v.view.get(), &shared), 0);
  const SL::Quad q = caret->GetTextBlockTransformer()->GetBounds();
  const SLPointI a = v.OnPage(1, q.p1), b = v.OnPage(1, q.p2);
  const SLPointI edge{(3 * a.x + b.x) / 4, a.y};
  const auto send = [&](uint32_t type, const SLPointI& p) {
    const BLInputEvent e{type, kBLInputLeftButton, p.x, p.y, kCommand};
    bool handled = false;
    EXPECT_EQ(Code([&] { return tool->HandleEvent(&e, &handled); }), 0);
  };
  edit_logic::TextEditInputHandler::TransformContext context;
  ASSERT_TRUE(static_cast<edit_logic::TextEditInputHandler*>(tool.get())
                  ->_TransformerHitTest(SL::PointI(edge), &context, kCommand));
  ASSERT_EQ(context.type, BL::kTransformMove);
  send(kBLInputButtonDown, edge);
  send(kBLInputPointerMove, SLPointI{edge.x + 20, edge.y + 10});
  while (v.doc.UndoCount() > 0) v.doc->Undo();
  EXPECT_EQ(v.doc.Text(1), text);
  send(kBLInputPointerMove, SLPointI{edge.x + 40, edge.y + 20});
  send(kBLInputButtonUp, SLPointI{edge.x + 40, edge.y + 20});
  EXPECT_EQ(v.doc.UndoCount(), 0u);
  EXPECT_EQ(v.doc.Text(1), text);
  const std::string path = SaveCopy(v.doc, "undone-mid-drag.pdf");
  std::string saved;
  ASSERT_EQ(elt::Run({"pdftotext", "-f", "2", "-l", "2", path, "-"}, &saved), 0);
  EXPECT_EQ(saved.find("Gone"), std::string::npos) << saved;
}

// The frame of a block on a page shown turned a quarter: the page's top
// edge runs down the device's left, the frame and its handles with it.
TEST(TextEditSelection, FramesABlockOnAPageTurnedAQuarter) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  caret->MoveTo(v.doc.At(1, 2));
  const auto transformer = caret->GetTextBlockTransformer();
  ASSERT_TRUE(transformer);
  const auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFFu); };
  const auto blue = [&](uint32_t p) { return channel(p, 0) > channel(p, 16) + 0x40 && channel(p, 0) > channel(p, 8); };
  // Page (x, y) to device (y, x): the page's x runs down, its y across.
  auto canvas = std::make_unique<Canvas>(render);
  const SLMatrix quarter{0, 1, 1, 0, 0, 0};
  canvas->target->SetCTM(&quarter);
  ASSERT_EQ(selection->Draw(canvas->target.get(), 1), 0);
  canvas->target->EndPaint();
  const SL::Quad q = transformer->GetBounds();
  const auto device = [](const SL::PointF& p) { return SLPointI{int(p.y), int(p.x)}; };
  const SLPointI topLeft = device(q.p1), topRight = device(q.p2);
  ASSERT_GT(topRight.y - topLeft.y, 40);
  ASSERT_LT(std::abs(topRight.x - topLeft.x), 2) << "the top edge stands upright";
  const int midY = (topLeft.y + topRight.y) / 2;
  EXPECT_TRUE(blue(canvas->Pixel(topLeft.x, midY - 10))) << std::hex << canvas->Pixel(topLeft.x, midY - 10);
  EXPECT_EQ(canvas->Pixel(topLeft.x, topLeft.y), Canvas::kWhite) << "a handle's white middle";
  EXPECT_TRUE(blue(canvas->Pixel(topLeft.x, topLeft.y + 4))) << "its ring, round in device pixels";
  EXPECT_TRUE(blue(canvas->Pixel(topLeft.x + 4, topLeft.y))) << "its ring, round in device pixels";
  EXPECT_EQ(canvas->Pixel(topLeft.x, midY), Canvas::kWhite) << "the top middle handle";
  EXPECT_EQ(canvas->Pixel(topLeft.x + 20, midY - 10), Canvas::kWhite) << "stroked, not filled";
}

// The module's service as the provider hands it out, for the services that
// look it up by name.
void RegisterEditModuleService() {
  static const bool registered =
      ServiceProviderRegService("EditLogicService", "EditLogicService", "edit-logic.so", "single", 0) == 0;
  EXPECT_TRUE(registered);
}

// A graphic object of another module: no text-edit type, no data.
class ForeignObject : public SOImpl::CppEditCoreObjectBase<ForeignObject> {
 public:
  int32_t GetDoc(BLDocument**) { return 1; }
  int32_t GetPageIndex(unsigned* out) {
    *out = 1;
    return 0;
  }
  int32_t GetObjectType(unsigned* out) {
    *out = SL::AtomOf("Image");
    return 0;
  }
  int32_t IsEqual(EditCoreObject*, bool* out) {
    *out = false;
    return 0;
  }
  int32_t HitTestPoint(const SLPointF*, bool*) { return 1; }
  int32_t HitTestRect(const SLRectF*, bool*) { return 1; }
  int32_t GetObjectSpaceRect(SLRectF*) { return 1; }
  int32_t GetCTM(SLMatrix*) { return 1; }
  int32_t GetBounds(SLQuad*) { return 1; }
  int32_t SetEditCTM(const SLMatrix*, bool*) { return 1; }
  int32_t GetEditBounds(SLQuad*) { return 1; }
  int32_t ApplyEdit() { return 1; }
  int32_t Delete() { return 1; }
  int32_t GetData(const void** out) {
    *out = nullptr;
    return 0;
  }
  int32_t GetPDEElement(_PDEElementRec**) { return 1; }
};

std::vector<Ptr<EditCoreObject>> Items(BLCompositeEditObject* raw) {
  const auto composite = Ptr<BLCompositeEditObject>::Attach(raw);
  std::vector<Ptr<EditCoreObject>> items;
  unsigned count = 0;
  if (!composite || composite->GetCount(&count) != 0) return items;
  for (unsigned k = 0; k < count; ++k) {
    EditCoreObject* item = nullptr;
    composite->Get(k, &item);
    items.push_back(Ptr<EditCoreObject>::Attach(item));
  }
  return items;
}

bool Same(const Ptr<EditCoreObject>& a, const Ptr<EditCoreObject>& b) {
  bool same = false;
  return a && b && a->IsEqual(b.get(), &same) == 0 && same;
}

TEST(SelectTextEditObject, PutsTheCaretOrTheOutlineAtTheObjectsCharacter) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  RegisterEditModuleService();
  auto select = Make<BLSelectEditObjectService, edit_logic::BLSelectEditObjectService_EditModuleImpl>();
  const auto object = edit_logic::CreateTextEditObject(v.doc.ptr(), 1, v.doc.At(1, 0));
  bool selected = false;
  EXPECT_EQ(Code([&] { return select->SelectObject(nullptr, object.get(), false, nullptr, &selected); }), 3);
  auto foreign = Make<EditCoreObject, ForeignObject>();
  EXPECT_EQ(Code([&] { return select->SelectObject(v.view.get(), foreign.get(), false, nullptr, &selected); }), 2);
  EXPECT_FALSE(selected);
  EXPECT_FALSE(v.CaretOfView());
  ASSERT_EQ(select->SelectObject(v.view.get(), object.get(), true, nullptr, &selected), 0);
  EXPECT_TRUE(selected);
  EXPECT_FALSE(v.CaretOfView());
  selected = false;
  ASSERT_EQ(select->SelectObject(v.view.get(), object.get(), false, nullptr, &selected), 0);
  EXPECT_TRUE(selected);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, 0));
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  BLCursorType shape = kBLCursorArrow;
  if (const auto cursor = SP::GetServiceAs<BLCursor>("BLCursor")) {
    cursor->GetCursor(&shape);
    EXPECT_EQ(shape, kBLCursorIBeam);
  }
}

TEST(SelectTextEditObject, GroupsAnotherBlockOfThePageWithTheEditedOne) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto select = Make<BLSelectEditObjectService, edit_logic::BLSelectEditObjectService_EditModuleImpl>();
  const int delta = int(v.doc.Text(1).find(L"Delta"));
  ASSERT_GT(delta, 0);
  const auto a = edit_logic::CreateTextEditObject(v.doc.ptr(), 1, v.doc.At(1, 2));
  const auto b = edit_logic::CreateTextEditObject(v.doc.ptr(), 1, v.doc.At(1, delta + 1));
  const auto first = edit_logic::CreateTextEditObject(v.doc.ptr(), 0, v.doc.At(0, 1));
  BLCompositeEditObject* group = nullptr;
  // No text being edited.
  EXPECT_EQ(Code([&] { return select->ExtractSelectedCompositeEditObjects(v.view.get(), b.get(), &group); }), 2);
  ASSERT_TRUE(v.EditAt(1, 2));
  ASSERT_EQ(select->ExtractSelectedCompositeEditObjects(v.view.get(), b.get(), &group), 0);
  const auto items = Items(group);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(Same(items[0], b));
  EXPECT_TRUE(Same(items[1], a));
  for (const auto& alone : {a, first}) {
    group = nullptr;
    EXPECT_EQ(select->ExtractSelectedCompositeEditObjects(v.view.get(), alone.get(), &group), 0);
    EXPECT_EQ(group, nullptr);
  }
  // Taking an object out leaves the view editing, caret at the object's
  // active character, nothing selected.
  ASSERT_EQ(select->RemoveObjectFromSelection(v.view.get(), b.get()), 0);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetPosition() == v.doc.At(1, delta + 1));
  EXPECT_FALSE(caret->HasSelection());
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  auto foreign = Make<EditCoreObject, ForeignObject>();
  EXPECT_EQ(Code([&] { return select->RemoveObjectFromSelection(v.view.get(), foreign.get()); }), 2);
}

TEST(CompositeTextItem, OffersThePagesBlocksAndTheCaretsBlock) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto item = Make<BLCompositeEditObjectFactoryItem, edit_logic::BLCompositeEditObjectFactoryItemTextImpl>();
  BLCompositeEditObject* raw = nullptr;
  ASSERT_EQ(item->CreateCompositeEditObjectForPage(v.doc.get(), 1, &raw), 0);
  const auto blocks = Items(raw);
  ASSERT_EQ(blocks.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SLQuad q{};
    blocks[k]->GetBounds(&q);
    const SLRectF box = v.doc.BlockBox(1, k);
    const float x = (q.p1.x + q.p2.x + q.p3.x + q.p4.x) / 4, y = (q.p1.y + q.p2.y + q.p3.y + q.p4.y) / 4;
    EXPECT_TRUE(x >= box.x1 && x <= box.x2 && y >= std::min(box.y1, box.y2) && y <= std::max(box.y1, box.y2)) << k;
  }
  raw = nullptr;
  ASSERT_EQ(item->CreateCompositeEditObjectForPage(v.doc.get(), 2, &raw), 0);
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(Items(raw).empty());
  EXPECT_EQ(Code([&] { return item->CreateCompositeEditObjectForPage(nullptr, 1, &raw); }), 3);
  EXPECT_EQ(Code([&] { return item->CreateCompositeEditObjectForPage(v.doc.get(), 0xFFFFFFFFu, &raw); }), 3);

  // Only the caret's block, only on its page.
  raw = nullptr;
  EXPECT_EQ(Code([&] { return item->GetSelectedObjectsOnPage(v.view.get(), 1, &raw); }), 2);
  const int delta = int(v.doc.Text(1).find(L"Delta"));
  ASSERT_TRUE(v.EditAt(1, delta + 2));
  ASSERT_EQ(item->GetSelectedObjectsOnPage(v.view.get(), 1, &raw), 0);
  const auto selected = Items(raw);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_TRUE(Same(selected[0], blocks[1]));
  raw = nullptr;
  EXPECT_EQ(item->GetSelectedObjectsOnPage(v.view.get(), 2, &raw), 0);
  EXPECT_EQ(raw, nullptr);
  // Another kind of selection.
  const auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->CreateAndSetDocumentTextSelection(SL::AtomOf("DocumentAllTextCopySelection"), v.view.get()), 0);
  EXPECT_EQ(Code([&] { return item->GetSelectedObjectsOnPage(v.view.get(), 1, &raw); }), 2);
}

TEST(SelectAllTextEdit, SelectsFromTheFirstCharacterToBeforeTheLast) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto factory = Make<BLDocumentTextSelectionFactory, edit_logic::DocumentAllTextEditSelectionFactory>();
  EXPECT_EQ(Code([&] { return factory->CreateAndSetDocumentTextSelection(nullptr); }), 3);
  // Asked for by its name through the text-selection service.
  const auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
  ASSERT_TRUE(texts);
  const uint32_t name = SL::AtomOf("DocumentAllTextEditSelection");
  ASSERT_EQ(Code([&] { return texts->RegisterDocumentTextSelectionFactory(name, factory.get()); }), 0);
  EXPECT_EQ(Code([&] { return texts->CreateAndSetDocumentTextSelection(name, v.view.get()); }), 0);
  EXPECT_EQ(Code([&] { return texts->UnregisterDocumentTextSelectionFactory(name); }), 0);
  EXPECT_EQ(v.ActiveTool(), SL::AtomOf("TextEdit"));
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetSelectionStart() == ZUVI::CharIteratorFactory::CreateBeginDocument(v.doc.pd()));
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndDocument(v.doc.pd());
  EXPECT_FALSE(caret->GetPosition() == end);
  // The caret stands before the document's last character, which stays
  // outside the selection.
  auto whole = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  whole->SelectRange(ZUVI::CharIteratorFactory::CreateBeginDocument(v.doc.pd()), end);
  const std::wstring all = whole->GetSelectedText();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(caret->GetSelectedText(), all.substr(0, all.size() - 1));
}

// The second Select All steps back from the document's end again, as
// Ctrl+Shift+A in the text-edit tool does; it once failed there with 9.
TEST(SelectAllTextEdit, SelectsAllASecondTime) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto factory = Make<BLDocumentTextSelectionFactory, edit_logic::DocumentAllTextEditSelectionFactory>();
  ASSERT_EQ(Code([&] { return factory->CreateAndSetDocumentTextSelection(v.view.get()); }), 0);
  v.view->ResetSelection();
  EXPECT_EQ(Code([&] { return factory->CreateAndSetDocumentTextSelection(v.view.get()); }), 0);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_TRUE(caret->GetSelectionStart() == ZUVI::CharIteratorFactory::CreateBeginDocument(v.doc.pd()));
  EXPECT_FALSE(caret->GetSelectedText().empty());
}

TEST(SelectTextEditObject, TheEditServicePicksAndSelectsPageTextOnceRegistered) {
  // The select service finds the module's service by name.
  RegisterEditModuleService();
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  const auto picker = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  const auto edit = SP::GetServiceAs<EditCoreService>("EditCoreService");
  ASSERT_TRUE(picker);
  ASSERT_TRUE(edit);
  SLQuad q{};
  ZUVI_READ(PDECharIteratorGetQuad)(v.doc.At(1, 2).getHandle(), &q);
  const SLPointF inChar{(q.p1.x + q.p4.x) / 2, (q.p1.y + q.p4.y) / 2};
  const auto pick = [&] {
    EditCoreObject* raw = nullptr;
    picker->CreateEditObjectByPagePoint(v.view.get(), 1, &inChar, &raw);
    return Ptr<EditCoreObject>::Attach(raw);
  };
  const auto text = [](const Ptr<EditCoreObject>& o) {
    unsigned type = 0;
    return o && o->GetObjectType(&type) == 0 && type == SL::AtomOf("TextEdit");
  };
  EXPECT_FALSE(text(pick()));

  edit_logic::BLInitEditModuleServiceImpl init;
  init.RegisterEditObjects();
  const auto picked = pick();
  ASSERT_TRUE(text(picked));
  bool selected = false;
  ASSERT_EQ(edit->SelectObject(v.view.get(), picked.get(), false, nullptr, &selected), 0);
  EXPECT_TRUE(selected);
  const auto caret = v.CaretOfView();
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->GetTextBlockTransformer()->GetPageIndex(), 1u);

  init.UnregisterEditObjects();
  EXPECT_FALSE(text(pick()));
}

float FloatOf(const Ptr<BLPropertiesGroup>& group, uint32_t index) {
  BLProperty* raw = nullptr;
  group->GetProperty(index, &raw);
  const auto property = Ptr<BLProperty>::Attach(raw);
  float value = -1;
  if (property) property->GetValue(&value);
  return value;
}

TEST(TextEditSelection, PropertiesShowTheEditedBlockAndFollowTheCaret) {
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  BLPropertiesContext* raw = nullptr;
  EXPECT_EQ(Code([&] { return selection->GetProperties(&raw); }), 2);
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  EXPECT_EQ(Code([&] { return selection->GetProperties(nullptr); }), 3);
  caret->MoveTo(v.doc.At(1, 2));
  ASSERT_EQ(selection->GetProperties(&raw), 0);
  const auto context = Ptr<BLPropertiesContext>::Attach(raw);
  ASSERT_TRUE(context);
  uint32_t groups = 0;
  context->GetGroupsCount(&groups);
  ASSERT_EQ(groups, 2u);
  BLPropertiesGroup* g = nullptr;
  context->GetGroup(0, &g);
  const auto type = Ptr<BLPropertiesGroup>::Attach(g);
  context->GetGroup(1, &g);
  const auto info = Ptr<BLPropertiesGroup>::Attach(g);
  BLProperty* p = nullptr;
  type->GetProperty(0, &p);
  const auto kind = Ptr<BLProperty>::Attach(p);
  std::wstring text;
  ASSERT_EQ(kind->GetValue(&text), 0);
  EXPECT_EQ(text, L"Text Block");
  bool readOnly = false;
  kind->IsReadOnly(&readOnly);
  EXPECT_TRUE(readOnly);

  const Placement block = PlacementOf(v.doc, 1, 0);
  const float want[] = {block.position.x, block.position.y, block.width, block.height, block.angle};
  uint32_t count = 0;
  info->GetPropertiesCount(&count);
  ASSERT_EQ(count, 5u);
  for (uint32_t k = 0; k < count; ++k) EXPECT_FLOAT_EQ(FloatOf(info, k), want[k]) << k;

  // A move into the turned block: every property hears of it once, and the
  // angle is in radians.
  int changes = 0;
  SOEvent::Subscriptions subs;
  info->GetProperty(4, &p);
  const auto rotate = Ptr<BLProperty>::Attach(p);
  subs += rotate->SubscribeEvent_OnChange([&] { ++changes; });
  subs += kind->SubscribeEvent_OnChange([&] { ++changes; });
  const int turned = int(v.doc.Text(1).find(L"Turned"));
  ASSERT_GT(turned, 0);
  caret->MoveTo(v.doc.At(1, turned + 1));
  EXPECT_EQ(changes, 2);
  EXPECT_NEAR(FloatOf(info, 4), float(M_PI / 6), 0.01);

  // Once the selection is gone the values read 0 without failing.
  selection.reset();
  EXPECT_FLOAT_EQ(FloatOf(info, 0), 0);
  EXPECT_FLOAT_EQ(FloatOf(info, 4), 0);
}

// The selection's two property groups: the block's kind, its placement.
struct BlockProperties {
  explicit BlockProperties(BLSelection& selection) {
    BLPropertiesContext* raw = nullptr;
    if (selection.GetProperties(&raw) != 0) return;
    context = Ptr<BLPropertiesContext>::Attach(raw);
    BLPropertiesGroup* g = nullptr;
    context->GetGroup(0, &g);
    const auto type = Ptr<BLPropertiesGroup>::Attach(g);
    context->GetGroup(1, &g);
    info = Ptr<BLPropertiesGroup>::Attach(g);
    BLProperty* p = nullptr;
    if (type) type->GetProperty(0, &p);
    kind = Ptr<BLProperty>::Attach(p);
  }
  std::wstring Kind() const {
    std::wstring text;
    if (kind) kind->GetValue(&text);
    return text;
  }
  Ptr<BLPropertiesContext> context;
  Ptr<BLPropertiesGroup> info;
  Ptr<BLProperty> kind;
};

TEST(TextEditSelection, AQuarterTurnReadsInRadians) {
  constexpr int kRotateProperty = 4;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  caret->MoveTo(v.doc.At(1, 2));
  const BlockProperties read(*selection);
  ASSERT_TRUE(read.info);
  const auto transformer = caret->GetTextBlockTransformer();
  ASSERT_TRUE(transformer);
  const SL::PointF o = transformer->GetRotationOrigin();
  transformer->StartOperation(BL::kTransformRotate);
  transformer->SetOperationTransform(transformer->GetTransform() * SL::Matrix(0, 1, -1, 0, o.x + o.y, o.y - o.x));
  transformer->EndOperation();
  EXPECT_NEAR(FloatOf(read.info, kRotateProperty), 1.5708f, 1e-4f);
}

// Two contexts asked of one selection both stay live: a caret move fires
// the change of each of their properties once. With the caret where no
// block is, the placement reads 0 and the kind still reads.
TEST(TextEditSelection, EveryLiveContextHearsTheCaretAndNoBlockReadsZero) {
  constexpr uint32_t kPlacementValues = 5;
  Viewed v("three-pages.pdf");
  ASSERT_TRUE(v.view);
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  auto caret = std::make_shared<BL::Caret>(v.doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(v.doc.get(), &caret), 0);
  caret->MoveTo(v.doc.At(1, 2));
  const BlockProperties first(*selection), second(*selection);
  ASSERT_TRUE(first.info && second.info);
  ASSERT_NE(first.context.get(), second.context.get());
  std::vector<int> changes;
  SOEvent::Subscriptions subs;
  for (const BlockProperties* read : {&first, &second}) {
    const auto count = [&changes, at = changes.size()] { ++changes[at]; };
    changes.push_back(0);
    subs += read->kind->SubscribeEvent_OnChange(count);
    for (uint32_t k = 0; k < kPlacementValues; ++k) {
      BLProperty* p = nullptr;
      read->info->GetProperty(k, &p);
      const auto property = Ptr<BLProperty>::Attach(p);
      ASSERT_TRUE(property) << k;
      changes.push_back(0);
      subs += property->SubscribeEvent_OnChange([&changes, at = changes.size() - 1] { ++changes[at]; });
    }
  }
  ASSERT_GT(FloatOf(second.info, 2), 0.0f) << "the block's width";
  caret->MoveTo(v.doc.At(1, 3));
  EXPECT_EQ(changes, std::vector<int>(changes.size(), 1));

  caret->MoveTo(ZUVI::CharIteratorFactory::CreateEndDocument(v.doc.pd()));
  const auto transformer = caret->GetTextBlockTransformer();
  ASSERT_FALSE(transformer && transformer->GetTextBlock()) << "the document's end lies in no block";
  for (uint32_t k = 0; k < kPlacementValues; ++k) {
    EXPECT_FLOAT_EQ(FloatOf(first.info, k), 0.0f) << k;
    EXPECT_FLOAT_EQ(FloatOf(second.info, k), 0.0f) << k;
  }
  EXPECT_EQ(first.Kind(), L"Text Block");
}

// The kind is looked up in the language of the moment each time it is read,
// not when the properties were made.
TEST(TextEditSelection, TheBlockKindIsTranslatedWhenRead) {
  if (!locale_bundle::InChild())
    return locale_bundle::RunCurrentTestInBundle({{"en", "en", ""}, {"de", "de", "de"}}, true, {}, true);
  auto& service = *localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(service);
  ASSERT_EQ(service->SetCurrentLocale("en", nullptr), 0);
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto selection = Make<BLSelection, edit_logic::TextEditSelection>();
  auto caret = std::make_shared<BL::Caret>(doc.ptr(), Ptr<BLFontHost>());
  ASSERT_EQ(selection->Init(doc.get(), &caret), 0);
  caret->MoveTo(doc.At(1, 2));
  const BlockProperties read(*selection);
  ASSERT_TRUE(read.kind);
  EXPECT_EQ(read.Kind(), L"Text Block");
  ASSERT_EQ(service->SetCurrentLocale("de", nullptr), 0);
  EXPECT_EQ(read.Kind(), L"Textblock");
  ASSERT_EQ(service->SetCurrentLocale("en", nullptr), 0);
  EXPECT_EQ(read.Kind(), L"Text Block");
}

TEST(TextEditObject, MatrixAndPlacementAreOneAnother) {
  struct Row {
    impl::_TextBlockTransform t;
    SL::Matrix m;
  } rows[] = {
      {{100, 700, 200, 50, 0, false}, SL::Matrix(200, 0, 0, 50, 100, 700)},
      {{100, 700, 200, 50, 0, true}, SL::Matrix(200, 0, 0, -50, 100, 700)},
      {{10, 20, 30, 40, float(M_PI / 2), false}, SL::Matrix(0, 30, -40, 0, 10, 20)},
  };
  for (const Row& row : rows) {
    const SL::Matrix m = impl::_TextBlockTransformToMatrix(row.t);
    EXPECT_TRUE(m == row.m) << m.a << " " << m.b << " " << m.c << " " << m.d;
    const impl::_TextBlockTransform back = impl::_MatrixToTextBlockTransform(m);
    EXPECT_NEAR(back.width, row.t.width, 1e-3);
    EXPECT_NEAR(back.height, row.t.height, 1e-3);
    EXPECT_NEAR(back.angle, row.t.angle, 1e-5);
    EXPECT_EQ(back.reflected, row.t.reflected);
    EXPECT_FLOAT_EQ(back.x, row.t.x);
    EXPECT_FLOAT_EQ(back.y, row.t.y);
  }
}

TEST(TextEditObject, MovesAndDeletesItsBlockUndoably) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const auto object = edit_logic::CreateTextEditObject(doc.ptr(), 1, doc.At(1, 2));
  ASSERT_TRUE(object);
  SLMatrix ctm{};
  ASSERT_EQ(object->GetCTM(&ctm), 0);
  const SLRectF box = doc.BlockBox(1, 0);
  SLQuad bounds{};
  object->GetBounds(&bounds);
  const SLPointF centre{(bounds.p1.x + bounds.p4.x) / 2, (bounds.p1.y + bounds.p4.y) / 2};
  bool hit = false;
  object->HitTestPoint(&centre, &hit);
  EXPECT_TRUE(hit);
  const SLPointF far{box.x2 + 100, box.y2 + 100};
  object->HitTestPoint(&far, &hit);
  EXPECT_FALSE(hit);
  // The same block from another of its characters is the same object.
  const auto same = edit_logic::CreateTextEditObject(doc.ptr(), 1, doc.At(1, 9));
  bool equal = false;
  object->IsEqual(same.get(), &equal);
  EXPECT_TRUE(equal);

  SLMatrix moved = ctm;
  moved.h += 20;
  ASSERT_EQ(object->SetEditCTM(&moved, nullptr), 0);
  ASSERT_EQ(object->ApplyEdit(), 0);
  SLMatrix after{};
  object->GetCTM(&after);
  EXPECT_NEAR(after.h, ctm.h + 20, 1e-3);
  EXPECT_EQ(doc.UndoCount(), 1u);
  doc->Undo();
  EXPECT_NEAR(doc.BlockBox(1, 0).x1, box.x1, 1e-3);

  const int blocks = doc.TextBlocks(1);
  ASSERT_EQ(object->Delete(), 0);
  EXPECT_EQ(doc.TextBlocks(1), blocks - 1);
  doc->Undo();
  EXPECT_EQ(doc.TextBlocks(1), blocks);
}

}  // namespace
}  // namespace elt
