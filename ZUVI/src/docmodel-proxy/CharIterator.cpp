/*
 * Walks the characters of a document or page through handles that the read table creates, moves
 * and compares. CharIteratorFactory asks the table for a raw handle and gives it an owner,
 * CharIterator holds one such handle and steps it in place, and CharRange keeps two iterators in
 * order. Copies go through CloneDescriptor, so a copied iterator moves on its own. The tables are
 * looked up again at each call, and a non-zero result leaves as a ServiceObjectException that
 * names the operation.
 */
#include "ZUVI/CharIterator.h"

#include <utility>

#include "service-common/service_object.h"

namespace ZUVI {

namespace {

using Descriptor = CharIteratorDescriptor;

// The line comes from the caller because __LINE__ in this body would name the helper. The function
// name is passed as text too, and it need not match the C++ name: Step reports "IncOrDed" for both
// directions.
[[noreturn]] void Throw(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}

// A table function, or null when the module has no such table.
#define ZUVI_READ_FN(Name) _Detail::TableFunction<Name##_Proc>(g_PDEReadHFT, Name##_Slot)
// Both macros read the global at each use, so a table that is bound or dropped later is seen by
// the next call.
#define ZUVI_DOC_FN(Name) _Detail::TableFunction<Name##_Proc>(g_DocmodelHFT, Name##_Slot)

// A table function's non-zero result, thrown with an empty message. A missing
// table answers as for a missing object.
#define ZUVI_CHECKED(function, fn, ...)                                           \
  do {                                                                            \
    const int32_t rc = (fn) ? (fn)(__VA_ARGS__) : int32_t{PDResultMissingObject}; \
    if (rc != PDResultOK) Throw(rc, L"", function, __LINE__);                     \
  } while (0)

// The comparison primitives, Less and Equal, answer through a flag and a
// result code.
bool Compare(int32_t (*primitive)(_PDECharIterator*, _PDECharIterator*, uint8_t*), _PDECharIterator* a,
             _PDECharIterator* b) {
  // The primitive writes a byte, and a non-zero byte counts as true. The flag is read only after
  // the result code has been checked.
  uint8_t flag = 0;
  const int32_t rc = primitive(a, b, &flag);
  if (rc != PDResultOK) Throw(rc, L"", "LessOrEqual", __LINE__);
  return flag != 0;
}

// Holds the checks that Less and Equal share; the primitive decides only for two different,
// non-null handles.
template <class Primitive>
bool LessOrEqual(const Descriptor& a, const Descriptor& b, Primitive primitive) {
  // Tested before the handles, so a missing primitive throws even where the answer would need no
  // call.
  if (!primitive) Throw(PDResultInvalidArgument, L"Bad param", "LessOrEqual", __LINE__);
  // One handle on both sides, or two nulls, answers true for either primitive without asking the
  // model.
  if (a.get() == b.get()) return true;
  // Exactly one side is null here. The answer is false whichever side it is, and the primitive
  // never receives a null handle.
  if (!a.get() || !b.get()) return false;
  return Compare(primitive, a.get(), b.get());
}

bool Less(const Descriptor& a, const Descriptor& b) { return LessOrEqual(a, b, ZUVI_READ_FN(PDECharIteratorLess)); }
bool Equal(const Descriptor& a, const Descriptor& b) {
  return LessOrEqual(a, b, ZUVI_READ_FN(PDECharIteratorEqual));
}

// Moves the handle in place, so other descriptors that share it see the new position. The null
// test gives an empty iterator its own message, while a failure in the model carries an empty one.
template <class Proc>
void Step(Descriptor& descriptor, Proc fn) {
  if (!descriptor.get()) Throw(PDResultMissingObject, L"Not initialized", "IncOrDed", __LINE__);
  ZUVI_CHECKED("IncOrDed", fn, descriptor.get());
}

}  // namespace

// ---- CharIterator

CharIterator::CharIterator(const Descriptor& descriptor) : descriptor_(CharIteratorFactory::CloneDescriptor(descriptor)) {}

// The handle is cloned, not shared: stepping the copy must not move the original. An empty
// iterator copies to an empty one.
CharIterator::CharIterator(const CharIterator& other)
    : descriptor_(CharIteratorFactory::CloneDescriptor(other.descriptor_)) {}

CharIterator& CharIterator::operator=(const CharIterator& other) {
  if (this == &other) return *this;
  // The clone comes first: a failing copy leaves this iterator as it was.
  Descriptor clone = CharIteratorFactory::CloneDescriptor(other.descriptor_);
  // The handle held until now is given up only here, once the clone exists.
  descriptor_ = std::move(clone);
  return *this;
}

// Hands the handle over without a clone, so no table copy can fail here. Self-assignment leaves
// the descriptor untouched.
CharIterator& CharIterator::operator=(CharIterator&& other) noexcept {
  if (this != &other) descriptor_ = std::move(other.descriptor_);
  return *this;
}

uint32_t CharIterator::Dereference() const {
  if (!descriptor_.get()) Throw(PDResultMissingObject, L"Not initialized", "Dereference", __LINE__);
  int32_t code = 0;
  // The macro evaluates its fn argument twice, once to test it and once to call it, so that
  // argument must have no side effects.
  ZUVI_CHECKED("Dereference", ZUVI_READ_FN(PDECharIteratorDereference), descriptor_.get(), &code);
  return static_cast<uint32_t>(code);
}

CharIterator& CharIterator::operator++() {
  Step(descriptor_, ZUVI_READ_FN(PDECharIteratorIncrement));
  return *this;
}

CharIterator& CharIterator::operator--() {
  Step(descriptor_, ZUVI_READ_FN(PDECharIteratorDecrement));
  return *this;
}

CharIterator CharIterator::operator++(int) {
  // Each postfix step costs a clone. It is made before the move, so a failing clone leaves the
  // position unchanged, and a failing step releases the clone on the way out.
  CharIterator before(*this);
  ++*this;
  return before;
}

CharIterator CharIterator::operator--(int) {
  CharIterator before(*this);
  --*this;
  return before;
}

bool CharIterator::operator==(const CharIterator& o) const { return Equal(descriptor_, o.descriptor_); }
bool CharIterator::operator!=(const CharIterator& o) const { return !Equal(descriptor_, o.descriptor_); }
bool CharIterator::operator<(const CharIterator& o) const { return Less(descriptor_, o.descriptor_); }
bool CharIterator::operator>=(const CharIterator& o) const { return !Less(descriptor_, o.descriptor_); }
// Takes up to two questions to the model, Less and then Equal. When exactly one side is empty both
// are false, so the result is true in either direction.
bool CharIterator::operator>(const CharIterator& o) const {
  if (Less(descriptor_, o.descriptor_)) return false;
  return !Equal(descriptor_, o.descriptor_);
}
// For two handles at one position Less is false and Equal is true, so > is false and this is true.
bool CharIterator::operator<=(const CharIterator& o) const { return !(*this > o); }

// ---- CharRange

CharRange::CharRange(const CharIterator& begin, const CharIterator& end) : begin_(begin), end_(end) { _Normalize(); }

// Both ends are cloned and then ordered, so a range whose ends were changed by hand into the wrong
// order yields a copy in the right order.
CharRange::CharRange(const CharRange& other) : begin_(other.begin_), end_(other.end_) { _Normalize(); }

CharRange& CharRange::operator=(const CharRange& other) {
  if (this == &other) return *this;
  // All cloning and comparing that can throw happens in the copy. The swaps then exchange handles,
  // and the old ones are released with the copy.
  CharRange copy(other);
  std::swap(begin_.descriptor_, copy.begin_.descriptor_);
  std::swap(end_.descriptor_, copy.end_.descriptor_);
  return *this;
}

bool CharRange::empty() const {
  // Needed before the comparison: one empty end against a set one compares unequal, and the range
  // would pass for one with text. It also lets a default range answer without the table.
  if (!begin_ || !end_) return true;
  return begin_ == end_;
}

void CharRange::_Normalize() {
  // Exchanges the handles themselves, so no clone is made.
  if (begin_ > end_) std::swap(begin_.descriptor_, end_.descriptor_);
}

// ---- CharIteratorFactory

Descriptor CharIteratorFactory::CloneDescriptor(const Descriptor& descriptor) {
  // Nothing to clone is not an error, which is what makes empty iterators copyable.
  if (!descriptor.get()) return Descriptor();
  _PDECharIterator* raw = nullptr;
  auto fn = ZUVI_READ_FN(PDECharIteratorCopy);
  const int32_t rc = fn ? fn(descriptor.get(), &raw) : int32_t{PDResultMissingObject};
  // Owned before the result is checked, so a handle written by a failing call is released when the
  // exception leaves.
  Descriptor clone(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "CloneDescriptor", __LINE__);
  return clone;
}

// Serves both ends of the document, since the two table functions share one signature. A module
// without the table arrives here with a null function and gets PDResultInvalidArgument, not the
// PDResultMissingObject of the other calls.
CharIterator CharIteratorFactory::CreateBeginOrEndDoc(_PDDocRec* document, PDECharIteratorAtBeginDoc_Proc function) {
  if (!function) Throw(PDResultInvalidArgument, L"Bad param", "CreateBeginOrEndDoc", __LINE__);
  _PDECharIterator* raw = nullptr;
  const int32_t rc = function(document, &raw);
  const Descriptor temporary(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "CreateBeginOrEndDoc", __LINE__);
  // The constructor clones, so the table makes two handles and the temporary's is released on
  // return.
  return CharIterator(temporary);
}

Descriptor CharIteratorFactory::CreateBeginOrEndPageDescriptor(_PDPageRec* page,
                                                              PDECharIteratorAtBeginPage_Proc function) {
  if (!function) Throw(PDResultInvalidArgument, L"Bad param", "CreateBeginOrEndPageDescriptor", __LINE__);
  _PDECharIterator* raw = nullptr;
  const int32_t rc = function(page, &raw);
  Descriptor temporary(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "CreateBeginOrEndPageDescriptor", __LINE__);
  // Returned as the owner itself, without a clone; CreateBeginPage and CreateEndPage add one when
  // they wrap it.
  return temporary;
}

CharIterator CharIteratorFactory::CreateBeginDocument(_PDDocRec* document) {
  return CreateBeginOrEndDoc(document, ZUVI_READ_FN(PDECharIteratorAtBeginDoc));
}
CharIterator CharIteratorFactory::CreateEndDocument(_PDDocRec* document) {
  return CreateBeginOrEndDoc(document, ZUVI_READ_FN(PDECharIteratorAtEndDoc));
}
CharIteratorFactory::ReverseIterator CharIteratorFactory::CreateRBeginDocument(_PDDocRec* document) {
  // Reverse walks swap the ends: a reverse iterator reads the character before its base, so the
  // reverse begin is built on the end.
  return ReverseIterator(CreateEndDocument(document));
}
CharIteratorFactory::ReverseIterator CharIteratorFactory::CreateREndDocument(_PDDocRec* document) {
  return ReverseIterator(CreateBeginDocument(document));
}

Descriptor CharIteratorFactory::CreateBeginPageDescriptor(_PDPageRec* page) {
  return CreateBeginOrEndPageDescriptor(page, ZUVI_READ_FN(PDECharIteratorAtBeginPage));
}
Descriptor CharIteratorFactory::CreateEndPageDescriptor(_PDPageRec* page) {
  return CreateBeginOrEndPageDescriptor(page, ZUVI_READ_FN(PDECharIteratorAtEndPage));
}
CharIterator CharIteratorFactory::CreateBeginPage(_PDPageRec* page) {
  return CharIterator(CreateBeginPageDescriptor(page));
}
CharIterator CharIteratorFactory::CreateEndPage(_PDPageRec* page) { return CharIterator(CreateEndPageDescriptor(page)); }
CharIteratorFactory::ReverseIterator CharIteratorFactory::CreateRBeginPage(_PDPageRec* page) {
  return ReverseIterator(CreateEndPage(page));
}
CharIteratorFactory::ReverseIterator CharIteratorFactory::CreateREndPage(_PDPageRec* page) {
  return ReverseIterator(CreateBeginPage(page));
}

CharIterator CharIteratorFactory::CreateByPoint(_PDPageRec* page, SLPointF point) {
  _PDECharIterator* raw = nullptr;
  auto fn = ZUVI_READ_FN(PDECharIteratorAtPoint);
  const int32_t rc = fn ? fn(page, &point, &raw) : int32_t{PDResultMissingObject};
  const Descriptor temporary(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "CreateByPoint", __LINE__);
  // No character at the point: the temporary is empty, and so is its clone.
  return CharIterator(temporary);
}
// The base is the character at the point, so dereferencing gives the one before it.
CharIteratorFactory::ReverseIterator CharIteratorFactory::CreateRByPoint(_PDPageRec* page, SLPointF point) {
  return ReverseIterator(CreateByPoint(page, point));
}

// ---- CharIteratorSupport

uint32_t CharIteratorSupport::GetPageIndexByCharIterator(_PDECharIterator* iterator) {
  int32_t index = 0;
  ZUVI_CHECKED("GetPageIndexByCharIterator", ZUVI_READ_FN(PDECharIteratorGetPageIndex), iterator, &index);
  return static_cast<uint32_t>(index);
}

// The pointer is handed back as the table wrote it, with no owner around it; nothing here acquires
// or releases the document.
_PDDocRec* CharIteratorSupport::GetDocumentByPage(const Page& page) {
  _PDDocRec* document = nullptr;
  ZUVI_CHECKED("GetDocumentByPage", ZUVI_DOC_FN(PDPageGetDoc), page.get(), &document);
  return document;
}

Page CharIteratorSupport::GetPageByIndex(_PDDocRec* document, uint32_t index) {
  // The table takes a signed index, and reads a negative one as a bad
  // argument; an index past INT32_MAX is past every page.
  if (index > static_cast<uint32_t>(INT32_MAX)) Throw(PDResultIndexOutOfRange, L"", "GetPageByIndex", __LINE__);
  _PDPageRec* raw = nullptr;
  auto fn = ZUVI_DOC_FN(PDDocAcquirePage);
  const int32_t rc = fn ? fn(document, static_cast<int32_t>(index), &raw) : int32_t{PDResultMissingObject};
  // Takes over the reference the table acquired, before the check, so it is released on failure as
  // well.
  Page page(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "GetPageByIndex", __LINE__);
  return page;
}

uint32_t CharIteratorSupport::GetPageCount(_PDDocRec* document) {
  int32_t count = 0;
  ZUVI_CHECKED("GetPageCount", ZUVI_DOC_FN(PDDocGetNumPages), document, &count);
  return static_cast<uint32_t>(count);
}

// Only lends the handle. An empty iterator passes null on, and the table's result code decides.
CharIterator CharIteratorSupport::GoToPageWithText(const CharIterator& iterator) {
  return GoToPageWithText(iterator.getHandle());
}

CharIterator CharIteratorSupport::GoToPageWithText(_PDECharIterator* iterator) {
  _PDECharIterator* raw = nullptr;
  auto fn = ZUVI_READ_FN(PDECharIteratorGoToPageWithText);
  const int32_t rc = fn ? fn(iterator, &raw) : int32_t{PDResultMissingObject};
  const Descriptor temporary(raw, true);
  if (rc != PDResultOK) Throw(rc, L"", "GoToPageWithText", __LINE__);
  return CharIterator(temporary);
}

}  // namespace ZUVI
