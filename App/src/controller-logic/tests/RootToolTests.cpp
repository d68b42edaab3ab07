// The default tool on a real document view over annots.pdf, with the real
// annotation handlers (a recording one for widgets), a gateway that answers
// the consent question as told and a recording launcher; the annotation
// objects' equality, focus scrolling and focus frame.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <thread>

#include "ActionTestSupport.h"
#include "AnnotHandlerBase.h"
#include "RenderTestSupport.h"
#include "RootTool.h"
#include "ViewSupport.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "support-proxy/atom_of.h"

namespace {

namespace fs = std::filesystem;
using controller_logic::AnnotObject;
using controller_logic::AnnotObjectPtr;
using controller_logic::RootInputHandler;
using tst::Ptr;

constexpr uint32_t kLeft = kBLInputLeftButton;
constexpr uint32_t kRight = kBLInputRightButton;
constexpr uint32_t kTab = 48;
constexpr uint32_t kKeyReturn = 36;
constexpr unsigned kNoPage = 0xFFFFFFFFu;

// Records what the default tool asks of a widget; takes presses and
// releases as told.
class WidgetRecorder : public SOImpl::CppBLPDAnnotHandlerBase<WidgetRecorder> {
 public:
  int32_t HitTest(BLDocumentView* view, unsigned page, const SLPointI* point, _PDAnnotRec* annot, bool* hit) {
    *hit = controller_logic::AnnotRectHitTest(Ptr<BLDocumentView>(view), page, *point,
                                              controller_logic::AnnotW(annot, false));
    return 0;
  }
  int32_t Focus(BLDocumentView*, unsigned, _PDAnnotRec*) { return Log("Focus"); }
  int32_t Blur(BLDocumentView*, unsigned, _PDAnnotRec*) { return Log("Blur"); }
  int32_t MouseEnter(BLDocumentView*, unsigned, _PDAnnotRec*) { return Log("Enter"); }
  int32_t MouseExit(BLDocumentView*, unsigned, _PDAnnotRec*) { return Log("Exit"); }
  int32_t MouseDown(BLDocumentView*, unsigned, _PDAnnotRec*, const SLPointI*, bool* taken) {
    *taken = true;
    return Log("Down");
  }
  int32_t MouseUp(BLDocumentView*, unsigned, _PDAnnotRec*, const SLPointI*, bool* taken) {
    *taken = true;
    return Log("Up");
  }
  int32_t KeyDown(BLDocumentView*, unsigned, _PDAnnotRec*, uint32_t key, bool* taken) {
    *taken = key == kKeyReturn;
    return Log("KeyDown");
  }
  int32_t KeyUp(BLDocumentView*, unsigned, _PDAnnotRec*, uint32_t key, bool* taken) {
    *taken = key == kKeyReturn;
    return Log("KeyUp");
  }
  int32_t NotifyChanged(BLDocumentView*, PDAnnotOperation, unsigned, _PDAnnotRec*) { return 0; }
  int32_t Draw(_PDAnnotRec*, const PageRenderParams*, float, PDRotate, unsigned char) { return 0; }

  std::string Take() {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
    calls.clear();
    return out;
  }
  std::vector<std::string> calls;

