// Copy, Cut, Paste, Undo and Redo on a real main window: their enabling by
// the operations a tool of the tests' own announces and by the document's
// command stack, and the command events they send to the view, where the
// recording tool may take them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/AnnotCommands.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "commands-manager/CommandsStack.h"
#include "pk/TestDriver.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/AnnotCommandContext.h"
#include "ui/MainWindowController.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr unsigned kCopy = 1, kPaste = 2, kCut = 4, kUndo = 8, kRedo = 16;
constexpr unsigned kAll = kCopy | kPaste | kCut | kUndo | kRedo;

std::string Fixture() { return std::string(ORLO_SOURCE_DIR) + "/src/command-set/tests/data/annots.pdf"; }

// Records the command events that reach it and takes them when asked.
class RecordingTool : public SOImpl::CppBLInputHandlerBase<RecordingTool> {
 public:
  int32_t Initialize(BLDocumentView*, void*) { return SOResult::kOk; }
  int32_t Terminate() { return SOResult::kOk; }
  int32_t GetToolName(unsigned* name) {
    if (!name) return SOResult::kInvalidArgument;
    *name = SL::AtomOf("RecordingTool");
    return SOResult::kOk;
  }
  int32_t IsFinished(bool* finished) {
    if (!finished) return SOResult::kInvalidArgument;
    *finished = false;
    return SOResult::kOk;
  }
  int32_t HandleEvent(const BLInputEvent* event, bool* handled) {
    if (!event || !handled) return SOResult::kInvalidArgument;
    *handled = false;
    if (event->type != kBLInputCommand) return SOResult::kOk;
    commands.push_back(*event);
    *handled = takes;
    return SOResult::kOk;
  }
  int32_t Removed(bool* remove) {
    if (remove) *remove = false;
    return SOResult::kOk;
  }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kOk; }

  std::vector<BLInputEvent> commands;
  bool takes = false;
};

// A selection whose only use is to announce operation bits.
class AnnouncingSelection : public SOImpl::CppBLSelectionBase<AnnouncingSelection> {
 public:
  int32_t GetType(unsigned* out) {
    if (out) *out = SL::AtomOf("AnnouncingSelection");
    return SOResult::kOk;
  }
  int32_t Init(BLDocument*, void*) { return SOResult::kOk; }
  int32_t Done() { return SOResult::kOk; }
  int32_t GetSelectionData(void** out) {
    if (out) *out = nullptr;
    return SOResult::kOk;
  }
  int32_t HitTest(unsigned, const SLPointF*, bool* out) {
    if (out) *out = false;
    return SOResult::kOk;
  }
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kOk; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned*, SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }
  void Announce(unsigned bits) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, bits); }
};

class InputCommands : public testing::Test {
 protected:
  void SetUp() override {
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
  }
  void TearDown() override {
    for (auto& [observer, name] : observers) Manager()->RemoveObserver(observer.get(), SL::AtomOf(name));
    tool = nullptr;
    selection = nullptr;
    view = nullptr;
    if (controller) controller->deinitialize();
  }
  void Open() {
    ASSERT_EQ(controller->OpenDocument(Fixture()), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
    tool = RecordingTool::CreateInstance();
    view->PushInputHandler(SL::AtomOf("RecordingTool"), tool.get());
    selection = AnnouncingSelection::CreateInstance();
    view->SetSelection(selection.get());
    pk::test::RunUntilIdle();
  }
  // An undo or redo resets the view's selection, which drops the tools
  // above the bottom one: both are put back.
  void Rearm() {
    Ptr<BLSelection> current;
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    current = Ptr<BLSelection>::Attach(raw);
    if (current.get() == selection.get()) return;
    view->PushInputHandler(SL::AtomOf("RecordingTool"), tool.get());
    view->SetSelection(selection.get());
    pk::test::RunUntilIdle();
  }
  void Announce(unsigned bits) {
    Rearm();
    selection->Announce(bits);
    pk::test::RunUntilIdle();
  }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(SL::AtomOf(name)); }
  bool Enabled(const char* name) const { return Command(name)->IsEnabled(); }
  ui::Ref<ui::Object> Run(const char* name, void* param = nullptr) {
    auto result = Manager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
    pk::test::RunUntilIdle();
    return result;
  }
  std::pair<unsigned, unsigned> Stack() const {
    unsigned undo = 0, redo = 0;
    document->GetCommandsStackSize(&undo, &redo);
    return {undo, redo};
  }
  int32_t NotesOnFirstPage() const {
    _PDPageRec* raw = nullptr;
    document->GetPage(0, &raw);
    const ZUVI::Page page(raw, true);
    int32_t count = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
    return count;
  }
  // Deletes an annotation (by default the note "Second" of the first page):
  // one document command, run directly so that the view keeps its tool and
  // selection.
  void DeleteANote(unsigned pageIndex = 0, int32_t index = 3) {
    _PDPageRec* raw = nullptr;
    document->GetPage(pageIndex, &raw);
    const ZUVI::Page page(raw, true);
    _PDAnnotRec* annot = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &annot);
    const UI::AnnotWrapper held(annot, true);
    ASSERT_TRUE(held);
    AnnotCommandParams record{document.get(), pageIndex, held.get()};
    document->Do(SL::AtomOf("Annot_Delete"), &record, nullptr);
    pk::test::RunUntilIdle();
  }
  Ptr<CommandsStack> StackObject() const {
    CommandsStack* raw = nullptr;
    document->GetCommandStack(&raw);
    return Ptr<CommandsStack>::Attach(raw);
  }

  ui::Ref<cst::Observer> Observe(const char* name) {
    auto observer = cst::Observer::Make(false);
    Manager()->AddObserver(observer.get(), SL::AtomOf(name));
    observers.emplace_back(observer, name);
    return observer;
  }

  ui::Ref<UI::MainWindowController> controller;
  std::vector<std::pair<ui::Ref<cst::Observer>, const char*>> observers;
  Ptr<BLDocumentView> view;
  Ptr<BLDocument> document;
  Ptr<RecordingTool> tool;
  Ptr<AnnouncingSelection> selection;
};

