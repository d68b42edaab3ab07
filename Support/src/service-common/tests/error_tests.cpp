// The per-thread error store, the server-side recording and the client check.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <barrier>
#include <latch>
#include <thread>
#include <vector>

#include "service-common/task.h"
#include "support-proxy/dll_module.h"
#include "support/atom_table.h"
#include "test_interfaces.h"
#include "test_support.h"

namespace {

using SODetails::ImplBase;

// Cuts each wide character down to one char, which keeps the text only for plain ASCII such as the
// messages compared here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The proxy's failure, or a note that nothing was thrown.
// A slot that fails without recording anything.
int32_t SilentFailure(ServiceObject*, int) { return 2; }

// Writes `code` only when a ServiceObjectException arrives, so callers preset it to a value they
// do not expect. Exceptions of other types pass through to the caller.
template <class F>
std::string FailureOf(F&& call, int32_t* code = nullptr) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    if (code) *code = e.GetCode();
    return Narrow(e.GetMessage());
  }
  return "no exception";
}

// Thread identities of ended threads are reused by the platform, and their
// records stay: threads that must never have failed run while no thread of
// this process has ended yet, so this test comes first.
TEST(ServiceObjectErrors, AThreadThatNeverFailedHasNoError) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  // `failed` holds the fresh thread back until an error has been recorded elsewhere; `checked`
  // keeps the failing thread alive meanwhile, so its identity cannot be handed to the fresh one
  // together with its record.
  std::latch failed(1), checked(1);
  std::thread failing([&] {
    EXPECT_EQ(obj->_Return.slot(obj.get(), 3), 3);
    failed.count_down();
    checked.wait();
  });
  failed.wait();
  std::thread fresh([&] {
    // Filled with junk so that the checks below prove the call clears the fields even when it
    // answers 8 for "no record".
    ServiceObjectErrorInfo info{7, L"x", "y", "z", 9};
    void* nested = &info;
    EXPECT_EQ(obj->so_GetLastErrorInfo(obj.get(), &info, &nested), 8);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.message, nullptr);
    EXPECT_EQ(info.function, nullptr);
    EXPECT_EQ(info.line, 0u);
    EXPECT_EQ(nested, &info);  // untouched
    // A slot that fails without recording: the bare code, no exception.
    auto saved = obj->_Return.slot;
    // The object's own slot is swapped, so Return(0) ends in SilentFailure and gets 2. The proxy
    // then finds no record for this thread and hands the code back. The slot is put back
    // afterwards because it belongs to the object, not to this thread.
    obj->_Return.slot = &SilentFailure;
    int32_t r = 0;
    EXPECT_NO_THROW(r = obj->Return(0));
    EXPECT_EQ(r, 2);
    obj->_Return.slot = saved;
  });
  // The fresh thread has to be joined before `checked` is counted down; the other way round the
  // failing thread could end while the checks still run.
  fresh.join();
  checked.count_down();
  failing.join();
}

TEST(ServiceObjectErrors, CodesZeroOneAndTenPassOthersThrowTheRecordedMessage) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  for (int passing : {0, 1, 10}) {
    // Starts at a value outside the list, so a call that never assigned r would be noticed.
    int32_t r = -99;
    EXPECT_NO_THROW(r = obj->Return(passing));
    EXPECT_EQ(r, passing);
  }
  struct Case {
    int code;
    const char* message;
  } cases[] = {{3, "SOTestIface::Return() failed, code: 3"},
               {2, "SOTestIface::Return() failed, code: 2"},
               {-1, "SOTestIface::Return() failed, code: -1"},
               {0x10005, "SOTestIface::Return() failed, code: 65541"}};
  // The message shows the code as a signed decimal: 0x10005 is 65536 + 5 and prints as 65541, and
  // -1 stays -1. Both the text and the number carried by the exception are compared.
  for (const Case& c : cases) {
    int32_t code = 0;
    EXPECT_EQ(FailureOf([&] { obj->Return(c.code); }, &code), c.message);
    EXPECT_EQ(code, c.code);
  }
}

TEST(ServiceObjectErrors, TheThrownExceptionIsACopyNotTheLiveRecord) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  try {
    obj->Return(4);
    FAIL() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetNested(), nullptr);
    EXPECT_EQ(e.GetFunction(), "staticF");
    EXPECT_NE(e.GetFile().find("test_interfaces.h"), std::string::npos);
    EXPECT_EQ(e.GetLine(), 7u);  // the line that declares Return
    // A further failure on this thread, while the first is being handled.
    EXPECT_EQ(FailureOf([&] { obj->Return(5); }), "SOTestIface::Return() failed, code: 5");
    // The failure with code 5 has replaced this thread's record by now. The caught exception still
    // says 4, so it cannot be pointing into the store.
    EXPECT_EQ(Narrow(e.GetMessage()), "SOTestIface::Return() failed, code: 4");
    EXPECT_EQ(e.GetCode(), 4);
  }
}