 private:
  int32_t Log(const char* what) {
    calls.push_back(what);
    return 0;
  }
};

WidgetRecorder& Widgets() {
  static WidgetRecorder* recorder = [] {
    auto made = WidgetRecorder::CreateInstance();
    auto* impl = static_cast<WidgetRecorder*>(static_cast<BLPDAnnotHandler*>(made.Detach()));
    auto service = SP::GetServiceAs<BLPDAnnotService>("BLPDAnnotService");
    EXPECT_TRUE(service);
    if (service) {
      EXPECT_EQ(service->RegisterPDAnnotHandler(SL::AtomOf("Widget"), impl), 0);
    }
    return impl;
  }();
  return *recorder;
}

BLCursorType Cursor() {
  auto cursor = SP::GetServiceAs<BLCursor>("BLCursor");
  BLCursorType kind = kBLCursorHidden;
  if (cursor) cursor->GetCursor(&kind);
  return kind;
}
void ResetCursor() {
  auto cursor = SP::GetServiceAs<BLCursor>("BLCursor");
  if (cursor) cursor->SetCursor(kBLCursorArrow);
}

// A recording launcher: each call's arguments as "argc|first".
class Launcher {
 public:
  Launcher() {
    dir_ = dt::Library::The().work / "root-launch";
    fs::create_directories(dir_);
    log_ = dir_ / "launches.txt";
    fs::remove(log_);
    const fs::path script = dir_ / "launcher";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" << log_.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("ORLO_SHELL_LAUNCHER", script.c_str(), 1);
  }
  ~Launcher() { unsetenv("ORLO_SHELL_LAUNCHER"); }
  // Waits for `count` calls, at most a few seconds.
  std::vector<std::string> Calls(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

 private:
  fs::path dir_, log_;
};

// Makes this program's own default tools, so that a test can look at the
// one a view made; the last one made is kept.
class RootFactory : public SOImpl::CppBLInputHandlerFactoryBase<RootFactory> {
 public:
  int32_t CreateInputHandler(BLInputHandler** out) {
    auto made = RootInputHandler::CreateInstance();
    auto* tool = static_cast<BLInputHandler*>(made.Detach());
    last = Ptr<RootInputHandler>(static_cast<RootInputHandler*>(tool));
    *out = tool;
    return 0;
  }
  static RootFactory& The() {
    static RootFactory* factory = [] {
      auto made = RootFactory::CreateInstance();
      auto* impl = static_cast<RootFactory*>(static_cast<BLInputHandlerFactory*>(made.Detach()));
      auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
      EXPECT_TRUE(inputs);
      if (inputs) {
        inputs->UnregisterInputHandlerFactory(SL::AtomOf("Root"));
        EXPECT_EQ(inputs->RegisterInputHandlerFactory(SL::AtomOf("Root"), impl), 0);
      }
      return impl;
    }();
    return *factory;
  }
  Ptr<RootInputHandler> last;
};

// The fixture in a real view at zoom 1 with the default tool as the view's
// bottom tool.
struct Rooted {
  explicit Rooted(UIChoice answer = kUIChoiceYes) : doc(tst::OpenFixture("annots.pdf")) {
    tst::RegisterHand();
    Widgets().calls.clear();
    gateway = at::TestGateway::Make(answer);
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views || !doc || !doc->ok()) return;
    // Text links and the I-beam need the page's content read.
    { const ZUVI::ContentWrapper content = tst::PageAt(doc, 0).GetReadContent(); }
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(gateway.get(), doc.get(), &raw);
    view = Ptr<BLDocumentView>::Attach(raw);
    if (!view) return;
    subs += view->SubscribeEvent_OnAnimationStarted([this] { ++started; });
    subs += view->SubscribeEvent_OnAnimationCompleted([this] { ++completed; });
    SLSizeI size{800, 600};
    view->InitialUpdate(&size);
    view->ZoomTo(kBLZoomCustom, 1.0f, nullptr);
    tst::Pump();
    RootFactory::The().last.reset();
    view->SetActiveTool(SL::AtomOf("Root"), nullptr);
    root = std::move(RootFactory::The().last);
    if (!root) return;
    subs += view->SubscribeEvent_OnInputHandleFocusAnnot(
        [this](unsigned page, _PDAnnotRec* annot) { told.push_back({page, annot}); });
    subs += view->SubscribeEvent_OnShowContextMenu(
        [this](unsigned menu, const SLPointI* p, unsigned flags) { menus.push_back({menu, *p, flags}); });
    ResetCursor();
  }
  // Renderings still running go first (within a bound): the process may
  // end right after the test.
  void Settle() {
    for (int k = 0; k < 1000 && started.load() != completed.load(); ++k) {
      tst::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~Rooted() {
    Settle();
    subs.Cleanup();
    root.reset();
    view.reset();
    tst::Pump();
    static auto* kept = new std::vector<Ptr<dt::TestDocument>>;
    kept->push_back(doc);
  }
  bool ok() const { return view && root; }

  SLPointI At(unsigned page, float x, float y) {
    SLPointF p{x, y};
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  }
  void Send(uint32_t type, uint32_t button, SLPointI p, uint32_t flags = 0) {
    const BLInputEvent e{type, button, p.x, p.y, flags};
    view->DispatchEvent(&e);
  }
  // The default tool's own answer.
  bool Handled(uint32_t type, uint32_t word1, int32_t x, int32_t y, uint32_t flags = 0) {
    const BLInputEvent e{type, word1, x, y, flags};
    bool handled = false;
    EXPECT_EQ(root->HandleEvent(&e, &handled), 0);
    return handled;
  }
  void Click(SLPointI p) {
    Send(kBLInputButtonDown, kLeft, p);
    Send(kBLInputButtonUp, kLeft, p);
  }
  unsigned Tool() {
    unsigned name = SL::kNoAtom;
    view->GetActiveToolName(&name);
    return name;
  }
  std::string FocusedSubtype() {
    if (!root->Focused()) return "none";
    uint32_t atom = 0;
    ZUVI_TRY_DOC(PDAnnotGetSubtype, root->Focused()->GetAnnot().get(), &atom);
    const char* text = nullptr;
    SLGetStringFromAtom(atom, &text);
    return text ? text : "?";
  }

  struct Menu {
    unsigned menu;
    SLPointI at;
    unsigned flags;
  };
  Ptr<dt::TestDocument> doc;
  Ptr<at::TestGateway> gateway;
  Ptr<BLDocumentView> view;
  Ptr<RootInputHandler> root;
  SOEvent::Subscriptions subs;
  std::vector<std::pair<unsigned, _PDAnnotRec*>> told;
  std::vector<Menu> menus;
  std::atomic<int> started{0}, completed{0};
};

// Places of the fixture's first page, in page space.
constexpr SLPointF kEmpty{350, 50};
constexpr SLPointF kAddress{40, 254};
constexpr SLPointF kWord{30, 204};
constexpr SLPointF kUriLink{250, 255};
constexpr SLPointF kGoToLink{250, 215};
constexpr SLPointF kLinkOverText{30, 154};
constexpr SLPointF kWidget{250, 165};
constexpr SLPointF kNote{30, 50};

TEST(ControllerRootTool, ArgumentsAndNames) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.root->Initialize(nullptr, nullptr), 3);
  EXPECT_EQ(r.root->GetToolName(nullptr), 3);
  EXPECT_EQ(r.root->IsFinished(nullptr), 3);
  bool handled = false;
  EXPECT_EQ(r.root->HandleEvent(nullptr, &handled), 3);
  const BLInputEvent e{kBLInputPointerMove, 0, 0, 0, 0};
  EXPECT_EQ(r.root->HandleEvent(&e, nullptr), 3);
  EXPECT_EQ(r.root->FocusAnnot(0, nullptr, nullptr), 3);
  unsigned name = 0;
  EXPECT_EQ(r.root->GetToolName(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("Root"));
  bool finished = true;
  EXPECT_EQ(r.root->IsFinished(&finished), 0);
  EXPECT_FALSE(finished);
  EXPECT_EQ(r.root->Removed(&finished), 1);
  EXPECT_EQ(r.root->RestoreSelection(), 1);
  // Keys with nothing focused, key ups, other event types.
  struct Row {
    const char* what;
    uint32_t type, word1;
    int32_t x;
    bool handled;
  } rows[] = {
      {"key down without focus", kBLInputKeyDown, kKeyReturn, 0, false},
      {"key up of Tab", kBLInputKeyUp, kTab, 0, true},
      {"key up without focus", kBLInputKeyUp, kKeyReturn, 0, false},
      {"wheel", kBLInputWheel, 0, 0, false},
      {"character", kBLInputCharacter, 'a', 0, false},
      {"another button down", kBLInputButtonDown, 2, 0, false},
      {"view inactive", kBLInputEndDrag, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(r.Handled(row.type, row.word1, row.x, 0), row.handled);
  }
  EXPECT_FALSE(r.root->Focused());
}

TEST(ControllerRootTool, ADragOnEmptySpaceScrollsByThePointersTravel) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  const SLPointI start = r.At(0, kEmpty.x, kEmpty.y);
  const SLPointI origin = r.At(0, 0, 0);
  EXPECT_TRUE(r.Handled(kBLInputButtonDown, kLeft, start.x, start.y));
  EXPECT_EQ(Cursor(), kBLCursorClosedHand);
  EXPECT_TRUE(r.Handled(kBLInputPointerMove, 0, start.x, start.y - 150, kBLInputFlagLeftButton));
  EXPECT_TRUE(r.Handled(kBLInputButtonUp, kLeft, start.x, start.y - 150));
  EXPECT_EQ(Cursor(), kBLCursorOpenHand);
  tst::Pump();
  const SLPointI moved = r.At(0, 0, 0);
  EXPECT_EQ(moved.x, origin.x);
  EXPECT_EQ(moved.y, origin.y - 150);

  // The view stops being active during a drag: the drag ends.
  const SLPointI again = r.At(0, kEmpty.x, kEmpty.y);
  EXPECT_TRUE(r.Handled(kBLInputButtonDown, kLeft, again.x, again.y));
  EXPECT_EQ(Cursor(), kBLCursorClosedHand);
  EXPECT_FALSE(r.Handled(kBLInputEndDrag, 0, 0, 0));
  EXPECT_EQ(Cursor(), kBLCursorOpenHand);
  // The drag is over: a move is no drag.
  EXPECT_TRUE(r.Handled(kBLInputPointerMove, 0, again.x, again.y - 50));
  EXPECT_EQ(r.At(0, 0, 0).y, moved.y);
}

TEST(ControllerRootTool, AClickOnEmptySpaceDropsTheFocusUnlessALinkIsThere) {
  // Clicks without a move before them: the press finds what lies under it.
  struct Row {
    const char* what;
    uint32_t button;
    SLPointF at;
    bool kept;
  } rows[] = {
      {"left on empty space", kLeft, kEmpty, false},
      // The link takes the press and the focus, as after a move onto it.
      {"left on a link", kLeft, kGoToLink, true},
      {"right on a link", kRight, kGoToLink, true},
      {"right on empty space", kRight, kEmpty, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Rooted r;
    ASSERT_TRUE(r.ok());
    r.Send(kBLInputKeyDown, kTab, {0, 0});
    ASSERT_TRUE(r.root->Focused());
    const SLPointI p = r.At(0, row.at.x, row.at.y);
    r.Send(kBLInputButtonDown, row.button, p);
    r.Send(kBLInputButtonUp, row.button, p);
    EXPECT_EQ(bool(r.root->Focused()), row.kept);
    if (row.kept) {
      EXPECT_TRUE(r.told.empty());
    } else {
      ASSERT_EQ(r.told.size(), 1u);
      EXPECT_EQ(r.told[0].first, kNoPage);
      EXPECT_EQ(r.told[0].second, nullptr);
    }
    EXPECT_EQ(Cursor(), row.kept ? kBLCursorPointingHand : kBLCursorOpenHand);
  }
}

TEST(ControllerRootTool, ALinkInPageTextOpensOnlyWhatTheUserAgreedTo) {
  Launcher launcher;
  for (UIChoice answer : {kUIChoiceYes, kUIChoiceNo}) {
    SCOPED_TRACE(answer == kUIChoiceYes ? "yes" : "no");
    Rooted r(answer);
    ASSERT_TRUE(r.ok());
    const SLPointI p = r.At(0, kAddress.x, kAddress.y);
    EXPECT_TRUE(r.Handled(kBLInputPointerMove, 0, p.x, p.y));
    EXPECT_EQ(Cursor(), kBLCursorPointingHand);
    EXPECT_TRUE(r.Handled(kBLInputButtonDown, kLeft, p.x, p.y));
    ASSERT_EQ(r.gateway->texts.size(), 1u);
    EXPECT_NE(r.gateway->texts[0].find(L"\nhttp://www.example.org\n"), std::wstring::npos);
    EXPECT_EQ(r.gateway->buttonSets[0], kUIButtonsYesNo);
    EXPECT_EQ(r.Tool(), SL::AtomOf("Root"));
  }
  // Only the answer Yes reached the launcher, with the address asked about.
  const auto calls = launcher.Calls(2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "1|http://www.example.org");

  // Without a gateway nothing is asked and nothing opens; the press is
  // still taken.
  Rooted quiet;
  ASSERT_TRUE(quiet.ok());
  quiet.gateway.reset();
  auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  BLDocumentView* raw = nullptr;
  views->CreateDocumentView(nullptr, quiet.doc.get(), &raw);
  auto bare = Ptr<BLDocumentView>::Attach(raw);
  std::atomic<int> started{0}, completed{0};
  SOEvent::Subscriptions bareSubs;
  bareSubs += bare->SubscribeEvent_OnAnimationStarted([&] { ++started; });
  bareSubs += bare->SubscribeEvent_OnAnimationCompleted([&] { ++completed; });
  SLSizeI size{800, 600};
  bare->InitialUpdate(&size);
  bare->ZoomTo(kBLZoomCustom, 1.0f, nullptr);
  tst::Pump();
  auto made = RootInputHandler::CreateInstance();
  auto tool = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  ASSERT_EQ(tool->Initialize(bare.get(), nullptr), 0);
  SLPointF page{kAddress.x, kAddress.y};
  SLPointI at{0, 0};
  bare->MapPointToDevice(0, &page, &at);
  const BLInputEvent press{kBLInputButtonDown, kLeft, at.x, at.y, 0};
  bool handled = false;
  tool->HandleEvent(&press, &handled);
  EXPECT_TRUE(handled);
  tool->Terminate();
  EXPECT_EQ(launcher.Calls(2).size(), 1u);
  for (int k = 0; k < 1000 && started.load() != completed.load(); ++k) {
    tst::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bareSubs.Cleanup();
}

TEST(ControllerRootTool, APressOnTextHandsOverToTheTextCopyTool) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  r.Send(kBLInputKeyDown, kTab, {0, 0});
  ASSERT_TRUE(r.root->Focused());
  const SLPointI p = r.At(0, kWord.x, kWord.y);
  r.Send(kBLInputPointerMove, 0, p);
  EXPECT_EQ(Cursor(), kBLCursorIBeam);
  r.Send(kBLInputButtonDown, kLeft, p);
  EXPECT_EQ(r.Tool(), SL::AtomOf("TextSelect"));
  // The press on text drops the focus.
  EXPECT_FALSE(r.root->Focused());
  ASSERT_EQ(r.told.size(), 1u);
  // A release on the same character leaves an empty selection: the text
  // tool finishes and the release reaches the default tool, which repaints.
  r.Send(kBLInputButtonUp, kLeft, p);
  EXPECT_EQ(r.Tool(), SL::AtomOf("Root"));
  // The hand-over is over: the next press on empty space drags.
  const SLPointI empty = r.At(0, kEmpty.x, kEmpty.y);
  EXPECT_TRUE(r.Handled(kBLInputButtonDown, kLeft, empty.x, empty.y));
  EXPECT_EQ(Cursor(), kBLCursorClosedHand);
  r.Handled(kBLInputButtonUp, kLeft, empty.x, empty.y);

  // A double click on a word selects it through the text tool.
  r.Send(kBLInputDoubleClick, kLeft, p);
  EXPECT_EQ(r.Tool(), SL::AtomOf("TextSelect"));
  BLSelection* raw = nullptr;
  r.view->GetSelection(&raw);
  auto selection = Ptr<BLSelection>::Attach(raw);
  ASSERT_TRUE(selection);
  void* data = nullptr;
  selection->GetSelectionData(&data);
  ASSERT_TRUE(data);
  const ZUVI::CharRange ordered(*static_cast<ZUVI::CharRange*>(data));
  std::wstring word;
  for (ZUVI::CharIterator it(ordered.Begin()); it != ordered.End(); ++it) word.push_back(wchar_t(*it));
  EXPECT_EQ(word, L"Hello");
}

TEST(ControllerRootTool, ALinkWinsOverTheTextUnderIt) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  const SLPointI p = r.At(0, kLinkOverText.x, kLinkOverText.y);
  r.Send(kBLInputPointerMove, 0, p);
  EXPECT_EQ(Cursor(), kBLCursorPointingHand);
  const SLPointI before = r.At(7, 0, 0);
  r.Click(p);
  tst::Pump();
  EXPECT_EQ(r.Tool(), SL::AtomOf("Root"));
  // The link to page index 7 moved the view there and took the focus.
  EXPECT_NE(r.At(7, 0, 0).y, before.y);
  EXPECT_EQ(r.FocusedSubtype(), "Link");
}

TEST(ControllerRootTool, ARightPressOnALinkFocusesItAndAsksForTheRootMenu) {
  Launcher launcher;
  Rooted r;
  ASSERT_TRUE(r.ok());
  const SLPointI p = r.At(0, kUriLink.x, kUriLink.y);
  r.Send(kBLInputPointerMove, 0, p);
  ASSERT_TRUE(r.root->Hovered());
  r.Send(kBLInputButtonDown, kRight, p, kBLInputFlagRightButton);
  // Focused at once, without the release that would run the link's action.
  EXPECT_EQ(r.FocusedSubtype(), "Link");
  EXPECT_TRUE(r.gateway->texts.empty());
  EXPECT_TRUE(r.told.empty()) << "the view is not told of a focus taken by the pointer";
  EXPECT_TRUE(r.menus.empty());
  r.Send(kBLInputButtonUp, kRight, p);
  ASSERT_EQ(r.menus.size(), 1u);
  EXPECT_EQ(r.menus[0].menu, SL::AtomOf("Root"));
  EXPECT_EQ(r.menus[0].at.x, p.x);
  EXPECT_EQ(r.menus[0].at.y, p.y);
  EXPECT_EQ(r.menus[0].flags, 0u);
  EXPECT_TRUE(r.gateway->texts.empty());
  // A right release anywhere asks for the menu.
  EXPECT_TRUE(r.Handled(kBLInputButtonUp, kRight, 5, 5));
  EXPECT_EQ(r.menus.size(), 2u);
}

// The pointer can come to rest on an annotation without a move: the page
// scrolled under it, or a menu closed over it. A press then still takes the
// annotation under it, not what was hovered last.
TEST(ControllerRootTool, APressWithNoMoveBeforeItTakesTheAnnotationUnderIt) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  const SLPointI note = r.At(0, kNote.x, kNote.y);
  const SLPointI empty = r.At(0, kEmpty.x, kEmpty.y);
  for (const uint32_t button : {kLeft, kRight}) {
    SCOPED_TRACE(button == kLeft ? "left" : "right");
    r.root->FocusAnnot(kNoPage, nullptr, nullptr);
    r.Send(kBLInputPointerMove, 0, empty);
    ASSERT_FALSE(r.root->Hovered());
    r.Send(kBLInputButtonDown, button, note);
    r.Send(kBLInputButtonUp, button, note);
    EXPECT_EQ(r.FocusedSubtype(), "Text");
  }
  // And a press on empty space after resting on the note lets it go.
  r.Send(kBLInputPointerMove, 0, note);
  ASSERT_TRUE(r.root->Hovered());
  r.Send(kBLInputButtonDown, kLeft, empty);
  EXPECT_FALSE(r.root->Hovered());
  r.Send(kBLInputButtonUp, kLeft, empty);
  EXPECT_EQ(r.FocusedSubtype(), "none");
}

TEST(ControllerRootTool, WidgetsAndTheRightButton) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  WidgetRecorder& w = Widgets();
  const SLPointI p = r.At(0, kWidget.x, kWidget.y);
  struct Row {
    const char* what;
    uint32_t button;
    const char* calls;
    bool pressHandled;
  } rows[] = {
      // A left press and release: offered in widget mode, then focused.
      {"left", kLeft, "Down Focus Up", true},
      // A right press skips widget mode; the general mode offers it, and
      // the release that follows skips MouseUp and reports it not handled.
      {"right", kRight, "Down Focus", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    r.root->FocusAnnot(kNoPage, nullptr, nullptr);
    bool handled = false;
    r.root->FocusAnnot(kNoPage, nullptr, &handled);
    EXPECT_TRUE(handled);
    w.calls.clear();
    r.Send(kBLInputPointerMove, 0, p);
    EXPECT_EQ(w.Take(), "Enter");
    EXPECT_EQ(r.Handled(kBLInputButtonDown, row.button, p.x, p.y), row.pressHandled);
    EXPECT_TRUE(r.Handled(kBLInputButtonUp, row.button, p.x, p.y));
    EXPECT_EQ(w.Take(), row.calls);
    EXPECT_EQ(r.FocusedSubtype(), "Widget");
    // Keys go to the focused widget; a release whose press went elsewhere
    // (the Return that closed a box over the window) does not.
    EXPECT_TRUE(r.Handled(kBLInputKeyDown, kKeyReturn, 0, 0));
    EXPECT_TRUE(r.Handled(kBLInputKeyUp, kKeyReturn, 0, 0));
    EXPECT_FALSE(r.Handled(kBLInputKeyUp, kKeyReturn, 0, 0));
    EXPECT_FALSE(r.Handled(kBLInputKeyUp, kKeyReturn + 1, 0, 0));
    EXPECT_EQ(w.Take(), "KeyDown KeyUp");
    EXPECT_FALSE(r.Handled(kBLInputKeyDown, kKeyReturn + 1, 0, 0));
    EXPECT_FALSE(r.Handled(kBLInputKeyUp, kKeyReturn + 1, 0, 0));
    EXPECT_EQ(w.Take(), "KeyDown KeyUp");
    // Leaving it.
    const SLPointI empty = r.At(0, kEmpty.x, kEmpty.y);
    r.Send(kBLInputPointerMove, 0, empty);
    EXPECT_EQ(w.Take(), "Exit");
    EXPECT_FALSE(r.root->Hovered());
  }
  // FocusAnnot with no annotation blurs, drops and tells the view.
  r.told.clear();
  bool handled = false;
  EXPECT_EQ(r.root->FocusAnnot(kNoPage, nullptr, &handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(w.Take(), "Blur");
  EXPECT_FALSE(r.root->Focused());
  ASSERT_EQ(r.told.size(), 1u);
  EXPECT_EQ(r.told[0].first, kNoPage);
}

TEST(ControllerRootTool, HiddenAnnotationsAreNotHoveredButLinksAndWidgetsAre) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  const SLPointI note = r.At(0, kNote.x, kNote.y);
  r.Send(kBLInputPointerMove, 0, note);
  ASSERT_TRUE(r.root->Hovered()) << "the note is hovered while annotations show";
  r.Send(kBLInputPointerMove, 0, r.At(0, kEmpty.x, kEmpty.y));
  r.view->SetViewState(1, 0);
  r.Send(kBLInputPointerMove, 0, note);
  EXPECT_FALSE(r.root->Hovered());
  for (SLPointF at : {kUriLink, kWidget}) {
    r.Send(kBLInputPointerMove, 0, r.At(0, at.x, at.y));
    EXPECT_TRUE(r.root->Hovered());
  }
  r.view->SetViewState(0, 1);
}

TEST(ControllerRootTool, ALockedDocumentHitsNoAnnotationButTheFocusedOne) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  for (int k = 0; k < 4; ++k) r.Handled(kBLInputKeyDown, kTab, 0, 0);
  ASSERT_EQ(r.FocusedSubtype(), "Widget");
  r.doc->lockedState = 2;
  for (SLPointF at : {kUriLink, kNote}) {
    r.Send(kBLInputPointerMove, 0, r.At(0, at.x, at.y));
    EXPECT_FALSE(r.root->Hovered());
  }
  r.Send(kBLInputPointerMove, 0, r.At(0, kWidget.x, kWidget.y));
  EXPECT_TRUE(r.root->Hovered());
  // Other bits lock nothing here.
  r.doc->lockedState = 1;
  r.Send(kBLInputPointerMove, 0, r.At(0, kUriLink.x, kUriLink.y));
  EXPECT_TRUE(r.root->Hovered());
  r.doc->lockedState.reset();
}

// The fixture's annotations as qpdf lists them, per page in the order the
// document model gives them: links, widgets, markup annotations, others. A
// pop-up belongs to its note and is not one of its page's annotations.
struct Listed {
  unsigned page;
  std::string subtype;
  std::vector<double> rect;
};
std::vector<Listed> QpdfTabOrder() {
  const std::string path = tst::Fixture("annots.pdf");
  std::string text;
  if (FILE* pipe = popen(("qpdf --json=2 '" + path + "'").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  std::vector<Listed> out;
  if (text.empty()) return out;
  const auto json = nlohmann::json::parse(text);
  const auto& objects = json["qpdf"][1];
  auto value = [&](const std::string& ref) { return objects["obj:" + ref]["value"]; };
  const auto catalog = value(json["qpdf"][1]["trailer"]["value"]["/Root"].get<std::string>());
  const auto kids = value(catalog["/Pages"].get<std::string>())["/Kids"];
  auto rank = [](const std::string& s) {
    if (s == "/Link") return 0;
    if (s == "/Widget") return 1;
    if (s == "/Text" || s == "/FreeText" || s == "/Square") return 2;
    return 3;
  };
  for (unsigned k = 0; k < kids.size(); ++k) {
    const auto page = value(kids[k].get<std::string>());
    if (!page.contains("/Annots")) continue;
    std::vector<Listed> onPage;
    for (const auto& ref : page["/Annots"]) {
      const auto annot = value(ref.get<std::string>());
      if (annot["/Subtype"] == "/Popup") continue;
      onPage.push_back({k, annot["/Subtype"].get<std::string>().substr(1), annot["/Rect"].get<std::vector<double>>()});
    }
    std::stable_sort(onPage.begin(), onPage.end(),
                     [&](const Listed& a, const Listed& b) { return rank("/" + a.subtype) < rank("/" + b.subtype); });
    out.insert(out.end(), onPage.begin(), onPage.end());
  }
  return out;
}

TEST(ControllerRootTool, TabAndShiftTabWalkTheAnnotationsAcrossPagesBothWays) {
  const auto order = QpdfTabOrder();
  ASSERT_EQ(order.size(), 8u) << "qpdf lists the fixture's annotations";
  Rooted r;
  ASSERT_TRUE(r.ok());
  auto check = [&](const Listed& want) {
    ASSERT_TRUE(r.root->Focused());
    EXPECT_EQ(r.root->Focused()->GetPageIndex(), want.page);
    EXPECT_EQ(r.FocusedSubtype(), want.subtype);
    const SLRectF got = r.root->Focused()->GetAnnotRect();
    EXPECT_EQ(std::vector<double>({std::min(got.x1, got.x2), std::min(got.y1, got.y2), std::max(got.x1, got.x2),
                                   std::max(got.y1, got.y2)}),
              want.rect);
  };
  // Tab from nothing focused, across pages 4 and 5, and around.
  for (std::size_t k = 0; k <= order.size(); ++k) {
    SCOPED_TRACE("Tab " + std::to_string(k));
    EXPECT_TRUE(r.Handled(kBLInputKeyDown, kTab, 0, 0));
    check(order[k % order.size()]);
  }
  // Shift-Tab back around the start.
  for (std::size_t k = 0; k <= order.size(); ++k) {
    SCOPED_TRACE("Shift-Tab " + std::to_string(k));
    EXPECT_TRUE(r.Handled(kBLInputKeyDown, kTab, kBLInputFlagShift, 0));
    check(order[(order.size() * 2 - 1 - k) % order.size()]);
  }
  // Shift-Tab with nothing focused: the last annotation of the last page
  // that has any.
  r.root->FocusAnnot(kNoPage, nullptr, nullptr);
  bool handled = false;
  r.root->FocusAnnot(kNoPage, nullptr, &handled);
  EXPECT_TRUE(r.Handled(kBLInputKeyDown, kTab, kBLInputFlagShift, 0));
  check(order.back());
  // FocusAnnot with an annotation of page index 3 takes it and tells the
  // view; Tab goes on from there.
  _PDPageRec* rawPage = nullptr;
  r.doc->GetPage(3, &rawPage);
  const ZUVI::Page page3(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, page3.get(), 0, &rawAnnot);
  const controller_logic::AnnotW link(rawAnnot, true);
  r.told.clear();
  EXPECT_EQ(r.root->FocusAnnot(3, link.get(), &handled), 0);
  ASSERT_EQ(r.told.size(), 1u);
  EXPECT_EQ(r.told[0].first, 3u);
  check(order[5]);
  EXPECT_TRUE(r.Handled(kBLInputKeyDown, kTab, 0, 0));
  check(order[6]);
}

TEST(ControllerRootTool, ADocumentWithoutAnnotationsHasNothingToTabTo) {
  tst::Reported([&] {
  auto doc = dt::TestDocument::FromText(ct::TextPdf({"One", "", "Three"}));
  ASSERT_TRUE(doc && doc->ok());
  auto view = ct::TestView::Make(Ptr<BLDocument>(doc.get()));
  auto made = RootInputHandler::CreateInstance();
  auto root = Ptr<RootInputHandler>::Attach(static_cast<RootInputHandler*>(static_cast<BLInputHandler*>(made.Detach())));
  ASSERT_EQ(root->Initialize(view.get(), nullptr), 0);
  for (uint32_t flags : {0u, uint32_t(kBLInputFlagShift)}) {
    const BLInputEvent tab{kBLInputKeyDown, kTab, int32_t(flags), 0, 0};
    bool handled = false;
    EXPECT_EQ(root->HandleEvent(&tab, &handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(root->Focused());
  }
  // Without a document the tool has nothing to work on.
  view->DropDocument();
  auto made2 = RootInputHandler::CreateInstance();
  auto bare = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made2.Detach()));
  EXPECT_EQ(ct::Code([&] { return bare->Initialize(view.get(), nullptr); }), 2);
  });
}

TEST(ControllerRootTool, AnUndoOrAPageChangeDropsTheFocusWithoutBlur) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  WidgetRecorder& w = Widgets();
  auto focusWidget = [&] {
    r.root->FocusAnnot(kNoPage, nullptr, nullptr);
    bool handled = false;
    r.root->FocusAnnot(kNoPage, nullptr, &handled);
    for (int k = 0; k < 4; ++k) r.Handled(kBLInputKeyDown, kTab, 0, 0);
    EXPECT_EQ(r.FocusedSubtype(), "Widget");
    w.calls.clear();
  };
  focusWidget();
  r.doc->FireUndoRedo(true);
  EXPECT_FALSE(r.root->Focused());
  focusWidget();
  r.doc->FirePagesChanged(static_cast<PDPageOperation>(0), nullptr);
  EXPECT_FALSE(r.root->Focused());
  // From another thread the drop waits for the main thread.
  focusWidget();
  std::thread([&] { r.doc->FireUndoRedo(false); }).join();
  EXPECT_TRUE(r.root->Focused());
  tst::Pump();
  EXPECT_FALSE(r.root->Focused());
  EXPECT_EQ(w.Take(), "");
  // A tool gone before the main thread runs the drop is left alone.
  focusWidget();
  std::thread([&] { r.doc->FireUndoRedo(false); }).join();
  r.Settle();
  r.subs.Cleanup();
  r.root.reset();
  r.view.reset();
  tst::Pump();
}

// The view's drawing of its pages carries the focused annotation's frame,
// and only that annotation's.
TEST(ControllerRootTool, TheViewDrawsTheFocusFrameOfTheFocusedAnnotation) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  auto draw = [&] {
    auto canvas = std::make_unique<prt::Canvas>(800, 600);
    canvas->target->BeginPaint();
    EXPECT_EQ(r.view->Draw(canvas->target.get()), 0);
    canvas->target->EndPaint();
    return canvas;
  };
  tst::Pump();
  const auto plain = draw();
  for (int k = 0; k < 4; ++k) r.Handled(kBLInputKeyDown, kTab, 0, 0);
  ASSERT_EQ(r.FocusedSubtype(), "Widget");
  const auto framed = draw();
  // Along the widget's upper edge (page y 180, x 200 to 300).
  const SLPointI from = r.At(0, 200, 180), to = r.At(0, 300, 180);
  auto changes = [&](const prt::Canvas& a, const prt::Canvas& b, int row) {
    std::string runs;
    for (int x = from.x + 4; x < to.x - 4; ++x) runs += a.Pixel(x, row) != b.Pixel(x, row) ? '#' : '.';
    return runs;
  };
  std::string runs;
  int row = from.y - 1;
  for (; row <= from.y + 1 && runs.find('#') == std::string::npos; ++row) runs = changes(*plain, *framed, row);
  EXPECT_NE(runs.find("###."), std::string::npos) << runs;
  for (std::size_t k = 0; k + 4 < runs.size(); ++k) EXPECT_EQ(runs[k], runs[k + 4]) << runs;
  // Focus elsewhere: the widget's frame is gone.
  r.Handled(kBLInputKeyDown, kTab, 0, 0);
  ASSERT_NE(r.FocusedSubtype(), "Widget");
  const auto moved = draw();
  EXPECT_EQ(changes(*plain, *moved, row - 1).find('#'), std::string::npos);
}

TEST(ControllerRootTool, AnnotationsRemovedWhileHoveredOrFocused) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  WidgetRecorder& w = Widgets();
  const SLPointI p = r.At(0, kWidget.x, kWidget.y);
  r.Send(kBLInputPointerMove, 0, p);
  ASSERT_TRUE(r.root->Hovered());
  for (int k = 0; k < 4; ++k) r.Handled(kBLInputKeyDown, kTab, 0, 0);
  ASSERT_EQ(r.FocusedSubtype(), "Widget");
  const ZUVI::Page page = tst::PageAt(r.doc, 0);
  ASSERT_EQ(ZUVI_TRY_DOC(PDPageRemoveAnnot, page.get(), r.root->Focused()->GetAnnot().get()), 0);
  EXPECT_EQ(r.root->Focused()->GetAnnotIndexOnPage(), -1);
  w.calls.clear();
  // The objects keep their annotation: leaving it and keys still reach it.
  r.Send(kBLInputPointerMove, 0, r.At(0, kEmpty.x, kEmpty.y));
  EXPECT_EQ(w.Take(), "Exit");
  EXPECT_TRUE(r.Handled(kBLInputKeyDown, kKeyReturn, 0, 0));
  // Nothing is there any more; Tab goes on from the start of its page.
  r.Send(kBLInputPointerMove, 0, p);
  EXPECT_FALSE(r.root->Hovered());
  EXPECT_TRUE(r.Handled(kBLInputKeyDown, kTab, 0, 0));
  EXPECT_EQ(r.root->Focused()->GetPageIndex(), 0u);
  EXPECT_EQ(r.root->Focused()->GetAnnotIndexOnPage(), 0);
}

