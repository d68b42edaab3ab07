// The gateway's print and save-as dialogs: the command of that class runs
// in the current main window of the application delegate's store, once per
// call, and only while the window shows a loaded document.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "CommandTestSupport.h"
#include "pk/Responder.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui/BLUIGateway.h"
#include "ui/MainWindowStore.h"
#include "ui/ModuleKeepers.h"

namespace {

using cst::Log;
using cst::RecorderClass;

// The one code expected for all four refusals below, so a missing store and an unloaded document
// look the same to the caller.
constexpr int32_t kNoWindow = 2;

// Turns a ServiceObjectException into its code, so a refusal compares the same whether the call
// returns it or throws it. Other exceptions pass through and fail the test.
int32_t Code(const std::function<int32_t()>& f) {
  try {
    return f();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
}

// A window over a real window command manager.
class FixtureWindow : public UI::StoreWindow, UI::StoreDocumentViewController, UI::StoreCommandManager {
 public:
  // The fixture owns this manager from here until the destructor releases it, so commands can run
  // through the window only while the fixture lives.
  FixtureWindow() : manager_(UI::CreateCommandManager()) { manager_->InitializeWithContext(nullptr); }
  ~FixtureWindow() override { UI::ReleaseCommandManager(&manager_); }
  // The window is its own controller and command manager, so one object holds the whole state;
  // clearing hasController breaks the chain at this link alone.
  StoreDocumentViewController* getPDFDocumentViewController() override { return hasController ? this : nullptr; }
  StoreCommandManager* getCommandManager() override { return this; }
  bool isDocumentLoaded() const override { return loaded; }
  // Records the request before forwarding it, so asked also shows commands whose run leaves
  // nothing in the log.
  void executeCommandByClassName(uint32_t classAtom, void* param) override {
    asked.push_back(classAtom);
    manager_->ExecuteCommandByClassName(classAtom, param);
  }
  std::vector<uint32_t> asked;
  bool hasController = true;
  bool loaded = true;

 private:
  UI::CommandManagerMac* manager_;
};

// Delegate, store owner and store in one object: mainWindowStore hands out the object itself, or
// null while hasStore is false.
class FixtureDelegate : public pk::Responder, public UI::MainWindowStoreOwner, UI::MainWindowStoreProtocol {
 public:
  MainWindowStoreProtocol* mainWindowStore() override { return hasStore ? this : nullptr; }
  UI::StoreWindow* currentWindow() override { return window; }
  bool hasStore = true;
  UI::StoreWindow* window = nullptr;
};

// Counts log entries equal to the name plus ":run"; the log is shared, so a test has to clear it
// before relying on the count.
long Runs(const std::string& name) {
  return std::count(Log().begin(), Log().end(), name + ":run");
}

TEST(GatewayWindowCommands, RunInTheCurrentWindowOnlyWithALoadedDocument) {
  UI::RegisterCommandClass(RecorderClass("CommandPrintDocument"), SL::AtomOf("CommandPrintDocument"),
                           UI::kWindowCommandManager);
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  ASSERT_TRUE(gateway);
  FixtureDelegate delegate;
  pk::Responder* before = pk::Application::Shared()->Delegate();
  pk::Application::Shared()->SetDelegate(&delegate);
  // Puts the former delegate back even when an assertion leaves the test early. It is declared
  // after the local delegate and so destroyed before it, which keeps the application from holding
  // a dangling pointer.
  struct Restore {
    pk::Responder* before;
    ~Restore() { pk::Application::Shared()->SetDelegate(before); }
  } restore{before};
  FixtureWindow window;
  Log().clear();

  // Each step supplies one more link (store, window, controller, document) and leaves the next one
  // missing, so each refusal has a single cause.
  delegate.hasStore = false;
  EXPECT_EQ(Code([&] { return gateway->ShowPrintDialog(); }), kNoWindow) << "no store";
  delegate.hasStore = true;
  EXPECT_EQ(Code([&] { return gateway->ShowPrintDialog(); }), kNoWindow) << "no window";
  delegate.window = &window;
  window.hasController = false;
  EXPECT_EQ(Code([&] { return gateway->ShowSaveAsDialog(); }), kNoWindow) << "no controller";
  window.hasController = true;
  window.loaded = false;
  EXPECT_EQ(Code([&] { return gateway->ShowPrintDialog(); }), kNoWindow) << "no document";
  // A refused call must stop before the manager: nothing ran, and nothing was even asked for.
  EXPECT_EQ(Runs("CommandPrintDocument"), 0);
  EXPECT_TRUE(window.asked.empty());

  window.loaded = true;
  EXPECT_EQ(gateway->ShowPrintDialog(), 0);
  EXPECT_EQ(gateway->ShowPrintDialog(), 0);
  EXPECT_EQ(gateway->ShowSaveAsDialog(), 0);
  EXPECT_EQ(Runs("CommandPrintDocument"), 2);
  // Save-as is a built-in class of the command set, whose run shows no
  // trace here: the window's manager was asked for it once.
  const uint32_t print = SL::AtomOf("CommandPrintDocument"), saveAs = SL::AtomOf("CommandSaveAsDocument");
  // Comparing the whole vector checks order and count together: two print calls give two entries,
  // not one merged request.
  EXPECT_EQ(window.asked, (std::vector<uint32_t>{print, print, saveAs}));
  UI::UnregisterCommandClass(print);
}

}  // namespace
