// The page-background commands: a colour filling the crop box, or an
// XObject turned with the page and centred on it, put under the content of
// the listed pages. Each run first takes the backgrounds the pages already
// have and keeps them with their positions, so that undo takes the new
// background away and puts the old ones back where they were.
#include "PagesBackground.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BasicCommandImpl.h"
#include "bl/PageCommands.h"
#include "bl/PageElementCommands.h"
#include "bl/internal/PagesCmdCommon.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/locale/Translate.h"
#include "task/TaskController.h"

namespace edit_logic {

// Fills the five shared atoms that MarkedContainer writes and IsBackground compares. They stay at
// kNoAtom until this has run, so it must come before either of them; the command constructor calls
// it while TagAtom is still unset.
void BasePagesBackground::InternAtoms() {
  SLGetAtomFromString("Artifact", &TagAtom);
  SLGetAtomFromString("Type", &TypeAtom);
  SLGetAtomFromString("Pagination", &TypeNameAtom);
  SLGetAtomFromString("Subtype", &SubtypeAtom);
  SLGetAtomFromString("Background", &SubtypeNameAtom);
}

// Compares atoms, not strings: first the container's tag, then its two properties. A group tagged
// Artifact with another type or subtype is left alone, because both pairs have to match.
bool BasePagesBackground::IsBackground(_PDEElementRec* element) {
  uint32_t tag = SL::kNoAtom;
  // Fails for every element that is no container.
  if (ZUVI_READ(PDEContainerGetTag)(element, &tag) != PDResultOK || tag != TagAtom) return false;
  _PDEMarkedPropsRec* props = nullptr;
  if (ZUVI_READ(PDEContainerGetDict)(element, &props) != PDResultOK || !props) return false;
  uint32_t type = SL::kNoAtom, subtype = SL::kNoAtom;
  const bool marked = ZUVI_READ(PDEMarkedPropsGetValue)(props, TypeAtom, &type) == PDResultOK &&
                      type == TypeNameAtom &&
                      ZUVI_READ(PDEMarkedPropsGetValue)(props, SubtypeAtom, &subtype) == PDResultOK &&
                      subtype == SubtypeNameAtom;
  // The properties are released on a match and on a mismatch alike, which is why the result is
  // kept in marked instead of being returned from the chain of reads.
  ZUVI_WRITE(PDEDestroyMarkedProps)(props);
  return marked;
}

namespace {

using PagesCmdCommon::PageStatesHolder;
using PagesCmdCommon::ProgressProxy;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using WeakDocument = SODetails::ServiceObjectWeakReference;
using ContentRef = ZUVI::ContentWrapper;
using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
using ColorRef = ZUVI::_Detail::WrapperBase<_PDEColorRec*, ZUVI::_Detail::PDEColorTraits>;
using GStateRef = ZUVI::_Detail::WrapperBase<_PDEGStateRec*, ZUVI::_Detail::PDEGStateTraits>;
// Removed backgrounds of one page: their index before the run, highest
// first, with the element.
using Removed = std::vector<std::pair<int32_t, PageElementRef>>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr int32_t kDocumentGone = SOResult::kFailed;
// Page elements are painted in order, so index 0 lies under the rest of the content.
constexpr int32_t kFront = 0;
constexpr uint32_t kOneRect = 1;
// Drops the top byte before the comparison with white: 0x00FFFFFF and 0xFFFFFFFF both count as
// white.
constexpr uint32_t kRgbBits = 0xFFFFFFu;
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;
constexpr uint32_t kChannel = 0xFFu;
constexpr float kChannelMax = 255.0f;
constexpr float kImageMargin = 10.0f;
constexpr float kHalf = 0.5f;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr int32_t kImageXObject = 1;
constexpr const char kCompoundType[] = "Background";

constexpr const wchar_t kChanging[] = L"Changing pages background...";
constexpr const wchar_t kChanged[] = L"Background have been changed.";
constexpr const wchar_t kCanceling[] = L"Canceling change pages background...";
constexpr const wchar_t kCanceled[] = L"Change background has been canceled.";

[[noreturn]] void BadParam(const char* function, int line) {
  throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, function, kSourceFile, line);
}

ZUVI::Page PageOf(BLDocument* document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

unsigned PageCountOf(BLDocument* document) {
  unsigned n = 0;
  document->GetNumPages(&n);
  return n;
}

// The page's writable content; empty when the model refuses it (a page
// whose content did not load whole is saved as read and takes no edits).
ContentRef WritableContent(const ZUVI::Page& page) {
  _PDEContentRec* raw = nullptr;
  if (ZUVI_WRITE(PDPageGetContent)(page.get(), &raw) != PDResultOK) return ContentRef();
  return ContentRef(raw, true);
}

SL::RectF Ordered(const SL::RectF& r) { return SL::RectF(r.Left(), r.Top(), r.Right(), r.Bottom()); }

// Reports the whole crop box as one changed rectangle. DeleteBackground reports nothing itself, so
// the insert methods and RestoreBackground end with this call even when they put nothing on the
// page.
void ReportChange(BLDocument* document, uint32_t index, const ZUVI::Page& page) {
  const SL::RectF crop = Ordered(page.GetCropBox());
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  ZUVI_DOC(PDDocNotifyPageContentChanged)(doc, index, &crop, kOneRect);
}

// A new empty container with the background mark.
PageElementRef MarkedContainer() {
  _PDEMarkedPropsRec* props = nullptr;
  ZUVI_WRITE(PDECreateMarkedProps)(&props);
  // These two pairs and the tag are what IsBackground looks for. If one is changed here alone,
  // undo and the next run no longer find the background, and it stays on the page.
  ZUVI_WRITE(PDEMarkedPropsPutValue)(props, BasePagesBackground::TypeAtom, BasePagesBackground::TypeNameAtom);
  ZUVI_WRITE(PDEMarkedPropsPutValue)(props, BasePagesBackground::SubtypeAtom, BasePagesBackground::SubtypeNameAtom);
  PageElementRef container(ZUVI_WRITE(PDECreateContainer)(BasePagesBackground::TagAtom, props), true);
  if (props) ZUVI_WRITE(PDEDestroyMarkedProps)(props);
  return container;
}

ContentRef ContainerContent(const PageElementRef& container) {
  _PDEContentRec* raw = nullptr;
  if (!container || ZUVI_READ(PDEContainerGetContent)(container.get(), &raw) != PDResultOK) return ContentRef();
  return ContentRef(raw, true);
}

// The part both commands share; Self supplies the insert operation.
template <class Self, class Record>
class BackgroundCommand : public BLBasicCommandImpl<Self> {
 public:
  BackgroundCommand(const CommandParams* params, const char* name) : BLBasicCommandImpl<Self>(params) {
    if (!params || !params->params) BadParam(name, __LINE__);
    record_ = *static_cast<const Record*>(params->params);
    if (!record_.document || !record_.pages || !record_.pageCount) BadParam(name, __LINE__);
    if (BasePagesBackground::TagAtom == SL::kNoAtom) BasePagesBackground::InternAtoms();
    // Pages the document lacks would stop a run midway with the pages
    // before changed; a page listed twice would keep only its second
    // removal. Both leave the list.
    const unsigned n = PageCountOf(record_.document);
    std::set<uint32_t> seen;
    // With five pages, the list 3, 9, 3, 0 becomes 3, 0: the first mention counts and the given
    // order stays. When no valid page is left, Do succeeds without calling SetModified.
    for (uint32_t i = 0; i < record_.pageCount; ++i)
      if (record_.pages[i] < n && seen.insert(record_.pages[i]).second) pageList_.push_back(record_.pages[i]);
    // From here the record points into pageList_, so the caller's array is not needed after
    // construction. The vector must not grow later, since a reallocation would leave this pointer
    // dangling.
    record_.pages = pageList_.data();
    record_.pageCount = static_cast<uint32_t>(pageList_.size());
    // A weak reference, so that a command kept for undo does not keep the document alive. Do and
    // Undo reach the document through Lock(); record_.document is a raw pointer that may be stale
    // by then.
    document_ = WeakDocument(static_cast<ServiceObject*>(record_.document));
    pageStates_ = std::make_shared<PageStatesHolder>(Ptr<BLDocument>(record_.document), pageList_.data(),
                                                     record_.pageCount);
  }

  int Do(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kChanging));
    const auto document = Lock();
    if (!document) return kDocumentGone;
    // The states have to be stored before SetStates overwrites them; Undo brings back what is
    // stored here.
    pageStates_->StoreStates();
    pageStates_->SetStates(true);
    progress.rangeMin = 0;
    progress.rangeMax = static_cast<uint32_t>(pageList_.size());
    for (uint32_t k = 0; k < pageList_.size(); ++k) {
      const uint32_t p = pageList_[k];
      // Removal comes before insertion: the new background carries the same mark, so in the other
      // order it would be taken off again and recorded as an old one.
      removedBackgrounds_[p] = DeleteBackground(document.get(), p);
      static_cast<Self*>(this)->Insert(document.get(), p);
      progress.SetIndex(k);
    }
    // The document is changed, whatever the pages' own flags say.
    if (!pageList_.empty()) document->SetModified(true);
    progress.SetText(localization::Translate(kChanged));
    return SOResult::kOk;
  }

