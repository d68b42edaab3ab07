/*
 * Shows a scrolling column of page thumbnails and keeps it in step with a document and its view.
 * setDocument makes a builder with a temporary folder and subscribes to the clip view, the window
 * and the document. updateContent then builds a cell per page or refits the cells there are, and
 * _LoadVisiblePages tells the page views on screen to get their pictures. Scrolling, resizing,
 * focus changes and edits arrive as callbacks that lead back to these steps. Page views are given
 * plain pointers to controller and builder, so the cells must leave the column before either is
 * destroyed.
 */
#include "DocumentPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "ZUVI/Page.h"
#include "bl/BLDocumentView.h"
#include "pk/NotificationCenter.h"
#include "pk/RunLoop.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr int32_t kNotInitialized = 2;
constexpr float kScreenDpi = 96.0f;
constexpr PDRotate kNoRotation = 0;
constexpr unsigned char kGoToPageFlags = 0;
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr std::size_t kTitleScanChars = 1024;
// The scroll view's background: about (227, 231, 237).
constexpr pk::Color kPreviewBackground{0.890196, 0.905880, 0.929410, 1.0};
// The side tab bar gives the panel its real size.
constexpr pk::Rect kInitialFrame{{0, 0}, {220, 400}};

[[noreturn]] void Raise(const char* function) {
  throw ServiceObjectException(kNotInitialized, L"Not initialized", function, __FILE__, __LINE__);
}

// Turns origin and size into two corners: origin (10, 20) with size 30 by 40 becomes (10, 20, 40,
// 60).
SL::RectF ToRectF(pk::Rect r) {
  return SL::RectF(float(r.origin.x), float(r.origin.y), float(r.origin.x + r.size.width),
                   float(r.origin.y + r.size.height));
}

// Partly visible counts as shown, so a cell cut by the panel's edge still gets its picture and is
// not scrolled to.
bool IsShownIn(pk::Rect visible, pk::Rect cell) {
  const SL::RectF v = ToRectF(visible);
  const SL::RectF c = ToRectF(cell);
  return v.Contains(c) || v.HasIntersection(c);
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t SequenceLength(unsigned char c) {
  // Tested from the highest lead byte down, as each test is just a lower bound. A continuation
  // byte such as 0x85 falls through to 1.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

namespace UI {

// Copies whole sequences until the next one would pass maxBytes, so well-formed text is not cut
// inside a character. With maxBytes 4, "abc" followed by a two-byte letter ends at "abc", as 3 + 2
// is over 4. Slashes and control bytes become underscores: "a/b" gives "a_b".
std::string SafeFileNamePart(const std::string& utf8, std::size_t maxBytes) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    if (out.size() + n > maxBytes) break;
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (n == 1 && (c == '/' || c < 0x20 || c == 0x7F))
      out += '_';
    else
      out.append(utf8, i, n);
    i += n;
  }
  return out;
}

// The title alone is shortened to fit the limit. With a 10-byte prefix and a 36-byte unique part,
// fixed is 10 + 1 + 36 = 47, which leaves 208 bytes for the title. An empty title drops the
// underscore as well.
std::string PreviewFolderName(const std::wstring& title, const std::string& unique) {
  const std::string prefix = kPreviewFolderPrefix;
  if (title.empty()) return prefix + unique;
  const std::string narrow = conv::w2a(title.substr(0, std::min(title.size(), kTitleScanChars)));
  const std::size_t fixed = prefix.size() + 1 + unique.size();
  const std::size_t room = fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0;
  return prefix + SafeFileNamePart(narrow, room) + "_" + unique;
}

}  // namespace UI

// ---- the scroll view ----

DocumentPreview::DocumentPreview(pk::Rect frame) : pk::ScrollView(frame) {}

ui::Ref<DocumentPreview> DocumentPreview::Create(pk::Rect frame) {
  auto view = ui::Ref<DocumentPreview>::Adopt(new DocumentPreview(frame));
  // The document view is bottom-up (unflipped): page 1 ends at its top.
  auto pages = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, frame.size}));
  view->SetDocumentView(pages.get());
  for (pk::View* layer : {static_cast<pk::View*>(pages.get()), static_cast<pk::View*>(view->ContentView())}) {
    layer->SetWantsLayer(true);
    layer->SetLayerBackgroundColor(kPreviewBackground.ToARGB());
  }
  view->SetHasVerticalScroller(true);
  view->SetHasHorizontalScroller(false);
  view->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  return view;
}