TEST(ControllerRootTool, FramesOfUnusableRectanglesDrawNothingAmiss) {
  auto render = prt::Service();
  GBrush* raw = nullptr;
  render->CreateSolidBrushARGB(0xFF000000u, &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SL::Quad quads[] = {
      SL::Quad(SL::PointF(nan, 10), SL::PointF(90, nan), SL::PointF(10, 90), SL::PointF(nan, nan)),
      // Inverted: the same closed outline.
      SL::Quad(SL::PointF(90, 90), SL::PointF(10, 90), SL::PointF(90, 10), SL::PointF(10, 10)),
  };
  for (const SL::Quad& q : quads) {
    prt::Canvas canvas(100, 100);
    const SLMatrix m{1, 0, 0, 1, 0, 0};
    canvas.target->SetCTM(&m);
    BL::TransformerPainter::DrawFrame(render, canvas.target, q, Ptr<GBrush>(), brush, nullptr);
    SLMatrix after{};
    canvas.target->GetCTM(&after);
    EXPECT_EQ(after.a, 1.0f);
  }
}

TEST(ControllerAnnotObject, EqualityFollowsTheAnnotation) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  _PDPageRec* rawPage = nullptr;
  r.doc->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  auto annot = [&](int k) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), k, &raw);
    return controller_logic::AnnotW(raw, true);
  };
  const auto a = std::make_shared<AnnotObject>(r.view.get(), 0u, annot(0));
  const auto again = std::make_shared<AnnotObject>(r.view.get(), 0u, annot(0));
  const auto other = std::make_shared<AnnotObject>(r.view.get(), 0u, annot(1));
  struct Row {
    const char* what;
    AnnotObjectPtr x, y;
    bool equal;
  } rows[] = {
      {"two empty", nullptr, nullptr, true},
      {"empty and not", nullptr, a, false},
      {"not and empty", a, nullptr, false},
      {"the same object", a, a, true},
      {"made twice for one annotation", a, again, true},
      {"two annotations", a, other, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(AnnotObject::IsEqual(row.x, row.y), row.equal);
  }
}

