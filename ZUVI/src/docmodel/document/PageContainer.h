// The document's page list: one shared page per leaf of the page tree, in
// page order. The document guards it with its page-list lock.
#pragma once

#include <memory>
#include <vector>

#include "document/Page.h"
#include "util/Geometry.h"

namespace Core {

class CPhrase;

class PageContainer {
 public:
  class CharIterator;
  class CharReverseIterator;
  class HitTestException;
  class ThreadSpecificPtr;

  int GetCount() const { return int(pages_.size()); }
  bool IsEmpty() const { return pages_.empty(); }
  // The page, its background load requested when it is not loaded; null
  // outside 0 ... count - 1.
  std::shared_ptr<Page> GetPage(int index) const {
    auto page = GetPage_DontLoad(index);
    if (page && !page->IsLoaded()) page->LoadAsync();
    return page;
  }
  // The page, loaded on this thread; null outside 0 ... count - 1.
  std::shared_ptr<Page> LoadPage(int index) const {
    auto page = GetPage_DontLoad(index);
    if (page) page->Load();
    return page;
  }
  std::shared_ptr<Page> GetPage_DontLoad(int index) const {
    return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)] : nullptr;
  }
  int GetPageIndex(const Page* page) const {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].get() == page) return int(i);
    return -1;
  }
  void Add(std::shared_ptr<Page> page) { pages_.push_back(std::move(page)); }
  // At index; appended when index is not below the count.
  void Insert(int index, std::shared_ptr<Page> page) {
    if (index < 0 || size_t(index) >= pages_.size()) pages_.push_back(std::move(page));
    else pages_.insert(pages_.begin() + index, std::move(page));
  }
  void Erase(int index) {
    if (index >= 0 && size_t(index) < pages_.size()) pages_.erase(pages_.begin() + index);
  }
  void Clear() { pages_.clear(); }
  const std::vector<std::shared_ptr<Page>>& GetPages() const { return pages_; }

  // The document's characters (document/CharIterator.h).
  CharIterator CharsBegin();
  CharIterator CharsEnd();
  CharIterator CharsBegin(int page);
  // The page's last character: an inclusive bound. The end position for an
  // index that names no page.
  CharIterator CharsEnd(int page);
  CharReverseIterator CharsRBegin();
  CharReverseIterator CharsREnd();
  // HitTestException when nothing is hit.
  CharIterator HitTest(int page, const std::shared_ptr<CPhrase>& phrase, const Math::Point& point);
  CharIterator HitTest(int page, const Math::Point& point);

 private:
  std::vector<std::shared_ptr<Page>> pages_;
};

}  // namespace Core

#include "document/CharIterator.h"