pk::Rect DocumentPreview::getBoundsUniversal() const {
  return ContentView() && DocumentView() ? ContentView()->Bounds() : pk::Rect{};
}

void DocumentPreview::setBoundsUniversal(pk::Rect bounds) {
  if (ContentView()) ContentView()->SetBounds(bounds);
}

pk::Size DocumentPreview::getUniversalContentSize() const {
  return DocumentView() ? DocumentView()->Frame().size : pk::Size{};
}

void DocumentPreview::setUniversalContentSize(pk::Size size) {
  if (pk::View* pages = DocumentView()) pages->SetFrame({pages->Frame().origin, size});
  ReflectScrolledClipView();
}

pk::Point DocumentPreview::_getUniversalContentOffset() const {
  return ContentView() && DocumentView() ? ContentView()->Bounds().origin : pk::Point{};
}

void DocumentPreview::_setUniversalContentOffset(pk::Point offset) {
  if (DocumentView()) ScrollPoint(offset);
}

// Puts the column's upper edge at the top of the visible area: a column 1000 high at y 0, in a
// panel showing 400, gives y 600.
pk::Point DocumentPreview::_calculateNewScrollOrigin() const {
  const pk::View* pages = DocumentView();
  if (!pages || !ContentView()) return {};
  const pk::Rect f = pages->Frame();
  return {0, f.origin.y + f.size.height - ContentSize().height};
}

void DocumentPreview::universalScrollsToTop() { _setUniversalContentOffset(_calculateNewScrollOrigin()); }

// Cells come in the order they were added, which is last page first. The pointers are borrowed:
// use them before the column is changed.
std::vector<UI::BackgroundPageView*> DocumentPreview::universalSubviews() const {
  std::vector<UI::BackgroundPageView*> cells;
  if (const pk::View* pages = DocumentView())
    for (const auto& view : pages->Subviews())
      if (auto* cell = dynamic_cast<UI::BackgroundPageView*>(view.get())) cells.push_back(cell);
  return cells;
}

// Replaces the whole column. The cells passed in must be new ones: a cell already shown would be
// told to forget its controller and marked invisible before being added again.
void DocumentPreview::setUniversalSubviews(const std::vector<ui::Ref<UI::BackgroundPageView>>& cells) {
  pk::View* pages = DocumentView();
  if (!pages) return;
  // Copied: removing a view changes the list.
  const std::vector<ui::Ref<pk::View>> old = pages->Subviews();
  for (const auto& view : old) {
    if (auto* cell = dynamic_cast<UI::BackgroundPageView*>(view.get()))
      if (UI::PageView* page = cell->getPageView()) {
        // A cell that leaves the column draws and asks for nothing more.
        page->forgetController();
        page->SetVisible(false);
      }
    view->RemoveFromSuperview();
  }
  for (const auto& cell : cells) pages->AddSubview(cell.get());
}

void DocumentPreview::cleenUniversalSubviews() { setUniversalSubviews({}); }

void DocumentPreview::updateContent() {
  if (controller_) controller_->updateContent();
}

void DocumentPreview::clearContent() {
  if (controller_) controller_->clearContent();
}

bool DocumentPreview::isOpen() const { return Superview() && !IsHiddenOrHasHiddenAncestor(); }

// ---- the controller ----

DocumentPreviewController::DocumentPreviewController() = default;

ui::Ref<DocumentPreviewController> DocumentPreviewController::Create(UI::IDocumentController* controller) {
  auto made = ui::Ref<DocumentPreviewController>::Adopt(new DocumentPreviewController());
  made->preview_ = DocumentPreview::Create(kInitialFrame);
  made->_InitComplete(controller);
  return made;
}

void DocumentPreviewController::_InitComplete(UI::IDocumentController* controller) {
  preview_->SetHasHorizontalScroller(false);
  preview_->SetWantsLayer(true);
  preview_->SetLayerBackgroundColor(kPreviewBackground.ToARGB());
  preview_->setController(this);
  documentViewController_ = dynamic_cast<UI::PageRenderWindow*>(controller);
  activePageIndex_ = UI::kNoPage;
  _NullLastFrame();
}

// The alive flag falls first, so a call still queued by _OnMain does nothing when it runs. The
// preview may be held elsewhere and live on, so it loses its pointer to this controller, and its
// cells leave before the builder goes.
DocumentPreviewController::~DocumentPreviewController() {
  *alive_ = false;
  _UnsubscribeFromView();
  _UnsubscribeFromDocument();
  _UnsubscribeFromDocumentViewController();
  if (preview_) {
    preview_->setController(nullptr);
    preview_->cleenUniversalSubviews();
  }
  builder_.reset();
}

