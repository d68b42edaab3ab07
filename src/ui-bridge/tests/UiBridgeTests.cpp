// The "UiBridge" mailbox, through the window kit's client functions and
// through the service object itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "service-common/ServiceProviderClient.h"
#include "ui/UiBridgeClient.h"

namespace {

constexpr int32_t kNoRecord = 2;
constexpr int32_t kBadParam = 3;
constexpr int32_t kAlreadyPresent = 12;

// 0 means that f returned without an exception; the value of a call inside f is dropped.
int32_t Code(const std::function<void()>& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return 0;
}

// The mailbox belongs to the process while the tests' records are locals. Emptying it on the way
// out, also after a failed ASSERT, keeps a dangling pointer from the next test.
struct Emptied {
  ~Emptied() { UI::StopUiBridge(); }
};

TEST(UiBridge, StartGetStopFollowTheRecordsLife) {
  Emptied emptied;
  IUiBridge first, second;
  EXPECT_EQ(Code([] { UI::GetIUiBridge(); }), kNoRecord);
  EXPECT_EQ(Code([] { UI::StartUiBridge(nullptr); }), kBadParam);
  EXPECT_EQ(Code([] { UI::GetIUiBridge(); }), kNoRecord) << "a refused null left the mailbox empty";
  EXPECT_EQ(UI::StartUiBridge(&first), 0);
  EXPECT_EQ(UI::GetIUiBridge(), &first);
  EXPECT_EQ(Code([&] { UI::StartUiBridge(&second); }), kAlreadyPresent);
  // The occupied check comes before the null check: null gives 3 on an empty mailbox, as above,
  // but 12 on a full one.
  EXPECT_EQ(Code([] { UI::StartUiBridge(nullptr); }), kAlreadyPresent);
  EXPECT_EQ(UI::GetIUiBridge(), &first) << "the first record stays";
  EXPECT_EQ(UI::StopUiBridge(), 0);
  EXPECT_EQ(Code([] { UI::GetIUiBridge(); }), kNoRecord);
  EXPECT_EQ(UI::StopUiBridge(), 0) << "stopping an empty mailbox is fine";
  EXPECT_EQ(UI::StartUiBridge(&second), 0);
  EXPECT_EQ(UI::GetIUiBridge(), &second);
}

TEST(UiBridge, TheServiceHasThreeSlotsAndRefusesANullOut) {
  auto service = SP::GetServiceAs<UiBridge>("UiBridge");
  ASSERT_TRUE(service);
  EXPECT_EQ(std::string(service->so_name), "UiBridge");
  EXPECT_EQ(service->so_size, 3 * sizeof(void*));
  // In this method the null check comes first, so the code is 3 although the mailbox is empty.
  EXPECT_EQ(Code([&] { service->GetIUiBridge(nullptr); }), kBadParam);
  // One object for the process: what one lookup deposits the next finds.
  Emptied emptied;
  IUiBridge record;
  ASSERT_EQ(service->StartUiBridge(&record), 0);
  EXPECT_EQ(UI::GetIUiBridge(), &record);
  EXPECT_EQ(sizeof(IUiBridge), kIUiBridgeWords * sizeof(void*));
}

TEST(UiBridge, AWorkerThreadFindsTheRecordAndTheAtomOnce) {
  Emptied emptied;
  IUiBridge record;
  ASSERT_EQ(UI::StartUiBridge(&record), 0);
  // Plain variables suffice: the worker alone writes them while it runs, and the join orders those
  // writes before the reads.
  IUiBridge* seen = nullptr;
  uint32_t atom = 0;
  std::thread worker([&] {
    seen = UI::GetIUiBridge();
    atom = UI::atom_UiBridge();
  });
  worker.join();
  EXPECT_EQ(seen, &record);
  EXPECT_EQ(atom, UI::atom_UiBridge());
  EXPECT_NE(atom, 0xFFFFFFFFu);
  uint32_t expected = 0;
  // The same string gives the same atom, whoever asks for it.
  SLGetAtomFromString("UiBridge", &expected);
  EXPECT_EQ(atom, expected);
}

}  // namespace