  // Takes off the marked background that Do added, then puts the recorded ones back. The recorded
  // indexes count the page without the new background, so the removal has to come first.
  int Undo(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kCanceling));
    const auto document = Lock();
    if (!document) return kDocumentGone;
    progress.rangeMin = 0;
    progress.rangeMax = static_cast<uint32_t>(pageList_.size());
    for (uint32_t k = 0; k < pageList_.size(); ++k) {
      const uint32_t p = pageList_[k];
      DeleteBackground(document.get(), p);
      const auto kept = removedBackgrounds_.find(p);
      RestoreBackground(document.get(), p, kept == removedBackgrounds_.end() ? Removed() : kept->second);
      progress.SetIndex(k);
    }
    removedBackgrounds_.clear();
    if (!pageList_.empty()) document->SetModified(true);
    pageStates_->RestoreStates();
    progress.SetText(localization::Translate(kCanceled));
    return SOResult::kOk;
  }

  // Takes every background off the page, from the last element to the
  // first, so that each recorded index is the element's place before.
  static Removed DeleteBackground(BLDocument* document, uint32_t index) {
    Removed removed;
    const ZUVI::Page page = PageOf(document, index);
    const ContentRef content = WritableContent(page);
    if (!content) return removed;
    int32_t n = 0;
    ZUVI_READ(PDEContentGetNumElements)(content.get(), &n);
    // Looks at top-level elements, not inside containers. With backgrounds at 0 and 2 the list
    // becomes 2, 0; RestoreBackground reads it backwards and inserts at 0, then at 2, so each
    // index is right at the moment it is used.
    for (int32_t i = n - 1; i >= 0; --i) {
      _PDEElementRec* raw = nullptr;
      if (ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw) != PDResultOK || !raw) continue;
      PageElementRef element(raw, true);
      if (!BasePagesBackground::IsBackground(element.get())) continue;
      ZUVI_WRITE(PDEContentRemoveElement)(content.get(), i);
      removed.emplace_back(i, std::move(element));
    }
    return removed;
  }

  // Lowest index first: each element lands where it stood.
  static void RestoreBackground(BLDocument* document, uint32_t index, const Removed& removed) {
    const ZUVI::Page page = PageOf(document, index);
    if (!removed.empty()) {
      const ContentRef content = WritableContent(page);
      if (content)
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
          ZUVI_WRITE(PDEContentInsertElement)(content.get(), it->first, it->second.get());
    }
    ReportChange(document, index, page);
  }

 protected:
  // Turns the weak reference into a strong one that the caller holds for the whole run. An empty
  // result means that the document is gone, and Do and Undo return kDocumentGone before they touch
  // a page.
  Ptr<BLDocument> Lock() const {
    const auto held = document_.Lock();
    return Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
  }

  // Puts a made background at the front of the page's content.
  static void PutInFront(const ZUVI::Page& page, const PageElementRef& container) {
    if (!container) return;
    const ContentRef content = WritableContent(page);
    if (content) ZUVI_WRITE(PDEContentInsertElement)(content.get(), kFront, container.get());
  }

  Record record_{};

 private:
  WeakDocument document_;
  std::map<uint32_t, Removed> removedBackgrounds_;
  std::shared_ptr<PageStatesHolder> pageStates_;
  std::vector<uint32_t> pageList_;
};

