/*
 * Ties one document to the layout that shows it: navigation, mapping and drawing go to the current
 * layout, while zoom, rotation, view size and tools are kept here so that they survive a layout
 * switch. InitialUpdate is the starting call; it sizes the view, picks the first layout and zoom,
 * and then runs the document's open action. Callers speak in view coordinates, which are shifted
 * by the ruler band on the way to the layout and back. Changes are announced as BLDocumentView
 * events, and selection callbacks come in through a relay that is closed when the view dies.
 */
#include "pdview/DocumentView.h"

#include "DocumentViewImpl.h"

namespace document_view {

// The constructing thread is remembered as the view's home, and NeedInvoke compares later callers
// with it.
BLDocumentViewImpl::BLDocumentViewImpl(Ptr<BLDocument> document, Ptr<BLUIGateway> gateway)
    : home_(pthread_self()), uiGateway_(std::move(gateway)), document_(std::move(document)) {
  auto made = BLPageViewService_Create(document_);
  pageViewService_ = Adopt(static_cast<BLPageViewService*>(made.Detach()));
  // Selection callbacks hold the relay and not the view, so the relay must know the view before
  // events can arrive.
  relay_->view = this;
  SubscribeDocumentEvents();
  rulersView_ = std::make_unique<pdview::RulersView>(this);
  // The gateway is optional. Without one there is no invoker, and Post drops its work.
  if (uiGateway_) {
    UIInvoker* raw = nullptr;
    uiGateway_->GetUIInvoker(&raw);
    if (auto invoker = Adopt(raw)) invoker_ = std::make_unique<UI::Invoker>(std::move(invoker));
  }
}

BLDocumentViewImpl::~BLDocumentViewImpl() {
  // Nothing reaches the view from here on, neither late events nor jobs.
  relay_->Close();
  invoker_.reset();
  ForgetScripts();
  // Subscriptions end before the objects they listen to are released, here and for the selection
  // below.
  documentSubscriptions_.Cleanup();
  layoutSubscriptions_.Cleanup();
  searchSubscriptions_.Cleanup();
  rulersView_.reset();
  searchController_.reset();
  highlight_.reset();
  selectionSubscriptions_.Cleanup();
  selection_.reset();
  handlerStack_.clear();
  currentLayout_.reset();
  // The renderer's threads may still be drawing pages of this view: they
  // stop before the view's document and services go.
  pdview::StopPageViewDrawings(pageViewService_.get());
  // The page view service was created over the document, so it is released before the document.
  pageViewService_.reset();
  document_.reset();
  uiGateway_.reset();
}

// --- creation and first update -------------------------------------------
int32_t BLDocumentViewImpl::InitialUpdate(const SLSizeI* size) {
  if (!size) return SOResult::kInvalidArgument;
  SetupJSContext();
  ResizeView(size);
  const uint32_t preferred = GetPreferredLayout();
  // If the preferred layout cannot be made, the continuous one is tried, unless that was the one
  // that just failed.
  if (!SetPreferredLayout(preferred) && preferred != A().continuous) SetPreferredLayout(A().continuous);
  const int pageView = __TypeSettingOptions::Instance()->Layout.PageView.Value();
  if (pageView == kPageViewActualSize) {
    ZoomTo(kBLZoomCustom, 1.0f, nullptr);
  } else if (pageView == kPageViewFitPage) {
    ZoomTo(kBLZoomFitPage, 0.0f, nullptr);
  } else {
    ZoomTo(kBLZoomFitWidth, 0.0f, nullptr);
  }
  if (currentLayout_) currentLayout_->GoToPageRect(0u, nullptr, static_cast<unsigned char>(0));
  // Runs after the default zoom and position, so that a page or zoom chosen by the document is not
  // overwritten by them.
  ExecuteDocumentOpenAction();
  // The hand tool is a fallback, set if no tool has become active by now, for instance through the
  // open action.
  if (handlerStack_.empty() || handlerStack_.front().tool == kNoAtom) SetActiveTool(A().hand, nullptr);
  OfferFontsPackNotice();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetDocument(BLDocument** out) {
  // The temporary copy adds a reference and Detach passes it to the caller, who must release it.
  // GetSelection and GetUIGateway work the same way.
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<BLDocument>(document_).Detach();
  return SOResult::kOk;
}

// --- layout switching -------------------------------------------------------
int32_t BLDocumentViewImpl::SetLayout(unsigned int id) {
  if (id == layoutId_) return SOResult::kOk;
  auto service = ServiceAs<BLViewService>(A().viewService);
  if (!service) return SOResult::kNotFound;
  BLLayout* raw = nullptr;
  service->CreateLayout(id, &raw);
  auto layout = Adopt(raw);
  if (!layout) return SOResult::kNotFound;
  // The id changes only once a layout came: a failed switch keeps
  // reporting the layout that is still current.
  layoutId_ = id;
  unsigned focus = kNoPage;
  SLRectF carried{0, 0, 0, 0};
  if (currentLayout_) {
    currentLayout_->GetFocusPage(&focus);
    if (focus != kNoPage) {
      // The layout's own viewport starts at 0,0, so the size of layoutRect_ is used here without
      // its ruler offset.
      const SLSizeI s = SizeOf(layoutRect_);
      const SLRectI whole{0, 0, s.width, s.height};
      currentLayout_->MapRectToPage(focus, &whole, &carried);
    }
    // The old layout is silenced before the swap, so its late events are not taken for those of
    // the new one.
    layoutSubscriptions_.Cleanup();
  }
  currentLayout_ = layout;
  // Subscribed before Initialize, so that events raised while the new layout sets itself up reach
  // the view.
  SubscribeLayoutEvents();
  layout->Initialize(document_.get(), pageViewService_.get());
  if (focus != kNoPage) layout->GoToPageRect(focus, &carried, static_cast<unsigned char>(0));
  const SLSizeI s = SizeOf(layoutRect_);
  layout->ResizeView(&s);
  // The stored values go straight to the layout, because this view's own ZoomTo and
  // SetPagesRotation would return early on unchanged values.
  layout->ZoomTo(zoomType_, zoomFactor_, nullptr);
  layout->SetPagesRotation(pagesRotation_);
  // Fired last, when the new layout already has its size, zoom and rotation, so subscribers can
  // query it at once.
  SO_FIRE_EVENT(BLDocumentView, OnLayoutChanged, layoutId_);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetLayout(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = layoutId_;
  return SOResult::kOk;
}

// --- navigation, zoom, rotation, mapping -----------------------------------
int32_t BLDocumentViewImpl::SetBackgroundColor(unsigned int color) {
  // The opaque bits are forced before comparing, so a color that differs from the current one in
  // those bits alone causes no redraw.
  const uint32_t opaque = color | kOpaque;
  if (opaque == backgroundColor_) return SOResult::kOk;
  backgroundColor_ = opaque;
  FireDrawUpdated();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetVisible(bool) { return SOResult::kOk; }

int32_t BLDocumentViewImpl::ResizeView(const SLSizeI* size) {
  if (!size) return SOResult::kInvalidArgument;
  if (size->width == viewSize_.width && size->height == viewSize_.height) return SOResult::kOk;
  viewSize_ = *size;
  UpdateLayoutRect();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetViewSize(SLSizeI* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = viewSize_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent action, int position) {
  if (currentLayout_) currentLayout_->ProcessScrollEvent(bar, action, position);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetNumPages(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = 0;
  document_->GetNumPages(out);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetFocusPage(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kNoPage;
  return currentLayout_ ? currentLayout_->GetFocusPage(out) : SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetFocusPage(unsigned int page) {
  if (!currentLayout_) return SOResult::kOk;
  currentLayout_->SetFocusPage(page);
  FireDrawUpdated();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GoToPageRect(unsigned int page, const SLRectF* rect, unsigned char flags) {
  return currentLayout_ ? currentLayout_->GoToPageRect(page, rect, flags) : SOResult::kOk;
}

int32_t BLDocumentViewImpl::GoToPrevPage() { return currentLayout_ ? currentLayout_->GoToPrevPage() : SOResult::kOk; }

int32_t BLDocumentViewImpl::GoToNextPage() { return currentLayout_ ? currentLayout_->GoToNextPage() : SOResult::kOk; }

// Turns a destination into a zoom and a page rectangle. The whole media box is the default target,
// and the kind of destination decides whether the zoom changes and whether the box shrinks to a
// point.
int32_t BLDocumentViewImpl::GoToDestination(_PDDestRec* dest) {
  if (!dest) return SOResult::kInvalidArgument;
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  if (!doc) return SOResult::kFailed;
  const auto getPage = Doc<PDDestGetPageIndex_Proc>(PDDestGetPageIndex_Slot);
  const auto getType = Doc<PDDestGetType_Proc>(PDDestGetType_Slot);
  const auto getParams = Doc<PDDestGetParams_Proc>(PDDestGetParams_Slot);
  const auto acquire = Doc<PDDocAcquirePage_Proc>(PDDocAcquirePage_Slot);
  const auto mediaBox = Doc<PDPageGetMediaBox_Proc>(PDPageGetMediaBox_Slot);
  // All functions are checked before the first is used, so a missing one fails the call while zoom
  // and position are still untouched.
  if (!getPage || !getType || !getParams || !acquire || !mediaBox) return SOResult::kFailed;
  int32_t page = -1;
  if (int32_t rc = getPage(doc, dest, &page)) return rc;
  if (page == -1) return SOResult::kFailed;
  int32_t kind = 0;
  if (int32_t rc = getType(dest, &kind)) return rc;
  SLRectF params{0, 0, 0, 0};
  if (int32_t rc = getParams(dest, &params)) return rc;
  _PDPageRec* rawPage = nullptr;
  if (int32_t rc = acquire(doc, page, &rawPage)) return rc;
  // Holds the acquired page so that it is released on each return below, including the error ones.
  const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(rawPage, true);
  SLRectF box{0, 0, 0, 0};
  if (int32_t rc = mediaBox(rawPage, &box)) return rc;
  // The parameters as the model fills them: XYZ gives left, top and zoom.
  const float left = params.x1, top = params.y1, zoom = params.x2;
  // NaN compares false: a parameter that is not a number is not used.
  switch (kind) {
    case kDestXYZ:
      // A zoom of zero keeps the current one. With left 72, top 700 and zoom 1.5, the view zooms
      // to 1.5 and the box shrinks to the point 72,700; with left 0 the box keeps its full width.
      if (zoom > 0) ZoomTo(kBLZoomCustom, zoom, nullptr);
      if (left > 0) box.x1 = box.x2 = left;
      if (top > 0) box.y1 = box.y2 = top;
      break;
    case kDestFit:
      ZoomTo(kBLZoomFitPage, 0.0f, nullptr);
      break;
    case kDestFitH:
      ZoomTo(kBLZoomFitWidth, 0.0f, nullptr);
      break;
    default:
      // The kinds from kDestFitV to kDestFitBV without a case of their own go to the page at the
      // current zoom. A kind outside that range is ignored, and the call still succeeds.
      if (kind < kDestFitV || kind > kDestFitBV) return SOResult::kOk;
      break;
  }
  // The jump follows the zoom change, so the scroll position is worked out at the final scale.
  if (currentLayout_) currentLayout_->GoToPageRect(static_cast<unsigned>(page), &box, static_cast<unsigned char>(0));
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetVisibleRange(_BLPageRange* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = {kNoPage, kNoPage};
  return currentLayout_ ? currentLayout_->GetVisibleRange(out) : SOResult::kOk;
}

int32_t BLDocumentViewImpl::IsUsingVisibleRangeNavigation(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return currentLayout_ ? currentLayout_->IsUsingVisibleRangeNavigation(out) : SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetPageAtPoint(const SLPointI* point, unsigned int* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  *out = kNoPage;
  if (!currentLayout_) return SOResult::kOk;
  // Callers give points relative to the whole view, while the layout counts from the corner of its
  // own rectangle.
  const SLPointI p = ToViewport(*point);
  return currentLayout_->GetPageAtPoint(&p, out);
}

int32_t BLDocumentViewImpl::MapPointToPage(unsigned int page, const SLPointI* in, SLPointF* out) {
  if (!in || !out) return SOResult::kInvalidArgument;
  *out = {0, 0};
  if (!currentLayout_) return SOResult::kOk;
  const SLPointI p = ToViewport(*in);
  currentLayout_->MapPointToPage(page, &p, out);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::MapPointToDevice(unsigned int page, const SLPointF* in, SLPointI* out) {
  if (!in || !out) return SOResult::kInvalidArgument;
  *out = {0, 0};
  if (!currentLayout_) return SOResult::kOk;
  // The layout answers in its own coordinates, so the origin is added back. This is the reverse of
  // the shift in MapPointToPage.
  currentLayout_->MapPointToDevice(page, in, out);
  const SLPointI o = Origin(layoutRect_);
  out->x += o.x;
  out->y += o.y;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::MapRectToPage(unsigned int page, const SLRectI* in, SLRectF* out) {
  if (!in || !out) return SOResult::kInvalidArgument;
  *out = {0, 0, 0, 0};
  if (!currentLayout_) return SOResult::kOk;
  const SLPointI o = Origin(layoutRect_);
  // All four edges move by the same offset, so the rectangle keeps its size.
  const SLRectI r{in->left - o.x, in->top - o.y, in->right - o.x, in->bottom - o.y};
  currentLayout_->MapRectToPage(page, &r, out);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::MapRectToDevice(unsigned int page, const SLRectF* in, SLRectI* out) {
  if (!in || !out) return SOResult::kInvalidArgument;
  *out = {0, 0, 0, 0};
  if (!currentLayout_) return SOResult::kOk;
  currentLayout_->MapRectToDevice(page, in, out);
  const SLPointI o = Origin(layoutRect_);
  *out = {out->left + o.x, out->top + o.y, out->right + o.x, out->bottom + o.y};
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetPagesRotation(PDRotate rotation) {
  if (rotation == pagesRotation_) return SOResult::kOk;
  // Stored even while no layout exists; SetLayout hands it to the next one.
  pagesRotation_ = rotation;
  if (currentLayout_) currentLayout_->SetPagesRotation(rotation);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetPagesRotation(PDRotate* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = pagesRotation_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ZoomTo(BLZoomType type, float factor, const SLPointI* anchor) {
  // The factor counts for custom zoom alone: going from custom 1.0 to custom 1.5 passes, while a
  // second fit-width request returns here whatever its factor.
  if (type == zoomType_ && (type != kBLZoomCustom || factor == zoomFactor_)) return SOResult::kOk;
  zoomType_ = type;
  zoomFactor_ = factor;
  // Without a layout the request is not lost, since SetLayout applies the stored type and factor.
  if (!currentLayout_) return SOResult::kOk;
  if (anchor) {
    const SLPointI p = ToViewport(*anchor);
    currentLayout_->ZoomTo(type, factor, &p);
  } else {
    currentLayout_->ZoomTo(type, factor, static_cast<const SLPointI*>(nullptr));
  }
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetZoomType(BLZoomType* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = zoomType_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetZoom(float* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = zoomFactor_;
  return SOResult::kOk;
}

// --- selection, highlight, caret --------------------------------------------
int32_t BLDocumentViewImpl::SetSelectionNamed(unsigned int type, void* data) {
  auto selection = MakeSelection(ServiceAs<BLSelectionService>(A().selectionService), type, data);
  if (!selection) return SOResult::kFailed;
  return SetSelection(selection.get());
}

// The selection and the handler are both created before either is installed, so a failure on the
// way leaves the current selection and tool as they were.
int32_t BLDocumentViewImpl::SetSelectionAndTool(unsigned int type, void* data, BLInputHandler** out) {
  auto selection = MakeSelection(ServiceAs<BLSelectionService>(A().selectionService), type, data);
  if (!selection) return SOResult::kFailed;
  auto input = ServiceAs<BLInputService>(A().inputService);
  if (!input) return SOResult::kFailed;
  BLInputHandler* raw = nullptr;
  input->CreateInputHandler(type, &raw);
  auto handler = Adopt(raw);
  if (!handler) return SOResult::kFailed;
  handler->Initialize(this, data);
  PushInputHandler(type, handler.get());
  SetSelection(selection.get());
  // The caller gets this reference if it asked for one; otherwise it is released on return.
  if (out) *out = handler.Detach();
  return SOResult::kOk;
}

// Pops handlers until one is left. That base handler stays as the active tool and is announced
// again, because the tool on top may have changed.
int32_t BLDocumentViewImpl::ResetSelection() {
  handlerStackReset_ = true;
  while (handlerStack_.size() >= 2) PopTop(true);
  SetSelection(nullptr);
  if (!handlerStack_.empty()) AnnounceTool(handlerStack_.front().handler);
  FireDrawUpdated();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetSelection(BLSelection* selection) {
  if (selection == selection_.get()) return SOResult::kOk;
  selectionSubscriptions_.Cleanup();
  // Without a page UpdateCaret reports two zero points, so the old selection's caret is withdrawn
  // before the new selection takes over.
  caretPosition_.page = kNoPage;
  UpdateCaret();
  selection_ = Ptr<BLSelection>(selection);
  if (selection) {
    // The callbacks capture the relay by value instead of this view, so one that arrives after the
    // relay was closed does not touch a dead object.
    auto relay = relay_;
    selectionSubscriptions_ += selection->SubscribeEvent_OnCaretPositionChanged(
        [relay](const BLTextCaretPosition* caret) {
          relay->Run([caret](BLDocumentViewImpl* v) {
            // A null caret keeps the last known position; UpdateCaret still maps it again and
            // reports it.
            if (caret) v->caretPosition_ = *caret;
            v->UpdateCaret();
          });
        });
    selectionSubscriptions_ += selection->SubscribeEvent_OnAvailableOperationsChanged([relay](unsigned ops) {
      relay->Run([ops](BLDocumentViewImpl* v) {
        v->availableOperations_ = ops;
        v->FireAvailableOperations(ops);
      });
    });
    selectionSubscriptions_ += selection->SubscribeEvent_OnShowUserNotification(
        [relay](const wchar_t* text, unsigned long length) {
          relay->Run([&](BLDocumentViewImpl* v) { v->FireUserNotification(text, length); });
        });
  } else {
    // With no selection there is no object left to report operations, so the view itself announces
    // that none are available.
    availableOperations_ = 0;
    FireAvailableOperations(0);
  }
  FireDrawUpdated();
  SO_FIRE_EVENT(BLDocumentView, OnSelectionChanged, selection);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetSelection(BLSelection** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<BLSelection>(selection_).Detach();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GoToSelection() {
  if (!selection_) return SOResult::kOk;
  unsigned page = kNoPage;
  SLRectF rect{0, 0, 0, 0};
  selection_->GetDestination(&page, &rect);
  if (!currentLayout_) return SOResult::kOk;
  return currentLayout_->GoToPageRect(page, &rect, kGoToIfNotVisible);
}

int32_t BLDocumentViewImpl::SetHighlightNamed(unsigned int type, void* data) {
  auto highlight = MakeSelection(ServiceAs<BLSelectionService>("BLSelectionService"), type, data);
  if (!highlight) return SOResult::kFailed;
  return SetHighlight(highlight.get());
}

int32_t BLDocumentViewImpl::SetHighlight(BLSelection* highlight) {
  // The highlight is kept apart from the selection: changing it subscribes to nothing and leaves
  // tools and caret alone.
  if (highlight == highlight_.get()) return SOResult::kOk;
  highlight_ = Ptr<BLSelection>(highlight);
  FireDrawUpdated();
  return SOResult::kOk;
}

// --- user-interface requests and view state ---------------------------------
int32_t BLDocumentViewImpl::ShowUserNotification(const wchar_t* text, unsigned long length) {
  if (!text || !length) return SOResult::kInvalidArgument;
  FireUserNotification(text, length);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ShowContextMenu(unsigned int menu, const SLPointI* point, unsigned int flags) {
  if (menu == kNoAtom || !point) return SOResult::kInvalidArgument;
  SO_FIRE_EVENT(BLDocumentView, OnShowContextMenu, menu, point, flags);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ShowPopupAnnotation(PopupAnnotationContext* context) {
  if (!context) return SOResult::kInvalidArgument;
  SO_FIRE_EVENT(BLDocumentView, OnShowPopupAnnotation, context);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool prompt, bool* granted) {
  if (!granted) return SOResult::kInvalidArgument;
  if (!document_) return SOResult::kFailed;
  // Starts as false, so a document that gives no answer counts as a refusal.
  bool answer = false;
  document_->RequestPermissions(object, operation, &answer);
  // The dialog is requested after a refusal and does not change the result: `granted` still gets
  // the document's answer.
  if (!answer && prompt) SO_FIRE_EVENT(BLDocumentView, OnShowPermissionsDialog, object, operation);
  *granted = answer;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetLockedState(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = 0;
  document_->GetLockedState(out);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetAvailableOperations(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = availableOperations_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetViewState(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = viewState_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetViewState(unsigned int set, unsigned int clear) {
  // Clearing wins when a bit is in both masks: from state 1, set 2 and clear 3 give 0. The event
  // fires even if the state ends up the same.
  viewState_ = (viewState_ | set) & ~clear;
  SO_FIRE_EVENT(BLDocumentView, OnViewStateChanged, viewState_);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SignSignature(unsigned int page, _PDAnnotRec* widget) {
  if (page == kNoPage || !widget) return SOResult::kInvalidArgument;
  SO_FIRE_EVENT(BLDocumentView, OnSignSignature, page, widget);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::VerifySignature(_AFPDFieldRec* field) {
  if (!field) return SOResult::kInvalidArgument;
  SigningLogicTrustInfo* raw = nullptr;
  document_->VerifySignature(field, &raw);
  auto trust = Adopt(raw);
  // The event fires even when no trust information came back, so subscribers must accept a null
  // pointer.
  SO_FIRE_EVENT(BLDocumentView, OnShowSignVerificationUI, trust.get());
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ShowAlert(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                  UIChoice* choice) {
  // Without a gateway there is nobody to ask, and `choice` is left unwritten.
  if (!uiGateway_) return SOResult::kInvalidArgument;
  uiGateway_->ShowMessageBox(text, caption, icon, buttons, choice);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::ShowTooltip(const SLRectI* rect, const wchar_t* text) {
  if (!rect || !text) return SOResult::kInvalidArgument;
  SO_FIRE_EVENT(BLDocumentView, OnShowTooltip, rect, text);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetUIGateway(BLUIGateway** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<BLUIGateway>(uiGateway_).Detach();
  return SOResult::kOk;
}

// --- drawing and annotation focus -------------------------------------------
int32_t BLDocumentViewImpl::FocusAnnot(unsigned int page, _PDAnnotRec* annot) {
  // Keeps the view alive through the loop, in case a handler drops the last outside reference to
  // it.
  const Ptr<BLDocumentView> self(this);
  bool handled = false;
  // A copy: a handler may change the stack while it takes the focus.
  std::vector<Ptr<BLInputHandler>> handlers;
  // The base handler is asked first and the top of the stack last; the first one that reports the
  // focus as handled ends the search.
  for (const auto& e : handlerStack_) handlers.push_back(e.handler);
  for (const auto& h : handlers) {
    h->FocusAnnot(page, annot, &handled);
    if (handled) break;
  }
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::InputHandleFocusAnnot(unsigned int page, _PDAnnotRec* annot) {
  SO_FIRE_EVENT(BLDocumentView, OnInputHandleFocusAnnot, page, annot);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::Draw(GRenderTarget* target) {
  if (!target) return SOResult::kInvalidArgument;
  if (currentLayout_) {
    // Some view state bits double as draw flags: the mask picks them and the shift moves them to
    // the places the layout expects.
    const auto flags = static_cast<unsigned char>((viewState_ & kViewStateDrawBits) << kViewStateDrawShift);
    // A reference of its own keeps the layout alive if the current one is switched during the
    // drawing.
    const Ptr<BLLayout> layout = currentLayout_;
    if (rulersEnabled_) {
      target->PushState();
      const SLRectF clip{static_cast<float>(layoutRect_.left), static_cast<float>(layoutRect_.top),
                         static_cast<float>(layoutRect_.right), static_cast<float>(layoutRect_.bottom)};
      // The clip is given in view coordinates, so it must be set before the translation moves the
      // origin to the layout's corner.
      target->ClipRect(&clip);
      const SLPointI o = Origin(layoutRect_);
      target->TranslateCTM(static_cast<float>(o.x), static_cast<float>(o.y));
      layout->Draw(target, flags);
      target->PopState();
      // Drawn after the state is restored, because the rulers lie outside the layout's clip and
      // use view coordinates.
      rulersView_->Draw(Ptr<GRenderTarget>(target));
    } else {
      layout->Draw(target, flags);
    }
  }
  SO_FIRE_EVENT(BLDocumentView, OnDraw, target);
  // The caret is stored in page coordinates, so its place on screen is worked out again with each
  // drawing.
  UpdateCaret();
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::Invalidate() {
  FireDrawUpdated();
  return SOResult::kOk;
}

// --- search ------------------------------------------------------------------
int32_t BLDocumentViewImpl::Search(const wchar_t* pattern, unsigned long length, bool matchCase, SearchDirection direction) {
  if (!pattern || !length) return SOResult::kInvalidArgument;
  InitSearchController();
  const unsigned start = GetStartPageNumberForSearch();
  return searchController_->Search(pattern, length, matchCase, direction, start);
}

int32_t BLDocumentViewImpl::SearchReset() {
  // No controller means that no search has begun, and then the selection and the tools stay as
  // they are.
  if (!searchController_) return SOResult::kOk;
  searchController_->SearchReset();
  ResetSelection();
  return SOResult::kOk;
}

// --- rulers, grid, guides ----------------------------------------------------
int32_t BLDocumentViewImpl::SetRulersEnabled(bool on) {
  if (on == rulersEnabled_) return SOResult::kOk;
  rulersEnabled_ = on;
  // The band changes the space left for the layout, so the rectangle is updated before the redraw
  // is requested.
  UpdateLayoutRect();
  FireDrawUpdated();
  SO_FIRE_EVENT(BLDocumentView, OnViewRulerStateChanged, on);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::IsRulersEnabled(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = rulersEnabled_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetGridEnabled(bool on) {
  if (on == gridEnabled_) return SOResult::kOk;
  gridEnabled_ = on;
  // The grid does not change the rectangle; with a layout present, this call also brings the
  // rulers view up to date.
  UpdateLayoutRect();
  FireDrawUpdated();
  SO_FIRE_EVENT(BLDocumentView, OnViewGridStateChanged, on);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::IsGridEnabled(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = gridEnabled_;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetNumHorzGuides(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = static_cast<unsigned>(rulersView_->HorzGuides().size());
  return SOResult::kOk;
}

// No length is passed: the buffer must have room for as many floats as GetNumHorzGuides reports,
// and no guide may be added between the two calls.
int32_t BLDocumentViewImpl::GetHorzGuideCoords(float* out) {
  if (!out) return SOResult::kInvalidArgument;
  std::copy(rulersView_->HorzGuides().begin(), rulersView_->HorzGuides().end(), out);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetNumVertGuides(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = static_cast<unsigned>(rulersView_->VertGuides().size());
  return SOResult::kOk;
}

// The same contract as for the horizontal guides, with the count taken from GetNumVertGuides.
int32_t BLDocumentViewImpl::GetVertGuideCoords(float* out) {
  if (!out) return SOResult::kInvalidArgument;
  std::copy(rulersView_->VertGuides().begin(), rulersView_->VertGuides().end(), out);
  return SOResult::kOk;
}

BLDocumentViewImpl* BLDocumentViewImpl::FromObject(ServiceObject* object) {
  // The cast goes through the interface, so the pointer is adjusted step by step. The object must
  // really be one of these views, since nothing is checked at run time.
  return static_cast<BLDocumentViewImpl*>(static_cast<BLDocumentView*>(object));
}

bool BLDocumentViewImpl::NeedInvoke() const { return !pthread_equal(pthread_self(), home_); }

// Runs `work` later on the main thread if the view still lives then; the
// job holds the view weakly. Without an invoker the work is dropped.
void BLDocumentViewImpl::Post(std::function<void(BLDocumentViewImpl*)> work) {
  if (!invoker_) return;
  SODetails::ServiceObjectWeakReference weak(static_cast<BLDocumentView*>(this));
  invoker_->UIInvokeAsync([weak, work = std::move(work)] {
    // The lock gives a strong reference for the length of the job, so the view cannot be destroyed
    // while `work` runs.
    const auto held = weak.Lock();
    if (held) work(FromObject(held.get()));
  });
}

void BLDocumentViewImpl::FireDrawUpdated() { SO_FIRE_EVENT(BLDocumentView, OnDrawUpdated); }

void BLDocumentViewImpl::FireAvailableOperations(unsigned ops) { SO_FIRE_EVENT(BLDocumentView, OnAvailableOperationsChanged, ops); }

void BLDocumentViewImpl::FireUserNotification(const wchar_t* text, unsigned long length) {
  SO_FIRE_EVENT(BLDocumentView, OnShowUserNotification, text, length);
}

SLPointI BLDocumentViewImpl::ToViewport(const SLPointI& p) const {
  const SLPointI o = Origin(layoutRect_);
  return {p.x - o.x, p.y - o.y};
}

void BLDocumentViewImpl::UpdateLayoutRect() {
  const int offset = rulersEnabled_ ? kRulerBand : 0;
  // The right and bottom values are edges and not sizes. With a band of 20, a view of 800x600
  // gives the rectangle 20,20,800,600 and a layout size of 780x580.
  layoutRect_ = {offset, offset, viewSize_.width, viewSize_.height};
  if (!currentLayout_) return;
  // The absolute value keeps the size from going negative when the view is smaller than the band.
  const SLSizeI s{std::abs(viewSize_.width - offset), std::abs(viewSize_.height - offset)};
  currentLayout_->ResizeView(&s);
  rulersView_->Update();
}

void BLDocumentViewImpl::UpdateCaret() {
  SLPointI top{0, 0}, bottom{0, 0};
  // MapPointToDevice already adds the ruler offset, so both points are in view coordinates.
  // Without a page they stay at 0,0.
  if (caretPosition_.page != kNoPage) {
    MapPointToDevice(caretPosition_.page, &caretPosition_.top, &top);
    MapPointToDevice(caretPosition_.page, &caretPosition_.bottom, &bottom);
  }
  SO_FIRE_EVENT(BLDocumentView, OnCaretPositionChanged, &top, &bottom);
}

// --- first update ---
uint32_t BLDocumentViewImpl::GetPreferredLayout() const {
  int32_t pageLayout = kPageLayoutNone;
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  if (doc) {
    if (auto fn = Doc<PDDocGetPageLayout_Proc>(PDDocGetPageLayout_Slot)) fn(doc, &pageLayout);
  }
  switch (pageLayout) {
    case kPageLayoutSingle:
      return A().single;
    case kPageLayoutOneColumn:
      return A().continuous;
    case kPageLayoutTwoColumnLeft:
    case kPageLayoutTwoColumnRight:
      return A().facingContinuous;
    case kPageLayoutTwoPageLeft:
    case kPageLayoutTwoPageRight:
      return A().facing;
    case kPageLayoutNone:
      break;
    default:
      return A().continuous;
  }
  switch (__TypeSettingOptions::Instance()->Layout.ViewState.Value()) {
    case kViewStateSingle:
      return A().single;
    case kViewStateFacing:
      return A().facing;
    case kViewStateContinuous:
      return A().continuous;
    case kViewStateFacingContinuous:
      return A().facingContinuous;
    case kViewStatePageFlip:
      return A().pageFlip;
    default:
      return A().continuous;
  }
}

// False when no module registers the layout; other failures pass.
bool BLDocumentViewImpl::SetPreferredLayout(uint32_t id) {
  try {
    // SetLayout can report a missing layout by its return value or by an exception; both end as
    // false here, so that InitialUpdate can try another one.
    return SetLayout(id) == SOResult::kOk;
  } catch (const ServiceObjectException& e) {
    if (e.GetCode() != SOResult::kNotFound) throw;
    return false;
  }
}

void BLDocumentViewImpl::OfferFontsPackNotice() {
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  if (!doc) return;
  uint8_t needs = 0;
  const auto fn = Doc<PDDocNeedsExtendedFontsPack_Proc>(PDDocNeedsExtendedFontsPack_Slot);
  // The notice is shown if the query succeeds and says the pack is needed; an unavailable or
  // failing query keeps quiet.
  if (!fn || fn(doc, &needs) != 0 || !needs) return;
  std::wstring text = kFontsPackNotice;
  if (auto locale = SP::GetServiceAs<LocaleManager>("LocaleManager")) {
    const wchar_t* translated = nullptr;
    // The built-in text stays in use when the translation fails or gives null. An empty
    // translation replaces it, and then no notice is shown.
    if (locale->TranslateW1(&translated, kFontsPackNotice) == SOResult::kOk && translated) text = translated;
  }
  if (!text.empty()) FireUserNotification(text.c_str(), text.size());
}

}  // namespace document_view

using document_view::BLDocumentViewImpl;

SODetails::BasicServiceObjectPtr<BLDocumentView> BLDocumentView_Create(
    SODetails::BasicServiceObjectPtr<BLDocument> document, SODetails::BasicServiceObjectPtr<BLUIGateway> gateway) {
  // A view cannot exist without a document, so the caller gets an empty pointer. A missing gateway
  // is accepted.
  if (!document) return {};
  auto made = BLDocumentViewImpl::CreateInstance(std::move(document), std::move(gateway));
  // Detach and Attach pass the one reference from creation on to the caller without changing the
  // count.
  return SODetails::BasicServiceObjectPtr<BLDocumentView>::Attach(static_cast<BLDocumentView*>(made.Detach()));
}
