#include "document/PageLoader.h"

#include <algorithm>

#include "document/Page.h"
#include "file/PDFFile.h"

namespace Core {

PageLoader::~PageLoader() { Stop(); }

void PageLoader::RequestPage(const std::shared_ptr<Page>& page) {
  if (!page) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(queue_.begin(), queue_.end(), page) != queue_.end()) return;
  if (page->GetLoadState() == Page::Loaded) return;
  page->SetLoadState(Page::LoadPending);
  queue_.push_back(page);
  if (running_) return;
  running_ = true;
  // The previous worker has left its loop (it cleared the flag under this
  // mutex) and needs no lock any more.
  if (worker_.joinable()) worker_.join();
  try {
    const unsigned generation = generation_;
    worker_ = std::thread([this, generation] { Routine(generation); });
  } catch (...) {
    // No worker: the queued pages stay not loaded and a later request tries
    // to start one again.
    running_ = false;
    for (const auto& p : queue_) p->SetLoadState(Page::NotLoaded);
    queue_.clear();
    throw;
  }
}

void PageLoader::CancelPage(const Page* page) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& p) { return p.get() == page; });
  if (it == queue_.end()) return;
  (*it)->SetLoadState(Page::NotLoaded);
  queue_.erase(it);
}

void PageLoader::Stop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : queue_) p->SetLoadState(Page::NotLoaded);
    queue_.clear();
    running_ = false;
    // The stopped worker ends after its page even when a new request starts
    // another one meanwhile; it is joined here, never by that request.
    ++generation_;
    worker = std::move(worker_);
  }
  if (!worker.joinable()) return;
  if (worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else
    worker.join();
}

bool PageLoader::IsRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void PageLoader::SetFailureHandler(std::function<void(const std::shared_ptr<Page>&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  onFailure_ = std::move(handler);
}

void PageLoader::Routine(unsigned generation) {
  for (;;) {
    std::shared_ptr<Page> page;
    std::function<void(const std::shared_ptr<Page>&)> onFailure;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation != generation_) return;
      if (queue_.empty()) {
        running_ = false;
        return;
      }
      page = std::move(queue_.back());
      queue_.pop_back();
      onFailure = onFailure_;
    }
    bool completed = false;
    try {
      PDFFile::ReadLocker read(file_);
      std::lock_guard<std::recursive_mutex> pageLock(page->GetPageLock());
      completed = page->DoLoad();
    } catch (...) {
      // The worker must not end the process; the page stays not loaded.
      if (onFailure) onFailure(page);
      continue;
    }
    // Outside both locks: the document's handler takes the page-list lock.
    if (completed) page->FireLoaded();
  }
}

}  // namespace Core