// Fills the crop box with one colour given as 0xRRGGBB. White stands for no background: the run
// then just removes the old ones.
class PagesBackgroundImpl : public BackgroundCommand<PagesBackgroundImpl, _PagesBackgroundColorCtx> {
 public:
  explicit PagesBackgroundImpl(const CommandParams* params) : BackgroundCommand(params, "PagesBackgroundImpl") {}

  void Insert(BLDocument* document, uint32_t index) { InsertBackgroundColor(document, index, record_.color); }

  // Builds from the inside out: a filled rectangle goes into a form XObject, the form into a
  // placed element, the element into the marked container, and the container to the front of the
  // page. Without the path, the form or the container the page gets no background, but the change
  // is still reported.
  static void InsertBackgroundColor(BLDocument* document, uint32_t index, uint32_t color) {
    const ZUVI::Page page = PageOf(document, index);
    const SL::RectF crop = Ordered(page.GetCropBox());
    if ((color & kRgbBits) != kWhite) {
      PageElementRef container = MarkedContainer();
      _PDEColorRec* rawColor = nullptr;
      // Scales each channel to the range 0 to 1: 0x3366CC gives 51, 102 and 204, hence 0.2, 0.4
      // and 0.8.
      ZUVI_WRITE(PDECreateColorRGB)(static_cast<float>((color >> kRedShift) & kChannel) / kChannelMax,
                                   static_cast<float>((color >> kGreenShift) & kChannel) / kChannelMax,
                                   static_cast<float>(color & kChannel) / kChannelMax, &rawColor);
      const ColorRef fill(rawColor, true);
      const PageElementRef path(ZUVI_WRITE(PDECreatePath)(), true);
      const GStateRef state(ZUVI_WRITE(PDECreateGState)(), true);
      if (path) {
        ZUVI_WRITE(PDEPathSetPaintOp)(path.get(), PDEPathFill);
        if (state && fill) ZUVI_WRITE(PDEGStateSetFillColor)(state.get(), fill.get());
        if (state) ZUVI_WRITE(PDEElementSetGState)(path.get(), state.get());
        // The rectangle starts at its lower left corner, and Top is the larger y: a crop box from
        // (0, 0) to (612, 792) gives 0, 0, 612, 792.
        ZUVI_WRITE(PDEPathAddSegment)(path.get(), PDEPathRect, crop.Left(), crop.Bottom(),
                                      crop.Right() - crop.Left(), crop.Top() - crop.Bottom(), 0.0f, 0.0f);
      }
      _PDDocRec* doc = nullptr;
      document->GetPDDoc(&doc);
      _PDEXObjectRec* rawForm = nullptr;
      ZUVI_WRITE(PDECreateFormXObject)(doc, &rawForm);
      const XObjectRef form(rawForm, true);
      if (form && path && container) {
        // The form's box is the crop box in page coordinates, and no matrix is set on the placed
        // element, so the fill lands on the crop box itself.
        ZUVI_WRITE(PDEFormXObjectSetBBox)(form.get(), &crop);
        ZUVI_WRITE(PDEFormXObjectSetADBECompoundType)(form.get(), kCompoundType);
        _PDEContentRec* rawFormContent = nullptr;
        ZUVI_READ(PDEFormXObjectGetContent)(form.get(), &rawFormContent);
        const ContentRef formContent(rawFormContent, true);
        if (formContent) ZUVI_WRITE(PDEContentInsertElement)(formContent.get(), kFront, path.get());
        _PDEElementRec* rawPlaced = nullptr;
        ZUVI_WRITE(PDECreateXObjectElement)(form.get(), &rawPlaced);
        const PageElementRef placed(rawPlaced, true);
        const ContentRef inside = ContainerContent(container);
        if (placed && inside) {
          ZUVI_WRITE(PDEContentInsertElement)(inside.get(), kFront, placed.get());
          PutInFront(page, container);
        }
      }
    }
    ReportChange(document, index, page);
  }
};

