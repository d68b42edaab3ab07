// edit-core in the logic layer: its initialisation through the hub, the
// go-to-destination tool and the check-updates task.
#include <gtest/gtest.h>

#include "CompositeEditObject.h"
#include "GoToDestinationInputHandler.h"
#include "ViewSupport.h"
#include "bl/BLService.h"
#include "bl/InitService.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "task/TaskExecuter.h"
#include "task/TasksRepository.h"

namespace {

using ect::CodeOf;
using ect::EditView;
using ect::Ptr;

// Returns an empty pointer when the hub can't be had. The hub hands the service out through a raw
// out-parameter, and Attach puts that reference under a Ptr so that it is released with the
// result.
Ptr<BLInputService> InputService() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return {};
  BLInputService* raw = nullptr;
  hub->GetInputService(&raw);
  return Ptr<BLInputService>::Attach(raw);
}

// Whether each of edit-core's registrations answers: its tool, its task and
// its services.
struct Registered {
  bool tool = false;
  bool task = false;
  bool services = false;
};

// Tests each registration by using it: a tool and a task are really created, and each counts only
// if the call returns kOk and also fills the pointer. Both objects are released again at once, so
// a probe leaves nothing behind and can be repeated before and after Init or DeInit.
Registered Probe() {
  Registered out;
  BLInputHandler* tool = nullptr;
  out.tool = CodeOf([&] { return InputService()->CreateInputHandler(ect::Atom(kGoToDestinationTool), &tool); }) ==
                 SOResult::kOk &&
             tool;
  // The Ptr is a temporary, so the probed tool is released at the end of this statement; out.tool
  // has already been set from the raw pointer.
  Ptr<BLInputHandler>::Attach(tool);
  Task* task = nullptr;
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  int unused = 0;
  out.task = CodeOf([&] { return repository->CreateTask(ect::Atom("CheckUpdatesTask"), &unused, &task); }) ==
                 SOResult::kOk &&
             task;
  Ptr<Task>::Attach(task);
  int found = 0;
  for (const char* name : {"BLCompositeEditObjectFactory", "EditCoreObjectPickerFactory", "EditCoreService"}) {
    int result = 0;
    if (SP::GetService_NoThrow(ect::Atom(name), &result, nullptr)) ++found;
  }
  // All three names must be found. With two of them present found is 2 and services is false, so a
  // false here means "not complete" rather than "none".
  out.services = found == 3;
  return out;
}

class EditCoreInit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    // The hub brings edit-core up when it is made.
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    // The same service that the hub uses to bring edit-core up, so the tests can call Init and
    // DeInit on it themselves. It is fetched after the hub, which means that each test starts with
    // edit-core registered.
    init = SP::GetServiceAs<InitService>("BLInitEdit");
    ASSERT_TRUE(init);
  }
  Ptr<InitService> init;
};

TEST_F(EditCoreInit, TheHubBringsEditCoreUpOnce) {
  const auto up = Probe();
  EXPECT_TRUE(up.tool);
  EXPECT_TRUE(up.task);
  EXPECT_TRUE(up.services);
  // One edit service for every lookup.
  const auto first = SP::GetServiceAs<EditCoreService>("EditCoreService");
  const auto second = SP::GetServiceAs<EditCoreService>("EditCoreService");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  // A second Init registers nothing again (a repeated task would be refused).
  EXPECT_EQ(init->Init(), SOResult::kOk);
  EXPECT_TRUE(Probe().task);
}