TEST(ControllerAnnotObject, FocusScrollsOnlyWhatIsNotWhollyVisible) {
  Rooted r;
  ASSERT_TRUE(r.ok());
  WidgetRecorder& w = Widgets();
  _PDPageRec* rawPage = nullptr;
  r.doc->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* raw = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), 3, &raw);
  AnnotObject widget(r.view.get(), 0u, controller_logic::AnnotW(raw, true));
  ASSERT_TRUE(widget.HasHandler());
  const SLPointI before = r.At(0, 0, 0);
  widget.Focus();
  tst::Pump();
  EXPECT_EQ(r.At(0, 0, 0).y, before.y) << "wholly visible: no scroll";
  EXPECT_EQ(w.Take(), "Focus");
  // A note far down: the view goes there.
  _PDPageRec* rawFar = nullptr;
  r.doc->GetPage(6, &rawFar);
  const ZUVI::Page far(rawFar, true);
  _PDAnnotRec* rawNote = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, far.get(), 0, &rawNote);
  AnnotObject note(r.view.get(), 6u, controller_logic::AnnotW(rawNote, true));
  note.Focus();
  tst::Pump();
  EXPECT_NE(r.At(0, 0, 0).y, before.y);
  unsigned shown = kNoPage;
  const SLPointI noteAt = r.At(6, 110, 110);
  r.view->GetPageAtPoint(&noteAt, &shown);
  EXPECT_EQ(shown, 6u);
}

