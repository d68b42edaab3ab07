// Background loading of one document's pages: one worker thread, started on
// demand, loads the queued pages newest first and ends when the queue is
// empty, so a document at rest holds no thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Core {

class Page;
class PDFFile;

class PageLoader {
 public:
  explicit PageLoader(PDFFile& file) : file_(file) {}
  ~PageLoader();
  PageLoader(const PageLoader&) = delete;
  PageLoader& operator=(const PageLoader&) = delete;

  void RequestPage(const std::shared_ptr<Page>& page);
  // Drops the page from the queue (by identity); a page the worker has
  // already taken is not affected.
  void CancelPage(const Page* page);
  // Empties the queue and waits for the worker, which finishes its page.
  void Stop();
  bool IsRunning();

  // Called on the worker when a page's load throws; the page is back in the
  // not-loaded state and may be asked for again.
  void SetFailureHandler(std::function<void(const std::shared_ptr<Page>&)> handler);

 private:
  void Routine(unsigned generation);

  std::deque<std::shared_ptr<Page>> queue_;
  std::mutex mutex_;
  std::thread worker_;
  bool running_ = false;
  unsigned generation_ = 0;
  std::function<void(const std::shared_ptr<Page>&)> onFailure_;
  PDFFile& file_;
};

}  // namespace Core
