/*
 * Holds the fixed table of business stamps and the hash by which stamps are matched by name.
 * BuildBusinessStamps numbers the rows in order and BusinessStamps keeps the resulting map; the
 * reference at the end of the code forces that first build while the module loads.
 */
#include "StampItem.h"

#include <iterator>

#include "bl/AnnotService.h"

namespace review {

namespace {

constexpr uint32_t kHashStep = 0x9E3779B9u;
constexpr unsigned kHashShiftLeft = 6;
constexpr unsigned kHashShiftRight = 2;

struct BusinessRow {
  const wchar_t* name;
  const wchar_t* trueName;
};

// In identifier order; identifier n is the document model's business icon n.
constexpr BusinessRow kBusinessRows[] = {
    {L"approved", L"Approved"},
    {L"experimental", L"Experimental"},
    {L"not-approved", L"NotApproved"},
    {L"as-is", L"AsIs"},
    {L"expired", L"Expired"},
    {L"not-for-public-release", L"NotForPublicRelease"},
    {L"confidential", L"Confidential"},
    {L"final", L"Final"},
    {L"sold", L"Sold"},
    {L"departmental", L"Departmental"},
    {L"for-comment", L"ForComment"},
    {L"top-secret", L"TopSecret"},
    {L"draft", L"Draft"},
    {L"for-public-release", L"ForPublicRelease"},
    {L"completed", L"Completed"},
    {L"information-only", L"InformationOnly"},
    {L"preliminary-results", L"PreliminaryResults"},
    {L"void", L"Void"},
};

BussinesStampItemStore BuildBusinessStamps() {
  BussinesStampItemStore table;
  // An identifier is a row's position: approved is 0 and void is 17. Moving a row would renumber
  // the stamps.
  uint32_t id = 0;
  for (const BusinessRow& row : kBusinessRows)
    table.emplace(id++, std::make_shared<BussinesStampItem>(row.name, row.trueName));
  return table;
}

}  // namespace

// Arithmetic wraps at 32 bits and case is not folded. An empty name hashes to 0; "a" (0x61) gives
// 0x61 + 0x9E3779B9 = 0x9E377A1A, since h is still 0 in the first round.
uint32_t StampNameHash(const std::wstring& name) {
  uint32_t h = 0;
  for (const wchar_t c : name)
    h ^= static_cast<uint32_t>(c) + kHashStep + (h << kHashShiftLeft) + (h >> kHashShiftRight);
  return h;
}

const BussinesStampItemStore& BusinessStamps() {
  static_assert(std::size(kBusinessRows) == kBLBusinessStampCount, "eighteen business stamps");
  static const BussinesStampItemStore table = BuildBusinessStamps();
  return table;
}

}  // namespace review

namespace {
// Built while the module loads, before any of its services exists.
[[maybe_unused]] const review::BussinesStampItemStore& g_builtAtLoad = review::BusinessStamps();
}  // namespace