TEST_F(EditCoreInit, DownAndUpAgain) {
  // Another instance that was never brought up takes nothing down.
  ASSERT_EQ(ServiceProviderRegService("BLInitEditSecond", "BLInitEdit", "edit-core.so", "single", 0), 0);
  // The second name is registered for the same class and library, so this lookup gives an
  // InitService apart from the one held in init. Its DeInit returns kOk, yet the tool is still
  // there afterwards.
  auto other = SP::GetServiceAs<InitService>("BLInitEditSecond");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->DeInit(), SOResult::kOk);
  EXPECT_TRUE(Probe().tool);
  // The reference is dropped before the registration that produced the object is taken away.
  other = nullptr;
  ServiceProviderUnregService("BLInitEditSecond", "BLInitEdit", "edit-core.so", "single");

  // This is the instance that did the registering, so now tool, task and services all go. The
  // repeated DeInit further down also returns kOk, and the closing Init puts everything back for
  // tests that run later in the same process.
  EXPECT_EQ(init->DeInit(), SOResult::kOk);
  const auto down = Probe();
  EXPECT_FALSE(down.tool);
  EXPECT_FALSE(down.task);
  EXPECT_FALSE(down.services);
  EXPECT_EQ(init->DeInit(), SOResult::kOk);
  EXPECT_EQ(init->Init(), SOResult::kOk);
  const auto up = Probe();
  EXPECT_TRUE(up.tool);
  EXPECT_TRUE(up.task);
  EXPECT_TRUE(up.services);
}

// A tool that the input service refuses stops the initialisation with the
// service's error: what was entered before stays, and the next Init enters
// only the rest.
TEST_F(EditCoreInit, AFailedRegistrationIsCompletedByTheNextInit) {
  constexpr const char* kFixture = "../tests/fixtures/edit-core-updater-fake.so";
  // Init on an edit-core that is already up registers nothing, so it has to be taken down first
  // for the refusal below to be met at all.
  ASSERT_EQ(init->DeInit(), SOResult::kOk);
  // Enters the fixture's class under the name of the real input service, so that Init hands its
  // tool to an object that refuses it.
  ASSERT_EQ(ServiceProviderRegService("BLInputService", "FakeRefusingInput", kFixture, "single", 0), 0);
  bool raised = false;
  try {
    init->Init();
  } catch (const ServiceObjectException&) {
    raised = true;
  }
  // Must come before the second Init, which would otherwise meet the refusing service again. It
  // also runs before the first EXPECT, so a failed check can't leave the entry behind.
  ServiceProviderUnregService("BLInputService", "FakeRefusingInput", kFixture, "single");
  EXPECT_TRUE(raised);
  // The mix shows the order in which Init works: the task was entered before the refused tool, and
  // the services, which come after it, were not reached.
  const auto half = Probe();
  EXPECT_TRUE(half.task);
  EXPECT_FALSE(half.tool);
  EXPECT_FALSE(half.services);
  // The tasks are not entered twice: the repository would refuse them.
  EXPECT_EQ(init->Init(), SOResult::kOk);
  const auto up = Probe();
  EXPECT_TRUE(up.tool);
  EXPECT_TRUE(up.task);
  EXPECT_TRUE(up.services);
}

// --- The go-to-destination tool ------------------------------------------

struct Delivered {
  // The defaults differ from what a delivery in these tests writes: kNoValue is no page index,
  // zoom 0 is not 1.5 and kBLZoomCustom is not kBLZoomFitWidth. A field that the tool forgets to
  // pass therefore shows up.
  ServiceObject* target = nullptr;
  unsigned page = BL::kNoValue;
  SLPointF point{0, 0};
  float zoom = 0;
  BLZoomType zoomType = kBLZoomCustom;
  int calls = 0;
};
Delivered gDelivered;
// Zero lets Receive return normally. Another value becomes the code of the nested exception, while
// the outer one stays kFailed.
int32_t gThrowCode = 0;
// Released by the callback, as a view that the callback closes releases its
// tools.
Ptr<BLInputHandler>* gReleased = nullptr;

// The callback is a plain function without a context of its own, so it talks to the tests through
// the globals above. It records the call first, then lets go of the tool and only then throws, so
// the delivery is on record in every case.
int32_t Receive(ServiceObject* target, unsigned page, const SLPointF* point, float zoom, BLZoomType zoomType) {
  ++gDelivered.calls;
  gDelivered.target = target;
  gDelivered.page = page;
  gDelivered.point = *point;
  gDelivered.zoom = zoom;
  gDelivered.zoomType = zoomType;
  if (gReleased) *gReleased = nullptr;
  if (gThrowCode != 0) {
    // The nested record is not owned: it outlives the throw.
    static ServiceObjectException inner;
    inner = ServiceObjectException(gThrowCode, L"inner", "Receive", __FILE__, __LINE__);
    throw ServiceObjectException(SOResult::kFailed, L"outer", "Receive", __FILE__, __LINE__, &inner);
  }
  return SOResult::kOk;
}

class GoToDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    // The globals outlive the fixture, so each test has to clear them. A gReleased left by an
    // earlier test would point at the tool member of a fixture that no longer exists.
    gDelivered = Delivered();
    gThrowCode = 0;
    gReleased = nullptr;
    // The view has no document behind it; page count, zoom and zoom type are set by hand, and a
    // click has to report exactly these zoom values.
    view = EditView::Make(Ptr<BLDocument>());
    EditView::Of(view)->pages = 2;
    EditView::Of(view)->zoom = 1.5f;
    EditView::Of(view)->zoomType = kBLZoomFitWidth;
    target = CreateCompositeEditObject();
    tool = Make();
  }
  static Ptr<BLInputHandler> Make() {
    // Detach and Attach move the one reference from the implementation's pointer to an interface
    // pointer, with no extra count to release.
    auto made = GoToDestinationInputHandler::CreateInstance();
    return Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  }
  // The sink is a local and is gone when Start returns, while the events arrive later. Initialize
  // therefore has to copy the target and the callback instead of keeping the sink's address.
  int32_t Start(decltype(GoToDestinationSink::callback) callback = &Receive) {
    GoToDestinationSink sink{target.get(), callback};
    return tool->Initialize(view.get(), &sink);
  }
  // Returns the code together with the handled flag. The flag starts false, so a true in the pair
  // was written by the tool.
  std::pair<int32_t, bool> Send(uint32_t type, uint32_t button, int x, int y) {
    const BLInputEvent event{type, button, x, y, 0};
    bool handled = false;
    const int32_t code = CodeOf([&] { return tool->HandleEvent(&event, &handled); });
    return {code, handled};
  }
  bool Finished() {
    bool out = false;
    tool->IsFinished(&out);
    return out;
  }

  Ptr<BLDocumentView> view;
  Ptr<BLCompositeEditObject> target;
  Ptr<BLInputHandler> tool;
};

TEST_F(GoToDestination, AClickOnAPageIsDelivered) {
  ASSERT_EQ(Start(), SOResult::kOk);
  unsigned name = 0;
  ASSERT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, ect::Atom(kGoToDestinationTool));
  // Outside every page: not handled, still active.
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, -5, 10), std::make_pair(SOResult::kOk, false));
  EXPECT_FALSE(Finished());
  // Other events are taken and deliver nothing.
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputRightButton, 1200, 30), std::make_pair(SOResult::kOk, true));
  EXPECT_EQ(Send(kBLInputPointerMove, kBLInputLeftButton, 1200, 30), std::make_pair(SOResult::kOk, true));
  EXPECT_EQ(Send(kBLInputKeyDown, 0, 0, 0), std::make_pair(SOResult::kOk, true));
  // The wheel goes on to scroll the pages toward the destination.
  EXPECT_EQ(Send(kBLInputWheel, 0, 1200, 30), std::make_pair(SOResult::kOk, false));
  EXPECT_EQ(gDelivered.calls, 0);
  EXPECT_FALSE(Finished());
  // A left click on the second page.
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, 1200, 30), std::make_pair(SOResult::kOk, true));
  EXPECT_EQ(gDelivered.calls, 1);
  EXPECT_EQ(gDelivered.target, static_cast<ServiceObject*>(target.get()));
  // Page indexes start at 0, so the second page is 1. The view point (1200, 30) arrives as the
  // point (200, 30) on that page: x is counted from the page and not from the view.
  EXPECT_EQ(gDelivered.page, 1u);
  EXPECT_EQ(gDelivered.point.x, 200.0f);
  EXPECT_EQ(gDelivered.point.y, 30.0f);
  EXPECT_EQ(gDelivered.zoom, 1.5f);
  EXPECT_EQ(gDelivered.zoomType, kBLZoomFitWidth);
  EXPECT_TRUE(Finished());
  // Terminated as the view does: the flag stays, events find no setup.
  EXPECT_EQ(tool->Terminate(), SOResult::kOk);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, 100, 30).first, SOResult::kFailed);
  bool unused = false;
  EXPECT_EQ(tool->Removed(&unused), SOResult::kNotPresent);
  EXPECT_EQ(tool->RestoreSelection(), SOResult::kNotPresent);
}

