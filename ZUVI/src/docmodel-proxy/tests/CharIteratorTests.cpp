// Character iterators over a stand-in read table whose "document" is one
// string: a position is an index into it, the end one past its last
// character. The walking is the document model's; these tests cover what the
// client adds: value semantics, the comparison rules, reverse iteration,
// ranges and the exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeTables.h"
#include "ZUVI/CharIterator.h"

namespace {

using ZUVI::CharIterator;
using ZUVI::CharIteratorFactory;
using ZUVI::CharIteratorSupport;
using ZUVI::CharRange;

// The record behind the opaque handle. Copies of a handle share pos and are counted in refs; Make
// starts at one reference, which the client takes over.
struct Iter {
  int refs;
  int pos;
};
std::u32string g_text;
int g_live = 0;          // iterator records alive
int g_comparisons = 0;   // calls of Less and Equal

// Each record made here must come back through Release, which lowers g_live again.
_PDECharIterator* Make(int pos) {
  ++g_live;
  return reinterpret_cast<_PDECharIterator*>(new Iter{1, pos});
}
Iter* Of(_PDECharIterator* h) { return reinterpret_cast<Iter*>(h); }
int End() { return static_cast<int>(g_text.size()); }

_PDECharIterator* Acquire(_PDECharIterator* h) {
  if (h) ++Of(h)->refs;
  return h;
}
// Only the last release deletes the record, so a missing release leaves g_live above 0 and an
// extra one touches freed memory.
void Release(_PDECharIterator* h) {
  if (h && --Of(h)->refs == 0) {
    delete Of(h);
    --g_live;
  }
}
int32_t AtBeginDoc(_PDDocRec* d, _PDECharIterator** out) {
  if (!d || !out) return PDResultInvalidArgument;
  *out = Make(0);
  return 0;
}
int32_t AtEndDoc(_PDDocRec* d, _PDECharIterator** out) {
  if (!d || !out) return PDResultInvalidArgument;
  *out = Make(End());
  return 0;
}
// The page functions treat the whole string as one page, so document and page walks give the same
// text.
int32_t AtBeginPage(_PDPageRec* p, _PDECharIterator** out) {
  if (!p || !out) return PDResultInvalidArgument;
  *out = Make(0);
  return 0;
}
int32_t AtEndPage(_PDPageRec* p, _PDECharIterator** out) {
  if (!p || !out) return PDResultInvalidArgument;
  *out = Make(End());
  return 0;
}
// A character is one unit wide along x.
int32_t AtPoint(_PDPageRec* p, const SLPointF* pt, _PDECharIterator** out) {
  if (!p || !pt || !out) return PDResultInvalidArgument;
  // Truncation makes x = 2.5 the character at index 2. The sign is tested on x itself because -0.5
  // would also truncate to 0.
  const int k = static_cast<int>(pt->x);
  *out = (pt->x >= 0 && k < End()) ? Make(k) : nullptr;
  // A miss is a success with a null handle, which the client must turn into an empty iterator and
  // not into an exception.
  return 0;
}
int32_t Copy(_PDECharIterator* h, _PDECharIterator** out) {
  if (!h || !out) return PDResultInvalidArgument;
  *out = Make(Of(h)->pos);
  return 0;
}
int32_t Increment(_PDECharIterator* h) {
  if (!h) return PDResultInvalidArgument;
  // The end is a valid position but cannot be left forwards: with four characters pos stops at 4,
  // and a failing call does not change it.
  if (Of(h)->pos >= End()) return PDResultIndexOutOfRange;
  ++Of(h)->pos;
  return 0;
}
int32_t Decrement(_PDECharIterator* h) {
  if (!h) return PDResultInvalidArgument;
  if (Of(h)->pos <= 0) return PDResultIndexOutOfRange;
  --Of(h)->pos;
  return 0;
}
int32_t Less(_PDECharIterator* a, _PDECharIterator* b, uint8_t* flag) {
  // Counted before the arguments are checked, so any call that reaches the primitive shows up.
  ++g_comparisons;
  if (!a || !b || !flag) return PDResultInvalidArgument;
  *flag = Of(a)->pos < Of(b)->pos;
  return 0;
}
int32_t Equal(_PDECharIterator* a, _PDECharIterator* b, uint8_t* flag) {
  ++g_comparisons;
  if (!a || !b || !flag) return PDResultInvalidArgument;
  *flag = Of(a)->pos == Of(b)->pos;
  return 0;
}
int32_t Dereference(_PDECharIterator* h, int32_t* out) {
  if (!h || !out) return PDResultInvalidArgument;
  // The end position holds no character, so reading there fails although the handle is valid.
  if (Of(h)->pos >= End()) return PDResultIndexOutOfRange;
  *out = static_cast<int32_t>(g_text[Of(h)->pos]);
  return 0;
}
int32_t GoToPageWithText(_PDECharIterator* h, _PDECharIterator** out) {
  if (!h || !out) return PDResultInvalidArgument;
  *out = Make(g_text.empty() ? End() : Of(h)->pos);
  return 0;
}

// Fills the read table with the functions above for each test. TearDown runs after the test body's
// local iterators are destroyed and while tables_ still exists, so g_live must be back at 0 by
// then.
class CharIteratorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Four characters, one of them outside ASCII, so positions run from 0 to 4.
    g_text = U"ab\u00e9d";
    g_live = 0;
    g_comparisons = 0;
    // Read here because tables_, a member, has been constructed by the time SetUp runs.
    void** read = g_PDEReadHFT;
    fake::Tables::Set(read, PDECharIteratorAcquire_Slot, &Acquire);
    fake::Tables::Set(read, PDECharIteratorRelease_Slot, &Release);
    fake::Tables::Set(read, PDECharIteratorAtBeginDoc_Slot, &AtBeginDoc);
    fake::Tables::Set(read, PDECharIteratorAtEndDoc_Slot, &AtEndDoc);
    fake::Tables::Set(read, PDECharIteratorAtBeginPage_Slot, &AtBeginPage);
    fake::Tables::Set(read, PDECharIteratorAtEndPage_Slot, &AtEndPage);
    fake::Tables::Set(read, PDECharIteratorAtPoint_Slot, &AtPoint);
    fake::Tables::Set(read, PDECharIteratorCopy_Slot, &Copy);
    fake::Tables::Set(read, PDECharIteratorIncrement_Slot, &Increment);
    fake::Tables::Set(read, PDECharIteratorDecrement_Slot, &Decrement);
    fake::Tables::Set(read, PDECharIteratorLess_Slot, &Less);
    fake::Tables::Set(read, PDECharIteratorEqual_Slot, &Equal);
    fake::Tables::Set(read, PDECharIteratorDereference_Slot, &Dereference);
    fake::Tables::Set(read, PDECharIteratorGoToPageWithText_Slot, &GoToPageWithText);
  }
  // Every handle the client made was released.
  void TearDown() override { EXPECT_EQ(g_live, 0); }

  // The member's own address serves as a non-null handle; the functions above test it only for
  // null and never follow it.
  _PDDocRec* doc_ = reinterpret_cast<_PDDocRec*>(&doc_);
  _PDPageRec* page_ = reinterpret_cast<_PDPageRec*>(&page_);
  fake::Tables tables_;
};

