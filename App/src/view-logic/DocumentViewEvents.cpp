/*
 * Carries events from the document, the layout and the search controller to the view, and from
 * there to the view's own subscribers. The subscription lambdas that reach the view hold the
 * shared Relay instead of the view itself, so once Relay::Close has cleared its pointer a late
 * event is dropped. Handlers of document events ask NeedInvoke() first and may Post themselves for
 * later, while annotation changes are posted every time. Layout and search events are handled
 * directly inside the relay, on the thread that raised them. A page change also renumbers the
 * focus page, so that the layout can return to the area the user was looking at.
 */
#include "DocumentViewImpl.h"

namespace document_view {

namespace {
constexpr const char* kSourceFile = __FILE__;
}  // namespace

// --- document events ---
void BLDocumentViewImpl::SubscribeDocumentEvents() {
  // The lambdas copy this shared_ptr, so the Relay outlives the view for as long as a subscription
  // still refers to it.
  auto relay = relay_;
  documentSubscriptions_ += document_->SubscribeEvent_OnLockedStateChanged([relay](unsigned state) {
    relay->Run([state](BLDocumentViewImpl* v) { v->OnDocumentLockedStateChanged(state); });
  });
  documentSubscriptions_ +=
      document_->SubscribeEvent_OnPagesChanged([relay](PDPageOperation op, const _PDPageRange* range) {
        // Capturing by reference works because Relay::Run calls the function before it returns.
        // Work that goes on to Post must capture by value instead, as the handlers do.
        relay->Run([&](BLDocumentViewImpl* v) { v->OnDocumentPagesChanged(op, range); });
      });
  documentSubscriptions_ += document_->SubscribeEvent_OnPageLoaded([relay](unsigned) {
    relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentPageLoaded(); });
  });
  documentSubscriptions_ += document_->SubscribeEvent_OnOCConfigChanged([relay] {
    relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentOCConfigChanged(); });
  });
  documentSubscriptions_ += document_->SubscribeEvent_OnUndoRedo([relay](bool) {
    relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentOnUndoRedo(); });
  });
  documentSubscriptions_ +=
      document_->SubscribeEvent_OnAnnotChanged([relay](PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
        relay->Run([&](BLDocumentViewImpl* v) { v->OnDocumentAnnotChanged(op, page, annot); });
      });
}

void BLDocumentViewImpl::OnDocumentOnUndoRedo() {
  if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentOnUndoRedo(); });
  // Highlight and selection are reset before the redraw is announced, so a repaint started by
  // FireDrawUpdated comes after both resets.
  SetHighlight(nullptr);
  ResetSelection();
  FireDrawUpdated();
}

void BLDocumentViewImpl::OnDocumentOCConfigChanged() {
  if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentOCConfigChanged(); });
  SetHighlight(nullptr);
  ResetSelection();
  FireDrawUpdated();
}

void BLDocumentViewImpl::OnDocumentPageLoaded() {
  if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentPageLoaded(); });
  FireDrawUpdated();
}

void BLDocumentViewImpl::OnDocumentLockedStateChanged(unsigned state) {
  if (NeedInvoke()) return Post([state](BLDocumentViewImpl* v) { v->OnDocumentLockedStateChanged(state); });
  SO_FIRE_EVENT(BLDocumentView, OnLockedStateChanged, state);
}

void BLDocumentViewImpl::OnDocumentPagesChanged(PDPageOperation op, const _PDPageRange* range) {
  if (NeedInvoke()) {
    // The range belongs to the sender: the job keeps a copy.
    std::vector<uint32_t> pages;
    if (range && range->indexes) pages.assign(range->indexes, range->indexes + range->count);
    // An empty vector could mean either a null range or a range without indexes. This flag lets
    // the posted call pass null again only where the sender did.
    const bool hadRange = range != nullptr;
    return Post([op, pages, hadRange](BLDocumentViewImpl* v) {
      // Rebuilt on the stack over the job's own vector, so the range is valid only during this
      // call. A subscriber that needs it longer has to copy the indexes.
      _PDPageRange copy{const_cast<uint32_t*>(pages.data()), static_cast<uint32_t>(pages.size())};
      v->OnDocumentPagesChanged(op, hadRange ? &copy : nullptr);
    });
  }
  // The layout is brought up to date first, so subscribers to OnPagesChanged that query the view
  // find the new page numbering.
  KeepFocusArea(op, range);
  SO_FIRE_EVENT(BLDocumentView, OnPagesChanged, op, range);
}

