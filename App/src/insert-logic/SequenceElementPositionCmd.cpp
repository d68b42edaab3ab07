/*
 * Carries out the stacking commands by removing an element from its sequence and inserting it into
 * the page's top-level one. The constructor takes over the document, page and element and notes
 * whether the page was already modified. Do looks up the element's container and index, asks the
 * derived class for the target, moves the element and stores the container and both indices. Undo
 * relies on those stored values instead of searching, so it needs the page as Do left it. The
 * background search supplies the lower limit for sending to back; it treats read errors as no
 * background, while most read errors in the commands end in an exception.
 */
#include "SequenceElementPositionCmd.h"

#include "service-common/so_result.h"

namespace Background {

namespace {

struct Atoms {
  uint32_t tag = insert::AtomOf("Artifact");
  uint32_t type = insert::AtomOf("Type");
  uint32_t typeName = insert::AtomOf("Pagination");
  uint32_t subtype = insert::AtomOf("Subtype");
  uint32_t subtypeName = insert::AtomOf("Background");
};
const Atoms& Names() {
  static const Atoms atoms;
  return atoms;
}
const bool kAtomsInterned = (Names(), true);

// Unreadable tags, property lists and values make an element that is not
// the background.
bool IsBackground(_PDEElementRec* element) {
  const Atoms& names = Names();
  uint32_t tag = SL::kNoAtom;
  if (ZUVI_READ(PDEContainerGetTag)(element, &tag) != 0 || tag != names.tag) return false;
  _PDEMarkedPropsRec* props = nullptr;
  if (ZUVI_READ(PDEContainerGetDict)(element, &props) != 0 || !props) return false;
  uint32_t type = SL::kNoAtom, subtype = SL::kNoAtom;
  const bool read = ZUVI_READ(PDEMarkedPropsGetValue)(props, names.type, &type) == 0 &&
                    ZUVI_READ(PDEMarkedPropsGetValue)(props, names.subtype, &subtype) == 0;
  // Reached whether or not both values could be read, because the outcome is kept in a flag
  // instead of returned early; otherwise the property list would leak.
  ZUVI_WRITE(PDEDestroyMarkedProps)(props);
  return read && type == names.typeName && subtype == names.subtypeName;
}

}  // namespace

// Searches from the top down, so the highest background wins: with backgrounds at 0 and 2 the
// answer is 2. Empty content, a failed count and a page without elements all give -1.
int32_t FindBackground(const insert::ContentRef& content) {
  int32_t count = 0;
  if (!content || ZUVI_READ(PDEContentGetNumElements)(content.get(), &count) != 0) return -1;
  for (int32_t i = count - 1; i >= 0; --i) {
    _PDEElementRec* element = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content.get(), i, &element) != 0 || !element) continue;
    // Takes over the reference that PDEContentGetElement handed out, so it is released on each
    // round, also on the early return.
    const insert::ElementRef held(element, true);
    if (IsBackground(held.get())) return i;
  }
  return -1;
}

int32_t GetBackgroundIndex(BLDocument* document, uint32_t pageIndex) {
  _PDPageRec* raw = nullptr;
  document->GetPage(pageIndex, &raw);
  const ZUVI::Page page(raw, true);
  // A page that cannot be loaded also answers 0, so 0 does not prove that a background exists.
  if (!page) return 0;
  const int32_t found = FindBackground(page.GetReadContent());
  return found < 0 ? 0 : found;
}

}  // namespace Background