// Runs f and returns the exception for inspection. An exception of another type passes through and
// fails the test by itself.
template <class F>
ServiceObjectException Failure(F&& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e;
  }
  // Not fatal: the caller goes on with a default exception.
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

void ExpectFailure(const ServiceObjectException& e, int32_t code, const char* function, const wchar_t* message) {
  EXPECT_EQ(e.GetCode(), code);
  EXPECT_EQ(e.GetFunction(), function);
  EXPECT_EQ(e.GetMessage(), message);
  // The path must name the client source. This test's own path has "tests/" in between and would
  // not match.
  EXPECT_NE(e.GetFile().find("docmodel-proxy/CharIterator"), std::string::npos) << e.GetFile();
}

// Pins down the answers of the six operators for the handle pairs the client settles alone and for
// one pair it must ask the model about.
TEST_F(CharIteratorTest, OperatorsOnSharedEmptyAndDistinctHandles) {
  CharIterator a = CharIteratorFactory::CreateBeginPage(page_);
  // With false the iterator adds its own reference to the handle; with true it would take over the
  // one that a already owns.
  CharIterator shared(a.getHandle(), false);  // one handle, two owners
  CharIterator distinct(a);                   // a clone at the same position
  CharIterator empty, empty2;
  ++distinct;  // moved there and back on its own
  --distinct;
  struct Case {
    const char* what;
    const CharIterator& x;
    const CharIterator& y;
    bool eq, ne, lt, gt, le, ge;
    // Whether at least one of the six operators reached Less or Equal.
    bool asksTheModel;
  } cases[] = {
      {"itself", a, a, true, false, true, false, true, false, false},
      {"shared handle", a, shared, true, false, true, false, true, false, false},
      {"two empty", empty, empty2, true, false, true, false, true, false, false},
      {"empty and not", empty, a, false, true, false, true, false, true, false},
      {"not and empty", a, empty, false, true, false, true, false, true, false},
      {"distinct handles, one position", a, distinct, true, false, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so the count covers only this pair.
    g_comparisons = 0;
    EXPECT_EQ(c.x == c.y, c.eq);
    EXPECT_EQ(c.x != c.y, c.ne);
    EXPECT_EQ(c.x < c.y, c.lt);
    EXPECT_EQ(c.x > c.y, c.gt);
    EXPECT_EQ(c.x <= c.y, c.le);
    EXPECT_EQ(c.x >= c.y, c.ge);
    EXPECT_EQ(g_comparisons > 0, c.asksTheModel);
  }
  // Strictly ordered positions, 0 and 1, checked from both sides.
  CharIterator next(a);
  ++next;
  EXPECT_TRUE(a < next && a <= next && a != next && next > a && next >= a);
  EXPECT_FALSE(next < a || next <= a || a == next || a > next || a >= next);
}

TEST_F(CharIteratorTest, WalkingForwardAndBackReturnsToTheStart) {
  const CharIterator begin = CharIteratorFactory::CreateBeginDocument(doc_);
  const CharIterator end = CharIteratorFactory::CreateEndDocument(doc_);
  std::u32string forward;
  // A clone, so the walk leaves begin where it is for the way back.
  CharIterator it(begin);
  int steps = 0;
  // Four characters take four steps, and the walk back below must count the same.
  for (; it != end; ++it, ++steps) forward.push_back(*it);
  EXPECT_EQ(forward, g_text);
  int back = 0;
  while (it != begin) --it, ++back;
  EXPECT_EQ(back, steps);
  EXPECT_TRUE(it == begin);

  // The reverse factories give the same characters backwards.
  std::u32string reversed;
  for (auto r = CharIteratorFactory::CreateRBeginDocument(doc_), rend = CharIteratorFactory::CreateREndDocument(doc_);
       r != rend; ++r)
    reversed.push_back(*r);
  EXPECT_EQ(reversed, std::u32string(g_text.rbegin(), g_text.rend()));
  // The string constructor walks the reverse iterators itself, which also checks that they work as
  // standard iterators.
  std::u32string page(CharIteratorFactory::CreateRBeginPage(page_), CharIteratorFactory::CreateREndPage(page_));
  EXPECT_EQ(page, reversed);
}

TEST_F(CharIteratorTest, ADocumentWithoutTextBeginsAtItsEnd) {
  g_text.clear();
  // Both are at position 0 but have separate handles, so the model's Equal gives the answer.
  EXPECT_TRUE(CharIteratorFactory::CreateBeginDocument(doc_) == CharIteratorFactory::CreateEndDocument(doc_));
  const CharIterator from = CharIteratorSupport::GoToPageWithText(CharIteratorFactory::CreateBeginPage(page_));
  EXPECT_TRUE(from == CharIteratorFactory::CreateEndDocument(doc_));
}

// A copy gets a new handle, while a move passes on the old one with its reference count unchanged.
TEST_F(CharIteratorTest, CopiesCloneMovesHandOver) {
  CharIterator a = CharIteratorFactory::CreateBeginPage(page_);
  CharIterator copy(a);
  EXPECT_NE(copy.getHandle(), a.getHandle());
  ++copy;
  EXPECT_EQ(*a, U'a');  // the original did not move
  EXPECT_EQ(*copy, U'b');

  // Noted before the move, since a is empty afterwards.
  _PDECharIterator* handle = a.getHandle();
  CharIterator moved(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(moved.getHandle(), handle);
  // Still one reference: the move neither acquired the handle nor made a second one.
  EXPECT_EQ(Of(handle)->refs, 1);

  // A descriptor shares the position; a copy of the descriptor does not.
  ZUVI::CharIteratorDescriptor shared = moved.GetDescriptor();
  CharIterator clone(shared);
  ++moved;
  // The shared descriptor sees the step because there is only one record, while the clone below
  // stays at 'a'.
  EXPECT_EQ(Of(shared.get())->pos, 1);
  EXPECT_EQ(*clone, U'a');

  // Going through a reference, both assignments below meet their self check, and the handle must
  // survive.
  CharIterator& self = moved;
  moved = self;
  moved = std::move(self);
  EXPECT_EQ(moved.getHandle(), handle);
  // The handle that copy held before is released here; TearDown would notice if it were not.
  copy = moved;
  EXPECT_NE(copy.getHandle(), handle);
  EXPECT_TRUE(copy == moved);
}

// Tells the client's own failures, which carry a message, from the model's, whose code is passed
// on with an empty one.
TEST_F(CharIteratorTest, EmptyAndFailingIteratorsThrow) {
  CharIterator empty;
  ExpectFailure(Failure([&] { ++empty; }), PDResultMissingObject, "IncOrDed", L"Not initialized");
  ExpectFailure(Failure([&] { --empty; }), PDResultMissingObject, "IncOrDed", L"Not initialized");
  ExpectFailure(Failure([&] { (void)*empty; }), PDResultMissingObject, "Dereference", L"Not initialized");

  // Past either end the model's answer is passed on.
  CharIterator end = CharIteratorFactory::CreateEndPage(page_);
  // The handle is valid at position 4, so the null test passes and the refusal comes from the
  // model.
  ExpectFailure(Failure([&] { ++end; }), PDResultIndexOutOfRange, "IncOrDed", L"");
  ExpectFailure(Failure([&] { (void)*end; }), PDResultIndexOutOfRange, "Dereference", L"");
  CharIterator begin = CharIteratorFactory::CreateBeginPage(page_);
  ExpectFailure(Failure([&] { --begin; }), PDResultIndexOutOfRange, "IncOrDed", L"");

  // Null documents and pages: the model's 3.
  ExpectFailure(Failure([&] { CharIteratorFactory::CreateBeginDocument(nullptr); }), PDResultInvalidArgument,
                "CreateBeginOrEndDoc", L"");
  ExpectFailure(Failure([&] { CharIteratorFactory::CreateEndPageDescriptor(nullptr); }), PDResultInvalidArgument,
                "CreateBeginOrEndPageDescriptor", L"");
  ExpectFailure(Failure([&] { CharIteratorFactory::CreateByPoint(nullptr, SLPointF{0, 0}); }),
                PDResultInvalidArgument, "CreateByPoint", L"");
  ExpectFailure(Failure([&] { CharIteratorSupport::GoToPageWithText(nullptr); }), PDResultInvalidArgument,
                "GoToPageWithText", L"");
  // A null function is refused before any call, with the client's own message.
  ExpectFailure(Failure([&] { CharIteratorFactory::CreateBeginOrEndDoc(doc_, nullptr); }), PDResultInvalidArgument,
                "CreateBeginOrEndDoc", L"Bad param");
  ExpectFailure(Failure([&] { CharIteratorFactory::CreateBeginOrEndPageDescriptor(page_, nullptr); }),
                PDResultInvalidArgument, "CreateBeginOrEndPageDescriptor", L"Bad param");

  // Without the comparison primitive nothing can be compared, not even
  // an iterator with itself.
  fake::Tables::Set(g_PDEReadHFT, PDECharIteratorLess_Slot, nullptr);
  ExpectFailure(Failure([&] { (void)(begin < begin); }), PDResultInvalidArgument, "LessOrEqual", L"Bad param");
  // The constructor orders its ends, so it needs Less too. The ends already cloned are released
  // when it throws.
  ExpectFailure(Failure([&] { (void)CharRange(begin, end); }), PDResultInvalidArgument, "LessOrEqual", L"Bad param");
}

TEST_F(CharIteratorTest, ByPointFindsTheCharacterOrNothing) {
  // x = 2.5 gives index 2 in the four-character text.
  CharIterator hit = CharIteratorFactory::CreateByPoint(page_, SLPointF{2.5f, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, U'\u00e9');
  EXPECT_FALSE(CharIteratorFactory::CreateByPoint(page_, SLPointF{40, 0}));
  // The base is at index 2, so the reverse iterator reads index 1.
  auto r = CharIteratorFactory::CreateRByPoint(page_, SLPointF{2.5f, 0});
  EXPECT_EQ(*r, U'b');  // the character before the base
}

TEST_F(CharIteratorTest, RangesKeepBeginFirst) {
  EXPECT_TRUE(CharRange().empty());
  const CharIterator begin = CharIteratorFactory::CreateBeginPage(page_);
  const CharIterator end = CharIteratorFactory::CreateEndPage(page_);
  // Passed in the wrong order on purpose; the constructor exchanges the ends.
  CharRange range(end, begin);
  EXPECT_TRUE(range.Begin() == begin);
  EXPECT_TRUE(range.End() == end);
  EXPECT_FALSE(range.empty());
  EXPECT_TRUE(CharRange(begin, begin).empty());
  // One empty end is enough to make the range empty, although the other is set.
  EXPECT_TRUE(CharRange(begin, CharIterator()).empty());
  // Changed through its ends, it is put in order again only on request.
  CharRange copy(range);
  // Begin and End give access to the members themselves, so this swap reorders the range behind
  // its back.
  std::swap(copy.Begin(), copy.End());
  EXPECT_TRUE(copy.Begin() == end);
  copy._Normalize();
  EXPECT_TRUE(copy.Begin() == begin);
}

TEST_F(CharIteratorTest, PagesAndCountsThroughTheDocumentTable) {
  int docCalls = 0;
  // The table takes plain function pointers, so the lambdas below cannot capture docCalls; they
  // reach it through this static pointer.
  static int* calls = nullptr;
  calls = &docCalls;
  fake::Tables::Count<ZUVI::_Detail::PDPageTraits>();
  fake::Tables::Set(g_DocmodelHFT, PDDocGetNumPages_Slot, +[](_PDDocRec* d, int32_t* n) -> int32_t {
    ++*calls;
    if (!d) return PDResultInvalidArgument;
    *n = 3;
    return 0;
  });
  fake::Tables::Set(g_DocmodelHFT, PDDocAcquirePage_Slot, +[](_PDDocRec* d, int32_t i, _PDPageRec** out) -> int32_t {
    ++*calls;
    if (!d || i < 0) return PDResultInvalidArgument;
    // Three pages, so 2 is the last valid index and 3 the first one refused.
    if (i >= 3) return PDResultIndexOutOfRange;
    *out = fake::NewHandle<_PDPageRec*>();
    return 0;
  });
  EXPECT_EQ(CharIteratorSupport::GetPageCount(doc_), 3u);
  {
    ZUVI::Page page = CharIteratorSupport::GetPageByIndex(doc_, 2);
    // One reference: the page took over the one from the acquire call and added none.
    EXPECT_EQ(fake::Refs(page.get()), 1);
  }
  ExpectFailure(Failure([&] { CharIteratorSupport::GetPageByIndex(doc_, 3); }), PDResultIndexOutOfRange,
                "GetPageByIndex", L"");
  // Past INT32_MAX is past every page, not a negative index.
  ExpectFailure(Failure([&] { CharIteratorSupport::GetPageByIndex(doc_, 0x80000000u); }), PDResultIndexOutOfRange,
                "GetPageByIndex", L"");
  ExpectFailure(Failure([&] { CharIteratorSupport::GetPageCount(nullptr); }), PDResultInvalidArgument, "GetPageCount",
                L"");
  // Two page counts and the lookups of 2 and 3 make four. The index 0x80000000 was refused before
  // the table was called.
  EXPECT_EQ(docCalls, 4);
}

}  // namespace
