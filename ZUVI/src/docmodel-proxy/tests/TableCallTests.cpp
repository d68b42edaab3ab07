// Calls through the four tables by name: a filled slot is called with the
// caller's arguments, and a missing slot or table never jumps through null —
// the raising form names the function, the trying form answers kMissingSlot.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "FakeTables.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"

namespace {

constexpr int32_t kCalled = 7;
constexpr int32_t kCount = 42;

int32_t CountInto(void*, int32_t* out) {
  *out = kCount;
  return kCalled;
}
int32_t CountIntoUnsigned(void*, uint32_t* out) {
  *out = kCount;
  return kCalled;
}
int32_t Destroy(void*) { return kCalled; }

// One function of one table, called through both forms. `raising` and
// `trying` leave what the function wrote in `out`.
struct Route {
  const char* name;
  void*** global;
  int slot;
  void* fn;
  std::function<int32_t(int32_t* out)> raising;
  std::function<int32_t(int32_t* out)> trying;
};

const Route kRoutes[] = {
    {"PDDocGetNumPages", &g_DocmodelHFT, PDDocGetNumPages_Slot, reinterpret_cast<void*>(&CountInto),
     [](int32_t* out) { return ZUVI_DOC(PDDocGetNumPages)(nullptr, out); },
     [](int32_t* out) { return ZUVI_TRY_DOC(PDDocGetNumPages, nullptr, out); }},
    {"PDPageGetNumTextBlocks", &g_PDEReadHFT, PDPageGetNumTextBlocks_Slot, reinterpret_cast<void*>(&CountInto),
     [](int32_t* out) { return ZUVI_READ(PDPageGetNumTextBlocks)(nullptr, out); },
     [](int32_t* out) { return ZUVI_TRY_READ(PDPageGetNumTextBlocks, nullptr, out); }},
    {"PDEDestroyMarkedProps", &g_PDEWriteHFT, PDEDestroyMarkedProps_Slot, reinterpret_cast<void*>(&Destroy),
     [](int32_t* out) {
       const int32_t rc = ZUVI_WRITE(PDEDestroyMarkedProps)(nullptr);
       *out = kCount;
       return rc;
     },
     [](int32_t* out) {
       const int32_t rc = ZUVI_TRY_WRITE(PDEDestroyMarkedProps, nullptr);
       if (rc == kCalled) *out = kCount;
       return rc;
     }},
    {"AFPDFieldGetType", &g_AcroFormHFT, AFPDFieldGetType_Slot, reinterpret_cast<void*>(&CountIntoUnsigned),
     [](int32_t* out) {
       uint32_t got = 0;
       const int32_t rc = ZUVI_FORMS(AFPDFieldGetType)(nullptr, &got);
       *out = static_cast<int32_t>(got);
       return rc;
     },
     [](int32_t* out) {
       uint32_t got = 0;
       const int32_t rc = ZUVI_TRY_FORMS(AFPDFieldGetType, nullptr, &got);
       *out = static_cast<int32_t>(got);
       return rc;
     }},
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

// How the function is missing: its slot is empty, or the module has no such
// table at all.
enum class Missing { kSlot, kTable };

class TableCall : public testing::TestWithParam<std::tuple<Route, Missing>> {};

TEST_P(TableCall, AFilledSlotIsCalledAndAMissingOneIsNamedOrAnsweredAsMissing) {
  const auto& [route, missing] = GetParam();
  fake::Tables tables;
  fake::Tables::Set(*route.global, route.slot, route.fn);
  int32_t out = 0;
  EXPECT_EQ(route.raising(&out), kCalled);
  EXPECT_EQ(out, kCount);
  out = 0;
  EXPECT_EQ(route.trying(&out), kCalled);
  EXPECT_EQ(out, kCount);

  if (missing == Missing::kSlot)
    fake::Tables::Set(*route.global, route.slot, nullptr);
  else
    *route.global = nullptr;
  out = 0;
  try {
    route.raising(&out);
    ADD_FAILURE() << route.name << " was called without its function";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(route.name), std::string::npos) << e.what();
  }
  EXPECT_EQ(route.trying(&out), ZUVI::kMissingSlot);
  EXPECT_EQ(out, 0) << route.name << " wrote without its function";
}

INSTANTIATE_TEST_SUITE_P(EveryTable, TableCall,
                         testing::Combine(testing::ValuesIn(kRoutes), testing::Values(Missing::kSlot, Missing::kTable)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Missing::kSlot ? "_NoSlot" : "_NoTable");
                         });

}  // namespace