void BLDocumentViewImpl::KeepFocusArea(PDPageOperation op, const _PDPageRange* range) {
  if (!currentLayout_) return;
  // A second reference keeps this layout alive to the end, even if one of the calls below leads to
  // currentLayout_ being replaced.
  const Ptr<BLLayout> layout = currentLayout_;
  unsigned focus = kNoPage;
  layout->GetFocusPage(&focus);
  if (focus == kNoPage) return;
  SLRectF seen{0, 0, 0, 0};
  // The visible area has to be mapped before UpdatePages, while the layout still knows the page by
  // its old number. The result is in page coordinates, so it can be applied to the page under its
  // new number.
  MapRectToPage(focus, &layoutRect_, &seen);
  // Signed and wider than a page number, because deleting page 0 while it has the focus takes the
  // value to -1 before it is clamped.
  int64_t f = focus;
  const uint32_t n = range && range->indexes ? range->count : 0;
  const uint32_t* p = n ? range->indexes : nullptr;
  if (op == kPagesInserted) {
    // Relies on ascending indexes that are positions in the new numbering, so each step compares
    // against a focus already shifted by the earlier ones. With focus 3 and insertions at 1 and 3,
    // the focus goes to 4 and then to 5.
    for (uint32_t i = 0; i < n; ++i)
      if (static_cast<int64_t>(p[i]) <= f) ++f;
  } else if (op == kPagesDeleted) {
    // Indexes are old page numbers, walked from the highest down so that a decrement cannot hide a
    // later match. Deleting 1, 3 and 4 with focus 5 gives 4, 3, 2; walking upwards would stop at
    // 3. If the focus page itself is deleted, the page before it takes over.
    for (uint32_t i = n; i-- > 0;)
      if (static_cast<int64_t>(p[i]) <= f) --f;
  } else if (op == kPagesMoved && n >= 2) {
    // In a move the first entry is the page after which the others are placed, and the rest are
    // the moved pages in their new order, all in old numbers. Hence at least two entries are
    // needed.
    const int64_t target = p[0];
    int64_t below = 0;
    for (uint32_t i = 1; i < n; ++i)
      if (static_cast<int64_t>(p[i]) < target) ++below;
    // The target's index once the moved pages are taken out. Moving 1 and 2 behind 5 gives below =
    // 2 and so 3.
    const int64_t targetAfter = target - below;
    // Zero means that the focus page is not among the moved ones, which works because the list of
    // moved pages starts at index 1.
    int64_t k = 0;
    for (uint32_t i = 1; i < n; ++i)
      if (static_cast<int64_t>(p[i]) == f) k = i;
    if (k) {
      // In the same example focus 2 has k = 2 and lands on 3 + 2 = 5: the order is now 0, 3, 4, 5,
      // 1, 2, 6.
      f = targetAfter + k;
    } else {
      int64_t movedBelow = 0;
      for (uint32_t i = 1; i < n; ++i)
        if (static_cast<int64_t>(p[i]) < f) ++movedBelow;
      // A page that stays first closes the gaps below it, then makes room if it lies behind the
      // target. Continuing the example, focus 6 drops to 4, which is above 3, and returns to 6;
      // focus 4 drops to 2 and stays there.
      f -= movedBelow;
      if (f > targetAfter) f += n - 1;
    }
  }
  layout->UpdatePages();
  unsigned count = 0;
  document_->GetNumPages(&count);
  // The upper bound is applied before the lower one, so a document without pages, where count - 1
  // is -1, still ends at 0.
  f = std::min<int64_t>(f, static_cast<int64_t>(count) - 1);
  f = std::max<int64_t>(f, 0);
  // Flags of 0 leave out kGoToIfNotVisible, so the layout is asked to go there even if the
  // rectangle is already in view.
  layout->GoToPageRect(static_cast<unsigned>(f), &seen, static_cast<unsigned char>(0));
}

