// The application's clean-up notice empties the document manager's set. The
// notice also stops the task executer's pool, so this runs as its own program.
#include <gtest/gtest.h>

#include "DocManagerSupport.h"
#include "support-proxy/atom_of.h"

using namespace mlt;

TEST(DocManagerCleanup, TheSetIsEmptyAfterTheNotice) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  const auto a = OpenSync(manager.get(), WriteFile("clean-a.pdf", PlainPdf()), BLDocOpen_Notify | BLDocOpen_Register);
  BLDocument* raw = nullptr;
  ASSERT_EQ(manager->NewDocument(&raw), 0);
  const auto fresh = model_logic::Ptr<BLDocument>::Attach(raw);
  ASSERT_TRUE(a.document);
  EXPECT_EQ(impl->Opened().Snapshot().size(), 2u);
  NoteRecorder notes;
  ns::Notify(SL::AtomOf("UIAppIsCleaningUp"));
  EXPECT_TRUE(impl->Opened().Snapshot().empty());
  EXPECT_TRUE(notes.Take().empty()) << "the clean-up itself sends nothing";
  // The documents still held elsewhere live; closing one now only prepares.
  bool modified = true;
  EXPECT_EQ(a.document->IsModified(&modified), 0);
  EXPECT_EQ(manager->CloseDocument(false, a.document.get()), 0);
  EXPECT_EQ(notes.Names(), (std::vector<std::string>{"prepare-close"}));
}
