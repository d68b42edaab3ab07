// The record's layout, the size-word rule of the proxies and the counted pointer.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "service-common/bl_property.h"
#include "service-common/task.h"
#include "test_interfaces.h"
#include "test_support.h"

namespace {

constexpr std::size_t W = sizeof(void*);
// Signature and size word, the name pointer and six statics.
constexpr std::size_t kHeader = 2 * sizeof(uint32_t) + W + 6 * W;

uint32_t ReadU32(const void* base, std::size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
  return v;
}

void* ReadPtr(const void* base, std::size_t offset) {
  void* v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
  return v;
}

struct Expected {
  const char* interfaceName;
  std::size_t slots;
};

void ExpectRecord(const ServiceObject* so, const Expected& e) {
  SCOPED_TRACE(e.interfaceName);
  EXPECT_EQ(ReadU32(so, 0), sotest::Hash(e.interfaceName));
  EXPECT_EQ(ReadU32(so, 4), e.slots * W);
  EXPECT_STREQ(static_cast<const char*>(ReadPtr(so, 8)), e.interfaceName);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NE(ReadPtr(so, 8 + W + i * W), nullptr) << "static " << i;
  for (std::size_t i = 0; i < e.slots; ++i) EXPECT_NE(ReadPtr(so, kHeader + i * W), nullptr) << "slot " << i;
  // The end-of-function-table marker follows the slots; then the class signature.
  EXPECT_EQ(ReadU32(so, kHeader + e.slots * W), 0x54464F45u);
  EXPECT_EQ(std::memcmp(static_cast<const char*>(static_cast<const void*>(so)) + kHeader + e.slots * W, "EOFT", 4), 0);
  EXPECT_NE(ReadU32(so, kHeader + e.slots * W + 4), 0u);
  EXPECT_EQ(so->so_RefCount(so), 1);
}

template <class Impl>
void ExpectObjectEnd(const ServiceObject* so, std::size_t slots) {
  // The end-of-object marker closes the object, after the implementation's members.
  const std::size_t size = sizeof(SODetails::ServiceObjectCppTheConcrete<Impl>);
  std::size_t at = size;
  for (std::size_t o = kHeader; o + 4 <= size; o += 4)
    if (ReadU32(so, o) == 0x4F534F45u) at = o;
  EXPECT_GT(at, kHeader + slots * W + 4);
  EXPECT_LE(size - at, 8u);
}

TEST(ServiceObjectRecord, TaskAndPropertyRecordsScaleToTheSlotWidth) {
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  ExpectRecord(task.get(), {"Task", 11});
  ExpectObjectEnd<TaskImpl>(task.get(), 11);
  // With 4-byte slots these are the familiar 44 and 36.
  EXPECT_EQ(task->so_size / W * 4, 44u);

  auto prop = BLPropertyImpl<float>::CreateReadonly(L"Size", nullptr, [] { return 1.5f; });
  ExpectRecord(prop.get(), {"BLProperty", 9});
  ExpectObjectEnd<BLPropertyImpl<float>>(prop.get(), 9);
  EXPECT_EQ(prop->so_size / W * 4, 36u);
  auto text = BLPropertyImpl<std::wstring>::CreateReadonly(L"Font", nullptr, [] { return std::wstring(L"x"); });
  ExpectRecord(text.get(), {"BLProperty", 9});

  // The class signature names the concrete class, so the two differ.
  EXPECT_NE(ReadU32(prop.get(), kHeader + 9 * W + 4), ReadU32(text.get(), kHeader + 9 * W + 4));
  EXPECT_EQ(ReadU32(prop.get(), kHeader + 9 * W + 4),
            sotest::Hash(typeid(SODetails::ServiceObjectCppTheConcrete<BLPropertyImpl<float>>).name()));
}

TEST(ServiceObjectRecord, ObjectsOfALoadedModuleHaveTheSameLayout) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  ExpectRecord(obj.get(), {"SOTestIface", 4 + 3});
  // The event's three slots: data, subscribe, unsubscribe.
  EXPECT_EQ(static_cast<const void*>(&obj->_OnPingEventData),
            static_cast<const void*>(reinterpret_cast<const char*>(obj.get()) + kHeader + 4 * W));
}