TEST_F(GoToDestination, ACancelledReceiverStillFinishesTheTool) {
  ASSERT_EQ(Start(), SOResult::kOk);
  // Receive wraps this code in an outer kFailed, and the same holds for kAccessDenied below. The
  // tool's choice therefore rests on the nested code: kOpenFailed counts as a cancel and ends in
  // kOk, the other is raised again.
  gThrowCode = SOResult::kOpenFailed;
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, 100, 30), std::make_pair(SOResult::kOk, true));
  EXPECT_TRUE(Finished());
  // Any other failure reaches the caller and leaves the tool active.
  tool = Make();
  ASSERT_EQ(Start(), SOResult::kOk);
  gThrowCode = SOResult::kAccessDenied;
  // Called directly and not through Send, because the exception itself is checked: the caller gets
  // the nested record, with its code and the text "inner", and not the outer one.
  try {
    const BLInputEvent event{kBLInputButtonDown, kBLInputLeftButton, 100, 30, 0};
    bool handled = false;
    tool->HandleEvent(&event, &handled);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), SOResult::kAccessDenied);
    EXPECT_EQ(e.GetMessage(), L"inner");
  }
  EXPECT_FALSE(Finished());
}

TEST_F(GoToDestination, ACallbackThatLetsGoOfTheTool) {
  ASSERT_EQ(Start(), SOResult::kOk);
  gReleased = &tool;
  // Receive empties the fixture's pointer while HandleEvent is still running. The call goes
  // through a raw copy, and the tool has to stay alive until it has written handled and returned.
  BLInputHandler* raw = tool.get();
  const BLInputEvent event{kBLInputButtonDown, kBLInputLeftButton, 100, 30, 0};
  bool handled = false;
  EXPECT_EQ(raw->HandleEvent(&event, &handled), SOResult::kOk);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(tool);
  EXPECT_EQ(gDelivered.calls, 1);
}

TEST_F(GoToDestination, AnIncompleteSetup) {
  EXPECT_EQ(CodeOf([&] { return tool->Initialize(nullptr, nullptr); }), SOResult::kInvalidArgument);
  // A missing view is an invalid argument, whereas a missing sink, callback or target is kFailed.
  // After such an Initialize a click fails as well, so no half-made setup is used.
  EXPECT_EQ(CodeOf([&] { return tool->Initialize(view.get(), nullptr); }), SOResult::kFailed);
  EXPECT_EQ(CodeOf([&] { return Start(nullptr); }), SOResult::kFailed);
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, 100, 30).first, SOResult::kFailed);
  target = nullptr;
  EXPECT_EQ(CodeOf([&] { return Start(); }), SOResult::kFailed);
  EXPECT_EQ(Send(kBLInputButtonDown, kBLInputLeftButton, 100, 30).first, SOResult::kFailed);
  EXPECT_EQ(gDelivered.calls, 0);
  EXPECT_EQ(CodeOf([&] { return tool->HandleEvent(nullptr, nullptr); }), SOResult::kInvalidArgument);
}

// --- The check-updates task ----------------------------------------------

// The stand-in updaters live in a module of their own: the task finds the
// service by name through the providers.
constexpr const char* kUpdaterModule = "../tests/fixtures/edit-core-updater-fake.so";