// Runs fn at once on the main thread and queues it from any other. The queued call holds alive_
// weakly, so it does not prolong the controller's life, and it is dropped when the flag is gone or
// false.
void DocumentPreviewController::_OnMain(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive, fn = std::move(fn)] {
    if (auto on = alive.lock(); on && *on) fn();
  };
  if (pk::IsMainThread())
    guarded();
  else
    pk::PostToMainThread(std::move(guarded));
}

void DocumentPreviewController::SetDocument(Ptr<BLDocument> document) {
  const SODetails::ServiceObjectWeakReference weak(document.get());
  setDocument(&weak);
}

// For a live document this swaps in a new builder and new subscriptions but builds no cells; that
// is left to updateContent. With null or a dead reference, an existing builder goes together with
// its cells and the subscriptions.
void DocumentPreviewController::setDocument(const SODetails::ServiceObjectWeakReference* document) {
  documentWeak_ = document ? *document : SODetails::ServiceObjectWeakReference();
  Ptr<BLDocument> live;
  if (documentWeak_) live = documentWeak_.Lock();
  if (live) {
    const wchar_t* title = nullptr;
    try {
      live->GetTitle(&title);
    } catch (const ServiceObjectException&) {
      title = nullptr;
    }
    const std::string name = UI::PreviewFolderName(title ? std::wstring(title) : std::wstring(),
                                                   PathHelper::GetUniqueNameA());
    const std::filesystem::path folder = conv::WideToPath(PathHelper::GetTemporaryDirectory()) / name;
    // A second document replaces the first one's pictures and followers.
    _UnsubscribeFromView();
    _UnsubscribeFromDocument();
    _UnsubscribeFromDocumentViewController();
    _DropBuilder();
    try {
      builder_ = std::make_unique<UI::PagePreviewBuilder>(documentWeak_, folder.string(), true);
    } catch (const std::exception& e) {
      // The panel stays without pictures; the program goes on.
      static bool logged = false;
      if (!logged) std::fprintf(stderr, "preview-panel: no thumbnail folder: %s\n", e.what());
      logged = true;
    }
    // Reached even when no builder could be made; _IsInitialized is then false and updateContent
    // returns at once.
    _Subscribe2View();
    _Subscribe2DocumentViewController();
    _Subscribe2Document(live.get());
    return;
  }
  if (!builder_) return;
  _UnsubscribeFromView();
  _UnsubscribeFromDocument();
  _UnsubscribeFromDocumentViewController();
  _DropBuilder();
  preview_->cleenUniversalSubviews();
  _NullLastFrame();
}

void DocumentPreviewController::_DropBuilder() {
  if (!builder_) return;
  // The cells point at the builder: they go with it.
  preview_->cleenUniversalSubviews();
  builder_->Stop();
  builder_.reset();
}

bool DocumentPreviewController::_IsInitialized() const {
  return documentWeak_ && documentWeak_.IsAlive() && builder_;
}

double DocumentPreviewController::_GetContentWidth() const {
  const double least = 2 * UI::_PageBorder() + UI::kPreviewDrawSide;
  const pk::Scroller* scroller = preview_->HasVerticalScroller() ? preview_->VerticalScroller() : nullptr;
  const double scrollerWidth = scroller ? scroller->Frame().size.width : 0;
  return std::max(least, preview_->Frame().size.width) - scrollerWidth;
}

