// The input and selection services of the controller-logic module through
// the real providers, with the module's own tools, selection type and
// command, and a second module's self-registration lists (this program's).
#include <set>

#include "AnnotService.h"
#include "ControllerTestSupport.h"
#include "bl/AutoReg.h"
#include "commands-manager/CommandsManager.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Code;
using ct::Ptr;

// A tool that counts the handlers it makes.
class CountedTool : public SOImpl::CppBLInputHandlerBase<CountedTool> {
 public:
  // Starting and ending succeed, while the remaining methods answer 1. That is enough for an
  // object the tests only create, and the 1 from GetToolName tells this tool from the module's
  // own.
  int32_t Initialize(BLDocumentView*, void*) { return 0; }
  int32_t Terminate() { return 0; }
  int32_t GetToolName(unsigned*) { return 1; }
  int32_t IsFinished(bool*) { return 1; }
  int32_t HandleEvent(const BLInputEvent*, bool*) { return 1; }
  int32_t Removed(bool*) { return 1; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return 1; }
  int32_t RestoreSelection() { return 1; }
};

// Makes a new tool on each call and counts it through a pointer, so a test can see which of two
// factories a service used. The counter is borrowed and has to outlive the factory.
class CountingToolFactory : public SOImpl::CppBLInputHandlerFactoryBase<CountingToolFactory> {
 public:
  explicit CountingToolFactory(int* made) : made_(made) {}
  // A null output is refused with 3 before anything is counted. Otherwise the new object's
  // reference passes to the caller.
  int32_t CreateInputHandler(BLInputHandler** out) {
    if (!out) return 3;
    // The factories in the self-registration lists below have no counter, so null has to be
    // accepted.
    if (made_) ++*made_;
    *out = static_cast<BLInputHandler*>(CountedTool::CreateInstance().Detach());
    return 0;
  }

 private:
  int* made_;
};

// A selection that can be created and initialised and answers 1 to everything else; the registry
// tests need only its existence.
class PlainSelection : public SOImpl::CppBLSelectionBase<PlainSelection> {
 public:
  int32_t GetType(unsigned*) { return 1; }
  int32_t Init(BLDocument*, void*) { return 0; }
  int32_t GetSelectionData(void**) { return 1; }
  int32_t Draw(GRenderTarget*, unsigned) { return 1; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return 1; }
  int32_t GetDestination(unsigned*, SLRectF*) { return 1; }
  int32_t Done() { return 1; }
  int32_t HitTest(unsigned, const SLPointF*, bool*) { return 1; }
  int32_t GetProperties(BLPropertiesContext**) { return 1; }
  int32_t GetNumQuads(unsigned long*) { return 1; }
  int32_t GetQuadPoints(SLQuad*) { return 1; }
};

// The selection counterpart of the tool factory, with the same rules for the counter, the null
// output and the reference passed to the caller.
class CountingSelectionFactory : public SOImpl::CppBLSelectionFactoryBase<CountingSelectionFactory> {
 public:
  explicit CountingSelectionFactory(int* made) : made_(made) {}
  int32_t CreateSelection(BLSelection** out) {
    if (!out) return 3;
    if (made_) ++*made_;
    *out = static_cast<BLSelection*>(PlainSelection::CreateInstance().Detach());
    return 0;
  }

 private:
  int* made_;
};

// Exists only to be offered under a command name that is already taken; it makes no command.
class NoCommandFactory : public SOImpl::CppCommandFactoryBase<NoCommandFactory> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams*, Command**) { return 1; }
};

// Moves the single reference from the concrete class to the interface pointer: Detach gives it up
// and Attach takes it over, so nothing is counted twice.
Ptr<BLInputHandlerFactory> ToolFactory(int* made) {
  auto f = CountingToolFactory::CreateInstance(made);
  return Ptr<BLInputHandlerFactory>::Attach(static_cast<BLInputHandlerFactory*>(f.Detach()));
}
Ptr<BLSelectionFactory> SelectionFactory(int* made) {
  auto f = CountingSelectionFactory::CreateInstance(made);
  return Ptr<BLSelectionFactory>::Attach(static_cast<BLSelectionFactory*>(f.Detach()));
}

