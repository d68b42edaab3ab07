// Settings nodes over the storage service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fresh_process.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"

namespace {

// A fresh tree under a root of its own for each test.
boost::shared_ptr<Settings::ISettingsRoot> FreshRoot(const std::wstring& name) {
  // Every test passes its own name, so their trees do not overlap. Deleting the node clears what
  // an earlier run left; the returned root can still be used, but its node does not exist until
  // something creates it.
  auto root = Settings::UserSettings(L"Node tests\\" + name);
  root->DeleteNode();
  return root;
}

std::vector<std::wstring> Names(const boost::shared_ptr<INodesList>& list) {
  std::vector<std::wstring> names;
  // Keeps the list's order, so comparing the result checks the order as well as the names.
  for (unsigned long i = 0; i < list->count(); ++i) names.push_back(list->name(i));
  return names;
}

TEST(SettingsNode, TypedValuesReadBackAndMissingIsNotZero) {
  auto root = FreshRoot(L"typed");
  auto node = root->Node(L"General");
  EXPECT_FALSE(node->IsValueExists(L"Count"));
  // Absent: the type check passes and the service's failure reaches the caller.
  const auto missing = testenv::Raised([&] { node->ValueInt(L"Count"); });
  EXPECT_EQ(missing.GetCode(), 8);
  EXPECT_EQ(testenv::Raised([&] { node->ValueString(L"Count"); }).GetCode(), 8);

  node->ValueInt(L"Count", -42);
  // Comes back below as 4294967295: the long is read as an unsigned 32-bit value, and -1 has all
  // 32 bits set.
  node->ValueLong(L"Mask", -1);
  node->ValueBool(L"Flag", true);
  node->ValueString(L"Name", L"caf\u00e9 \U0001F600");
  // An empty string is a stored value and reads back as one, unlike a missing value, which raises
  // code 8.
  node->ValueString(L"Empty", L"");
  // Holds a zero and bytes above 0x7F, so treating the data as text or as signed characters would
  // damage it.
  const std::vector<uint8_t> bytes = {0, 1, 2, 0xFF, 0x80};
  node->ValueBinary(L"Blob", bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_TRUE(node->IsValueExists(L"Count"));
  EXPECT_EQ(node->ValueInt(L"Count"), -42);
  EXPECT_EQ(node->ValueLong(L"Mask"), 4294967295u);
  EXPECT_TRUE(node->ValueBool(L"Flag"));
  EXPECT_EQ(node->ValueString(L"Name"), L"caf\u00e9 \U0001F600");
  EXPECT_EQ(node->ValueString(L"Empty"), L"");
  // Reading goes through a const node: the writer takes the same arguments.
  const Settings::ISettingsNode& reader = *node;
  int size = 0;
  // With a null buffer the call only reports the size, here 5; the second call fills a buffer of
  // that size.
  reader.ValueBinary(L"Blob", nullptr, size);
  EXPECT_EQ(size, 5);
  std::vector<uint8_t> back(static_cast<size_t>(size));
  reader.ValueBinary(L"Blob", back.data(), size);
  EXPECT_EQ(back, bytes);

  // A bool is an integer; the long is not.
  EXPECT_EQ(node->ValueInt(L"Flag"), 1);
  // With two arguments this is a write. Writing another type over an existing value raises, and
  // the read of Name below shows that the old text is kept.
  auto mismatch = testenv::Raised([&] { node->ValueInt(L"Name", 5); });
  EXPECT_EQ(mismatch.GetCode(), 3);
  EXPECT_EQ(mismatch.GetMessage(), L"Type mismatch");
  EXPECT_EQ(mismatch.GetFunction(), "CheckValueType");
  EXPECT_EQ(node->ValueString(L"Name"), L"caf\u00e9 \U0001F600");
  EXPECT_EQ(testenv::Raised([&] { node->ValueInt(L"Mask"); }).GetMessage(), L"Type mismatch");
  EXPECT_EQ(testenv::Raised([&] { node->ValueString(L"Count"); }).GetMessage(), L"Type mismatch");
  EXPECT_EQ(testenv::Raised([&] { node->ValueBool(L"Blob"); }).GetMessage(), L"Type mismatch");

  node->DeleteValue(L"Count");
  EXPECT_FALSE(node->IsValueExists(L"Count"));
  EXPECT_EQ(testenv::Raised([&] { node->ValueInt(L"Count"); }).GetCode(), 8);
}

TEST(SettingsNode, PathsOfChildrenAndNamedRoots) {
  auto root = FreshRoot(L"paths");
  // Writing a value is enough to make the child; no CreateNode is needed.
  root->Node(L"General")->ValueInt(L"v", 1);
  // The child's path is the parent's, a backslash and the name.
  EXPECT_EQ(Settings::UserSettings(L"Node tests\\paths\\General")->ValueInt(L"v"), 1);
  // An empty name still adds the backslash, so this is a child of its own with the path "Node
  // tests\paths\" and not the parent.
  root->Node(L"")->ValueInt(L"v", 2);
  EXPECT_EQ(Settings::UserSettings(L"Node tests\\paths\\")->ValueInt(L"v"), 2);

  using Getter = boost::shared_ptr<Settings::ISettingsNode> (Settings::ISettingsRoot::*)() const;
  // Pairs each named getter with the child name it must lead to; a new getter belongs here as
  // well.
  const std::vector<std::pair<Getter, const wchar_t*>> named = {
      {&Settings::ISettingsRoot::Links, L"Links"},
      {&Settings::ISettingsRoot::PluginsSettings, L"Plugins Settings"},
      {&Settings::ISettingsRoot::PreviewersSettings, L"Previewers Settings"},
      {&Settings::ISettingsRoot::AnnotationSettings, L"Annotation Settings"},
      {&Settings::ISettingsRoot::PDFPrinter, L"PDF Printer"},
      {&Settings::ISettingsRoot::StartDialog, L"Start Dialog State"},
      {&Settings::ISettingsRoot::PreviousSettings, L"Previous settings"},
      {&Settings::ISettingsRoot::Options, L"Options"},
      {&Settings::ISettingsRoot::OptimizedSave, L"Optimized save settings"},
      {&Settings::ISettingsRoot::RecoveryPoint, L"Recovery Point Application"},
  };
  int n = 0;
  for (const auto& [getter, name] : named) {
    ((*root).*getter)()->ValueInt(L"n", ++n);
    // Written through the getter and read back by name. Each pair has its own number, so a getter
    // that leads to another's child shows: the third pair must read 3.
    EXPECT_EQ(root->Node(name)->ValueInt(L"n"), n) << conv::w2a(name);
  }
  // The two extra children are General and the one with the empty name: 10 + 2 = 12.
  EXPECT_EQ(Names(root->EnumerateChildNodes()).size(), named.size() + 2);
}

TEST(SettingsNode, ChildrenListsAndDeletion) {
  auto root = FreshRoot(L"lists");
  EXPECT_FALSE(root->IsNodeExists());
  // Listing the children of a node that does not exist gives an empty list and no failure.
  auto empty = root->EnumerateChildNodes();
  EXPECT_EQ(empty->count(), 0u);
  auto range = testenv::Raised([&] { empty->name(0); });
  EXPECT_EQ(range.GetCode(), 9);
  EXPECT_EQ(range.GetMessage(), L"out of range");

  root->CreateNode();
  EXPECT_TRUE(root->IsNodeExists());
  root->CreateNode();  // existing: nothing happens
  // B is made before A, and k2 before k1 below, yet both lists come back in name order and not in
  // order of creation.
  root->Node(L"B")->CreateNode();
  root->Node(L"A")->ValueInt(L"x", 1);
  root->ValueInt(L"k2", 2);
  root->ValueString(L"k1", L"one");
  EXPECT_EQ(Names(root->EnumerateChildNodes()), (std::vector<std::wstring>{L"A", L"B"}));
  auto values = root->EnumerateChildValues();
  EXPECT_EQ(Names(values), (std::vector<std::wstring>{L"k1", L"k2"}));
  // Indexes run from 0 to count() - 1; with two values, index 2 is the first that raises.
  EXPECT_EQ(testenv::Raised([&] { values->name(values->count()); }).GetCode(), 9);

  root->DeleteChildNode(L"");  // does nothing
  // A backslash separates path parts, so only the name of a direct child is accepted. The call
  // raises before anything is deleted, as the unchanged list shows.
  auto bad = testenv::Raised([&] { root->DeleteChildNode(L"A\\x"); });
  EXPECT_EQ(bad.GetCode(), 3);
  EXPECT_EQ(bad.GetMessage(), L"Bad param");
  EXPECT_EQ(Names(root->EnumerateChildNodes()), (std::vector<std::wstring>{L"A", L"B"}));
  root->DeleteChildNode(L"A");
  EXPECT_EQ(Names(root->EnumerateChildNodes()), (std::vector<std::wstring>{L"B"}));
  EXPECT_FALSE(root->Node(L"A")->IsNodeExists());

  // Clearing empties the node but keeps it; DeleteNode below removes the node as well.
  root->ClearNode();
  EXPECT_TRUE(root->IsNodeExists());
  EXPECT_EQ(root->EnumerateChildNodes()->count(), 0u);
  EXPECT_EQ(root->EnumerateChildValues()->count(), 0u);
  root->DeleteNode();
  EXPECT_FALSE(root->IsNodeExists());
}

TEST(SettingsNode, ScopesAreSeparateTrees) {
  auto app = Settings::AppSettings(L"Node tests\\scopes");
  auto user = Settings::UserSettings(L"Node tests\\scopes");
  // Both trees are emptied first, so a value left in the user's tree cannot disturb the check that
  // it has none.
  app->DeleteNode();
  user->DeleteNode();
  app->ValueInt(L"v", 1);
  EXPECT_TRUE(app->IsValueExists(L"v"));
  EXPECT_FALSE(user->IsValueExists(L"v"));
  EXPECT_EQ(Settings::DefaultPath(), L"Orlo PDF");
}

TEST(SettingsNode, WithoutTheServiceNoNodeIsMade) {
  testenv::InFreshProcess(testenv::Folder("no-settings-home"), [] {
    // Registering succeeds although the module cannot be loaded; the failure appears only when the
    // service is first needed. It holds for the whole process, hence the fresh one.
    ASSERT_EQ(ServiceProviderRegService("SLSettings", "SLSettings", "no-such-settings.so", "single", 0), 0);
    const auto e = testenv::Raised([] { Settings::UserSettings(L"x"); });
    // Raised while the root is being made, before any node is read or written. The code differs
    // from the 0x10008 of a service that is not registered.
    EXPECT_EQ(e.GetCode(), 0x10009);
  });
}

}  // namespace
