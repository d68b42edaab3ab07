/*
 * Supplies page pictures from a folder of PNG files and has one worker thread make the missing
 * ones. A request decodes the page's file if it is there; otherwise it subscribes the view and
 * puts a task at the front of the queue. The worker takes the task, renders the page, renames the
 * finished file into place and ends the subscription. Callers and worker share the queue under
 * queueLock, while storageLock covers the callers' file lookups and the page count. The worker
 * holds the Impl by a bare pointer, so it must be joined before the Impl is deleted.
 */
#include "PagePreviewBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "graphics/internal/RenderService.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// "PPBI" in memory order: lets the cancel callback recognise its client.
uint32_t _UUID() { return uint32_t('P') | uint32_t('P') << 8 | uint32_t('B') << 16 | uint32_t('I') << 24; }

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr PDRotate kNoRotation = 0;
constexpr const wchar_t* kPictureExtension = L".png";
// The partial file keeps ".png" last: the save picks its format by the
// extension.
constexpr const wchar_t* kPartialExtension = L".tmp.png";

}  // namespace

struct PagePreviewBuilder::Impl {
  struct BitmapPathInfo {
    std::wstring path;
    bool exists = false;
  };

  // The cancel callback gets its client as an untyped pointer and compares this value before it
  // trusts the rest.
  uint32_t tag = _UUID();
  SODetails::ServiceObjectWeakReference document;
  std::string storage;
  bool removeOnExit = false;
  std::shared_ptr<AnimationHost> animation = std::make_shared<AnimationHost>();
  std::atomic<bool> exitRequested{false};
  std::thread worker;
  std::condition_variable queueSignal;
  std::mutex queueLock;
  std::deque<std::shared_ptr<PageViewBuilTask>> queue;
  // Where both locks are held, this one is taken before queueLock; the opposite order could
  // deadlock.
  mutable std::mutex storageLock;
  PageRenderMonitor monitor{nullptr, nullptr, nullptr};
  // The drawing service and the render context are made on the first task and used by the worker
  // alone, so they need no lock. The render service below them is used by the callers, under
  // storageLock.
  Ptr<BLDrawingService> drawing;
  Ptr<PageRenderContext> renderContext;
  Ptr<RenderService> render;
  // kNoPage here means that the count has not been asked for yet.
  uint32_t pageCount = kNoPage;
  std::atomic<uint8_t> renderFlags{kPreviewRenderNormal};
  std::mutex observerLock;
  std::function<void(uint32_t)> observer;

  // Answers true once a stop was requested, which lets the drawing give up a page halfway. A null
  // client or another tag gives false.
  static bool static_RenderCancelProc(void* client) {
    const auto* self = static_cast<const Impl*>(client);
    return self && self->tag == _UUID() && self->exitRequested.load();
  }

  void CreateStorage() {
    const fs::path folder(storage);
    std::error_code status;
    // The path itself is examined, not the target of a link, so even a dangling link counts as
    // existing. mkdir makes one level only.
    if (!fs::exists(fs::symlink_status(folder, status))) {
      // Readable by the user only: the pictures show the document's pages.
      if (::mkdir(folder.c_str(), S_IRWXU) != 0)
        throw fs::filesystem_error("cannot create the thumbnail folder", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    std::error_code isDir;
    if (fs::is_directory(fs::symlink_status(folder, isDir)))
      monitor = PageRenderMonitor{&Impl::static_RenderCancelProc, nullptr, this};
  }

  // Asks the document for its page count once and keeps the answer. False means the document is
  // gone or did not answer; a failed call leaves the count unset, so the next call tries again.
  bool LazyNumPages() {
    if (!document || !document.IsAlive()) return false;
    if (pageCount == kNoPage) {
      Ptr<BLDocument> doc;
      doc = document.Lock();
      if (!doc) return false;
      unsigned count = kNoPage;
      try {
        doc->GetNumPages(&count);
      } catch (const ServiceObjectException&) {
        return false;
      }
      pageCount = count;
    }
    return pageCount != kNoPage;
  }

  // Page 12 maps to "12.png" in the folder. An empty path means that no picture can be had at all
  // (no page, no document, an unreadable folder); a filled path with exists false means it still
  // has to be rendered.
  BitmapPathInfo BitmapExists(uint32_t page) {
    BitmapPathInfo info;
    if (page == kNoPage || !LazyNumPages()) return info;
    try {
      fs::path path = fs::path(storage) / std::to_string(page);
      path.replace_extension(kPictureExtension);
      std::error_code error;
      const bool exists = fs::is_regular_file(fs::symlink_status(path, error));
      if (error && error != std::errc::no_such_file_or_directory) return {};
      info.path = conv::PathToWide(path);
      info.exists = exists;
    } catch (...) {
      return {};
    }
    return info;
  }

  void RemoveFromQueue_NoLock(uint32_t page) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if ((*it)->pageIndex == page) {
        queue.erase(it);
        return;
      }
    }
  }