// Works from the bottom up, last page first, so that page 1 ends on top. Each cell uses up its
// height plus one border: with a border of 4 and cells 100 high, y 0 puts the first at 4 and
// leaves y at 104, and the next starts at 108. If the count or a page cannot be had it throws
// before the column is touched, and updateContent catches that.
void DocumentPreviewController::_InitPagesForDocument(BLDocument* document) {
  const double border = UI::_PageBorder();
  const double side = UI::kPreviewDrawSide;
  const double width = _GetContentWidth();
  double y = UI::kFirstOriginYShift;
  unsigned count = UI::kNoPage;
  document->GetNumPages(&count);
  // count was preset to kNoPage, so an unchanged value means that no count was given.
  if (count == UI::kNoPage) Raise("_GetPagesCount");
  const double W = preview_->Frame().size.width;
  const double L = UI::_PageLableHeight();
  std::vector<ui::Ref<UI::BackgroundPageView>> cells;
  cells.reserve(count);
  for (unsigned i = count; i-- > 0;) {
    _PDPageRec* raw = nullptr;
    if (document->GetPage(i, &raw) != 0 || !raw) Raise("_GetPageRect");
    const ZUVI::Page page(raw, true);
    const SL::RectF box = page.GetDevSpacePageBox(1.0f, kNoRotation, kScreenDpi);
    const double w = std::fabs(double(box.x2) - double(box.x1));
    const double h = std::fabs(double(box.y2) - double(box.y1));
    // A box without extent in a direction is fitted by the other; one of
    // no extent at all has no picture.
    double s = std::min(h > 0 ? side / h : HUGE_VAL, w > 0 ? side / w : HUGE_VAL);
    if (!std::isfinite(s)) s = 0;
    // The smaller scale wins, so the whole page fits a square of that side. Were the side 132, a
    // box of 816 by 1056 would get min(0.125, 0.162) = 0.125 and be drawn 102 by 132.
    const double pw = w * s;
    const double ph = std::min(side, s * h);
    const double bgW = 2 * border + pw;
    const double bgH = 5 * border + L + ph;
    const pk::Rect cellFrame{{(W - bgW) * 0.5, y + border}, {bgW, bgH}};
    y = y + border + bgH;
    const pk::Rect pageFrame{{(bgW - pw) * 0.5, (bgH - ph) * 0.5}, {pw, ph}};
    // The page view counts from zero and the cell from one, which is why other methods take 1 off
    // a cell's number before they call the builder.
    ui::Ref<UI::PageView> view = UI::PageView::initWithPageIdex(i, pageFrame, this, builder_.get());
    ui::Ref<UI::BackgroundPageView> cell = UI::BackgroundPageView::initWithFrame(cellFrame, view.get(), i + 1);
    if (cell) cells.push_back(cell);
  }
  preview_->setUniversalSubviews(cells);
  // Needs the cells in place, as it moves the preview's subviews. It may raise y to the visible
  // height, so the content size is set after it.
  _LayoutContentViews(false, &y);
  preview_->setUniversalContentSize({width, y});
}

// Keeps the cells and reads no page again; they are moved just when the column is shorter than the
// panel.
void DocumentPreviewController::_RefreshPagesForDocument() {
  const double border = UI::_PageBorder();
  const double width = _GetContentWidth();
  double y = UI::kFirstOriginYShift;
  for (UI::BackgroundPageView* cell : preview_->universalSubviews()) y += cell->Frame().size.height + border;
  y += border;
  _LayoutContentViews(true, &y);
  preview_->setUniversalContentSize({width, y});
}

// Pushes a column shorter than the panel up against its top and leaves a taller one alone. With
// 600 visible and a height of 400, shift is 200 and the height becomes 600, so the free space lies
// below the last page.
void DocumentPreviewController::_LayoutContentViews(bool refresh, double* height) {
  const double visible = preview_->Bounds().size.height;
  if (!(visible > *height)) return;
  const double shift = visible - *height;
  *height = visible;
  double next = shift;
  for (UI::BackgroundPageView* cell : preview_->universalSubviews()) {
    const pk::Rect f = cell->Frame();
    if (!refresh) {
      cell->SetFrameOrigin({f.origin.x, f.origin.y + shift});
    } else {
      // Stacked from shift instead of moved by it: the cells may still carry an earlier shift, and
      // the two would add up at each refresh.
      cell->SetFrameOrigin({f.origin.x, next});
      next += f.size.height + UI::_PageBorder();
    }
  }
}

void DocumentPreviewController::_LoadVisiblePages() {
  const pk::Rect visible = preview_->getBoundsUniversal();
  const std::vector<UI::BackgroundPageView*> cells = preview_->universalSubviews();
  // Walked backwards because the cells are stored last page first: the lowest page number on
  // screen is asked for first.
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    UI::PageView* page = (*it)->getPageView();
    if (!page) continue;
    if (IsShownIn(visible, (*it)->Frame())) {
      page->SetVisible(true);
      (*it)->SetNeedsDisplay(true);
      page->OnReady2Build();
    } else {
      page->SetVisible(false);
    }
  }
}

