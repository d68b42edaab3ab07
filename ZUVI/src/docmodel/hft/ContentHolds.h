// Which threads hold a content of which page. The page sequence lock is not
// recursive: a thread that holds a page's content and asks for that page's
// lock again waits for itself. Functions that take the lock ask first and
// answer an error instead.
#pragma once

#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace Core {
class Page;
}

namespace DazedIver {

class ContentHolds {
 public:
  static ContentHolds& Get();

  void Add(const ::Core::Page* page, std::thread::id id);
  void Remove(const ::Core::Page* page, std::thread::id id);
  // Whether the calling thread holds a content of the page.
  bool HeldHere(const ::Core::Page* page);
  // A second content asked for by a thread that holds one: sanitizer builds,
  // which the tests run, stop there with a message instead of hanging;
  // other builds keep the plain wait.
  void CheckNone(const ::Core::Page* page);

 private:
  std::mutex mutex_;
  std::multiset<std::pair<const ::Core::Page*, std::thread::id>> holds_;
};

}  // namespace DazedIver
