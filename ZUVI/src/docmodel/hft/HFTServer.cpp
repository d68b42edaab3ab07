/*
 * Builds four arrays of function pointers, one entry per slot, and hands them out by address. The
 * same macro lists fill the arrays and feed the compile-time checks on slot order and count.
 * ProvideHFT runs a server's InitTable on the first request and returns that array from then on.
 * The server frees it on destruction, so a caller must not use the address after that.
 */
#include "hft/HFTServer.h"

#include <array>

#include "ZUVI/details/HFTServices.h"
#include "hft/FieldSupport.h"
#include "hft/Functions.h"

namespace DazedIver {

namespace {

// Slot numbers run 0, 1, 2, ... in list order, so the list is the table.
#define ZUVI_SLOT_NUMBER(slot, ret, name, params) slot,
// Slots 0, 1, 3 fail at index 2. A list that is one entry short leaves a trailing 0 in the array,
// which fails as well.
template <std::size_t N>
constexpr bool InOrder(const std::array<int, N>& slots) {
  for (std::size_t i = 0; i < N; ++i)
    if (slots[i] != int(i)) return false;
  return true;
}
constexpr std::array<int, ZUVIDocmodelSlotCount> kDocmodelSlots{
    ZUVI_EVERY_SLOT(ZUVI_DOCMODEL_TABLE, ZUVI_SLOT_NUMBER)};
constexpr std::array<int, ZUVIPDEReadSlotCount> kPDEReadSlots{ZUVI_EVERY_SLOT(ZUVI_PDEREAD_TABLE, ZUVI_SLOT_NUMBER)};
constexpr std::array<int, ZUVIPDEWriteSlotCount> kPDEWriteSlots{
    ZUVI_EVERY_SLOT(ZUVI_PDEWRITE_TABLE, ZUVI_SLOT_NUMBER)};
constexpr std::array<int, ZUVIAcroFormSlotCount> kAcroFormSlots{
    ZUVI_EVERY_SLOT(ZUVI_ACROFORM_TABLE, ZUVI_SLOT_NUMBER)};
#undef ZUVI_SLOT_NUMBER
static_assert(InOrder(kDocmodelSlots) && InOrder(kPDEReadSlots) && InOrder(kPDEWriteSlots) &&
              InOrder(kAcroFormSlots));
static_assert(ZUVIDocmodelSlotCount == ZUVI::kDocmodelTableSize);
static_assert(ZUVIPDEReadSlotCount == ZUVI::kPDEReadTableSize);
static_assert(ZUVIPDEWriteSlotCount == ZUVI::kPDEWriteTableSize);
static_assert(ZUVIAcroFormSlotCount == ZUVI::kAcroFormTableSize);

// The function's type is lost here, so a caller must cast the entry back to the exact signature of
// its slot.
#define ZUVI_STORE_SLOT(slot, ret, name, params) table[slot] = reinterpret_cast<void*>(&name);

}  // namespace

HFTServer::~HFTServer() { delete[] table_; }

int HFTServer::ProvideHFT(void*** out) {
  if (!out) return PDResultInvalidArgument;
  // Concurrent first callers wait for one build; if InitTable throws, the flag stays unset and the
  // next call tries again.
  std::call_once(built_, [this] { table_ = InitTable(); });
  *out = table_;
  return PDResultOK;
}

void** DocmodelHFTServer::InitTable() {
  void** table = new void*[ZUVIDocmodelSlotCount];
  ZUVI_EVERY_SLOT(ZUVI_DOCMODEL_TABLE, ZUVI_STORE_SLOT)
  return table;
}

void** PDEReadHFTServer::InitTable() {
  void** table = new void*[ZUVIPDEReadSlotCount];
  ZUVI_EVERY_SLOT(ZUVI_PDEREAD_TABLE, ZUVI_STORE_SLOT)
  return table;
}

void** PDEWriteHFTServer::InitTable() {
  void** table = new void*[ZUVIPDEWriteSlotCount];
  ZUVI_EVERY_SLOT(ZUVI_PDEWRITE_TABLE, ZUVI_STORE_SLOT)
  return table;
}

void** AcroFormHFTServer::InitTable() {
  // The field types are reported as atoms made once, with the table.
  fields::InternKindAtoms();
  void** table = new void*[ZUVIAcroFormSlotCount];
  ZUVI_EVERY_SLOT(ZUVI_ACROFORM_TABLE, ZUVI_STORE_SLOT)
  return table;
}

}  // namespace DazedIver