// Looks the service up through the provider on each call instead of keeping a pointer between
// tests.
Ptr<BLInputService> Inputs() { return ct::Service<BLInputService>("BLInputService"); }
Ptr<BLSelectionService> Selections() { return ct::Service<BLSelectionService>("BLSelectionService"); }

// Creation answers 0 for an unknown atom too and leaves the pointer null. The result code
// therefore cannot tell whether a tool was made; an empty pointer returned here can.
Ptr<BLInputHandler> Tool(BLInputService* service, uint32_t atom) {
  BLInputHandler* raw = nullptr;
  EXPECT_EQ(service->CreateInputHandler(atom, &raw), 0);
  return Ptr<BLInputHandler>::Attach(raw);
}
// As with tools, an atom nobody registered gives an empty pointer and not an error.
Ptr<BLSelection> Selection(BLSelectionService* service, uint32_t atom) {
  BLSelection* raw = nullptr;
  EXPECT_EQ(service->CreateSelection(atom, &raw), 0);
  return Ptr<BLSelection>::Attach(raw);
}

}  // namespace

// A second module's lists, naming what the controller-logic module has
// registered already.
ORLO_AUTOREG_ITEM(_AutoReg_BLInputHandler, SecondRoot, "Root", (ToolFactory(nullptr)))
ORLO_AUTOREG_ITEM(_AutoReg_BLSelection, SecondTextCopy, "TextCopy", (SelectionFactory(nullptr)))

