// The edit module's initialisation service as the editing plug-in drives it:
// the module loaded through the provider, the real commands manager,
// selection, input and text-selection services and edit-core, and a hub
// that counts the shared edit-module uses and can hide the text-selection
// service.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "EditLogicService.h"
#include "TextEditObjectImpl.h"
#include "bl/BLInputService.h"
#include "bl/BLService.h"
#include "bl/BLSelectionService.h"
#include "bl/BLTextSelection.h"
#include "bl/InitService.h"
#include "bl/TextCommands.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "commands-manager/CommandsManager.h"
#include "DriverStartup.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// This library is registered as the hub, and HubControl opens it again by its full path under the
// stage folder. Both must name the same file, or the lookup of an already loaded library finds
// nothing.
constexpr const char* kFakes = "../tests/fixtures/edit-logic-counting-hub.so";
constexpr const char* kModule = "edit-logic.so";

// Brings both ways of failing to one value: a code the call returns and a code carried by a
// ServiceObjectException. Other exceptions pass through and fail the test.
template <class F>
int32_t Code(F call) {
  try {
    return call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
}

// A service that cannot be had gives an empty pointer and no exception, so the helpers below can
// answer "not known" after the module has shut services down.
template <class I>
Ptr<I> Service(const char* name) {
  try {
    return SP::GetServiceAs<I>(name);
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// The fixture hub's exports, once the provider has loaded it.
struct HubControl {
  int (*count)() = nullptr;
  void (*hideTexts)(int) = nullptr;
  HubControl() {
    // Asking for the service makes the provider load the library. RTLD_NOLOAD then only returns a
    // handle to a library already in the process, so the counter read here is the one the module's
    // calls change. If it is not loaded, both pointers stay null, which SetUp checks.
    Service<BLService>("BLService");
    void* module = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/edit-logic-counting-hub.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    if (!module) return;
    count = reinterpret_cast<int (*)()>(dlsym(module, "counting_hub_count"));
    hideTexts = reinterpret_cast<void (*)(int)>(dlsym(module, "counting_hub_hide_texts"));
  }
};

HubControl& Hub() {
  // Built on the first call and kept, including a failed lookup. The first call must therefore
  // come after SetUpTestSuite has registered the hub library.
  static HubControl control;
  return control;
}

Ptr<InitService> InitOf() { return Service<InitService>("BLInitEditModule"); }

bool CommandKnown(const char* name) {
  const auto manager = Service<CommandsManager>("CommandsManager");
  if (!manager) return false;
  // An empty record: a known command refuses it, an unknown one is not
  // found. Only commands whose record this one covers are asked.
  ChangeTextColorParams record{};
  Command* raw = nullptr;
  // Any code but kNotFound counts as known, since only a missing factory gives that one. On a
  // refusal raw stays null and the Attach below has nothing to release.
  const int32_t code = Code([&] { return manager->CreateCommand(SL::AtomOf(name), &record, &raw); });
  Ptr<Command>::Attach(raw);
  return code != SOResult::kNotFound;
}

bool SelectionKnown(const char* name) {
  const auto selections = Service<BLSelectionService>("BLSelectionService");
  BLSelection* raw = nullptr;
  // The code is dropped on purpose: whether an object came back is the answer. The object itself
  // is released as soon as it has been tested.
  if (selections) Code([&] { return selections->CreateSelection(SL::AtomOf(name), &raw); });
  return bool(Ptr<BLSelection>::Attach(raw));
}

bool ToolKnown(const char* name) {
  const auto inputs = Service<BLInputService>("BLInputService");
  BLInputHandler* raw = nullptr;
  if (inputs) Code([&] { return inputs->CreateInputHandler(SL::AtomOf(name), &raw); });
  return bool(Ptr<BLInputHandler>::Attach(raw));
}

// Whether edit-core's three registries hold an entry under "TextEdit": a
// probe entry is refused as a duplicate, or goes in and out again.
struct EditCoreEntries {
  // The first three flags mean something only when up is true. If one of the three services cannot
  // be reached, no probe is made and they stay false.
  bool select = false, picker = false, composite = false, up = false;
};

EditCoreEntries TextEditInEditCore() {
  EditCoreEntries e;
  const uint32_t id = SL::AtomOf("TextEdit");
  const auto edit = Service<EditCoreService>("EditCoreService");
  const auto picker = Service<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  const auto composites = Service<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  e.up = edit && picker && composites;
  if (!e.up) return e;
  auto s = edit_logic::BLSelectEditObjectService_EditModuleImpl::CreateInstance();
  e.select = Code([&] {
               return edit->RegisterSelectEditObjectService(id, static_cast<BLSelectEditObjectService*>(s.get()));
             }) == SOResult::kAlreadyPresent;
  // Takes the probe out only when it was not refused. After a refusal the entry under this id is
  // the module's own, and unregistering it would break the state being tested. The same holds for
  // the two probes below.
  if (!e.select) edit->UnregisterSelectEditObjectService(id);
  auto f = edit_logic::BLTextEditObjectFactoryImpl::CreateInstance();
  e.picker = Code([&] { return picker->RegisterFactory(id, static_cast<EditCoreObjectFactory*>(f.get())); }) ==
             SOResult::kAlreadyPresent;
  if (!e.picker) picker->UnregisterFactory(id);
  auto c = edit_logic::BLCompositeEditObjectFactoryItemTextImpl::CreateInstance();
  e.composite = Code([&] {
                  return composites->RegisterFactory(id, static_cast<BLCompositeEditObjectFactoryItem*>(c.get()));
                }) == SOResult::kAlreadyPresent;
  if (!e.composite) composites->UnregisterFactory(id);
  return e;
}

bool SelectAllKnown() {
  const auto texts = Service<BLTextSelectionService>("BLTextSelectionService");
  if (!texts) return false;
  auto probe = edit_logic::DocumentAllTextEditSelectionFactory::CreateInstance();
  const uint32_t id = SL::AtomOf("DocumentAllTextEditSelection");
  const int32_t code = Code([&] {
    return texts->RegisterDocumentTextSelectionFactory(id, static_cast<BLDocumentTextSelectionFactory*>(probe.get()));
  });
  // A probe that went in shows the place was free, and it is removed so that it does not count as
  // the module's factory in a later check. Every code other than kOk is taken as "already there".
  if (code == SOResult::kOk) texts->UnregisterDocumentTextSelectionFactory(id);
  return code != SOResult::kOk;
}

bool EditLogicKnown() { return bool(Service<EditLogicService>("EditLogicService")); }

class EditModuleInit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both registrations must stand before the first test calls Hub() or InitOf(), since those
    // look the services up by these names.
    ASSERT_EQ(ServiceProviderRegService("BLService", "CountingHub", kFakes, "single", 0), 0);
    ASSERT_EQ(ServiceProviderRegService("BLInitEditModule", "BLInitEditModule", kModule, "single", 0), 0);
  }
  void SetUp() override {
    ASSERT_TRUE(Hub().count && Hub().hideTexts);
    // A use left over from an earlier test would shift every count expected below, so the test
    // stops here if there is one.
    ASSERT_EQ(Hub().count(), 0);
    init = InitOf();
    ASSERT_TRUE(init);
  }
  void TearDown() override {
    // Must come before the loop: while the text-selection service is hidden, DeInit stops early
    // and leaves tools and selections registered.
    Hub().hideTexts(0);
    // Every test leaves the module as loaded: nothing registered, no use.
    constexpr int kEnough = 4;
    // Gives back one use per round, because a test may have called Init more than once. The bound
    // keeps a count that never falls from hanging the run, and failure codes are ignored so that
    // the remaining rounds still happen.
    for (int k = 0; k < kEnough && Hub().count() > 0; ++k) Code([&] { return init->DeInit(); });
  }
  Ptr<InitService> init;
};

TEST_F(EditModuleInit, RegistersEverythingAndTakesItAllOutAgain) {
  // Checked before Init as well, so that the later positive answer is known to come from Init.
  EXPECT_FALSE(CommandKnown("MergeTextBlocks"));
  ASSERT_EQ(init->Init(), 0);
  EXPECT_EQ(Hub().count(), 1);
  for (const char* name : {"MergeTextBlocks", "ChangeTextColor", "ChangeFontStyle"})
    EXPECT_TRUE(CommandKnown(name)) << name;
  EXPECT_TRUE(SelectionKnown("TextEdit"));
  EXPECT_TRUE(SelectionKnown("TextEditHighlight"));
  EXPECT_TRUE(ToolKnown("TextEdit"));
  EXPECT_TRUE(ToolKnown("TypeText"));
  EXPECT_TRUE(EditLogicKnown());
  EXPECT_TRUE(SelectAllKnown());
  const auto in = TextEditInEditCore();
  EXPECT_TRUE(in.select && in.picker && in.composite);

  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_EQ(Hub().count(), 0);
  EXPECT_FALSE(CommandKnown("MergeTextBlocks"));
  EXPECT_FALSE(SelectionKnown("TextEdit"));
  EXPECT_FALSE(ToolKnown("TextEdit"));
  EXPECT_FALSE(EditLogicKnown());
  EXPECT_FALSE(SelectAllKnown());
  // Edit-core went down with the last use.
  EXPECT_FALSE(TextEditInEditCore().up);

  // And comes back whole.
  ASSERT_EQ(init->Init(), 0);
  EXPECT_TRUE(CommandKnown("MergeTextBlocks"));
  EXPECT_TRUE(SelectionKnown("TextEdit"));
  EXPECT_TRUE(SelectAllKnown());
  const auto again = TextEditInEditCore();
  EXPECT_TRUE(again.select && again.picker && again.composite);
  ASSERT_EQ(init->DeInit(), 0);
}

TEST_F(EditModuleInit, WithoutTheTextSelectionServiceStopsBeforeTasksAndCommands) {
  // Init works in a fixed order, and hiding this service cuts it in the middle. What the checks
  // below find registered comes before the cut, and the commands come after it.
  Hub().hideTexts(1);
  // The failure travels as the thread's last error, named by the method.
  std::wstring message;
  try {
    init->Init();
    ADD_FAILURE() << "Init succeeded";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), SOResult::kFailed);
    message = e.GetMessage();
  }
  EXPECT_NE(message.find(L"InitService::Init()"), std::wstring::npos);
  // The use is counted before the failing step and is not given back, so a caller whose Init
  // failed still owes a DeInit.
  EXPECT_EQ(Hub().count(), 1);
  EXPECT_TRUE(SelectionKnown("TextEdit"));
  EXPECT_TRUE(SelectionKnown("TextEditHighlight"));
  EXPECT_TRUE(ToolKnown("TextEdit"));
  EXPECT_TRUE(ToolKnown("TypeText"));
  EXPECT_TRUE(EditLogicKnown());
  const auto in = TextEditInEditCore();
  EXPECT_TRUE(in.select && in.picker && in.composite);
  EXPECT_FALSE(CommandKnown("MergeTextBlocks"));
  EXPECT_FALSE(CommandKnown("ChangeTextColor"));
  // DeInit stops at the same place: the lists' tools and selections stay.
  EXPECT_EQ(Code([&] { return init->DeInit(); }), SOResult::kFailed);
  // The failed DeInit has given back the use all the same. The next one runs with the count at
  // zero and still has to clear the registrations left behind.
  EXPECT_EQ(Hub().count(), 0);
  Hub().hideTexts(0);
  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_FALSE(SelectionKnown("TextEdit"));
}