  // Keeps one task per page and puts the newest first: with 3, 5, 7 waiting, a request for 5 gives
  // 5, 3, 7. Subscribing under the same lock, before the task is visible, keeps the worker from
  // ending the subscription before it was made.
  void PushTask(uint32_t page, const std::wstring& path, SLSizeI size, std::weak_ptr<IPageViewInvalidator>&& view) {
    std::lock_guard<std::mutex> guard(queueLock);
    animation->Subscribe(page, std::move(view));
    auto task = std::make_shared<PageViewBuilTask>(PageViewBuilTask{page, path, size});
    RemoveFromQueue_NoLock(page);
    queue.push_front(std::move(task));
    queueSignal.notify_all();
  }

  // Sleeps until there is a task or a stop request. The stop wins over waiting tasks and gives
  // null.
  std::shared_ptr<PageViewBuilTask> PopItemFromQueue() {
    std::unique_lock<std::mutex> guard(queueLock);
    queueSignal.wait(guard, [this] { return !queue.empty() || exitRequested.load(); });
    if (exitRequested.load()) return nullptr;
    auto task = queue.front();
    queue.pop_front();
    return task;
  }

  // The flag is set under the lock: set outside it, the change could fall between the worker's
  // check and its wait, and the wake-up would be lost.
  void NotifyWorkerToExit() {
    std::lock_guard<std::mutex> guard(queueLock);
    queue.clear();
    exitRequested = true;
    queueSignal.notify_all();
  }

  // Runs on the worker. Any service or page that cannot be had gives an empty result, and the task
  // is then dropped.
  Ptr<GBitmap> RenderTask(const PageViewBuilTask& task) {
    Ptr<BLDocument> doc;
    doc = document.Lock();
    if (!doc) return {};
    _PDPageRec* rawPage = nullptr;
    if (doc->GetPage(task.pageIndex, &rawPage) != 0 || !rawPage) return {};
    const ZUVI::Page page(rawPage, true);
    if (!drawing) {
      const auto hub = SP::GetServiceAs<BLService>("BLService");
      BLDrawingService* raw = nullptr;
      if (hub) hub->GetDrawingService(&raw);
      drawing = Ptr<BLDrawingService>::Attach(raw);
      if (!drawing) return {};
    }
    if (!renderContext) {
      PageRenderContext* raw = nullptr;
      doc->GetRenderSharedData(&raw);
      renderContext = Ptr<PageRenderContext>::Attach(raw);
      if (!renderContext) return {};
    }
    {
      // The observer runs with the lock held, so SetRenderObserver waits for a running call to end
      // and must not be called from inside the observer.
      std::lock_guard<std::mutex> guard(observerLock);
      if (observer) observer(task.pageIndex);
    }
    const BLThumbParams params{task.size.width, task.size.height, kOpaqueWhite, nullptr};
    const BLCreatePageThumbnailContext context{rawPage, renderContext.get(), &params, &monitor, kNoRotation,
                                               renderFlags.load()};
    GBitmap* made = nullptr;
    try {
      drawing->CreatePageThumbnailEx(&context, &made);
    } catch (const ServiceObjectException&) {
      return {};
    }
    return Ptr<GBitmap>::Attach(made);
  }