void BLDocumentViewImpl::OnDocumentAnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
  // Always later: the handler runs after the changing call has returned.
  auto held = std::make_shared<ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>>(annot, false);
  Post([op, page, held](BLDocumentViewImpl* v) { v->OnDocumentAnnotChangedImpl(op, page, held->get()); });
}

void BLDocumentViewImpl::OnDocumentAnnotChangedImpl(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
  auto service = ServiceAs<BLPDAnnotService>(A().annotService);
  // Each missing piece ends the notification quietly: no service, no annotation, no subtype or no
  // handler for that subtype.
  if (!service || !annot) return;
  uint32_t subtype = kNoAtom;
  const auto fn = Doc<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot);
  if (!fn || fn(annot, &subtype) != 0) return;
  BLPDAnnotHandler* raw = nullptr;
  service->GetPDAnnotHandler(subtype, &raw);
  auto handler = Adopt(raw);
  if (!handler) return;
  handler->NotifyChanged(this, op, page, annot);
}

// --- layout events ---
void BLDocumentViewImpl::SubscribeLayoutEvents() {
  // Subscriptions are added and none are cleared here, so calling this twice for the same layout
  // would deliver its events twice.
  if (!currentLayout_) return;
  auto relay = relay_;
  BLLayout* l = currentLayout_.get();
  // The animation events come from the renderer's threads.
  layoutSubscriptions_ += l->SubscribeEvent_OnAnimationStarted(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnAnimationStarted); }); });
  layoutSubscriptions_ += l->SubscribeEvent_OnAnimationCompleted(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnAnimationCompleted); }); });
  layoutSubscriptions_ += l->SubscribeEvent_OnDrawUpdated(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { v->FireDrawUpdated(); }); });
  layoutSubscriptions_ += l->SubscribeEvent_OnDrawPageView([relay](unsigned page, GRenderTarget* target) {
    relay->Run([&](BLDocumentViewImpl* v) { v->DrawOverPage(page, target); });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnScrollVisibilityChanged([relay](BLScrollBarType bar, bool visible) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollVisibilityChanged, bar, visible); });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnScrollRangeChanged([relay](BLScrollBarType bar, int range) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollRangeChanged, bar, range); });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnScrollSizeChanged([relay](BLScrollBarType bar, int size) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollSizeChanged, bar, size); });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnScrollPositionChanged([relay](BLScrollBarType bar, int position) {
    relay->Run([&](BLDocumentViewImpl* v) {
      // rulersView_ is used without a check, so it must exist before the layout can raise events.
      // The rulers are updated ahead of the view's subscribers.
      v->rulersView_->Update();
      SO_FIRE_EVENT_OF(v, OnScrollPositionChanged, bar, position);
    });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnZoomChanged([relay](BLZoomType type, float factor) {
    relay->Run([&](BLDocumentViewImpl* v) {
      // The cached zoom is stored before the event fires, so a subscriber that causes these fields
      // to be read gets the new values.
      v->zoomType_ = type;
      v->zoomFactor_ = factor;
      v->rulersView_->Update();
      SO_FIRE_EVENT_OF(v, OnZoomChanged, type, factor);
    });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnFocusPageChanged([relay](unsigned page) {
    relay->Run([&](BLDocumentViewImpl* v) {
      v->rulersView_->Update();
      SO_FIRE_EVENT_OF(v, OnFocusPageChanged, page);
    });
  });
  layoutSubscriptions_ += l->SubscribeEvent_OnVisibleRangeChanged([relay](const _BLPageRange* range) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnVisibleRangeChanged, range); });
  });
}

// What the view draws over each page the layout drew, before the tools.
void BLDocumentViewImpl::DrawOverPage(unsigned page, GRenderTarget* target) {
  // The order sets the layering: grid, highlight, selection, then whatever the OnDrawPageView
  // subscribers paint on top. Only the grid is skipped for a null target.
  if (gridEnabled_ && target) rulersView_->DrawGridOnPage(Ptr<GRenderTarget>(target), page);
  if (highlight_) {
    // The local reference keeps the object alive while it draws, even if the member is reset
    // meanwhile; the selection below is treated the same way.
    const Ptr<BLSelection> h = highlight_;
    h->DrawHighlight(target, page);
  }
  if (selection_) {
    const Ptr<BLSelection> s = selection_;
    s->Draw(target, page);
  }
  SO_FIRE_EVENT(BLDocumentView, OnDrawPageView, page, target);
}