// A hand-made Task record whose method slots count calls.
struct CountingRecord {
  static inline int calls[11];
  static int32_t Slot0(ServiceObject*, unsigned int* v) {
    ++calls[0];
    *v = 7;
    return 0;
  }
  static int32_t Slot1(ServiceObject*, unsigned long*) {
    ++calls[1];
    return 0;
  }
};

TEST(ServiceObjectProxy, SizeWordZeroCallsNothing) {
  Task record{};
  record._GetTaskName.slot = &CountingRecord::Slot0;
  record.so_size = 0;
  CountingRecord::calls[0] = 0;
  unsigned int v = 0;
  EXPECT_EQ(record.GetTaskName(&v), 1);
  EXPECT_EQ(record.Cancel(), 1);
  EXPECT_EQ(CountingRecord::calls[0], 0);
  EXPECT_EQ(v, 0u);
}

TEST(ServiceObjectProxy, ASlotBeyondTheSizeWordIsNeverRead) {
  // The record ends exactly at an inaccessible page: a read of slot 2 faults.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(mem) + page, page, PROT_NONE), 0);
  auto* record = reinterpret_cast<Task*>(static_cast<char*>(mem) + page - (kHeader + 2 * W));
  std::memset(static_cast<void*>(record), 0, kHeader + 2 * W);
  record->so_size = 2 * W;
  record->_GetTaskName.slot = &CountingRecord::Slot0;
  record->_GetTaskUserData.slot = &CountingRecord::Slot1;
  CountingRecord::calls[0] = CountingRecord::calls[1] = 0;

  unsigned int name = 0;
  unsigned long data = 0;
  EXPECT_EQ(record->GetTaskName(&name), 0);
  EXPECT_EQ(name, 7u);
  EXPECT_EQ(record->GetTaskUserData(&data), 0);
  EXPECT_EQ(CountingRecord::calls[1], 1);
  EXPECT_EQ(record->Execute(nullptr), 1);  // slot 2 lies on the protected page
  EXPECT_EQ(record->GetErrorCode(&name), 1);

  // A size word that covers only part of a slot does not cover it.
  record->so_size = W + W / 2;
  EXPECT_EQ(record->GetTaskUserData(&data), 1);
  EXPECT_EQ(CountingRecord::calls[1], 1);
  munmap(mem, 2 * page);
}

TEST(ServiceObjectProxy, NullSlotAnswersOne) {
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  Task* t = static_cast<Task*>(task.get());
  auto saved = t->_Cancel.slot;
  t->_Cancel.slot = nullptr;
  EXPECT_EQ(t->Cancel(), 1);
  t->_Cancel.slot = saved;
  EXPECT_EQ(t->Cancel(), 0);
}

TEST(ServiceObjectPtr, CountsFollowCopiesAssignmentsAndDestruction) {
  auto created = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  ServiceObject* so = created.get();
  EXPECT_EQ(so->so_RefCount(so), 1);
  {
    SODetails::BasicServiceObjectPtr<Task> typed;
    typed = std::move(created);  // untyped to typed: own reference, source keeps its own
    EXPECT_EQ(so->so_RefCount(so), 2);
    EXPECT_EQ(created.get(), so);
    SODetails::BasicServiceObjectPtr<Task> copy = typed;
    EXPECT_EQ(so->so_RefCount(so), 3);
    copy = typed;  // same object: no change
    auto& same = copy;  // assigning a pointer to itself keeps its reference
    copy = same;
    copy = static_cast<Task*>(so);
    EXPECT_EQ(so->so_RefCount(so), 3);
    copy = nullptr;
    EXPECT_EQ(so->so_RefCount(so), 2);
  }
  EXPECT_EQ(so->so_RefCount(so), 1);
}

TEST(ServiceObjectPtr, ReleasingTheLastReferenceDestroysTheObject) {
  static int destroyed = 0;
  struct Token {
    ~Token() { ++destroyed; }
  };
  auto token = std::make_shared<Token>();
  auto task = TaskImpl::CreateInstance([token](TaskController*) { return 0; });
  token.reset();
  ServiceObject* so = task.Detach();
  EXPECT_EQ(so->so_Acquire(so), 2);
  EXPECT_EQ(so->so_Release(so), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(so->so_Release(so), 0);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