// With an empty column it builds the cells and scrolls to page 1; with cells present it refits
// them and does not jump to the top. It does nothing while the panel is closed, so it has to be
// called again once the panel is open.
void DocumentPreviewController::updateContent() {
  if (!_IsInitialized() || !preview_->isOpen()) return;
  // The side tab bar sized the scroll view: its clip view and scroller
  // take the new width before the column is laid out.
  preview_->Tile();
  Ptr<BLDocument> document;
  document = documentWeak_.Lock();
  if (!document) return;
  try {
    if (!preview_->universalSubviews().empty()) {
      _RefreshPagesForDocument();
      _LoadVisiblePages();
      return;
    }
    _InitPagesForDocument(document.get());
  } catch (const ServiceObjectException&) {
    // A page count or page that cannot be had: no cells this time.
    return;
  }
  preview_->universalScrollsToTop();
  _LoadVisiblePages();
}

// The builder and the subscriptions stay, so a later updateContent can build the column again.
void DocumentPreviewController::clearContent() {
  if (pk::View* pages = preview_->DocumentView(); pages && !pages->Subviews().empty())
    preview_->cleenUniversalSubviews();
}

void DocumentPreviewController::_DocumentPreviewGo2PageNumber(uint32_t number) {
  if (!_IsInitialized() || !preview_->isOpen()) return;
  const std::vector<UI::BackgroundPageView*> cells = preview_->universalSubviews();
  if (cells.empty()) return;
  for (UI::BackgroundPageView* cell : cells)
    if (cell->getPageNumber() == number) _DocumentPreviewGo2PageView(cell);
  _LoadVisiblePages();
}

// A cell that is at least partly on screen causes no scroll. Otherwise the target is its origin,
// which is the lower left corner because the column is bottom-up.
void DocumentPreviewController::_DocumentPreviewGo2PageView(UI::BackgroundPageView* cell) {
  if (!cell || IsShownIn(preview_->getBoundsUniversal(), cell->Frame())) return;
  preview_->_setUniversalContentOffset(cell->Frame().origin);
}

void DocumentPreviewController::mouseDown(const pk::Event&, UI::PageView* view) {
  if (!documentViewController_ || !view) return;
  const uint32_t index = view->GetPageIndex();
  Ptr<BLDocumentView> documentView = documentViewController_->GetDocumentViewWeak();
  if (!documentView) return;
  try {
    documentView->GoToPageRect(index, nullptr, kGoToPageFlags);
  } catch (const ServiceObjectException&) {
    // A page the view cannot reach leaves it where it is.
  }
}

// The observers keep a plain this pointer and the tokens are overwritten here, so
// _UnsubscribeFromView must run before a second call and before the controller is gone.
void DocumentPreviewController::_Subscribe2View() {
  pk::ClipView* clip = preview_->ContentView();
  if (!clip) return;
  clip->SetPostsBoundsChangedNotifications(true);
  auto& centre = pk::NotificationCenter::Default();
  boundsToken_ = centre.AddObserver(pk::kViewBoundsDidChangeNotification, clip,
                                    [this](const pk::Notification&) { _LoadVisiblePages(); });
  frameToken_ = centre.AddObserver(pk::kViewFrameDidChangeNotification, clip,
                                   [this](const pk::Notification&) { _SynchronizedViewFrameDidChange(); });
}

void DocumentPreviewController::_UnsubscribeFromView() {
  auto& centre = pk::NotificationCenter::Default();
  if (boundsToken_) centre.RemoveObserver(boundsToken_);
  if (frameToken_) centre.RemoveObserver(frameToken_);
  boundsToken_ = frameToken_ = 0;
  if (pk::ClipView* clip = preview_ ? preview_->ContentView() : nullptr)
    clip->SetPostsBoundsChangedNotifications(false);
}

void DocumentPreviewController::_SynchronizedViewFrameDidChange() {
  if (!_IsInitialized()) return;
  const pk::Rect frame = preview_->Frame();
  if (frame == lastFrame_) return;
  // Stored before updateContent, whose Tile may resize the clip view and bring this notification
  // back: the equal frame then ends the repetition.
  lastFrame_ = frame;
  updateContent();
}

// No handle is kept for removing the callback. It holds the token weakly instead, and clearing the
// token turns it off.
void DocumentPreviewController::_Subscribe2DocumentViewController() {
  if (!documentViewController_) return;
  onDocumentViewCreated_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> token = onDocumentViewCreated_;
  documentViewController_->Subscribe2OnDocumentViewCreated([this, token] {
    if (auto on = token.lock(); on && *on) _OnMain([this] { _OnDocumentViewCreated(); });
  });
  // A view made before the document reached this panel is followed now.
  if (documentViewController_->GetDocumentViewWeak()) _OnDocumentViewCreated();
}

