// The properties context through the logic-layer provider: a new context per
// lookup, its groups in order, and the errors of indexes and names it lacks.
#include <functional>

#include "ControllerTestSupport.h"
#include "bl/BLProperties.h"

namespace {

using ct::Code;
using ct::Ptr;

Ptr<BLPropertiesContext> NewContext() { return ct::Service<BLPropertiesContext>("BLPropertiesContext"); }

// The new group does not belong to the context until AddGroup is called with it. The returned
// pointer owns the reference that CreateGroup handed out.
Ptr<BLPropertiesGroup> NewGroup(const Ptr<BLPropertiesContext>& context, const wchar_t* name) {
  BLPropertiesGroup* raw = nullptr;
  EXPECT_EQ(context->CreateGroup(name, &raw), 0);
  return Ptr<BLPropertiesGroup>::Attach(raw);
}

// A read-only property whose getter gives a fixed text. The tests compare properties by pointer,
// so the value plays no part.
Ptr<BLProperty> NewProperty(const wchar_t* name) {
  return BLPropertyImpl<std::wstring>::CreateReadonly(name, nullptr, [] { return std::wstring(L"value"); });
}

uint32_t Count(const Ptr<BLPropertiesContext>& context) {
  // Starts at a number no test expects, so a count of 0 has to come from the call.
  uint32_t n = 99;
  EXPECT_EQ(context->GetGroupsCount(&n), 0);
  return n;
}

// The code and message a call raised, or its result code and no message.
std::pair<int, std::wstring> Raised(const std::function<int32_t()>& call) {
  try {
    // The empty message marks a code that was returned, so expecting a message also proves that
    // the call threw.
    return {call(), L""};
  } catch (const ServiceObjectException& e) {
    return {e.GetCode(), e.GetMessage()};
  }
}

// Adds a group to one context and checks that the other still counts none, so the two share no
// state.
TEST(ControllerProperties, EachLookupGivesANewEmptyContext) {
  auto a = NewContext(), b = NewContext();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(Count(a), 0u);
  auto group = NewGroup(a, L"Information");
  ASSERT_EQ(a->AddGroup(group.get()), 0);
  EXPECT_EQ(Count(a), 1u);
  EXPECT_EQ(Count(b), 0u);
}

TEST(ControllerProperties, GroupsKeepTheirOrderAndOnlyAddGroupCounts) {
  auto context = NewContext();
  ASSERT_TRUE(context);
  auto first = NewGroup(context, L"Information");
  auto second = NewGroup(context, L"Information");
  auto other = NewGroup(context, L"Colour");
  EXPECT_EQ(Count(context), 0u);
  const wchar_t* name = nullptr;
  ASSERT_EQ(first->GetName(&name), 0);
  EXPECT_STREQ(name, L"Information");
  // One group is added twice and two groups share a name. The context keeps all of them, so three
  // groups give four entries.
  for (auto* g : {first.get(), other.get(), second.get(), first.get()}) ASSERT_EQ(context->AddGroup(g), 0);
  EXPECT_EQ(Count(context), 4u);
  const BLPropertiesGroup* expected[] = {first.get(), other.get(), second.get(), first.get()};
  for (uint32_t k = 0; k < 4; ++k) {
    BLPropertiesGroup* raw = nullptr;
    ASSERT_EQ(context->GetGroup(k, &raw), 0);
    EXPECT_EQ(raw, expected[k]) << k;
    // GetGroup hands out a reference on each call; the temporary gives it back.
    Ptr<BLPropertiesGroup>::Attach(raw);
  }
  // The first added of two that share a name; names compare exactly.
  BLPropertiesGroup* found = nullptr;
  ASSERT_EQ(context->FindGroup(L"Information", &found), 0);
  EXPECT_EQ(found, first.get());
  Ptr<BLPropertiesGroup>::Attach(found);
  EXPECT_EQ(Raised([&] { return context->FindGroup(L"information", &found); }),
            std::make_pair(8, std::wstring(L"There are no information group in properties context")));
  // With four entries the valid indexes are 0 to 3, so 4 is the first one refused. The message
  // repeats the index asked for.
  EXPECT_EQ(Raised([&] { return context->GetGroup(4, &found); }),
            std::make_pair(8, std::wstring(L"There are no group at 4 index in properties context")));
}

TEST(ControllerProperties, AnEmptyContextRaisesForAnyGroup) {
  auto context = NewContext();
  ASSERT_TRUE(context);
  BLPropertiesGroup* out = nullptr;
  EXPECT_EQ(Raised([&] { return context->GetGroup(0, &out); }),
            std::make_pair(8, std::wstring(L"There are no group at 0 index in properties context")));
  EXPECT_EQ(Raised([&] { return context->FindGroup(L"Information", &out); }),
            std::make_pair(8, std::wstring(L"There are no Information group in properties context")));
  // A call that throws leaves the caller's pointer as it was.
  EXPECT_EQ(out, nullptr);
}

// Groups treat properties as contexts treat groups: insertion order is kept and duplicates count,
// so two properties added as a, b, a give three entries.
TEST(ControllerProperties, PropertiesOfAGroup) {
  auto context = NewContext();
  ASSERT_TRUE(context);
  auto group = NewGroup(context, L"Information");
  auto a = NewProperty(L"Author"), b = NewProperty(L"Title");
  for (auto* p : {a.get(), b.get(), a.get()}) ASSERT_EQ(group->AddProperty(p), 0);
  uint32_t n = 0;
  ASSERT_EQ(group->GetPropertiesCount(&n), 0);
  EXPECT_EQ(n, 3u);
  BLProperty* raw = nullptr;
  ASSERT_EQ(group->GetProperty(1, &raw), 0);
  EXPECT_EQ(raw, b.get());
  Ptr<BLProperty>::Attach(raw);
  // Index 3 is one past the last entry. This message also carries the name of the group.
  EXPECT_EQ(Raised([&] { return group->GetProperty(3, &raw); }),
            std::make_pair(8, std::wstring(L"There are no property at 3 index in Information properties group")));
}

TEST(ControllerProperties, NullArgumentsGiveThree) {
  auto context = NewContext();
  ASSERT_TRUE(context);
  auto group = NewGroup(context, L"G");
  // The context gets one group and the group one property, so that index 0 and the name "G" are
  // valid below and the null argument is the only reason for a call to fail.
  ASSERT_EQ(context->AddGroup(group.get()), 0);
  ASSERT_EQ(group->AddProperty(NewProperty(L"P").get()), 0);
  BLPropertiesGroup* g = nullptr;
  // Each entry passes one null argument and is otherwise valid. They run later, one by one, so the
  // failure text can give the position of the call.
  const std::vector<std::function<int32_t()>> calls = {
      [&] { return context->AddGroup(nullptr); },
      [&] { return context->GetGroupsCount(nullptr); },
      [&] { return context->GetGroup(0, nullptr); },
      [&] { return context->FindGroup(nullptr, &g); },
      [&] { return context->FindGroup(L"G", nullptr); },
      [&] { return context->CreateGroup(nullptr, &g); },
      [&] { return context->CreateGroup(L"G", nullptr); },
      [&] { return group->GetName(nullptr); },
      [&] { return group->AddProperty(nullptr); },
      [&] { return group->GetPropertiesCount(nullptr); },
      [&] { return group->GetProperty(0, nullptr); },
  };
  for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(Code(calls[k]), 3) << "call " << k;
  // The code alone does not say which call failed, so the message is checked once for the method
  // name and the code.
  try {
    context->AddGroup(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLPropertiesContext::AddGroup() failed, code: 3");
  }
}

}  // namespace
