// The task made from a function and the inspector's properties.
#include <gtest/gtest.h>

#include <stdexcept>

#include "service-common/bl_property.h"
#include "service-common/so_event.h"
#include "service-common/task.h"

namespace {

using TaskPtr = SODetails::BasicServiceObjectPtr<Task>;
using PropPtr = SODetails::BasicServiceObjectPtr<BLProperty>;

// The bodies in these tests ignore their controller, so this made-up address is never followed by
// them. It only has to differ from null, which the Execute slot answers with 3.
TaskController* const kController = reinterpret_cast<TaskController*>(0x10);

// The pointer is assigned rather than initialised because the typed pointer takes a reference of
// its own from the untyped one. The temporary then drops its reference at the end of the
// statement, so the returned pointer holds the only one.
TaskPtr MakeTask(TaskImpl::Body body) {
  TaskPtr t;
  t = TaskImpl::CreateInstance(std::move(body));
  return t;
}

// Each wide character is cut to one char, which keeps the text intact only for ASCII such as the
// messages compared here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A result holder that writes an int.
class IntHolderImpl : public SOImpl::CppResultHolderBase<IntHolderImpl> {
 public:
  explicit IntHolderImpl(int v) : v_(v) {}
  // The buffer is untyped, so the caller must pass the address of an int; GetResult on the task
  // hands its own buffer through to this method.
  int32_t GetResult(void* out) {
    if (!out) return SOResult::kInvalidArgument;
    *static_cast<int*>(out) = v_;
    return SOResult::kOk;
  }

 private:
  int v_;
};

TEST(TaskImpl, FreshTaskState) {
  auto t = MakeTask([](TaskController*) { return 0; });
  unsigned int name = 0, code = 0;
  unsigned long data = 0;
  // Starts as true so that the later check for false proves that IsCancel wrote to it.
  bool flag = true;
  EXPECT_EQ(t->GetTaskName(&name), 0);
  EXPECT_EQ(name, 0xFFFFFFFFu);
  EXPECT_EQ(t->GetTaskUserData(&data), 0);
  EXPECT_EQ(data, ~0UL);
  EXPECT_EQ(t->GetErrorCode(&code), 0);
  EXPECT_EQ(code, 19u);
  EXPECT_EQ(t->IsCancel(&flag), 0);
  EXPECT_FALSE(flag);
  // A task that never ran fails with 19 and an empty text.
  try {
    // The interface method turns a failure code into an exception, so FAIL is reached only when no
    // exception came.
    t->HasError();
    FAIL();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 19);
    EXPECT_EQ(e.GetFunction(), "HasError");
    EXPECT_TRUE(e.GetMessage().empty());
  }
}

TEST(TaskImpl, CancelledBeforeExecutionSkipsTheBody) {
  int runs = 0;
  auto t = MakeTask([&](TaskController*) { return ++runs, 0; });
  EXPECT_EQ(t->Cancel(), 0);
  // Calling the slot directly gives the bare code 13, where the interface method would throw for
  // it. The controller is valid here, so the answer comes from the cancelled state and not from
  // the argument check.
  EXPECT_EQ(t->_Execute.slot(t.get(), kController), 13);
  EXPECT_EQ(runs, 0);
  bool cancelled = false;
  EXPECT_EQ(t->IsCanceled(&cancelled), 0);
  EXPECT_TRUE(cancelled);
  // Through the interface a cancelled task is a failure with code 13.
  try {
    t->HasError();
    FAIL();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 13);
    EXPECT_EQ(Narrow(e.GetMessage()), "Task::HasError() failed, code: 13");
  }
}

TEST(TaskImpl, BodyResultsBecomeTheTaskCode) {
  // A body's 1 is not a failure: Execute and HasError both return it, while the 5 further down
  // makes Execute throw.
  auto ok = MakeTask([](TaskController*) { return 1; });
  EXPECT_EQ(ok->Execute(kController), 1);
  EXPECT_EQ(ok->HasError(), 1);
  int value = 0;
  // The task itself succeeded, so the 2 speaks only of the holder that was never set.
  EXPECT_EQ(ok->_GetResult.slot(ok.get(), &value), 2);  // no result holder
  EXPECT_EQ(ok->_Execute.slot(ok.get(), nullptr), 3);

  auto failing = MakeTask([](TaskController*) { return 5; });
  EXPECT_THROW(failing->Execute(kController), ServiceObjectException);
  unsigned int code = 0;
  failing->GetErrorCode(&code);
  EXPECT_EQ(code, 5u);
  // The failed run stays in the task: asking for the result afterwards throws with the body's code
  // 5, now under the name of the method that was called.
  try {
    failing->GetResult(&value);
    FAIL();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 5);
    EXPECT_EQ(e.GetFunction(), "GetResult");
  }
  // The null buffer is tested before the task's state, so the answer is 3 and not the stored 5.
  EXPECT_EQ(failing->_GetResult.slot(failing.get(), nullptr), 3);  // even for a failed task
}