// The modules share one store, so a record made by A's code is visible to B's copy of the reader
// and to the reader built into this program. All calls stay on one thread, since records are kept
// per thread.
TEST(ServiceObjectErrors, AnErrorOfOneModuleIsReadThroughAnObjectOfAnother) {
  auto a = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  auto b = sotest::Create<SOTestIface>("so-fixture-b", "SOTestIface");
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->so_GetLastErrorInfo, b->so_GetLastErrorInfo);  // two copies of the code
  // Call module A's slot directly: it records, nothing throws.
  EXPECT_EQ(a->_Return.slot(a.get(), 77), 77);
  ServiceObjectErrorInfo info{};
  void* nested = nullptr;
  ASSERT_EQ(b->so_GetLastErrorInfo(b.get(), &info, &nested), 0);
  EXPECT_EQ(info.code, 77);
  EXPECT_STREQ(info.message, L"SOTestIface::Return() failed, code: 77");
  EXPECT_STREQ(info.function, "staticF");
  EXPECT_NE(nested, nullptr);
  // And through an object of this program.
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  ServiceObjectErrorInfo mine{};
  ASSERT_EQ(task->so_GetLastErrorInfo(task.get(), &mine, nullptr), 0);
  EXPECT_STREQ(mine.message, L"SOTestIface::Return() failed, code: 77");
}

TEST(ServiceObjectErrors, GetLastErrorInfoWithoutInfoPointer) {
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  // The info pointer is required and its absence gives 3; the nested pointer is optional, as the
  // other tests pass null for it and get 0.
  EXPECT_EQ(task->so_GetLastErrorInfo(task.get(), nullptr, nullptr), 3);
}

TEST(ServiceObjectErrors, TwoConsecutiveFailuresReportTheSecond) {
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  Task* t = static_cast<Task*>(task.get());
  // Calling the slots directly records a failure without throwing, which allows two in a row. The
  // null argument makes each of them answer 3.
  EXPECT_EQ(t->_GetErrorCode.slot(task.get(), nullptr), 3);
  EXPECT_EQ(t->_GetResultHolder.slot(task.get(), nullptr), 3);
  ServiceObjectErrorInfo info{};
  ASSERT_EQ(task->so_GetLastErrorInfo(task.get(), &info, nullptr), 0);
  EXPECT_STREQ(info.message, L"Task::GetResultHolder() failed, code: 3");
  // Through the proxy the same failure is thrown, and its message names GetErrorCode again: the
  // newest record replaced the one of GetResultHolder.
  EXPECT_EQ(FailureOf([&] { t->GetErrorCode(nullptr); }), "Task::GetErrorCode() failed, code: 3");
}

TEST(ServiceObjectErrors, WithoutAnErrorSlotNothingIsThrown) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  auto savedInfo = obj->so_GetLastErrorInfo;
  // The proxy reads the record through this pointer. Without it there is nothing to build an
  // exception from, so the code 6 comes back as a plain return value.
  obj->so_GetLastErrorInfo = nullptr;
  EXPECT_EQ(obj->Return(6), 6);
  obj->so_GetLastErrorInfo = savedInfo;
}

