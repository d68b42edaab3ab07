// Linked last: the clean-up notice empties the registries of the process.
#include "ControllerTestSupport.h"
#include "RootTool.h"
#include "TextCopy.h"
#include "bl/AutoReg.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Ptr;

// Creation must return 0 even when no factory is registered for the atom; the empty pointer alone
// tells the caller that there is no tool.
Ptr<BLInputHandler> Tool(const Ptr<BLInputService>& service, uint32_t atom) {
  BLInputHandler* raw = nullptr;
  EXPECT_EQ(service->CreateInputHandler(atom, &raw), 0);
  return Ptr<BLInputHandler>::Attach(raw);
}

TEST(ControllerCleanup, CleaningUpDropsEveryFactory) {
  auto inputs = ct::Service<BLInputService>("BLInputService");
  auto selections = ct::Service<BLSelectionService>("BLSelectionService");
  ASSERT_TRUE(inputs && selections);
  // Proves the factory was there before the notice, so that its absence afterwards can be put down
  // to the clean-up.
  ASSERT_TRUE(Tool(inputs, SL::AtomOf("Root")));
  ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  EXPECT_FALSE(Tool(inputs, SL::AtomOf("Root")));
  EXPECT_FALSE(Tool(inputs, SL::AtomOf("TextCopy")));
  BLSelection* selection = nullptr;
  // As with tools, an unknown atom is no error: the status is 0 and the pointer stays null.
  EXPECT_EQ(selections->CreateSelection(SL::AtomOf("TextCopy"), &selection), 0);
  EXPECT_EQ(selection, nullptr);
  // New registrations are taken as before.
  auto factory = _AutoReg_BLInputHandler::MakeFactory<controller_logic::RootInputHandler>();
  // The clean-up empties the registry without closing it, so Root can be registered and created
  // again.
  EXPECT_EQ(inputs->RegisterInputHandlerFactory(SL::AtomOf("Root"), factory.get()), 0);
  EXPECT_TRUE(Tool(inputs, SL::AtomOf("Root")));
}

}  // namespace