// Keeps an updater class registered as "UpdaterProxy" for the length of a scope, so the next case
// can enter another class under the same name. The class name is kept as a pointer and has to
// outlive the object. Copying is barred because each copy would unregister the entry once more.
class Updater {
 public:
  explicit Updater(const char* className) : class_(className) {
    EXPECT_EQ(ServiceProviderRegService("UpdaterProxy", class_, kUpdaterModule, "single", 0), 0);
  }
  ~Updater() { ServiceProviderUnregService("UpdaterProxy", class_, kUpdaterModule, "single"); }
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

 private:
  const char* class_;
};

// Gives an empty pointer if there is no repository or no task, which is why callers assert the
// result before using it.
Ptr<Task> NewTask() {
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  Task* raw = nullptr;
  // The repository wants parameters; the task does not read them.
  int unused = 0;
  if (repository) repository->CreateTask(ect::Atom("CheckUpdatesTask"), &unused, &raw);
  return Ptr<Task>::Attach(raw);
}

// Runs the task on the executer's pool; the run's failure, if any.
int32_t RunOnPool(const Ptr<Task>& task) {
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  Future* raw = nullptr;
  executer->ExecuteTaskAsync(task.get(), &raw);
  const auto future = Ptr<Future>::Attach(raw);
  // Wait blocks until the run has ended, so the error code and the result can be read from the
  // task as soon as this function returns.
  return CodeOf([&] { return future->Wait(); });
}

class CheckUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    task = NewTask();
    ASSERT_TRUE(task);
  }
  Ptr<Task> task;
};

TEST_F(CheckUpdates, WithoutAnUpdaterTheLookupFailureIsKept) {
  EXPECT_NE(RunOnPool(task), SOResult::kOk);
  unsigned code = 0;
  ASSERT_EQ(task->GetErrorCode(&code), SOResult::kOk);
  EXPECT_EQ(code, 0x10008u);
  // Starts true so that the check after the exception proves that GetResult left the caller's
  // variable alone. The 7 in name below serves the same end.
  bool available = true;
  try {
    task->GetResult(&available);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 0x10008);
    EXPECT_NE(e.GetMessage().find(L"UpdaterProxy"), std::wstring::npos);
  }
  EXPECT_TRUE(available);
  unsigned name = 7;
  EXPECT_EQ(task->GetTaskName(&name), SOResult::kNotPresent);
  EXPECT_EQ(name, 7u);
}

TEST_F(CheckUpdates, TheUpdatersAnswerIsTheResult) {
  struct Case {
    const char* className;
    bool expected;
  };
  for (const Case c : {Case{"FakeUpdaterYes", true}, Case{"FakeUpdaterNo", false},
                       Case{"FakeUpdaterSlotless", false}, Case{"FakeUpdaterNull", false}}) {
    SCOPED_TRACE(c.className);
    const Updater updater(c.className);
    // Replaces the task from SetUp, so each updater gets a task that has not run yet.
    task = NewTask();
    ASSERT_TRUE(task);
    ASSERT_EQ(RunOnPool(task), SOResult::kOk);
    unsigned code = 19;
    task->GetErrorCode(&code);
    EXPECT_EQ(code, 0u);
    // Starts as the opposite of the expected answer; a GetResult that wrote nothing would fail the
    // comparison.
    bool available = !c.expected;
    EXPECT_EQ(task->GetResult(&available), SOResult::kOk);
    EXPECT_EQ(available, c.expected);
  }
}

TEST_F(CheckUpdates, CancelledBeforeTheRun) {
  ASSERT_EQ(task->Cancel(), SOResult::kOk);
  EXPECT_EQ(RunOnPool(task), 13);
  unsigned code = 0;
  task->GetErrorCode(&code);
  EXPECT_EQ(code, 13u);
  bool available = false;
  // A cancelled run has no result: GetResult answers kFailed, while the code 13 is found through
  // Wait and GetErrorCode.
  EXPECT_EQ(CodeOf([&] { return task->GetResult(&available); }), SOResult::kFailed);
  bool cancelled = false;
  task->IsCanceled(&cancelled);
  EXPECT_TRUE(cancelled);
}

}  // namespace