// May be reached twice, by the callback and by the direct check after subscribing. Clearing the
// token makes the callback one-shot, and an existing focus subscription ends a second run before
// it subscribes again.
void DocumentPreviewController::_OnDocumentViewCreated() {
  if (onDocumentViewCreated_) *onDocumentViewCreated_ = false;
  onDocumentViewCreated_.reset();
  if (!documentViewController_ || onFocusPageChanged_) return;
  Ptr<BLDocumentView> view = documentViewController_->GetDocumentViewWeak();
  if (!view) return;
  std::weak_ptr<bool> alive = alive_;
  try {
    onFocusPageChanged_ = view->SubscribeEvent_OnFocusPageChanged(
        [this](unsigned page) { _OnMain([this, page] { _OnFocusPageChanged(page); }); });
    onViewStateChanged_ = view->SubscribeEvent_OnViewStateChanged(
        [this](unsigned state) { _OnMain([this, state] { _OnViewStateChanged(state); }); });
  } catch (const ServiceObjectException&) {
    // Without the view's events the panel follows no focus page.
  }
}

void DocumentPreviewController::_UnsubscribeFromDocumentViewController() {
  if (onDocumentViewCreated_) *onDocumentViewCreated_ = false;
  onDocumentViewCreated_.reset();
  onFocusPageChanged_.reset();
  onViewStateChanged_.reset();
}

// Two separate try blocks, so that an event which cannot be subscribed to does not cost the other.
// The callbacks pass on plain values and leave the record and range pointers behind, since the
// work may run later on the main thread.
void DocumentPreviewController::_Subscribe2Document(BLDocument* document) {
  try {
    documentSubscriptions_ += document->SubscribeEvent_OnAnnotChanged(
        [this](PDAnnotOperation operation, unsigned page, _PDAnnotRec*) {
          _OnMain([this, operation, page] { _OnAnnotChanged(operation, page); });
        });
  } catch (const ServiceObjectException&) {
    // Pictures then follow annotation changes only when redrawn anew.
  }
  try {
    documentSubscriptions_ += document->SubscribeEvent_OnPagesChanged(
        [this](PDPageOperation, const _PDPageRange*) { _OnMain([this] { _OnPagesChanged(); }); });
  } catch (const ServiceObjectException&) {
    // Pictures then follow page edits only when the panel is built anew.
  }
}

void DocumentPreviewController::_UnsubscribeFromDocument() { documentSubscriptions_.Cleanup(); }

// page counts from zero and the cells from one, so page 0 leads to cell 1. The index is stored
// even while the panel is closed and nothing scrolls.
void DocumentPreviewController::_OnFocusPageChanged(uint32_t page) {
  activePageIndex_ = page;
  _DocumentPreviewGo2PageNumber(page + 1);
}

void DocumentPreviewController::_OnViewStateChanged(uint32_t state) {
  if (!builder_) return;
  // The flags change before the old bitmaps go, so that the pictures asked for afterwards are
  // requested under the new flags.
  builder_->SetPDPageRenderFlags(state != 0 ? UI::kPreviewRenderNoAnnots : UI::kPreviewRenderNormal);
  const std::vector<UI::BackgroundPageView*> cells = preview_->universalSubviews();
  if (cells.empty()) return;
  for (UI::BackgroundPageView* cell : cells) builder_->RemovePageBitmapByIndex(cell->getPageNumber() - 1);
  _LoadVisiblePages();
}

// Pages deleted, moved, turned or put in leave every cell's number, size
// and picture stale: the column is built again and its pictures drawn anew.
void DocumentPreviewController::_OnPagesChanged() {
  if (!builder_) return;
  for (UI::BackgroundPageView* cell : preview_->universalSubviews())
    builder_->RemovePageBitmapByIndex(cell->getPageNumber() - 1);
  // With cells still in the column, updateContent would just refit them. If the panel is closed,
  // the column stays empty until updateContent is called with the panel open.
  preview_->cleenUniversalSubviews();
  updateContent();
}

// Drops the picture of one page. If its cell is off screen, a new one is asked for when scrolling
// brings the cell into view.
void DocumentPreviewController::_OnAnnotChanged(int operation, uint32_t page) {
  if (operation == UI::kAnnotOperationUntouched || page == UI::kNoPage || !builder_) return;
  builder_->RemovePageBitmapByIndex(page);
  _LoadVisiblePages();
}