namespace {

// The same rules hold for both services: a table of cases over the two.
struct Registry {
  const char* name;
  // A null counter would also do; the tests pass the address of a static.
  std::function<int32_t(uint32_t, int*)> reg;  // registers a counting factory
  std::function<int32_t(uint32_t)> unreg;
  std::function<bool(uint32_t)> makes;  // whether a create gives an object
};

// Wraps both services in functions of the same shape, so each rule is written once and run for
// tools and for selections.
std::vector<Registry> Registries() {
  // Factories are held by the tables; the counters live for the program.
  return {
      {"input",
       [](uint32_t atom, int* made) { return Inputs()->RegisterInputHandlerFactory(atom, ToolFactory(made).get()); },
       [](uint32_t atom) { return Inputs()->UnregisterInputHandlerFactory(atom); },
       [](uint32_t atom) { return bool(Tool(Inputs().get(), atom)); }},
      {"selection",
       [](uint32_t atom, int* made) { return Selections()->RegisterSelectionFactory(atom, SelectionFactory(made).get()); },
       [](uint32_t atom) { return Selections()->UnregisterSelectionFactory(atom); },
       [](uint32_t atom) { return bool(Selection(Selections().get(), atom)); }},
  };
}

// Follows the counters through a refused duplicate, a withdrawal and a new registration, then
// checks that the module's own factories also make a new object each time.
TEST(ControllerRegistries, TheFirstFactoryStaysAndEachCreationIsNew) {
  for (const auto& r : Registries()) {
    SCOPED_TRACE(r.name);
    // Gives an atom per service, such as the one for "RegistryFirst-input", that no factory is
    // registered under yet.
    const uint32_t atom = SL::AtomOf((std::string("RegistryFirst-") + r.name).c_str());
    // Static, because a registered factory keeps the address and may outlive the loop body.
    static int first = 0, second = 0;
    // The loop passes here once per service and static values survive, so the counts of the first
    // pass have to be cleared.
    first = second = 0;
    EXPECT_EQ(r.reg(atom, &first), 0);
    // A duplicate is refused with 1 and never used.
    EXPECT_EQ(r.reg(atom, &second), 1);
    EXPECT_TRUE(r.makes(atom));
    EXPECT_TRUE(r.makes(atom));
    // Two creations both went to the first factory, so it counts 2 while the refused one stays at
    // 0.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    // Withdrawn, the atom takes a new factory.
    EXPECT_EQ(r.unreg(atom), 0);
    EXPECT_FALSE(r.makes(atom));
    EXPECT_EQ(r.reg(atom, &second), 0);
    EXPECT_TRUE(r.makes(atom));
    // After the withdrawal the second factory is accepted, and the one creation since then is its
    // first.
    EXPECT_EQ(second, 1);
    // Withdraws the test's own entry, so the shared table is left without it.
    EXPECT_EQ(r.unreg(atom), 0);
  }
  // Two handlers of one tool are two objects.
  auto a = Tool(Inputs().get(), SL::AtomOf("Root"));
  auto b = Tool(Inputs().get(), SL::AtomOf("Root"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  auto s = Selection(Selections().get(), SL::AtomOf("TextCopy"));
  auto t = Selection(Selections().get(), SL::AtomOf("TextCopy"));
  ASSERT_TRUE(s && t);
  EXPECT_NE(s.get(), t.get());
}

// Separates three cases: the atom 0xFFFFFFFF and null pointers give 3, withdrawing an atom that
// was not registered gives 8, and creating from such an atom succeeds without an object.
TEST(ControllerRegistries, BadArgumentsAndUnknownAtoms) {
  for (const auto& r : Registries()) {
    SCOPED_TRACE(r.name);
    static int made = 0;
    // The code may be returned or thrown; Code treats both alike.
    EXPECT_EQ(Code([&] { return r.reg(0xFFFFFFFFu, &made); }), 3);
    EXPECT_EQ(Code([&] { return r.unreg(0xFFFFFFFFu); }), 3);
    EXPECT_EQ(Code([&] { return r.unreg(SL::AtomOf("RegistryNeverRegistered")); }), 8);
    EXPECT_FALSE(r.makes(SL::AtomOf("RegistryNeverRegistered")));
    // Atom 0 is an ordinary key.
    EXPECT_EQ(r.reg(0, &made), 0);
    EXPECT_TRUE(r.makes(0));
    // Atom 0 also has to be withdrawn again, as the table is shared with the other checks.
    EXPECT_EQ(r.unreg(0), 0);
  }
  EXPECT_EQ(Code([] { return Inputs()->RegisterInputHandlerFactory(SL::AtomOf("RegistryNull"), nullptr); }), 3);
  EXPECT_EQ(Code([] { return Selections()->RegisterSelectionFactory(SL::AtomOf("RegistryNull"), nullptr); }), 3);
  EXPECT_EQ(Code([] { return Inputs()->CreateInputHandler(SL::AtomOf("Root"), nullptr); }), 3);
  EXPECT_EQ(Code([] { return Selections()->CreateSelection(SL::AtomOf("TextCopy"), nullptr); }), 3);
  // An unknown atom leaves a preset empty value as it was.
  BLInputHandler* tool = nullptr;
  // The answer is 0 although nothing was made, so callers have to test the pointer.
  EXPECT_EQ(Inputs()->CreateInputHandler(SL::AtomOf("RegistryNeverRegistered"), &tool), 0);
  EXPECT_EQ(tool, nullptr);
  BLSelection* selection = nullptr;
  EXPECT_EQ(Selections()->CreateSelection(SL::AtomOf("RegistryNeverRegistered"), &selection), 0);
  EXPECT_EQ(selection, nullptr);
}

// Checks what the module registers for itself, then makes further instances of its two services
// under new names and expects their tables to be empty.
TEST(ControllerRegistries, TheModulesOwnToolsAndSelectionAndASecondInstanceRegistersNothing) {
  auto inputs = Inputs();
  auto selections = Selections();
  ASSERT_TRUE(inputs && selections);
  auto root = Tool(inputs.get(), SL::AtomOf("Root"));
  auto copyTool = Tool(inputs.get(), SL::AtomOf("TextCopy"));
  auto copySelection = Selection(selections.get(), SL::AtomOf("TextCopy"));
  ASSERT_TRUE(root && copyTool && copySelection);
  unsigned name = 0;
  EXPECT_EQ(root->GetToolName(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("Root"));
  // Made under "TextCopy", the tool reports itself as "TextSelect".
  EXPECT_EQ(copyTool->GetToolName(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("TextSelect"));
  EXPECT_EQ(copySelection->GetType(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("TextCopy"));
  // An uninitialised copied-text selection has no caret.
  void* data = &name;
  EXPECT_EQ(copySelection->GetSelectionData(&data), 0);
  // The pointer was first aimed at a local variable, so null has to be written by the call.
  EXPECT_EQ(data, nullptr);

  // Second instances of the module's classes find the lists applied.
  const char* module = "controller-logic.so";
  // Registers the same class of the same module under another service name, which makes the
  // provider build a separate object.
  ASSERT_EQ(ServiceProviderRegService("RegistrySecondInput", "BLInputService", module, "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("RegistrySecondSelection", "BLSelectionService", module, "single", 0), 0);
  auto secondInputs = ct::Service<BLInputService>("RegistrySecondInput");
  auto secondSelections = ct::Service<BLSelectionService>("RegistrySecondSelection");
  ASSERT_TRUE(secondInputs && secondSelections);
  EXPECT_NE(secondInputs.get(), inputs.get());
  // The module's lists went into the first instances and are not applied again, so names known
  // there are unknown here.
  EXPECT_FALSE(Tool(secondInputs.get(), SL::AtomOf("Root")));
  EXPECT_FALSE(Tool(secondInputs.get(), SL::AtomOf("TextCopy")));
  EXPECT_FALSE(Selection(secondSelections.get(), SL::AtomOf("TextCopy")));
}

// Applies and then withdraws lists that use the names "Root" and "TextCopy", and expects the
// module's entries to survive both steps.
TEST(ControllerRegistries, ASecondModulesListNeitherReplacesNorWithdrawsTheFirstEntries) {
  // Both services have to exist first, so that the module's own entries are in place before this
  // program's lists are applied.
  ASSERT_TRUE(Inputs() && Selections());
  using InputItem = _AutoReg::FactoryItem<_AutoReg_BLInputHandler::Registrator>;
  using SelectionItem = _AutoReg::FactoryItem<_AutoReg_BLSelection::Registrator>;
  _AutoReg::Runtime<_AutoReg_BLInputHandler::Registrator>::_Do(&InputItem::Register, false, true);
  _AutoReg::Runtime<_AutoReg_BLSelection::Registrator>::_Do(&SelectionItem::Register, false, true);
  // Refused: the module's own factories still answer (this program's would
  // fail, their counter being null).
  auto root = Tool(Inputs().get(), SL::AtomOf("Root"));
  ASSERT_TRUE(root);
  unsigned name = 0;
  // The stub tool answers 1 here, so 0 together with the name "Root" shows that the module's
  // factory made this object.
  EXPECT_EQ(root->GetToolName(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("Root"));
  // Withdrawing this program's list must not remove entries of the same name that it failed to
  // register.
  _AutoReg::Runtime<_AutoReg_BLInputHandler::Registrator>::_Do(&InputItem::Unregister, true, false);
  _AutoReg::Runtime<_AutoReg_BLSelection::Registrator>::_Do(&SelectionItem::Unregister, true, false);
  // Both names still give an object, so the earlier entries remain.
  EXPECT_TRUE(Tool(Inputs().get(), SL::AtomOf("Root")));
  EXPECT_TRUE(Selection(Selections().get(), SL::AtomOf("TextCopy")));
}

// The command list reaches the real commands manager once, whichever of
// the input and annotation services is made first (each ctest entry runs in
// a process of its own).
void ExpectPopupCommandOrThrow();
// Turns a service exception into a test failure that shows its code and message, so the calling
// test goes on to its next step.
void ExpectPopupCommand() {
  try {
    ExpectPopupCommandOrThrow();
  } catch (const ServiceObjectException& e) {
    ADD_FAILURE() << e.GetCode() << " " << std::string(e.GetMessage().begin(), e.GetMessage().end());
  }
}

// Builds a small document with one note, makes a context from it and asks the commands manager for
// the command and its task. It leaves the manager's entries as they are, so a test can call it
// once after each service is created.
void ExpectPopupCommandOrThrow() {
  auto manager = ct::Service<CommandsManager>("CommandsManager");
  ASSERT_TRUE(manager);
  // The command's data is a note's context; this program's own copy makes
  // one without asking for the annotation service.
  auto doc = ct::TestDocument::FromText(dt::OnePagePdf(
      "", "<<>>",
      {"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Note) /Popup 6 0 R >>",
       "<< /Type /Annot /Subtype /Popup /Rect [40 40 150 100] /Parent 5 0 R >>"},
      "0 0 200 200", "/Annots [5 0 R 6 0 R]"));
  ASSERT_TRUE(doc && doc->ok());
  _PDPageRec* rawPage = nullptr;
  doc->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  // The note is listed first in /Annots, so it has index 0. Its /Popup entry names object 6, and
  // the pop-up's /Parent names the note, object 5.
  _PDAnnotRec* rawNote = nullptr;
  ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), 0, &rawNote);
  const controller_logic::AnnotW note(rawNote, true);
  _PDAnnotRec* rawPopup = nullptr;
  ZUVI_TRY_DOC(PDMarkupAnnotGetPopup, note.get(), &rawPopup);
  const controller_logic::AnnotW popup(rawPopup, true);
  const SLPointI at{0, 0};
  const PopupAnnotationParams params{0, doc.get(), &at, note.get(), popup.get()};
  const auto context = controller_logic::CreatePopupAnnotationContext(params, false);
  ASSERT_TRUE(context);
  Command* raw = nullptr;
  // The note's context itself is passed as the command's parameters.
  ASSERT_EQ(manager->CreateCommand(SL::AtomOf("PopupAnnotationChange"), context.get(), &raw), 0);
  auto command = Ptr<Command>::Attach(raw);
  ASSERT_TRUE(command);
  unsigned name = 0;
  EXPECT_EQ(command->GetCommandName(&name), 0);
  EXPECT_EQ(name, SL::AtomOf("PopupAnnotationChange"));
  Task* rawTask = nullptr;
  // Obtaining the task shows that the command accepted the context. The task is not run, so the
  // document stays unchanged.
  ASSERT_EQ(command->GetCommandTask(CommandTaskDo, &rawTask), 0);
  auto task = Ptr<Task>::Attach(rawTask);
  ASSERT_TRUE(task);
  // Already there: a second factory of the name is refused.
  auto other = NoCommandFactory::CreateInstance();
  // The refusal, code 12, shows that the name is held by a registered factory and cannot be
  // replaced.
  EXPECT_EQ(Code([&] {
              return manager->RegisterCommandFactory(SL::AtomOf("PopupAnnotationChange"),
                                                     static_cast<CommandFactory*>(other.get()));
            }),
            12);
}

// The command has to be there after the input service alone. Creating the annotation service
// afterwards must neither fail on the name already taken nor disturb the entry, so the same check
// runs again.
TEST(ControllerRegistries, ThePopupCommandArrivesWithTheInputService) {
  ASSERT_TRUE(Inputs());
  ExpectPopupCommand();
  ASSERT_TRUE(ct::Service<BLPDAnnotService>("BLPDAnnotService"));
  ExpectPopupCommand();
}

// The same two checks with the services created in the opposite order.
TEST(ControllerRegistries, ThePopupCommandArrivesWithTheAnnotationService) {
  ASSERT_TRUE(ct::Service<BLPDAnnotService>("BLPDAnnotService"));
  ExpectPopupCommand();
  ASSERT_TRUE(Inputs());
  ExpectPopupCommand();
}

}  // namespace