// Puts the same XObject on the listed pages, with a new element and a new container per page. A
// record without an XObject just removes the old backgrounds.
class PagesBackgroundImageImpl : public BackgroundCommand<PagesBackgroundImageImpl, _PagesBackgroundImageCtx> {
 public:
  explicit PagesBackgroundImageImpl(const CommandParams* params)
      : BackgroundCommand(params, "PagesBackgroundImageImpl"), xobject_(record_.xobject, false) {}

  void Insert(BLDocument* document, uint32_t index) { InsertBackgroundImage(document, index, xobject_); }

  static void InsertBackgroundImage(BLDocument* document, uint32_t index, const XObjectRef& xobject) {
    const ZUVI::Page page = PageOf(document, index);
    if (xobject) {
      PageElementRef container = MarkedContainer();
      const ContentRef inside = ContainerContent(container);
      _PDEElementRec* rawPlaced = nullptr;
      ZUVI_WRITE(PDECreateXObjectElement)(xobject.get(), &rawPlaced);
      const PageElementRef placed(rawPlaced, true);
      if (inside && placed) {
        ZUVI_WRITE(PDEContentInsertElement)(inside.get(), kFront, placed.get());
        Place(page, xobject, placed);
        PutInFront(page, container);
      }
    }
    ReportChange(document, index, page);
  }

