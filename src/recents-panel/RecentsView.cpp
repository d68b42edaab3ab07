/*
 * Shows the recent documents as a scrolling column of clickable preview tiles. A change in the
 * manager's snapshot signals the panel, which queues a reload; the reload copies paths and
 * previews from the store and posts them to the main thread, where the tiles are built anew,
 * stacked and scrolled to the top. A click on a tile's picture goes back to the manager to open
 * the document. Reloads and teardown share the panel's recursive lock, and a reload that arrives
 * after deinitialize is dropped.
 */
#include "RecentsView.h"

#include <cmath>
#include <filesystem>

#include "RecentsManager.h"
#include "pk/RunLoop.h"
#include "pk/Text.h"
#include "ui/UIInvokerObject.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

MainThreadPoster& Poster() {
  static MainThreadPoster poster;
  return poster;
}

std::mutex& PosterLock() {
  static std::mutex lock;
  return lock;
}

// The application's invoker, made once and kept for the process.
UIInvokerProtocol* ApplicationInvoker() {
  // A failure is kept too: once the invoker could not be made, the null stays for the process and
  // no second try follows.
  static UIInvokerProtocol* invoker = [] {
    try {
      return CreateUIInvokerProtocol(SODetails::BasicServiceObjectPtr<UIInvoker>());
    } catch (const ServiceObjectException&) {
      return static_cast<UIInvokerProtocol*>(nullptr);
    }
  }();
  return invoker;
}

// _getUIInvoker: false when there is no way to the main thread.
bool PostToMain(std::function<void()> job) {
  MainThreadPoster poster;
  {
    // The poster is copied under the lock and called outside it. A poster that runs its job at
    // once could otherwise come back here on the same thread and block on this non-recursive
    // mutex.
    std::lock_guard<std::mutex> hold(PosterLock());
    poster = Poster();
  }
  // A poster that was set replaces the invoker entirely: its answer is final, even when it is
  // false.
  if (poster) return poster(std::move(job));
  UIInvokerProtocol* invoker = ApplicationInvoker();
  if (!invoker) return false;
  invoker->InvokeAsync(std::move(job));
  return true;
}

}  // namespace

// An empty function takes the replacement away again, and jobs go through the application's
// invoker.
void SetRecentsMainThreadPoster(MainThreadPoster poster) {
  std::lock_guard<std::mutex> hold(PosterLock());
  Poster() = std::move(poster);
}

// Moves each edge outwards by the same amount, so the centre stays put: a 100 x 50 rectangle at
// (10, 10) grown by 2 becomes 104 x 54 at (8, 8). A negative amount shrinks it.
pk::Rect GrowRect(const pk::Rect& r, double by) {
  return {{r.origin.x - by, r.origin.y - by}, {r.size.width + 2 * by, r.size.height + 2 * by}};
}

// ---- Tiles ----

ui::Ref<RecentDocumentView> RecentDocumentView::Create(pk::Rect frame) {
  auto tile = ui::Ref<RecentDocumentView>::Adopt(new RecentDocumentView(frame));
  tile->initialize();
  return tile;
}

RecentDocumentView::~RecentDocumentView() { deinitialize(); }

// The flag makes a repeated call do nothing until deinitialize has run. Subviews do not
// autoresize, so the label keeps its frame when setBackgroundImage changes the tile's height.
void RecentDocumentView::initialize() {
  if (_isInitialize) return;
  _isInitialize = true;
  SetAutoresizesSubviews(false);
  _backgroundImageRect = {};
  _borderOffset = kTileBorderOffset;
  _titleLabel = pk::TextField::Label(u"", {{0, kTileLabelY}, {Bounds().size.width, kTileLabelHeight}});
  _titleLabel->SetAlignment(pk::TextAlignment::Center);
  _titleLabel->SetLineBreakMode(pk::LineBreakMode::TruncatingTail);
  _titleLabel->SetAutoresizingMask(pk::kViewWidthSizable);
  _titleLabel->SetFont(pk::Font::SystemFont(kTileFontSize).get());
  _titleLabel->SetTextColor(kFileNameText);
  AddSubview(_titleLabel.get());
  _addTrackingArea(Bounds());
  _needDrawBackGroundImageBorder = false;
  _progressIndicator = ui::Ref<pk::ProgressIndicator>::Adopt(new pk::ProgressIndicator());
  _progressIndicator->SetStyle(pk::ProgressIndicatorStyle::Spinning);
}

// May run more than once, since the panel calls it and the destructor calls it again. The tracking
// area was made with this tile as its owner, so it has to be removed before the tile goes.
void RecentDocumentView::deinitialize() {
  _isInitialize = false;
  if (_progressIndicator) _progressIndicator->StopAnimation();
  _removeTrackingArea();
  _backgroundImage = ui::Ref<pk::Image>();
}