// --- search ---
void BLDocumentViewImpl::InitSearchController() {
  // Later calls return here, so the controller is created and subscribed to only once.
  if (searchController_) return;
  auto notReady = [](const char* function) {
    // __LINE__ expands here, so all the throws below report this same line; the message does not
    // tell which check failed.
    return ServiceObjectException(SOResult::kFailed, L"Not initialized", function, kSourceFile, __LINE__);
  };
  BLSearchEngine* rawEngine = nullptr;
  document_->GetSearchEngine(&rawEngine);
  auto engine = Adopt(rawEngine);
  if (!engine) throw notReady("InitSearchController");
  if (!uiGateway_) throw notReady("InitSearchController");
  UIInvoker* rawInvoker = nullptr;
  uiGateway_->GetUIInvoker(&rawInvoker);
  auto invoker = Adopt(rawInvoker);
  if (!invoker) throw notReady("InitSearchController");
  auto controller = pdview::CreateSearchController(invoker, document_, engine);
  if (!controller) throw notReady("InitSearchController");
  // Stored only after every check has passed, so a failed attempt leaves the member empty and the
  // next call starts again. It must be set before subscribing, which returns at once without a
  // controller.
  searchController_ = controller;
  SubscribeSearchControllerEvents();
}

unsigned BLDocumentViewImpl::GetStartPageNumberForSearch() {
  unsigned focus = kNoPage;
  if (currentLayout_) currentLayout_->GetFocusPage(&focus);
  // Covers both a missing layout and a layout that reports no focus page, since focus keeps its
  // initial value in either case.
  if (focus == kNoPage)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "GetStartPageNumberForSearch", kSourceFile,
                                 __LINE__);
  return focus;
}

void BLDocumentViewImpl::SubscribeSearchControllerEvents() {
  if (!searchController_) return;
  auto relay = relay_;
  BLSearchController* c = searchController_.get();
  searchSubscriptions_ += c->SubscribeEvent_OnMatchesFound([relay](unsigned count) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchMatchesFound, count); });
  });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchMatchFound([relay](BLSearchMatch* match) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchMatchFound, match); });
  });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchStarted(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchStarted); }); });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchBuildCompleted(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchBuildCompleted); }); });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchCancelled(
      [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchCancelled); }); });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchPageComplete([relay](unsigned page) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchPageComplete, page); });
  });
  searchSubscriptions_ += c->SubscribeEvent_OnNeedSelection([relay](BLSelection* selection) {
    relay->Run([&](BLDocumentViewImpl* v) {
      // GoToSelection takes no argument and works on the view's current selection, so the new one
      // has to be set first.
      v->SetSelection(selection);
      v->GoToSelection();
    });
  });
  searchSubscriptions_ += c->SubscribeEvent_OnSearchRebuild([relay](const _BLPageRange* pages) {
    relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchRebuild, pages); });
  });
  // The document may change pages on another thread: the controller
  // serialises these itself.
  const Ptr<BLSearchController> controller = searchController_;
  // These two document subscriptions bypass the relay and call the controller on the document's
  // thread, so Relay::Close does not wait for them. The weak reference keeps them from prolonging
  // the controller's life; Lock holds it for the length of one call, or yields nothing once it is
  // gone.
  const SODetails::ServiceObjectWeakReference weak(controller.get());
  searchSubscriptions_ +=
      document_->SubscribeEvent_OnPageContentChanged([weak](unsigned page, const SLRectF*, unsigned long) {
        if (auto held = weak.Lock()) static_cast<BLSearchController*>(held.get())->NeedResearch(page);
      });
  searchSubscriptions_ += document_->SubscribeEvent_OnPagesChanged([weak](PDPageOperation op, const _PDPageRange*) {
    // Only insertions, deletions and moves get past this line. They can renumber many pages, so
    // kNoPage is passed instead of a single page number.
    if (op == kPagesOtherFirst || op == kPagesOtherLast) return;
    if (auto held = weak.Lock()) static_cast<BLSearchController*>(held.get())->NeedResearch(kNoPage);
  });
}

}  // namespace document_view
