// Which threads hold a content of which page. The page sequence lock is not
// recursive: a thread that holds a page's content and asks for that page's
// lock again waits for itself. Functions that take the lock ask first and
// answer an error instead.
#pragma once

#include <cstddef>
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
  // Holds are kept in stripes by the holding thread: every drawing thread
  // adds and removes one for each page it draws, and under one lock for the
  // process a holder that lost its core kept all the others waiting. A hold
  // let go on another thread is found through its holder's id.
  static constexpr size_t kStripes = 16;
  struct alignas(64) Stripe {
    std::mutex mutex;
    std::multiset<std::pair<const ::Core::Page*, std::thread::id>> holds;
  };
  static Stripe& StripeOf(std::thread::id id);
  Stripe stripes_[kStripes];
};

}  // namespace DazedIver