TEST(ServiceObjectErrors, ThreadsFailingAtOnceEachSeeTheirOwnError) {
  auto a = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  auto b = sotest::Create<SOTestIface>("so-fixture-b", "SOTestIface");
  ASSERT_TRUE(a && b);
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // Lines up all eight threads before each failure so that their records are written at nearly the
  // same time. Every thread makes the same number of rounds; a thread that stopped early would
  // leave the others waiting.
  std::barrier sync(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads fail in module A and even ones in module B, so both copies of the recording
      // code compete for the shared store.
      SOTestIface* obj = (t % 2 ? a : b).get();
      for (int i = 0; i < kRounds; ++i) {
        // Each thread has its own range of 200 codes: thread 0 uses 1000 to 1199, and thread 3 in
        // round 5 uses 1000 + 600 + 5 = 1605. A record taken from another thread therefore always
        // shows.
        const int code = 1000 + t * kRounds + i;
        sync.arrive_and_wait();
        int32_t seen = 0;
        const std::string message = FailureOf([&] { obj->Return(code); }, &seen);
        // Counts mismatches in an atomic and leaves the one check to the main thread after the
        // joins.
        if (seen != code || message != "SOTestIface::Return() failed, code: " + std::to_string(code)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ServiceObjectErrors, TheRecordedCodesFollowTheUnsignedRule) {
  auto task = TaskImpl::CreateInstance([](TaskController*) { return 0; });
  auto lastMessage = [&] {
    ServiceObjectErrorInfo info{};
    EXPECT_EQ(task->so_GetLastErrorInfo(task.get(), &info, nullptr), 0);
    return std::wstring(info.message ? info.message : L"");
  };
  struct Case {
    int code;
    bool recorded;
  } cases[] = {{0, false}, {1, false}, {10, false}, {2, true}, {-5, true}, {11, true}};
  for (const Case& c : cases) {
    // Plants a known record first. If the code under test is not recorded, the marker with 99 is
    // still the last message; if it is, the marker has been replaced.
    ImplBase::CheckMethodImplReturnCode(99, L"Marker", L"Set", "fn", "marker.h", 1);
    // Codes are compared as unsigned, so -5 becomes 4294967291 and is recorded just as 11 is,
    // while 0, 1 and 10 leave the marker alone.
    ImplBase::CheckMethodImplReturnCode(c.code, L"Iface", L"Method", "fn", "file.h", 12);
    const std::wstring expected =
        c.recorded ? L"Iface::Method() failed, code: " + std::to_wstring(c.code) : L"Marker::Set() failed, code: 99";
    EXPECT_EQ(lastMessage(), expected) << c.code;
  }
  // The last case of the loop was 11, so its record is the one read here, and it must still stand
  // after the two nameless calls below.
  ServiceObjectErrorInfo info{};
  ASSERT_EQ(task->so_GetLastErrorInfo(task.get(), &info, nullptr), 0);
  EXPECT_EQ(info.code, 11);
  EXPECT_STREQ(info.function, "fn");
  EXPECT_STREQ(info.file, "file.h");
  EXPECT_EQ(info.line, 12u);
  // Without names nothing is recorded.
  ImplBase::CheckMethodImplReturnCode(3, nullptr, L"Method", "fn", "f", 1);
  ImplBase::CheckMethodImplReturnCode(3, L"Iface", nullptr, "fn", "f", 1);
  EXPECT_EQ(lastMessage(), L"Iface::Method() failed, code: 11");
}

TEST(ServiceObjectErrors, NestedExceptionsAnswerWithTheInnermostRecord) {
  ServiceObjectException inner(19, L"inner", "In", "in.cpp", 3);
  ServiceObjectException middle(5, L"middle", "Mid", "mid.cpp", 4, &inner);
  // The outer exception has only empty values and the middle one has real ones, yet the answers
  // come from the innermost: the chain is followed to its end, not to the first filled record.
  // GetNested alone still gives the direct neighbour.
  ServiceObjectException outer(0, L"", "", "", 0, &middle);
  EXPECT_EQ(outer.GetCode(), 19);
  EXPECT_EQ(outer.GetMessage(), L"inner");
  EXPECT_EQ(outer.GetFunction(), "In");
  EXPECT_EQ(outer.GetFile(), "in.cpp");
  EXPECT_EQ(outer.GetLine(), 3u);
  EXPECT_EQ(outer.GetNested(), &middle);
}

// The store's block may be destroyed behind a module's back (the storage's
// clean-up tells only the module that created it). Every module finds the
// block anew, and a block of a foreign size is refused.
TEST(ServiceObjectErrors, AReplacedStoreBlockIsFoundAgainAndAForeignOneRefused) {
  auto a = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  auto b = sotest::Create<SOTestIface>("so-fixture-b", "SOTestIface");
  ASSERT_TRUE(a && b);
  auto atoms = AtomTableModuleHolder::Get();
  auto destroy = atoms->GetProcAs<int (*)(uint32_t, uint32_t)>("__AtomTable_DestroySingletonStaticData");
  auto create = atoms->GetProcAs<int (*)(uint32_t, uint32_t, SLSingletonCallback, SLSingletonCallback)>(
      "__AtomTable_CreateSingletonStaticData");
  ASSERT_TRUE(destroy && create);
  // A failure before the block is destroyed makes sure that the store exists and that module A has
  // already used it.
  EXPECT_EQ(FailureOf([&] { a->Return(31); }), "SOTestIface::Return() failed, code: 31");

  // The block gone (size 1 is not its size: removed all the same).
  EXPECT_EQ(destroy(0xFFFFFFFFu, 1), 4);
  // Puts an 8-byte block under the store's id. Module A's next failure finds a block of the wrong
  // size and throws a runtime_error instead of writing a record into it.
  ASSERT_EQ(create(0xFFFFFFFFu, 8, [](void*) {}, nullptr), 0);
  try {
    a->Return(32);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Fail to get ErrorsStorage instance! Incorrect StaticDataID!");
  }
  // The foreign block has to go again, or later failures in this process would be refused as well.
  EXPECT_EQ(destroy(0xFFFFFFFFu, 8), 0);

  // A fresh store: the thread's old record is gone, new ones travel as before.
  ServiceObjectErrorInfo info{};
  // Asked through module B, which saw none of the replacement: it answers 8 for the empty store
  // and then reads what A records into it.
  EXPECT_EQ(b->so_GetLastErrorInfo(b.get(), &info, nullptr), 8);
  EXPECT_EQ(a->_Return.slot(a.get(), 33), 33);
  ASSERT_EQ(b->so_GetLastErrorInfo(b.get(), &info, nullptr), 0);
  EXPECT_STREQ(info.message, L"SOTestIface::Return() failed, code: 33");
}

}  // namespace