TEST(TaskImpl, ABodysExceptionLeavesItsInnermostRecordInTheTask) {
  // The outer exception keeps only the address of this record. Being static, it outlives the
  // body's throw, and the lambda can use it without a capture.
  static ServiceObjectException inner(21, L"disk full", "Write", "writer.cpp", 8);
  auto t = MakeTask([](TaskController*) -> int { throw ServiceObjectException(0, L"", "", "", 0, &inner); });
  try {
    t->Execute(kController);
    FAIL();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetNested(), &inner);  // the caller receives the outer exception
  }
  unsigned int code = 0;
  t->GetErrorCode(&code);
  // The outer exception carries code 0, so 21 can only come from the nested record.
  EXPECT_EQ(code, 21u);
  try {
    t->HasError();
    FAIL();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"disk full");
  }

  // An exception of a foreign type passes through Execute unchanged and leaves 19, the same code
  // that a task which never ran reports.
  auto other = MakeTask([](TaskController*) -> int { throw std::runtime_error("x"); });
  EXPECT_THROW(other->Execute(kController), std::runtime_error);
  other->GetErrorCode(&code);
  EXPECT_EQ(code, 19u);
}

TEST(TaskImpl, ResultHoldersAreKeptCountedAndHandedOut) {
  auto t = MakeTask([](TaskController*) { return 0; });
  SODetails::BasicServiceObjectPtr<ResultHolder> first, second;
  first = IntHolderImpl::CreateInstance(1);
  second = IntHolderImpl::CreateInstance(2);
  // A null holder is refused with 3 before any holder is set, so the counts below start from the
  // single reference that `first` owns.
  EXPECT_EQ(t->_SetResultHolder.slot(t.get(), nullptr), 3);
  EXPECT_EQ(t->SetResultHolder(first.get()), 0);
  // One reference belongs to `first` and one to the task.
  EXPECT_EQ(first->so_RefCount(first.get()), 2);
  EXPECT_EQ(t->SetResultHolder(second.get()), 0);
  EXPECT_EQ(first->so_RefCount(first.get()), 1);  // the first was released
  EXPECT_EQ(t->Execute(kController), 0);
  int value = 0;
  EXPECT_EQ(t->GetResult(&value), 0);
  // The value 2 shows that the task asks the holder set last, and that setting a new one replaces
  // the old.
  EXPECT_EQ(value, 2);
  ResultHolder* out = nullptr;
  EXPECT_EQ(t->GetResultHolder(&out), 0);
  EXPECT_EQ(out, second.get());
  // Three references: the one in `second`, the one the task keeps, and the one handed out through
  // `out`.
  EXPECT_EQ(second->so_RefCount(second.get()), 3);
  // `out` is a raw pointer, so its reference must be given back by hand or the holder would never
  // be destroyed.
  out->so_Release(out);
  // Starts at a value no step here produces, so the 0 below must have been written by the call.
  unsigned int code = 99;
  EXPECT_EQ(t->GetErrorCode(&code), 0);
  EXPECT_EQ(code, 0u);
}