namespace insert {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kLayerError[] = L"PDF layer error!";
// Failure codes of the commands.
constexpr int32_t kElementNotFound = 8;
constexpr int32_t kBadElementType = 19;

// Turns a nonzero code of the PDF layer into an exception that carries the same code; function and
// line name the place that is reported.
void LayerCheck(int32_t code, const char* function, uint32_t line) {
  if (code != 0) throw ServiceObjectException(code, kLayerError, function, kSourceFile, line);
}

ContentRef ContainerContent(_PDEElementRec* container, const char* function) {
  _PDEContentRec* raw = nullptr;
  LayerCheck(ZUVI_READ(PDEContainerGetContent)(container, &raw), function, __LINE__);
  return ContentRef(raw, true);
}

// The container whose sequence holds the element directly, depth first in
// drawing order; `candidate` when the element lies in `content` itself;
// empty when it is nowhere. `found` tells the last two apart.
ElementRef GetParentElement(const ElementRef& candidate, const ContentRef& content, _PDEElementRec* element,
                            bool* found) {
  // Stays 0 when the count cannot be read, so such content is searched as if it were empty.
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* raw = nullptr;
    LayerCheck(ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw), "GetParentElement", __LINE__);
    const ElementRef child(raw, true);
    // Identity is decided by PDEElementEqual and not by comparing the pointers.
    if (ZUVI_READ(PDEElementEqual)(child.get(), element)) {
      *found = true;
      return candidate;
    }
    int32_t type = PDEElementOther;
    LayerCheck(ZUVI_READ(PDEElementGetType)(child.get(), &type), "GetParentElement", __LINE__);
    // The search descends into containers alone; an element nested in any other type is not found.
    if (type != PDEElementContainer) continue;
    const ContentRef inner = ContainerContent(child.get(), "GetParentElement");
    // The child becomes the candidate for its own content. For a page A, G1[B, G2[C]], a search
    // for C passes G1 and then G2 down and returns G2. A search for A returns the empty candidate
    // of the first call with found set. The flag is never cleared here, so the first caller has to
    // start it at false.
    ElementRef parent = GetParentElement(child, inner, element, found);
    if (*found) return parent;
  }
  return ElementRef();
}

// An empty parent stands for the page's top level, which is how Do and Undo treat nested and
// top-level elements alike.
ContentRef GetSequence(const ContentRef& content, const ElementRef& parent) {
  if (!parent) return content;
  int32_t type = PDEElementOther;
  LayerCheck(ZUVI_READ(PDEElementGetType)(parent.get(), &type), "GetSequence", __LINE__);
  if (type != PDEElementContainer)
    throw ServiceObjectException(kBadElementType, L"Bad element type", "GetSequence", kSourceFile, __LINE__);
  return ContainerContent(parent.get(), "GetSequence");
}

// Looks at direct members only, so it needs the sequence that GetParentElement led to. An
// unreadable member is skipped here, yet still counts towards the index.
int32_t GetElementIndex(const ContentRef& content, _PDEElementRec* element) {
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* raw = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw) != 0) continue;
    const ElementRef child(raw, true);
    if (ZUVI_READ(PDEElementEqual)(child.get(), element)) return i;
  }
  throw ServiceObjectException(kElementNotFound, L"Element not found", "GetElementIndex", kSourceFile, __LINE__);
}

// Moves the element from one sequence into another; when the insertion
// fails, the element goes back where it was before the failure leaves, so
// that no failed command loses it.
void MoveElement(const ContentRef& from, int32_t fromIndex, const ContentRef& to, int32_t toIndex,
                 _PDEElementRec* element, const char* function, uint32_t line) {
  // The sequence's own reference goes with the removal: keep one meanwhile.
  const ElementRef held(element, false);
  // A failed removal throws before anything has changed, so there is nothing to put back.
  LayerCheck(ZUVI_WRITE(PDEContentRemoveElement)(from.get(), fromIndex), function, line);
  // When both sequences are the same one, toIndex counts the places after the removal. The result
  // is kept so that the original error is the one thrown after the element has been put back.
  const int32_t inserted = ZUVI_WRITE(PDEContentInsertElement)(to.get(), toIndex, held.get());
  if (inserted != 0) {
    ZUVI_WRITE(PDEContentInsertElement)(from.get(), fromIndex, held.get());
    LayerCheck(inserted, function, line);
  }
}

}  // namespace

// The -1 for no background becomes 0, the very bottom; a background at 2 gives 3, the place right
// above it.
int32_t BackPosition(const ContentRef& content) { return Background::FindBackground(content) + 1; }

int32_t ToFrontElementCommandImpl::TargetIndex(const ContentRef& top) {
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(top.get(), &count);
  // One past the last index, which appends. Of five top-level elements four remain once one is
  // taken out, so it goes in at 4; an element from inside a container finds all five and goes in
  // at 5.
  return count;
}

