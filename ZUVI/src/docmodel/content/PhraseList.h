// A text object's phrases in their content order, held in chunks: a phrase
// put in or taken out in the middle of a long text moves the neighbours in
// its chunk, not every phrase after it. Typing or pasting a long text into
// a text object adds a phrase for nearly every word, so with one array the
// time grew with the square of the text's length. Otherwise it reads like a
// vector of the phrases, in the order they are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Core {

class CPhrase;

class PhraseList {
 public:
  using value_type = std::shared_ptr<CPhrase>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PhraseList::value_type;
    using difference_type = std::ptrdiff_t;
    using List = std::conditional_t<Const, const PhraseList, PhraseList>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    Iterator() = default;
    Iterator(List* list, size_type index) : list_(list), index_(index) {}
    // A mutable iterator reads as a constant one.
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) : list_(other.list_), index_(other.index_) {}

    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[size_type(difference_type(index_) + n)]; }
    Iterator& operator++() { ++index_; return *this; }
    Iterator operator++(int) { Iterator old = *this; ++index_; return old; }
    Iterator& operator--() { --index_; return *this; }
    Iterator operator--(int) { Iterator old = *this; --index_; return old; }
    Iterator& operator+=(difference_type n) { index_ = size_type(difference_type(index_) + n); return *this; }
    Iterator& operator-=(difference_type n) { index_ = size_type(difference_type(index_) - n); return *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return difference_type(a.index_) - difference_type(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return a.index_ != b.index_; }
    friend bool operator<(const Iterator& a, const Iterator& b) { return a.index_ < b.index_; }
    friend bool operator>(const Iterator& a, const Iterator& b) { return a.index_ > b.index_; }
    friend bool operator<=(const Iterator& a, const Iterator& b) { return a.index_ <= b.index_; }
    friend bool operator>=(const Iterator& a, const Iterator& b) { return a.index_ >= b.index_; }
    size_type Index() const { return index_; }

   private:
    friend class PhraseList;
    friend class Iterator<!Const>;
    List* list_ = nullptr;
    size_type index_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PhraseList() = default;
  PhraseList(std::initializer_list<value_type> phrases) { for (const auto& p : phrases) push_back(p); }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }

  value_type& operator[](size_type i) {
    const auto [c, o] = Locate(i);
    return chunks_[c][o];
  }
  const value_type& operator[](size_type i) const {
    const auto [c, o] = Locate(i);
    return chunks_[c][o];
  }
  value_type& at(size_type i) {
    if (i >= size_) throw std::out_of_range("PhraseList::at");
    return (*this)[i];
  }
  const value_type& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("PhraseList::at");
    return (*this)[i];
  }
  value_type& front() { return chunks_.front().front(); }
  const value_type& front() const { return chunks_.front().front(); }
  value_type& back() { return chunks_.back().back(); }
  const value_type& back() const { return chunks_.back().back(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void push_back(value_type phrase) { InsertAt(size_, std::move(phrase)); }
  void pop_back() { EraseAt(size_ - 1); }
  iterator insert(const_iterator at, value_type phrase) {
    InsertAt(at.index_, std::move(phrase));
    return iterator(this, at.index_);
  }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    size_type i = at.index_;
    for (; first != last; ++first) InsertAt(i++, value_type(*first));
    return iterator(this, at.index_);
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    for (size_type n = last.index_ - first.index_; n > 0; --n) EraseAt(first.index_);
    return iterator(this, first.index_);
  }
  void clear() {
    chunks_.clear();
    starts_.clear();
    size_ = 0;
  }
  void resize(size_type n) {
    while (size_ > n) EraseAt(size_ - 1);
    while (size_ < n) push_back(nullptr);
  }

  // A copy of the phrases in one array.
  operator std::vector<value_type>() const { return std::vector<value_type>(begin(), end()); }

  friend bool operator==(const PhraseList& a, const std::vector<value_type>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const PhraseList& a, const PhraseList& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator!=(const PhraseList& a, const PhraseList& b) { return !(a == b); }

 private:
  // A chunk splits in two when it grows past twice this.
  static constexpr size_type kChunk = 256;

  // The chunk holding index i and the place in it; the end is the last
  // chunk's end.
  std::pair<size_type, size_type> Locate(size_type i) const {
    if (chunks_.size() == 1) return {0, i};
    const size_type c = size_type(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    return {c, i - starts_[c]};
  }

  void InsertAt(size_type i, value_type phrase) {
    if (chunks_.empty()) {
      chunks_.emplace_back();
      starts_.push_back(0);
    }
    const auto [c, o] = Locate(i);
    std::vector<value_type>& chunk = chunks_[c];
    chunk.insert(chunk.begin() + std::ptrdiff_t(o), std::move(phrase));
    ++size_;
    for (size_type k = c + 1; k < starts_.size(); ++k) ++starts_[k];
    if (chunk.size() <= 2 * kChunk) return;
    std::vector<value_type> second(std::make_move_iterator(chunk.begin() + std::ptrdiff_t(kChunk)),
                                   std::make_move_iterator(chunk.end()));
    chunk.resize(kChunk);
    chunks_.insert(chunks_.begin() + std::ptrdiff_t(c + 1), std::move(second));
    starts_.insert(starts_.begin() + std::ptrdiff_t(c + 1), starts_[c] + kChunk);
  }

  void EraseAt(size_type i) {
    const auto [c, o] = Locate(i);
    std::vector<value_type>& chunk = chunks_[c];
    chunk.erase(chunk.begin() + std::ptrdiff_t(o));
    --size_;
    for (size_type k = c + 1; k < starts_.size(); ++k) --starts_[k];
    // An empty chunk would share its start with the next and hide it.
    if (chunk.empty() && chunks_.size() > 1) {
      chunks_.erase(chunks_.begin() + std::ptrdiff_t(c));
      starts_.erase(starts_.begin() + std::ptrdiff_t(c));
    }
  }

  std::vector<std::vector<value_type>> chunks_;
  // The list index of each chunk's first phrase.
  std::vector<size_type> starts_;
  size_type size_ = 0;
};

}  // namespace Core