  // Written beside its place and renamed into it, so that a view never
  // reads a half-written picture.
  bool Save(GBitmap& bitmap, const std::wstring& path) {
    // "12.png" becomes "12.tmp.png" in the same folder, which keeps the later rename within one
    // file system.
    std::wstring partial = path;
    partial.replace(partial.size() - std::wstring(kPictureExtension).size(), std::wstring::npos, kPartialExtension);
    const fs::path partialPath = conv::WideToPath(partial);
    std::error_code ignored;
    // A leftover partial file has to go first, because O_EXCL refuses a name that exists.
    fs::remove(partialPath, ignored);
    // Creates the file readable and writable by the user alone before the bitmap is saved under
    // that name.
    const int fd = ::open(partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
    try {
      if (bitmap.SaveToFile(partial.c_str()) != 0) throw ServiceObjectException();
    } catch (...) {
      // The render service lets its own errors through here as well.
      fs::remove(partialPath, ignored);
      return false;
    }
    // Stopped while it was written: the picture goes unseen.
    if (exitRequested.load()) {
      fs::remove(partialPath, ignored);
      return false;
    }
    std::error_code renamed;
    fs::rename(partialPath, conv::WideToPath(path), renamed);
    if (renamed) fs::remove(partialPath, ignored);
    return !renamed;
  }

  void Routine() {
    while (!exitRequested.load()) {
      std::shared_ptr<PageViewBuilTask> task = PopItemFromQueue();
      if (!task) continue;
      Ptr<GBitmap> bitmap;
      try {
        bitmap = RenderTask(*task);
      } catch (...) {
        // A page that is gone or a service that failed: the request drops.
        continue;
      }
      if (!bitmap || exitRequested.load()) continue;
      // The subscription ends only when the file is in place, since the next draw looks for that
      // file.
      if (Save(*bitmap, task->bitmapPath)) animation->Unsubscribe(task->pageIndex);
    }
  }
};

PagePreviewBuilder::PagePreviewBuilder(const SODetails::ServiceObjectWeakReference& document,
                                       const std::string& storage, bool removeOnExit)
    : impl_(new Impl) {
  impl_->document = document;
  impl_->storage = storage;
  impl_->removeOnExit = removeOnExit;
  try {
    impl_->CreateStorage();
    Impl* impl = impl_;
    // Started last: the worker reads the document and the folder path without a lock, so both must
    // be set by now.
    impl_->worker = std::thread([impl] { impl->Routine(); });
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the Impl is freed
    // here.
    delete impl_;
    impl_ = nullptr;
    throw;
  }
}

PagePreviewBuilder::~PagePreviewBuilder() { _Reset(); }

// The worker is stopped first; otherwise it could write into the folder being removed or use the
// deleted Impl.
void PagePreviewBuilder::_Reset() {
  if (!impl_) return;
  Stop();
  if (impl_->removeOnExit) {
    std::error_code ignored;
    fs::remove_all(fs::path(impl_->storage), ignored);
  }
  delete impl_;
  impl_ = nullptr;
}

SODetails::BasicServiceObjectPtr<GBitmap> PagePreviewBuilder::GetPageBitmapByIndex(
    uint32_t page, SLSizeI size, std::weak_ptr<IPageViewInvalidator>&& view) const {
  // The worker does not take this lock when it saves; the rename makes a picture appear whole or
  // not at all.
  std::lock_guard<std::mutex> guard(impl_->storageLock);
  const Impl::BitmapPathInfo info = impl_->BitmapExists(page);
  if (info.path.empty()) return {};
  if (info.exists) {
    if (!impl_->render) impl_->render = SP::GetServiceAs<RenderService>("RenderService");
    if (!impl_->render) return {};
    GBitmap* raw = nullptr;
    impl_->render->CreateBitmapFromFile(info.path.c_str(), &raw);
    return Ptr<GBitmap>::Attach(raw);
  }
  impl_->PushTask(page, info.path, size, std::move(view));
  return {};
}

// Forgets the stored picture and any waiting task, so that the next request for the page renders
// it anew.
void PagePreviewBuilder::RemovePageBitmapByIndex(uint32_t page) {
  std::lock_guard<std::mutex> storage(impl_->storageLock);
  std::lock_guard<std::mutex> queue(impl_->queueLock);
  if (!impl_->LazyNumPages()) return;
  const Impl::BitmapPathInfo info = impl_->BitmapExists(page);
  if (info.exists) {
    std::error_code ignored;
    fs::remove(conv::WideToPath(info.path), ignored);
  }
  if (!impl_->queue.empty()) impl_->RemoveFromQueue_NoLock(page);
}

// Waits for the worker to finish, so it must not be called on the worker itself. A repeated call
// finds nothing to join, and there is no restart.
void PagePreviewBuilder::Stop() {
  if (!impl_->exitRequested.load()) impl_->NotifyWorkerToExit();
  if (impl_->worker.joinable()) impl_->worker.join();
}

// Read at the start of each render. Pictures already stored keep their old look until they are
// removed.
void PagePreviewBuilder::SetPDPageRenderFlags(uint8_t flags) { impl_->renderFlags = flags; }

const std::string& PagePreviewBuilder::StoragePath() const { return impl_->storage; }

// Gives the path even when the file is not there yet. The lock is needed because the lookup may
// fill in the page count.
std::wstring PagePreviewBuilder::BitmapPath(uint32_t page) const {
  std::lock_guard<std::mutex> guard(impl_->storageLock);
  return impl_->BitmapExists(page).path;
}

const std::shared_ptr<AnimationHost>& PagePreviewBuilder::Animation() const { return impl_->animation; }

bool PagePreviewBuilder::StopRequested() const { return impl_->exitRequested.load(); }

void PagePreviewBuilder::SetRenderObserver(std::function<void(uint32_t)> observer) {
  std::lock_guard<std::mutex> guard(impl_->observerLock);
  impl_->observer = std::move(observer);
}

}  // namespace UI