// Null leaves the path and title as they were. The label shows only the last component,
// "Report.pdf" for "/docs/Report.pdf", while the whole path is kept for opening.
void RecentDocumentView::setDocPath(const std::string* path) {
  if (!path) return;
  _docPath = *path;
  if (_titleLabel) _titleLabel->SetStringValue(WindowKitUtf16(std::filesystem::path(_docPath).filename().string()));
}

// Call it after initialize, which makes the spinner both branches use. With an image the tile
// takes its height from the picture, so the panel must stack the tiles afterwards; without one the
// tile keeps its size and shows a spinner.
void RecentDocumentView::setBackgroundImage(pk::Image* image) {
  const pk::Rect b = Bounds();
  const double t = std::trunc(_titleLabel ? _titleLabel->Frame().size.height + 1 : 1);
  const pk::Rect area{{b.origin.x + _borderOffset, t + _borderOffset},
                      {b.size.width - 2 * _borderOffset, b.size.height - t - 2 * _borderOffset}};
  if (image) {
    _progressIndicator->StopAnimation();
    _progressIndicator->RemoveFromSuperview();
    _backgroundImage = ui::Ref<pk::Image>(image);
    const pk::Size size = image->GetSize();
    // Centred across the tile and cut to a whole coordinate: a picture 185 wide in a tile 200 wide
    // starts at 7, not 7.5. It begins at t, just past the label's height.
    _backgroundImageRect = {{std::trunc((b.size.width - size.width) * 0.5), t}, size};
    _updateTrackingArea(_backgroundImageRect);
    SetFrameSize({b.size.width, t + _borderOffset + size.height + kTileBottomSpace});
    return;
  }
  // Two border offsets are already gone from the area and three more go here, so the placeholder
  // is five narrower than the tile: with an offset of 4 and a tile 200 wide it is 180 wide and
  // starts at 10.
  const double width = area.size.width - 3 * _borderOffset;
  _backgroundImageRect = {{std::trunc((b.size.width - width) * 0.5), area.origin.y}, {width, area.size.height}};
  AddSubview(_progressIndicator.get());
  _progressIndicator->SetFrame(_backgroundImageRect);
  _progressIndicator->StartAnimation();
}

// Paints from back to front: the frame, then the hover surround over it, then the picture on top.
// A tile without a picture gets a white sheet in the same rectangle, behind the spinner.
void RecentDocumentView::DrawRect(const pk::Rect&) {
  pk::GraphicsContext* context = pk::GraphicsContext::Current();
  if (!context) return;
  context->SaveGraphicsState();
  context->SetFillColor(kPreviewFrame);
  context->FillRect(frameRect());
  if (_needDrawBackGroundImageBorder) {
    context->SetFillColor(kHoverSurround);
    context->FillRect(hoverRect());
  }
  if (_backgroundImage) {
    context->DrawImage(_backgroundImage.get(), _backgroundImageRect, {}, pk::CompositingOperation::Copy, 1);
  } else {
    context->CGSetFillColor(1, 1, 1, 1);
    context->CGFillRect(_backgroundImageRect);
  }
  context->RestoreGraphicsState();
}

void RecentDocumentView::MouseEntered(const pk::Event&) {
  _needDrawBackGroundImageBorder = true;
  SetNeedsDisplay(true);
}

void RecentDocumentView::MouseExited(const pk::Event&) {
  _needDrawBackGroundImageBorder = false;
  SetNeedsDisplay(true);
}

// The click's own position: the pointer may have moved on since.
void RecentDocumentView::MouseDown(const pk::Event& e) {
  const pk::Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  // Only the picture reacts; a click on the title or the margin is ignored.
  if (!pk::PointInRect(local, _backgroundImageRect)) return;
  if (UIRecentDocumentsManager::hasSharedInstance())
    UIRecentDocumentsManager::recentDocumentManagerSharedInstance().openRecentDocument(_docPath);
}

// Returns the hover flag as it was before the call, not the new one, and does not ask for a
// redraw: the caller has to do that.
bool RecentDocumentView::checkLocationInWindow(pk::Point location) {
  const bool before = _needDrawBackGroundImageBorder;
  _needDrawBackGroundImageBorder = pk::PointInRect(ConvertPointFromView(location, nullptr), _backgroundImageRect);
  return before;
}

void RecentDocumentView::_addTrackingArea(pk::Rect rect) {
  if (_trackingArea) return;
  _trackingArea = ui::Ref<pk::TrackingArea>::Adopt(new pk::TrackingArea(rect, kTileTrackingOptions, this));
  AddTrackingArea(_trackingArea.get());
}

