// Walking the characters of a page or a document. The document model keeps
// the position in a character-iterator handle and does the stepping and
// comparing; these classes give it value semantics: a copy is a new handle at
// the same position (a descriptor is a mutable position, so copies never share
// one), and every failure is thrown as ServiceObjectException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"

typedef _PDECharIteratorRec _PDECharIterator;

namespace ZUVI {

using CharIteratorDescriptor = _Detail::WrapperBase<_PDECharIterator*, _Detail::PDECharIteratorTraits>;

class CharIterator {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = uint32_t;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = uint32_t;

  CharIterator() = default;
  // Adopts the caller's reference with takeOver, otherwise adds one: the two
  // owners then share one position.
  CharIterator(_PDECharIterator* handle, bool takeOver) : descriptor_(handle, takeOver) {}
  // A new handle at the descriptor's position.
  explicit CharIterator(const CharIteratorDescriptor& descriptor);
  CharIterator(const CharIterator& other);
  CharIterator(CharIterator&& other) noexcept = default;
  CharIterator& operator=(const CharIterator& other);
  CharIterator& operator=(CharIterator&& other) noexcept;
  ~CharIterator() = default;

  // The character code at the position.
  uint32_t operator*() const { return Dereference(); }
  uint32_t Dereference() const;
  // Step in place to the next or previous character in document order.
  CharIterator& operator++();
  CharIterator& operator--();
  CharIterator operator++(int);
  CharIterator operator--(int);

  // Order of positions as the document model decides it. Two owners of one
  // handle (two empty iterators too) are equal without asking it; an empty
  // and a non-empty iterator are unequal, and each is > and >= the other.
  bool operator==(const CharIterator& other) const;
  bool operator!=(const CharIterator& other) const;
  bool operator<(const CharIterator& other) const;
  bool operator>(const CharIterator& other) const;
  bool operator<=(const CharIterator& other) const;
  bool operator>=(const CharIterator& other) const;

  _PDECharIterator* getHandle() const { return descriptor_.get(); }
  explicit operator bool() const { return descriptor_.get() != nullptr; }
  // Shares the handle: stepping this iterator moves that descriptor too.
  CharIteratorDescriptor GetDescriptor() const { return descriptor_; }

 private:
  friend class CharRange;
  CharIteratorDescriptor descriptor_;
};

// Two iterators, begin not after end from construction on.
class CharRange {
 public:
  CharRange() = default;
  CharRange(const CharIterator& begin, const CharIterator& end);
  CharRange(const CharRange& other);
  CharRange& operator=(const CharRange& other);

  // True when either end is empty, otherwise when begin == end.
  bool empty() const;
  // Swaps the ends when begin is after end (nothing is cloned).
  void _Normalize();

  CharIterator& Begin() { return begin_; }
  CharIterator& End() { return end_; }
  const CharIterator& Begin() const { return begin_; }
  const CharIterator& End() const { return end_; }

 private:
  CharIterator begin_;
  CharIterator end_;
};

class CharIteratorFactory {
 public:
  using Descriptor = CharIteratorDescriptor;
  using ReverseIterator = std::reverse_iterator<CharIterator>;

  // Neither the document nor the page is acquired.
  static CharIterator CreateBeginDocument(_PDDocRec* document);
  static CharIterator CreateEndDocument(_PDDocRec* document);
  static ReverseIterator CreateRBeginDocument(_PDDocRec* document);
  static ReverseIterator CreateREndDocument(_PDDocRec* document);

  static Descriptor CreateBeginPageDescriptor(_PDPageRec* page);
  static Descriptor CreateEndPageDescriptor(_PDPageRec* page);
  static CharIterator CreateBeginPage(_PDPageRec* page);
  static CharIterator CreateEndPage(_PDPageRec* page);
  static ReverseIterator CreateRBeginPage(_PDPageRec* page);
  static ReverseIterator CreateREndPage(_PDPageRec* page);

  // The character at a point of page space; empty when none is there.
  static CharIterator CreateByPoint(_PDPageRec* page, SLPointF point);
  static ReverseIterator CreateRByPoint(_PDPageRec* page, SLPointF point);

  // A new descriptor at the same position; empty for an empty one.
  static Descriptor CloneDescriptor(const Descriptor& descriptor);

  static CharIterator CreateBeginOrEndDoc(_PDDocRec* document, PDECharIteratorAtBeginDoc_Proc function);
  static Descriptor CreateBeginOrEndPageDescriptor(_PDPageRec* page, PDECharIteratorAtBeginPage_Proc function);
};

class CharIteratorSupport {
 public:
  static uint32_t GetPageIndexByCharIterator(_PDECharIterator* iterator);
  // Not acquired.
  static _PDDocRec* GetDocumentByPage(const Page& page);
  // A new page handle; the page is not loaded.
  static Page GetPageByIndex(_PDDocRec* document, uint32_t index);
  static uint32_t GetPageCount(_PDDocRec* document);
  // The first character of the first page with text from the iterator's page
  // on; the end of the document when no later page has text.
  static CharIterator GoToPageWithText(const CharIterator& iterator);
  static CharIterator GoToPageWithText(_PDECharIterator* iterator);
};

}  // namespace ZUVI