TEST(BLPropertyImpl, ReadOnlyAndReadWriteAnswers) {
  // Both properties capture this variable by reference, so it shows directly whether a setter ran.
  float stored = 1.5f;
  auto ro = BLPropertyImpl<float>::CreateReadonly(L"Width", nullptr, [&] { return stored; });
  auto rw = BLPropertyImpl<float>::CreateReadWrite(L"Height", nullptr, [&] { return stored; },
                                                   [&](float v) { stored = v; });
  bool b = true;
  EXPECT_EQ(ro->IsReadOnly(&b), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(ro->IsHidden(&b), 0);
  EXPECT_FALSE(b);
  EXPECT_EQ(rw->IsReadOnly(&b), 0);
  EXPECT_FALSE(b);
  float value = 4.0f;
  EXPECT_THROW(ro->SetValue(&value), ServiceObjectException);  // 2: no setter
  EXPECT_EQ(stored, 1.5f);
  EXPECT_EQ(rw->SetValue(&value), 0);
  EXPECT_EQ(stored, 4.0f);
  BLPropertyTypeEnum type{};
  EXPECT_EQ(rw->GetType(&type), 0);
  EXPECT_EQ(type, 3);
  const wchar_t* name = nullptr;
  EXPECT_EQ(rw->GetName(&name), 0);
  EXPECT_STREQ(name, L"Height");
  // The try block has no FAIL; if GetValue returned normally, this 0 would remain and the check
  // for 3 after the block would fail.
  int32_t code = 0;
  try {
    rw->GetValue(nullptr);
  } catch (const ServiceObjectException& e) {
    code = e.GetCode();
    EXPECT_EQ(Narrow(e.GetMessage()), "BLProperty::GetValue() failed, code: 3");
  }
  EXPECT_EQ(code, 3);
}

// A null buffer never reaches the getter; what the getter or setter throws
// reaches the caller as it was thrown.
TEST(BLPropertyImpl, NullBuffersCallNothingAndThrowsPassThrough) {
  // Getter and setter both count before they throw, so 0 proves that neither was entered and 2
  // that each ran once.
  int calls = 0;
  auto p = BLPropertyImpl<float>::CreateReadWrite(
      L"Angle", nullptr, [&]() -> float { ++calls; throw std::runtime_error("unreadable"); },
      [&](float) { ++calls; throw std::range_error("refused"); });
  EXPECT_EQ(p->_GetValue.slot(p.get(), nullptr), 3);
  EXPECT_EQ(p->_SetValue.slot(p.get(), nullptr), 3);
  EXPECT_EQ(calls, 0);
  float value = 1.0f;
  EXPECT_THROW(p->_GetValue.slot(p.get(), &value), std::runtime_error);
  EXPECT_THROW(p->_SetValue.slot(p.get(), &value), std::range_error);
  EXPECT_EQ(calls, 2);
  // The getter threw before it had a value, so the caller's buffer keeps its old content.
  EXPECT_EQ(value, 1.0f);
}

TEST(BLPropertyImpl, TextPropertiesReplaceTheCallersString) {
  std::wstring stored = L"Helvetica";
  auto p = BLPropertyImpl<std::wstring>::CreateReadWrite(L"Font", nullptr, [&] { return stored; },
                                                          [&](std::wstring v) { stored = v; });
  // Longer than the new text (13 characters against 9), so a copy that left the old tail in place
  // would show.
  std::wstring buffer = L"previous text";
  EXPECT_EQ(p->GetValue(&buffer), 0);
  EXPECT_EQ(buffer, L"Helvetica");
  std::wstring next = L"Times";
  EXPECT_EQ(p->SetValue(&next), 0);
  EXPECT_EQ(stored, L"Times");
  EXPECT_EQ(next, L"Times");
  BLPropertyTypeEnum type{};
  p->GetType(&type);
  EXPECT_EQ(type, 6);

  // Empty functions answer 2.
  BLPropertyData<std::wstring> bare(L"Bare", {}, {}, {}, {});
  PropPtr q;
  q = BLPropertyImpl<std::wstring>::CreateInstance(bare, nullptr);
  bool b = false;
  EXPECT_EQ(q->_IsHidden.slot(q.get(), &b), 2);
  EXPECT_EQ(q->_GetValue.slot(q.get(), &buffer), 2);
  // The null buffer is found before the empty function, so this gives 3 and not 2.
  EXPECT_EQ(q->_IsReadOnly.slot(q.get(), nullptr), 3);
}

// Each firing of the publisher's signal reaches every live property once; a
// released property and one made without a signal hear nothing.
TEST(BLPropertyImpl, ChangesComeFromThePublishersSignalOnly) {
  // Declared before the properties, so it is destroyed after them and is still there when they
  // disconnect.
  BLPropertyChangeSignal changed;
  int first = 0, second = 0, unsignalled = 0;
  auto a = BLPropertyImpl<float>::CreateReadonly(L"X", &changed, [] { return 1.0f; });
  auto b = BLPropertyImpl<std::wstring>::CreateReadonly(L"Type", &changed, [] { return std::wstring(L"T"); });
  auto c = BLPropertyImpl<float>::CreateReadonly(L"Y", nullptr, [] { return 2.0f; });
  SOEvent::Subscriptions subs;
  subs += a->SubscribeEvent_OnChange([&] { ++first; });
  subs += b->SubscribeEvent_OnChange([&] { ++second; });
  subs += c->SubscribeEvent_OnChange([&] { ++unsignalled; });
  // Only `a` and `b` were given the signal; `c` got null and adds no slot.
  EXPECT_EQ(changed.num_slots(), 2u);
  changed();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  float value = 0;
  EXPECT_THROW(a->SetValue(&value), ServiceObjectException) << "a read-only property has no setter";
  EXPECT_EQ(first, 1) << "setting fires nothing itself";

  // `subs` still holds the subscription to `a`, yet the slot goes away: a subscription does not
  // keep a property connected to the publisher.
  a.reset();
  EXPECT_EQ(changed.num_slots(), 1u);
  changed();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(unsignalled, 0);
}

}  // namespace