void RecentDocumentView::_removeTrackingArea() {
  if (!_trackingArea) return;
  RemoveTrackingArea(_trackingArea.get());
  _trackingArea = ui::Ref<pk::TrackingArea>();
}

// The old area must go first, because _addTrackingArea keeps an existing area and would ignore the
// new rectangle.
void RecentDocumentView::_updateTrackingArea(pk::Rect rect) {
  _removeTrackingArea();
  _addTrackingArea(rect);
}

// ---- The panel ----

ui::Ref<RecentDocumentsScrollView> RecentDocumentsScrollView::Create(pk::Rect frame) {
  return ui::Ref<RecentDocumentsScrollView>::Adopt(new RecentDocumentsScrollView(frame));
}

// The document view does not autoresize its subviews, since _realignDocumentViews places the tiles
// itself. The panel comes out empty and unsubscribed; unlike a tile's Create, the panel's does not
// call initialize.
RecentDocumentsScrollView::RecentDocumentsScrollView(pk::Rect frame) : pk::ScrollView(frame) {
  auto document = ui::Ref<pk::View>::Adopt(new pk::View(frame));
  document->SetAutoresizesSubviews(false);
  SetDocumentView(document.get());
  SetHasVerticalScroller(true);
  SetHasHorizontalScroller(true);
  SetAutoresizesSubviews(true);
  SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
}

RecentDocumentsScrollView::~RecentDocumentsScrollView() { deinitialize(); }

void RecentDocumentsScrollView::initialize() {
  {
    std::lock_guard<std::recursive_mutex> hold(objectLock_);
    if (_isInitialize) return;
    _isDeinitialize = false;
    _isInitialize = true;
    _docViewSize = {kTileSide, kTileSide};
    _recentDocuments.clear();
  }
  SetWantsLayer(true);
  SetLayerBackgroundColor(kPanelBackground.ToARGB());
  // The observer holds a bare this, not a reference, so deinitialize has to remove it before the
  // panel is destroyed.
  frameToken_ = pk::NotificationCenter::Default().AddObserver(pk::kViewFrameDidChangeNotification, this,
                                                              [this](const pk::Notification&) { viewFrameDidChange(); });
  reloadDocViews();
  if (!UIRecentDocumentsManager::hasSharedInstance()) return;
  std::lock_guard<std::recursive_mutex> hold(objectLock_);
  // Runs while the manager holds its store lock: it only queues.
  _subscribe2OnRecentDocumentsDictCreated =
      UIRecentDocumentsManager::recentDocumentManagerSharedInstance().subscribe2OnRecentDocumentsDictCreated(
          [this] {
            // The reference keeps the panel alive until the queued job has run. The job cannot run
            // right here: reloadDocViews asks the manager for its store, which needs the lock the
            // manager is holding during this call.
            ui::Ref<RecentDocumentsScrollView> keep(this);
            pk::GlobalQueue::Default().Async([keep] {
              // The lock is taken here and again inside reloadDocViews on the same thread, which
              // is why it is recursive. Holding it across the check keeps deinitialize from
              // slipping in between.
              std::lock_guard<std::recursive_mutex> hold(keep->objectLock_);
              if (!keep->_isDeinitialize) keep->reloadDocViews();
            });
          });
}