TEST_F(InputCommands, ClipboardItemsFollowTheToolsOperations) {
  const char* const names[] = {"CommandBlInputCopy", "CommandBlInputCut", "CommandBlInputPaste"};
  // Without a document nothing is enabled, whatever is asked.
  for (const char* name : names) EXPECT_FALSE(Enabled(name)) << name;
  Open();
  struct Row {
    unsigned bits;
    bool copy, cut, paste;
  };
  const Row rows[] = {{kCopy | kCut, true, true, false}, {kAll, true, true, true}, {kPaste, false, false, true},
                      {0, false, false, false}};
  auto observer = Observe("CommandBlInputCopy");
  for (const Row& row : rows) {
    const size_t heard = observer->NullStates();
    Announce(row.bits);
    EXPECT_EQ(Enabled("CommandBlInputCopy"), row.copy) << row.bits;
    EXPECT_EQ(Enabled("CommandBlInputCut"), row.cut) << row.bits;
    EXPECT_EQ(Enabled("CommandBlInputPaste"), row.paste) << row.bits;
    // The menu items hear of each announcement and read the state again.
    EXPECT_GT(observer->NullStates(), heard) << row.bits;
  }
  // Bits 31 with the document closed: all off.
  Announce(kAll);
  tool = nullptr;
  selection = nullptr;
  view = nullptr;
  document = nullptr;
  controller->PDFViewController()->closeDocumentSync();
  pk::test::RunUntilIdle();
  for (const char* name : names) EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(InputCommands, EventsReachTheToolOrTheView) {
  Open();
  // Paste: exactly one command event with its atom, and a null answer
  // whatever it is given.
  int param = 7;
  tool->takes = true;
  EXPECT_FALSE(Run("CommandBlInputPaste", &param));
  ASSERT_EQ(tool->commands.size(), 1u);
  EXPECT_EQ(tool->commands[0].type, uint32_t(kBLInputCommand));
  EXPECT_EQ(tool->commands[0].button, SL::AtomOf("Paste"));

  // Copy that the tool leaves reaches the view, which does nothing with it.
  tool->takes = false;
  Run("CommandBlInputCopy");
  ASSERT_EQ(tool->commands.size(), 2u);
  EXPECT_EQ(tool->commands[1].button, SL::AtomOf("Copy"));
  EXPECT_EQ(Stack(), std::make_pair(0u, 0u));
  EXPECT_EQ(NotesOnFirstPage(), 4);

  // Undo that the tool takes undoes nothing of the document.
  tool->takes = true;
  DeleteANote();
  ASSERT_EQ(Stack(), std::make_pair(1u, 0u));
  Run("CommandUndo");
  EXPECT_EQ(tool->commands.back().button, SL::AtomOf("Undo"));
  EXPECT_EQ(Stack(), std::make_pair(1u, 0u));
  EXPECT_EQ(NotesOnFirstPage(), 3);

  // Left to the view: Undo undoes the deletion, Redo does it again.
  tool->takes = false;
  Run("CommandUndo");
  EXPECT_EQ(tool->commands.back().button, SL::AtomOf("Undo"));
  EXPECT_EQ(Stack(), std::make_pair(0u, 1u));
  EXPECT_EQ(NotesOnFirstPage(), 4);
  Rearm();
  Run("CommandRedo");
  EXPECT_EQ(tool->commands.back().button, SL::AtomOf("Redo"));
  EXPECT_EQ(Stack(), std::make_pair(1u, 0u));
  EXPECT_EQ(NotesOnFirstPage(), 3);
}

TEST_F(InputCommands, UndoAndRedoFollowTheStackAndTheOperations) {
  auto undoObserver = Observe("CommandUndo");
  Open();
  // A fresh history: both off.
  EXPECT_FALSE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
  DeleteANote();
  EXPECT_TRUE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
  Run("CommandUndo");
  EXPECT_FALSE(Enabled("CommandUndo"));
  EXPECT_TRUE(Enabled("CommandRedo"));
  Run("CommandRedo");

  // An emptied history (0, 0); the tool's own undo (bit 8) then enables
  // Undo, an announcement without it goes back to the empty stack.
  StackObject()->Clear();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
  Announce(kUndo);
  EXPECT_TRUE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
  Announce(kCopy);
  EXPECT_FALSE(Enabled("CommandUndo"));

  // With the bit set, a stack event decides from the counts alone.
  DeleteANote(1, 2);
  Announce(kUndo);
  EXPECT_TRUE(Enabled("CommandUndo"));
  StackObject()->Clear();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandUndo"));

  // A history cleared on another thread (as a save task does) reaches the
  // commands on the main thread, later.
  DeleteANote(1, 1);
  ASSERT_TRUE(Enabled("CommandUndo"));
  const auto stack = StackObject();
  std::thread([stack] { stack->Clear(); }).join();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandUndo"));

  // Closing disables both and tells the observers; the closed document's
  // later stack events reach nothing.
  DeleteANote(1, 0);
  ASSERT_TRUE(Enabled("CommandUndo"));
  const Ptr<BLDocument> closed = document;
  const auto closedStack = StackObject();
  tool = nullptr;
  selection = nullptr;
  view = nullptr;
  document = nullptr;
  const size_t heard = undoObserver->NullStates();
  controller->PDFViewController()->closeDocumentSync();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
  EXPECT_GT(undoObserver->NullStates(), heard);
  const size_t afterClose = undoObserver->NullStates();
  if (closedStack) {
    closed->Undo();
    pk::test::RunUntilIdle();
  }
  EXPECT_FALSE(Enabled("CommandRedo"));
  EXPECT_EQ(undoObserver->NullStates(), afterClose);
}

TEST_F(InputCommands, UndoWithoutAViewTouchesNoDocument) {
  Open();
  DeleteANote();
  ASSERT_EQ(Stack(), std::make_pair(1u, 0u));
  // A second window without a document.
  auto other = UI::MainWindowController::initWithProtocol(nullptr);
  other->initialize();
  UI::CommandManagerMac* manager = other->getCommandManager();
  EXPECT_FALSE(manager->ExecuteCommandByClassName(SL::AtomOf("CommandUndo"), nullptr));
  EXPECT_FALSE(manager->ExecuteCommandByClassName(SL::AtomOf("CommandBlInputPaste"), nullptr));
  pk::test::RunUntilIdle();
  EXPECT_EQ(Stack(), std::make_pair(1u, 0u));
  EXPECT_TRUE(tool->commands.empty());
  other->deinitialize();
}

// Held down: many Undo and Redo events in a row neither fail nor lose the
// deletion.
TEST_F(InputCommands, HeldUndoAndRedoKeysStayConsistent) {
  Open();
  DeleteANote();
  constexpr int kRepeats = 50;
  for (int i = 0; i < kRepeats; ++i) Manager()->ExecuteCommandByClassName(SL::AtomOf("CommandUndo"), nullptr);
  pk::test::RunUntilIdle();
  EXPECT_EQ(Stack(), std::make_pair(0u, 1u));
  EXPECT_EQ(NotesOnFirstPage(), 4);
  for (int i = 0; i < kRepeats; ++i) Manager()->ExecuteCommandByClassName(SL::AtomOf("CommandRedo"), nullptr);
  pk::test::RunUntilIdle();
  EXPECT_EQ(Stack(), std::make_pair(1u, 0u));
  EXPECT_EQ(NotesOnFirstPage(), 3);
  EXPECT_TRUE(Enabled("CommandUndo"));
  EXPECT_FALSE(Enabled("CommandRedo"));
}

}  // namespace