TEST_F(EditModuleInit, ASecondInitCountsAgainAndStopsAtEditCoresRefusal) {
  ASSERT_EQ(init->Init(), 0);
  // The refusal comes after the use has been counted: the count goes from 1 to 2 although Init
  // fails. Two DeInit calls are therefore needed to get back to zero.
  EXPECT_EQ(Code([&] { return init->Init(); }), SOResult::kAlreadyPresent);
  EXPECT_EQ(Hub().count(), 2);
  EXPECT_TRUE(CommandKnown("MergeTextBlocks"));
  // One DeInit: edit-core stays up for the second use, the lists are out.
  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_EQ(Hub().count(), 1);
  EXPECT_TRUE(TextEditInEditCore().up);
  EXPECT_FALSE(CommandKnown("MergeTextBlocks"));
  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_EQ(Hub().count(), 0);
}

TEST_F(EditModuleInit, DeInitWithoutInitRemovesNothing) {
  // With nothing to undo, DeInit still answers 0 and the count must not fall below zero, however
  // often it is called.
  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_EQ(Hub().count(), 0);
  ASSERT_EQ(init->DeInit(), 0);
  EXPECT_EQ(Hub().count(), 0);
}

TEST_F(EditModuleInit, WithoutTheCommandsManagerTheCommandsAreMarkedAndLeftOut) {
  // The hub library stands under the commands manager's name for the length of one Init. Init then
  // registers no commands and still reports success.
  ASSERT_EQ(ServiceProviderRegService("CommandsManager", "CountingHub", kFakes, "single", 0), 0);
  EXPECT_EQ(init->Init(), 0);
  // The real manager has to be back before CommandKnown is asked. Without one that helper answers
  // false for want of a manager, and the check would prove nothing about the commands.
  ASSERT_EQ(ServiceProviderUnregService("CommandsManager", "CountingHub", kFakes, "single"), 0);
  // Marked registered: a second Init without DeInit does not retry them.
  EXPECT_EQ(Code([&] { return init->Init(); }), SOResult::kAlreadyPresent);
  EXPECT_FALSE(CommandKnown("MergeTextBlocks"));
  // Two Inits were counted, so two DeInits follow. The code of the first is not checked; the
  // second must succeed.
  Code([&] { return init->DeInit(); });
  ASSERT_EQ(init->DeInit(), 0);
  // After a DeInit they go in again.
  ASSERT_EQ(init->Init(), 0);
  EXPECT_TRUE(CommandKnown("MergeTextBlocks"));
  ASSERT_EQ(init->DeInit(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The tests run inside the callback, so the document library is there for all of them, and the
  // value returned here becomes the program's exit status.
  return driver::RunWithDocumentLibrary("edit-logic-init-tests", [] { return RUN_ALL_TESTS(); });
}