 private:
  // Turned with the page, its box centred in the media box less a margin,
  // never scaled. An image XObject spans the unit square: it keeps its own
  // size as one point per sample, or it would shrink to a dot.
  static void Place(const ZUVI::Page& page, const XObjectRef& xobject, const PageElementRef& placed) {
    SL::Matrix size;
    int32_t kind = -1;
    _PDEImageAttrs attrs{sizeof(_PDEImageAttrs), 0, 0, 0, 0};
    if (ZUVI_READ(PDEXObjectGetType)(xobject.get(), &kind) == PDResultOK && kind == kImageXObject &&
        ZUVI_READ(PDEImageXObjectGetAttrs)(xobject.get(), &attrs) == PDResultOK && attrs.width > 0 &&
        attrs.height > 0)
      size = SL::Matrix(static_cast<float>(attrs.width), 0.0f, 0.0f, static_cast<float>(attrs.height), 0.0f, 0.0f);
    // A page's rotation turns it clockwise when it is shown. The matrix below turns the background
    // counter-clockwise by the same angle, so that it appears upright to the reader.
    const float theta = static_cast<float>(static_cast<double>(static_cast<float>(page.GetRotate())) * kDegreesToRadians);
    const float sine = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float cosine = static_cast<float>(std::cos(static_cast<double>(theta)));
    const SL::Matrix turn = size * SL::Matrix(cosine, sine, -sine, cosine, 0.0f, 0.0f);
    // Set without a shift first, so that the model can report the turned box. An image of 200 by
    // 100 samples on a page rotated by 90 degrees gets a box from -100 to 0 across and from 0 to
    // 200 up.
    ZUVI_WRITE(PDEElementSetMatrix)(placed.get(), &turn);
    SLRectF rawBox{};
    ZUVI_READ(PDEElementGetBBox)(placed.get(), &rawBox);
    const SL::RectF box(rawBox);
    SL::RectF media = Ordered(page.GetMediaBox());
    media.Inflate(-kImageMargin, -kImageMargin);
    // Half the free width plus the distance between the left edges. With a media box from 0 to
    // 600, inset to 10 to 590, and a box from -100 to 0, this is 480 / 2 + 110 = 350, which puts
    // the box at 250 to 350, around the centre at 300. A box wider than the page makes the first
    // term negative and sticks out evenly on both sides.
    const float tx = ((media.Right() - media.Left()) - (box.Right() - box.Left())) * kHalf + (media.Left() - box.Left());
    const float ty = ((media.Top() - media.Bottom()) - (box.Top() - box.Bottom())) * kHalf + (media.Bottom() - box.Bottom());
    const SL::Matrix placedMatrix = turn * SL::Matrix(1.0f, 0.0f, 0.0f, 1.0f, tx, ty);
    // Replaces the matrix used for measuring; placedMatrix already contains the size and the turn.
    ZUVI_WRITE(PDEElementSetMatrix)(placed.get(), &placedMatrix);
  }

  XObjectRef xobject_;
};

}  // namespace
}  // namespace edit_logic

using namespace edit_logic;
// The two classes sit in an unnamed namespace, so other code knows them by the quoted names and
// not by their types.
ORLO_AUTOREG_COMMAND(PagesBackgroundImpl, "PagesBackgroundColor")
ORLO_AUTOREG_COMMAND(PagesBackgroundImageImpl, "PagesBackgroundImage")
