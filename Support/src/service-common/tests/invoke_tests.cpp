// Late binding by method name.
#include <gtest/gtest.h>

#include "service-common/bl_property.h"
#include "service-common/task.h"
#include "test_interfaces.h"
#include "test_support.h"

namespace {

TEST(ServiceObjectInvoke, ArgumentsAreReadByTheirDeclaredTypes) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  long long out = 0;
  // Negative 32-bit and 16-bit values, a float and a 64-bit value: read as
  // machine words they would come out wrong.
  const short s = -3;
  const float f = 2.5f;
  // The arguments travel through a variadic call, where the short arrives as an int and the float
  // as a double, so the receiver must read the promoted types. 1LL << 40 does not fit in 32 bits
  // and shows whether the full width was read.
  EXPECT_EQ(obj->so_Invoke(obj.get(), "Mix", true, s, -5, f, 1LL << 40, "abcd", &out), 0);
  EXPECT_EQ(out, MixValue(true, s, -5, f, 1LL << 40, "abcd"));
  EXPECT_EQ(obj->so_Invoke(obj.get(), "Return", -7), -7);
}

TEST(ServiceObjectInvoke, FailuresAreRecordedLikeTheSlotWould) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  // Each literal has the type the method declares after promotion; a plain 0 in place of 0LL would
  // pass an int where 64 bits are read. The null output makes the method answer 3.
  EXPECT_EQ(obj->so_Invoke(obj.get(), "Mix", false, 0, 0, 0.0f, 0LL, "", nullptr), 3);
  ServiceObjectErrorInfo info{};
  ASSERT_EQ(obj->so_GetLastErrorInfo(obj.get(), &info, nullptr), 0);
  EXPECT_STREQ(info.message, L"SOTestIface::Mix() failed, code: 3");
  EXPECT_STREQ(info.function, "staticF");
}

TEST(ServiceObjectInvoke, UnknownNamesAndOtherClassesMethodsAnswerEight) {
  auto iface = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  auto other = sotest::Create<SOTestOther>("so-fixture-a", "SOTestOther");
  ASSERT_TRUE(iface && other);
  EXPECT_EQ(iface->so_Invoke(iface.get(), "NoSuchMethod"), 8);
  EXPECT_EQ(iface->so_Invoke(iface.get(), ""), 8);
  EXPECT_EQ(iface->so_Invoke(iface.get(), nullptr), 8);
  // OnlyInOther belongs to another class of the same module.
  int value = 0;
  EXPECT_EQ(iface->so_Invoke(iface.get(), "OnlyInOther", &value), 8);
  // Still 0, so the refused call did not reach the other class's method.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(other->so_Invoke(other.get(), "OnlyInOther", &value), 0);
  EXPECT_EQ(value, 42);
  // Both classes have WhoAmI: each object reaches its own.
  const char* who = nullptr;
  EXPECT_EQ(iface->so_Invoke(iface.get(), "WhoAmI", &who), 0);
  EXPECT_STREQ(who, "SOTestIface@A");
  EXPECT_EQ(other->so_Invoke(other.get(), "WhoAmI", &who), 0);
  EXPECT_STREQ(who, "SOTestOther@A");
}

// Both properties have a GetValue taking a void*, but one writes a float and the other a wstring.
// Reaching the wrong twin would write the wrong type into the caller's variable.
TEST(ServiceObjectInvoke, TwinClassesOfOneTemplateStayApart) {
  float number = 0;
  std::wstring text = L"old";
  auto f = BLPropertyImpl<float>::CreateReadonly(L"F", nullptr, [] { return 4.0f; });
  auto w = BLPropertyImpl<std::wstring>::CreateReadonly(L"W", nullptr, [] { return std::wstring(L"new"); });
  // The cast matters because a variadic call does not convert the pointer to the void* that the
  // method declares.
  EXPECT_EQ(f->so_Invoke(f.get(), "GetValue", static_cast<void*>(&number)), 0);
  EXPECT_EQ(number, 4.0f);
  EXPECT_EQ(w->so_Invoke(w.get(), "GetValue", static_cast<void*>(&text)), 0);
  EXPECT_EQ(text, L"new");
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  EXPECT_EQ(task->so_Invoke(task.get(), "GetValue", static_cast<void*>(&number)), 8);
  unsigned int code = 0;
  EXPECT_EQ(task->so_Invoke(task.get(), "GetErrorCode", &code), 0);
  // The task was never executed, so this is the code it starts with.
  EXPECT_EQ(code, 19u);
}

}  // namespace