TEST(ControllerAnnotObject, TheIndexOnItsPageIsMinusOneAfterTheAnnotationIsRemoved) {
  auto doc = tst::OpenFixture("annots.pdf");
  ASSERT_TRUE(doc && doc->ok());
  auto view = ct::TestView::Make(Ptr<BLDocument>(doc.get()));
  const ZUVI::Page page = tst::PageAt(doc, 3);
  _PDAnnotRec* raw = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), 1, &raw);
  AnnotObject note(view.get(), 3u, controller_logic::AnnotW(raw, true));
  EXPECT_EQ(note.GetAnnotIndexOnPage(), 1);
  ASSERT_EQ(ZUVI_TRY_DOC(PDPageRemoveAnnot, page.get(), note.GetAnnot().get()), 0);
  EXPECT_EQ(note.GetAnnotIndexOnPage(), -1);
  // Still readable: the object holds its own reference.
  const SLRectF rect = note.GetAnnotRect();
  EXPECT_EQ(rect.x1, 300.0f);
}

// The focus frame on a white canvas whose transform maps page space to
// pixels at `scale`: black runs of two device pixels on and two off along
// the mapped rectangle, and nothing for another page.
TEST(ControllerAnnotObject, TheFocusFrameIsDashedInDevicePixelsAtEveryScale) {
  auto doc = tst::OpenFixture("annots.pdf");
  ASSERT_TRUE(doc && doc->ok());
  auto view = ct::TestView::Make(Ptr<BLDocument>(doc.get()));
  const ZUVI::Page page = tst::PageAt(doc, 0);
  _PDAnnotRec* raw = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), 3, &raw);
  AnnotObject widget(view.get(), 0u, controller_logic::AnnotW(raw, true));
  // Widget rectangle 200 150 300 180; page height 300.
  for (float scale : {1.0f, 2.0f, 4.0f}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const int width = int(400 * scale), height = int(300 * scale);
    prt::Canvas canvas(width, height);
    const SLMatrix m{scale, 0, 0, -scale, 0, 300 * scale};
    canvas.target->SetCTM(&m);
    widget.DrawFocus(canvas.target, 1);
    auto black = [&](int x, int y) { return (canvas.Pixel(x, y) & 0xFF) < 0xE0; };
    int inked = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) inked += black(x, y);
    EXPECT_EQ(inked, 0) << "another page's frame";
    widget.DrawFocus(canvas.target, 0);
    // The top edge runs along row 120 * scale (page y 180), from column
    // 200 * scale to 300 * scale.
    const int row = int((300 - 180) * scale);
    const int left = int(200 * scale), right = int(300 * scale);
    std::string runs;
    for (int x = left; x < right; ++x) runs += black(x, row) ? '#' : '.';
    const std::string dashed = runs.substr(4, runs.size() - 8);
    // A dash of two pixels from one pixel centre to the next but one
    // covers a pixel fully and its two neighbours by half: three inked
    // pixels and one white, every four device pixels, at every scale.
    ASSERT_GT(dashed.size(), 8u);
    EXPECT_NE(dashed.find("###."), std::string::npos) << runs;
    for (std::size_t k = 0; k + 4 < dashed.size(); ++k) EXPECT_EQ(dashed[k], dashed[k + 4]) << runs;
    // One device pixel thick: the rows beside the edge stay white.
    for (int x = left + 4; x < right - 4; ++x) {
      EXPECT_FALSE(black(x, row - 1));
      EXPECT_FALSE(black(x, row + 1));
    }
    // Nothing off the frame: inside and outside the rectangle stay white.
    EXPECT_FALSE(black(int(250 * scale), int(135 * scale)));
    EXPECT_FALSE(black(int(250 * scale), row - 2));
    // The transform is the caller's again.
    SLMatrix after{};
    canvas.target->GetCTM(&after);
    EXPECT_EQ(after.a, scale);
    EXPECT_EQ(after.v, 300 * scale);
  }
}

}  // namespace