template <class X>
ElementPositionCommandBase<X>::ElementPositionCommandBase(const CommandParams* params, const char* name)
    : BLBasicCommandImpl<X>(params) {
  if (!params || !params->params)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", name, kSourceFile, __LINE__);
  // The cast is unchecked: the caller has to pass an ElementPositionParams.
  const auto& record = *static_cast<const ElementPositionParams*>(params->params);
  if (!record.document || !record.element)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", name, kSourceFile, __LINE__);
  pageIndex_ = record.pageIndex;
  document_ = record.document;
  // Adds a reference of its own, so the element outlives the caller's record. The document is kept
  // as a plain pointer and has to outlive the command.
  element_ = ElementRef(record.element, false);
  const ZUVI::Page page = PageOf(Ptr<BLDocument>(document_), pageIndex_);
  uint8_t modified = 0;
  // Read before the first Do sets the flag, so that Undo can hand back the earlier state.
  if (page) ZUVI_DOC(PDPageIsModified)(page.get(), &modified);
  wasModified_ = modified != 0;
}

template <class X>
void ElementPositionCommandBase<X>::Report() {
  // A new stacking order shows where the element itself lies, so its own box is the area reported.
  const SL::RectF box = BoxOf(element_.get());
  document_->NotifyPageContentChanged(pageIndex_, &box, 1);
}

// Searches afresh on each run, so running it again does not depend on what an earlier run stored.
template <class X>
int ElementPositionCommandBase<X>::Do(TaskController*) {
  const ZUVI::Page page = PageOf(Ptr<BLDocument>(document_), pageIndex_);
  if (!page) throw ServiceObjectException(kElementNotFound, L"Element not found", "Do", kSourceFile, __LINE__);
  {
    const ContentRef top = page.GetContent();
    bool found = false;
    ElementRef parent = GetParentElement(ElementRef(), top, element_.get(), &found);
    if (!found)
      throw ServiceObjectException(kElementNotFound, L"Element not found", "GetElementIndex", kSourceFile, __LINE__);
    const ContentRef sequence = GetSequence(top, parent);
    const int32_t source = GetElementIndex(sequence, element_.get());
    // The element held once more, so that the removal below cannot end it
    // before it is inserted again.
    const ElementRef held(element_);
    LayerCheck(ZUVI_WRITE(PDEContentRemoveElement)(sequence.get(), source), "Do", __LINE__);
    // Asked after the removal, since that can shift the background. Sending A to the back in A,
    // background, C leaves background, C and gives 1, hence background, A, C. Asked earlier, the
    // answer would be 2 and A would end up above C.
    const int32_t target = X::TargetIndex(top);
    const int32_t inserted = ZUVI_WRITE(PDEContentInsertElement)(top.get(), target, held.get());
    if (inserted != 0) {
      ZUVI_WRITE(PDEContentInsertElement)(sequence.get(), source, held.get());
      LayerCheck(inserted, "Do", __LINE__);
    }
    // Stored once the insertion has succeeded, so a failed run does not overwrite the places Undo
    // needs.
    parent_ = std::move(parent);
    sourceIndex_ = source;
    targetIndex_ = target;
    ZUVI_DOC(PDPageSetModified)(page.get(), 1);
    Report();
  }
  return 0;
}

template <class X>
int ElementPositionCommandBase<X>::Undo(TaskController*) {
  const ZUVI::Page page = PageOf(Ptr<BLDocument>(document_), pageIndex_);
  if (!page) throw ServiceObjectException(kElementNotFound, L"Element not found", "Undo", kSourceFile, __LINE__);
  {
    const ContentRef top = page.GetContent();
    const ContentRef sequence = GetSequence(top, parent_);
    // Reverses the move by index: from background, A, C with target 1 and source 0, A is taken out
    // at 1 and put in at 0, giving A, background, C. Any other change to these sequences has to be
    // undone first.
    MoveElement(top, targetIndex_, sequence, sourceIndex_, element_.get(), "Undo", __LINE__);
    bl::RestoreModifiedAfterUndo(page, wasModified_);
    Report();
  }
  return 0;
}

// The template's members are defined in this file, so a further command class needs its own
// instantiation here to link.
template class ElementPositionCommandBase<ToFrontElementCommandImpl>;
template class ElementPositionCommandBase<ToBackElementCommandImpl>;

ORLO_AUTOREG_COMMAND(ToBackElementCommandImpl, "ToBackElement");
ORLO_AUTOREG_COMMAND(ToFrontElementCommandImpl, "ToFrontElement");

}  // namespace insert