// Flags are set under the lock, so a reload already queued finds _isDeinitialize and does nothing.
// A later initialize clears the flag and starts the panel again.
void RecentDocumentsScrollView::deinitialize() {
  std::lock_guard<std::recursive_mutex> hold(objectLock_);
  _subscribe2OnRecentDocumentsDictCreated.disconnect();
  if (frameToken_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
  frameToken_ = 0;
  // The tiles go with their spinners' timers.
  for (const auto& tile : _recentDocuments) {
    tile->RemoveFromSuperview();
    tile->deinitialize();
  }
  _recentDocuments.clear();
  _isDeinitialize = true;
  _isInitialize = false;
}

void RecentDocumentsScrollView::reloadDocViews() {
  auto entries = std::make_shared<std::vector<Entry>>();
  {
    std::lock_guard<std::recursive_mutex> hold(objectLock_);
    if (UIRecentDocumentsManager::hasSharedInstance()) {
      // This is the caller's own copy of the snapshot, so walking it does not depend on the
      // manager's later rebuilds. It ends with this block, so each entry takes its own path and
      // image reference.
      std::unique_ptr<IRecentDocumentStore> store =
          UIRecentDocumentsManager::recentDocumentManagerSharedInstance()._getStore();
      for (unsigned i = 0; i < store->GetCount(); ++i) {
        const IRecentDocumentStore::IRecentNode& node = store->GetNodeByIndex(i);
        entries->push_back({node.GetPath(), ui::Ref<pk::Image>(node.GetPreviewImage().get())});
      }
    }
  }
  // Views belong to the main thread: the tiles are made there.
  ui::Ref<RecentDocumentsScrollView> keep(this);
  PostToMain([keep, entries] {
    std::lock_guard<std::recursive_mutex> hold(keep->objectLock_);
    if (!keep->_isDeinitialize) keep->ShowEntries(*entries);
  });
}

// Replaces the whole column and expects the main thread. Previews are set before
// _realignDocumentViews because they decide the tile heights it adds up.
void RecentDocumentsScrollView::ShowEntries(const std::vector<Entry>& entries) {
  for (const auto& tile : _recentDocuments) tile->RemoveFromSuperview();
  _recentDocuments.clear();
  for (const Entry& entry : entries) {
    ui::Ref<RecentDocumentView> tile = RecentDocumentView::Create({{0, 0}, _docViewSize});
    if (!tile) continue;
    tile->setDocPath(&entry.path);
    tile->setBackgroundImage(entry.preview.get());
    _recentDocuments.push_back(tile);
  }
  if (pk::View* document = DocumentView())
    for (const auto& tile : _recentDocuments) document->AddSubview(tile.get());
  _realignDocumentViews();
  scrollToBeginningOfDocument();
  SetNeedsDisplay(true);
}

// The pointers are borrowed: the next ShowEntries or deinitialize may end the tiles behind them.
std::vector<RecentDocumentView*> RecentDocumentsScrollView::tiles() const {
  std::vector<RecentDocumentView*> out;
  for (const auto& tile : _recentDocuments) out.push_back(tile.get());
  return out;
}

void RecentDocumentsScrollView::_realignDocumentViews() {
  pk::View* document = DocumentView();
  if (!document) return;
  if (_recentDocuments.empty()) {
    document->SetFrameSize({0, 0});
    return;
  }
  const double s = pk::Scroller::ScrollerWidth();
  const double w = Frame().size.width - s;
  double h = 0;
  for (const auto& tile : _recentDocuments) h += tile->Frame().size.height + kTileSpacing;
  // A column shorter than the panel gets a document as high as the panel less a scroller's width,
  // so the tiles still hang from the top: with a panel of 600, tiles adding up to 450 and a
  // scroller of 15, h becomes 585.
  if (Frame().size.height > h) h = Frame().size.height - s;
  document->SetFrameSize({w, h});
  const double x = (w - _docViewSize.width) * 0.5;
  double y = h - kTileSpacing;
  // y falls from tile to tile, so the store's first entry stands highest.
  for (const auto& tile : _recentDocuments) {
    y -= tile->Frame().size.height + kTileSpacing;
    tile->SetFrameOrigin({x, y});
  }
}

void RecentDocumentsScrollView::scrollToBeginningOfDocument() {
  pk::View* document = DocumentView();
  if (!document) return;
  // The top of the column lies at the largest y: a document 1200 high in a visible height of 500
  // is scrolled to y = 700.
  ScrollPoint({0, document->Frame().size.height - ContentSize().height});
}

// The wheel moves the tiles under a pointer that stands still, so the hover state is worked out
// again from the event's position instead of waiting for enter and exit events.
void RecentDocumentsScrollView::ScrollWheel(const pk::Event& e) {
  pk::ScrollView::ScrollWheel(e);
  pk::View* document = DocumentView();
  if (!document) return;
  const pk::Point inDocument = document->ConvertPointFromView(e.locationInWindow, nullptr);
  for (const auto& tile : _recentDocuments) {
    if (pk::PointInRect(inDocument, tile->Frame()))
      tile->checkLocationInWindow(e.locationInWindow);
    else
      tile->setDoNotNeedDrawBackGroundImageBorde();
    tile->SetNeedsDisplay(true);
  }
}

// The limit comes from the enclosing view when it offers one. The cast also gives null when the
// panel has no superview, and the fallback then applies.
double RecentDocumentsScrollView::MaxLayoutWidth() const {
  const auto* limits = dynamic_cast<const SideBarWidthLimits*>(Superview());
  return limits ? limits->maxWidth() : kFallbackMaxWidth;
}

void RecentDocumentsScrollView::viewFrameDidChange() {
  // The clip view keeps the size the panel was made with (the side bar's
  // placeholder leaves it empty) until the scroll view lays it out again.
  Tile();
  const double w = Frame().size.width;
  // A width of zero or above the limit leaves the tiles where they are; the limit itself still
  // counts as valid.
  if (w > 0 && w <= MaxLayoutWidth()) _realignDocumentViews();
}

}  // namespace UI
