// Page contents and their elements: the content handles over a page's
// element sequence (holding the page's sequence lock) or over a container's,
// the element handles, marked-content containers and their property lists,
// and the elements that place an XObject or paint a shading.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "content/Clipping.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "hft/ContentHolds.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/ImageCrop.h"
#include "logger/Logger.h"
#include "resources/Image.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces the sanitizers through these macros, Clang through __has_feature. The second test
// is nested because a preprocessor without __has_feature cannot parse a condition that calls it,
// even behind a defined() check on the same line.
#define ORLO_HFT_CHECK_CONTENT_HOLDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLO_HFT_CHECK_CONTENT_HOLDS 1
#endif
#endif

namespace DazedIver {

// The function-local static is built on first use, and the language guarantees that threads racing
// for that first call see one finished object.
ContentHolds& ContentHolds::Get() {
  static ContentHolds holds;
  return holds;
}

// Add, Remove and HeldHere must all come through here with the holder's id, or a hold would be
// looked for in a stripe it was never put in.
ContentHolds::Stripe& ContentHolds::StripeOf(std::thread::id id) {
  // A thread's id hashes to the address of its stack's record, and stacks
  // lie whole pages apart: the bits are mixed before the low ones pick.
  constexpr uint64_t kMixMultiplier = 0xff51afd7ed558ccdULL;
  constexpr int kMixShift = 33;
  // If the hashes were all multiples of 4096, h % 16 would be 0 for each of them and every thread
  // would share stripe 0. The multiplication carries differences only upwards, so the second shift
  // is needed to bring the high bits back down to the four that the modulo keeps.
  uint64_t h = std::hash<std::thread::id>{}(id);
  h ^= h >> kMixShift;
  h *= kMixMultiplier;
  h ^= h >> kMixShift;
  return Get().stripes_[h % kStripes];
}

// The id is a parameter, not the calling thread's own, so that the same pair can be named again
// when the hold is let go on another thread.
void ContentHolds::Add(const Core::Page* page, std::thread::id id) {
  Stripe& stripe = StripeOf(id);
  std::lock_guard<std::mutex> lock(stripe.mutex);
  stripe.holds.insert({page, id});
}

void ContentHolds::Remove(const Core::Page* page, std::thread::id id) {
  Stripe& stripe = StripeOf(id);
  std::lock_guard<std::mutex> lock(stripe.mutex);
  // Erasing by iterator takes out one entry; erasing by value would drop every equal pair, and a
  // thread with two holds on a page would count as having none. A pair that is not there is
  // ignored.
  auto it = stripe.holds.find({page, id});
  if (it != stripe.holds.end()) stripe.holds.erase(it);
}

// Looks in one stripe only, since the calling thread's holds all lie under its own id. A content
// handle records the thread that creates it, so no other thread can turn a false answer into true;
// a true one can go stale if another thread destroys the handle.
bool ContentHolds::HeldHere(const Core::Page* page) {
  const std::thread::id self = std::this_thread::get_id();
  Stripe& stripe = StripeOf(self);
  std::lock_guard<std::mutex> lock(stripe.mutex);
  return stripe.holds.count({page, self}) != 0;
}

// Has to run before the lock is asked for: afterwards the thread would already be waiting and no
// message could come out. Without the sanitizer macro it does nothing, and the cast only keeps the
// unused parameter quiet.
void ContentHolds::CheckNone(const Core::Page* page) {
#ifdef ORLO_HFT_CHECK_CONTENT_HOLDS
  if (HeldHere(page)) {
    std::fprintf(stderr,
                 "A thread that holds a content of a page asked for another content of the same page; "
                 "it would wait for itself for ever.\n");
    std::abort();
  }
#else
  (void)page;
#endif
}

}  // namespace DazedIver

using DazedIver::ContentHolds;

namespace {

constexpr LogSeverity kLogError = 1;
// Resource name given to each XObject, shading and cropped-image element created here. It is the
// same for all of them, so it cannot tell two elements apart; the element's pointer to its
// resource does that.
constexpr const char kPlaceholderName[] = "theName";

// Model failures end as a result code, never as an exception through C.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

Core::GraphicsObject* AsGraphics(_PDEElementRec* e) {
  // A handle may carry no element; -1 then stands in for the type and falls to the default. Text
  // objects also give null, so callers that serve text as well try AsText next. The tag is what
  // justifies the static_cast, so a new case belongs here only if its class derives from
  // GraphicsObject.
  switch (e->element ? e->element->GetType() : -1) {
    case Core::kElementVectorImage:
    case Core::kElementInlineImage:
    case Core::kElementRasterImage:
    case Core::kElementShading:
      return static_cast<Core::GraphicsObject*>(e->element.get());
    default:
      return nullptr;
  }
}

Core::TextObject* AsText(_PDEElementRec* e) {
  return e->element && e->element->GetType() == Core::kElementTextObject
             ? static_cast<Core::TextObject*>(e->element.get())
             : nullptr;
}

// Matches BDC only. A BMC element is a container for InterfaceType and AsContainer but gives null
// here, so the tag and dictionary functions answer PDResultWrongKind for it.
Core::BDCElement* AsBDC(_PDEElementRec* e) {
  return e->element && e->element->GetType() == Core::kElementBDC ? static_cast<Core::BDCElement*>(e->element.get())
                                                                  : nullptr;
}

// The cast pointer shares ownership with the element, so a content handle built from it keeps the
// container alive after the element handle is gone.
std::shared_ptr<Core::PageElementSequence> AsContainer(_PDEElementRec* e) {
  return e->element && Core::IsMarkedContainer(*e->element)
             ? std::static_pointer_cast<Core::PageElementSequence>(e->element)
             : nullptr;
}

Core::RasterImage* AsPlacement(_PDEElementRec* e) {
  return e->element && e->element->GetType() == Core::kElementRasterImage
             ? static_cast<Core::RasterImage*>(e->element.get())
             : nullptr;
}

Core::ShadingImage* AsShadingElement(_PDEElementRec* e) {
  return e->element && e->element->GetType() == Core::kElementShading
             ? static_cast<Core::ShadingImage*>(e->element.get())
             : nullptr;
}

// Several model types fold into one interface type, so the result does not say which model class
// lies behind it: BMC and BDC are both containers. Types without a case, a bare sequence among
// them, come out as PDEElementOther.
PDEElementType InterfaceType(int modelType) {
  switch (modelType) {
    case Core::kElementBMC:
    case Core::kElementBDC:
      return PDEElementContainer;
    case Core::kElementMarkedPoint:
    case Core::kElementMarkedPointProperties:
      return PDEElementMarkedPoint;
    case Core::kElementVectorImage:
      return PDEElementPath;
    case Core::kElementTextObject:
      return PDEElementText;
    case Core::kElementInlineImage:
      return PDEElementInlineImage;
    case Core::kElementRasterImage:
      return PDEElementXObject;
    case Core::kElementShading:
      return PDEElementShading;
    default:
      return PDEElementOther;
  }
}

// The all-ones atom is the empty text.
int32_t TextOfAtom(uint32_t atom, std::string& text) {
  if (atom == SL::kNoAtom) {
    text.clear();
    return PDResultOK;
  }
  const char* s = nullptr;
  const int r = SLGetStringFromAtom(atom, &s);
  if (r != 0) return r;
  text = s ? s : "";
  return PDResultOK;
}

// Whether the sequence is the element or lies anywhere inside it: inserting
// the element there would make the tree contain itself.
bool Encloses(const Core::PageElement* element, const Core::PageElementSequence* sequence) {
  // An explicit stack replaces recursion, so deeply nested marked content cannot exhaust the call
  // stack. The element itself is the first one popped, which is how inserting a container into its
  // own content is caught.
  std::vector<const Core::PageElement*> pending{element};
  while (!pending.empty()) {
    const Core::PageElement* e = pending.back();
    pending.pop_back();
    if (e == sequence) return true;
    const int t = e->GetType();
    // Only these three types may be cast to a sequence and opened. Other elements end the descent,
    // so the content of a form placed by an XObject element is not searched.
    if (t != Core::kElementSequence && t != Core::kElementBMC && t != Core::kElementBDC) continue;
    for (const auto& child : static_cast<const Core::PageElementSequence*>(e)->m_Elements)
      if (child) pending.push_back(child.get());
  }
  return false;
}

// Common path of the read-only and the editable content. The order is fixed: check for a hold by
// this thread, load, refuse a partly read page if editing is wanted, take the lock, then build the
// handle that owns it. On an early return or an exception *out is not touched.
int32_t GetPageContent(_PDPageRec* page, _PDEContentRec** out, bool writable) {
  if (!page || !out || !page->page) return PDResultInvalidArgument;
  return Guarded(writable ? "PDPageGetContent" : "PDPageGetReadOnlyContent", [&] {
    ContentHolds::Get().CheckNone(page->page.get());
    // The load mutex first, never under the sequence lock.
    page->page->Load();
    // Content read in part is saved as it was read: edits to it would be
    // reported saved and lost.
    if (writable && page->page->IsContentFailed()) {
      ORLO_LOG(kLogError) << L"PDPageGetContent: the page is saved as it was read, so its content cannot be edited: "
                          << conv::a2w(page->page->GetContentFailure());
      return int32_t(PDResultFailed);
    }
    // Taken only after the load and the failure check, so neither runs under the lock. The
    // constructor may block until other holders of the page let go; ownership then passes to the
    // handle, and the lock lasts exactly as long as that handle.
    std::unique_ptr<Core::ISequenceLock> lock;
    if (writable) lock = std::make_unique<Core::SequenceWriteLock>(*page->page);
    else lock = std::make_unique<Core::SequenceReadLock>(*page->page);
    *out = new _PDEContentRec(page, std::move(lock));
    return int32_t(PDResultOK);
  });
}

}  // namespace

// Members are initialised in the order they are declared, and sequence comes before lock there. It
// is therefore assigned in the body, once lock is filled; as an initialiser it would call through
// a lock that does not exist yet.
_PDEContentRec::_PDEContentRec(_PDPageRec* p, std::unique_ptr<::Core::ISequenceLock> l)
    : page(::DazedIver::AcquireHandle(p)), lock(std::move(l)), holder(std::this_thread::get_id()) {
  sequence = lock->GetSequence();
  // Recorded only now that the lock is held, so a thread still waiting for a page does not count
  // as its holder.
  ContentHolds::Get().Add(page->page.get(), holder);
}

_PDEContentRec::~_PDEContentRec() {
  // A content over a container, form or pattern took no page reference, lock or hold, so there is
  // nothing to give back beyond its shared sequence, which the member destructor drops.
  if (!page) return;
  // The lock before the sequence, the page last: the lock refers to the page.
  lock.reset();
  sequence.reset();
  // Uses the recorded holder, not the current thread, because the handle may be destroyed
  // elsewhere. It must come before Release, after which the page handle may no longer be read.
  ContentHolds::Get().Remove(page->page.get(), holder);
  page->Release();
}

// ---------------------------------------------------------------- contents

extern "C" int32_t PDPageGetReadOnlyContent(_PDPageRec* page, _PDEContentRec** out) {
  return GetPageContent(page, out, false);
}

extern "C" int32_t PDPageGetContent(_PDPageRec* page, _PDEContentRec** out) { return GetPageContent(page, out, true); }

extern "C" int32_t PDPageLoadContentAsync(_PDPageRec* page) {
  if (!page || !page->page) return PDResultInvalidArgument;
  return Guarded("PDPageLoadContentAsync", [&] {
    // PDResultOK means only that the request did not throw, not that the content is there;
    // PDPageIsContentLoaded answers that.
    page->page->LoadAsync();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageIsContentLoaded(_PDPageRec* page, uint8_t* loaded) {
  if (!page || !loaded || !page->page) return PDResultInvalidArgument;
  *loaded = page->page->IsLoaded() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDEContentGetNumElements(_PDEContentRec* content, int32_t* count) {
  // No lock is taken here or in the other element calls: a page's content handle already holds it.
  // A handle without a sequence counts as empty.
  if (!content || !count) return PDResultInvalidArgument;
  *count = content->sequence ? int32_t(content->sequence->m_Elements.size()) : 0;
  return PDResultOK;
}

extern "C" int32_t PDEContentGetElement(_PDEContentRec* content, int32_t index, _PDEElementRec** out) {
  if (!content || !out) return PDResultInvalidArgument;
  // The sign is tested before the cast, since -1 as size_t would be a huge number. The new handle
  // shares ownership of the element, so it stays usable after the element is removed from the
  // sequence.
  if (!content->sequence || index < 0 || size_t(index) >= content->sequence->m_Elements.size())
    return PDResultIndexOutOfRange;
  *out = new _PDEElementRec(content->sequence->m_Elements[size_t(index)]);
  return PDResultOK;
}

extern "C" int32_t PDEContentInsertElement(_PDEContentRec* content, int32_t index, _PDEElementRec* element) {
  if (!content || !element || !element->element) return PDResultInvalidArgument;
  // Without a sequence there is nowhere to insert, and the call still reports success.
  if (!content->sequence) return PDResultOK;
  // Walks everything below the element on each insertion. With shared ownership, a container
  // inside itself would never be freed, and a walk down the tree would never end.
  if (Encloses(element->element.get(), content->sequence.get())) return PDResultInvalidArgument;
  auto& elements = content->sequence->m_Elements;
  // Negative indexes (the all-ones value among them) append too.
  const size_t at = index < 0 || size_t(index) > elements.size() ? elements.size() : size_t(index);
  elements.insert(elements.begin() + std::ptrdiff_t(at), element->element);
  return PDResultOK;
}

extern "C" int32_t PDEContentRemoveElement(_PDEContentRec* content, int32_t index) {
  if (!content) return PDResultInvalidArgument;
  if (!content->sequence || index < 0 || size_t(index) >= content->sequence->m_Elements.size())
    return PDResultIndexOutOfRange;
  auto& elements = content->sequence->m_Elements;
  // Drops only the sequence's share of the element; later elements move down by one, so a caller
  // removing several should go from the highest index to the lowest.
  elements.erase(elements.begin() + index);
  return PDResultOK;
}

// ---------------------------------------------------------------- elements

extern "C" int32_t PDEElementGetType(_PDEElementRec* element, PDEElementType* type) {
  if (!element || !type) return PDResultInvalidArgument;
  *type = element->element ? InterfaceType(element->element->GetType()) : PDEElementOther;
  return PDResultOK;
}

extern "C" int32_t PDEElementCopy(_PDEElementRec* element, _PDEElementRec** out) {
  if (!element || !out) return PDResultInvalidArgument;
  // Only path elements can be copied; an empty handle gets the same answer as the other types.
  if (!element->element || element->element->GetType() != Core::kElementVectorImage) return PDResultNotImplemented;
  return Guarded("PDEElementCopy", [&] {
    *out = new _PDEElementRec(static_cast<Core::VectorImage*>(element->element.get())->Clone());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEElementGetBBox(_PDEElementRec* element, SLRectF* box) {
  if (!element || !box || !element->element) return PDResultInvalidArgument;
  return Guarded("PDEElementGetBBox", [&] {
    *box = Math::ToSL(element->element->Bound());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEElementGetQuad(_PDEElementRec* element, SLQuad* quad) {
  if (!element || !quad) return PDResultInvalidArgument;
  const Core::GraphicsObject* g = AsGraphics(element);
  if (!g) return PDResultWrongKind;
  // Starts from the element's own rectangle and moves its corners through the matrix, so rotation
  // and slant survive. A unit square turned by 45 degrees keeps sides of length 1, where an
  // upright box around it would be about 1.41 wide.
  Math::Tetragon t(g->GetRect());
  g->m_Params.ctm.Apply(t);
  *quad = Math::ToSL(t);
  return PDResultOK;
}

extern "C" int32_t PDEElementGetMatrix(_PDEElementRec* element, SLMatrix* matrix) {
  if (!element || !matrix) return PDResultInvalidArgument;
  if (const Core::GraphicsObject* g = AsGraphics(element)) {
    *matrix = Math::ToSL(g->m_Params.ctm);
    return PDResultOK;
  }
  // Only the first item is asked, so for text whose items have different matrices the answer
  // describes just that one. With no items, or an empty first entry, it is the default matrix.
  if (const Core::TextObject* t = AsText(element)) {
    // The matrix the first item is shown under, its own text matrix factored
    // out; kept by the item, since a singular text matrix has no inverse.
    *matrix = Math::ToSL(t->m_Phrases.empty() || !t->m_Phrases.front() ? Math::Matrix()
                                                                         : t->m_Phrases.front()->GetCtm());
    return PDResultOK;
  }
  return PDResultWrongKind;
}

extern "C" int32_t PDEElementSetMatrix(_PDEElementRec* element, const SLMatrix* matrix) {
  if (!element) return PDResultInvalidArgument;
  const Math::Matrix m = Math::FromSL(matrix);
  if (Core::GraphicsObject* g = AsGraphics(element)) {
    g->m_Params.ctm = m;
    return PDResultOK;
  }
  if (Core::TextObject* t = AsText(element)) {
    // Every item gets the same matrix, so differences between them are lost. Their own text
    // matrices are not touched here.
    for (const auto& phrase : t->m_Phrases)
      if (phrase) phrase->SetCtm(m);
    return PDResultOK;
  }
  return PDResultWrongKind;
}

extern "C" int32_t PDEElementHitTest(_PDEElementRec* element, const SLPointF* point, uint8_t* hit) {
  if (!element || !point || !hit) return PDResultInvalidArgument;
  const Math::Point p = Math::FromSL(*point);
  if (const Core::GraphicsObject* g = AsGraphics(element)) {
    // The point is brought back into the element's own space instead of moving the rectangle out,
    // so a rotated element is hit only within its slanted outline. With a matrix that scales by 2
    // and shifts x by 10, point (12, 1) becomes (1, 0.5) and is tested there.
    Math::Point q = p;
    g->m_Params.ctm.GetInverse().Apply(q);
    *hit = g->GetRect().Inside(q) ? 1 : 0;
    return PDResultOK;
  }
  if (const Core::TextObject* t = AsText(element)) {
    *hit = 0;
    // Each item has its own matrix, so the point is inverted afresh from p for each one, and the
    // first hit ends the search. Gaps between items do not count as hits.
    for (const auto& phrase : t->m_Phrases) {
      if (!phrase) continue;
      Math::Point q = p;
      phrase->GetPhraseMatrix().GetInverse().Apply(q);
      if (phrase->LocalRect().Inside(q)) {
        *hit = 1;
        break;
      }
    }
    return PDResultOK;
  }
  return PDResultWrongKind;
}

// A configuration read from a document judges memberships by that
// document's groups: the document is held for the call, and once it is gone
// the configuration answers 2. One made without a document has no link.
class ConfigHold {
 public:
  // An expired weak pointer and one that was never set both fail to lock, so that alone cannot
  // tell a closed document from no document. Ownership order can: a never-set pointer is
  // equivalent to an empty one, while an expired one still refers to its control block and orders
  // differently. Only the second makes Gone() true.
  explicit ConfigHold(const _PDOCConfigRec& config) : hold_(config.life) {
    const std::weak_ptr<DazedIver::DocumentLife> none;
    linked_ = config.life.owner_before(none) || none.owner_before(config.life);
  }
  bool Gone() const { return linked_ && !hold_; }

 private:
  DazedIver::DocHold hold_;
  bool linked_ = false;
};

extern "C" int32_t PDOCConfigIsElementVisible(_PDOCConfigRec* config, _PDEElementRec* element, uint8_t* visible) {
  if (!config || !element || !visible) return PDResultInvalidArgument;
  // Must stay a named local: a temporary would let go of the document before the membership is
  // judged.
  const ConfigHold hold(*config);
  if (hold.Gone()) return PDResultMissingObject;
  std::shared_ptr<Core::Resource> membership;
  // A BDC container carries its membership itself; a placed XObject is asked for its own. Other
  // elements have none and count as visible. Containers around the element are not consulted, so a
  // caller walking the tree has to combine the answers.
  if (const Core::BDCElement* bdc = AsBDC(element)) membership = bdc->m_OCMembership;
  else if (const Core::RasterImage* placed = AsPlacement(element))
    if (placed->m_XObject) membership = placed->m_XObject->GetOptionalContent();
  // The membership is kept as a general resource. One of another kind gives null here and so does
  // not hide the element.
  const auto oc = std::dynamic_pointer_cast<Core::OCMembership>(membership);
  return Guarded("PDOCConfigIsElementVisible", [&] {
    *visible = !oc || oc->IsVisible(config->config) ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------- containers and properties

extern "C" _PDEElementRec* PDECreateContainer(uint32_t tagAtom, _PDEMarkedPropsRec* props) {
  std::string tag;
  // There is no result code to return, so an atom that cannot be resolved gives a container with
  // an empty tag instead of a failure. Null is returned only when building the container throws.
  if (TextOfAtom(tagAtom, tag) != PDResultOK) tag.clear();
  try {
    std::shared_ptr<Core::BDCElement> container =
        props ? std::make_shared<Core::BDCElement>(tag, *props->dict) : std::make_shared<Core::BDCElement>(tag, "");
    return new _PDEElementRec(std::move(container));
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << L"PDECreateContainer: " << conv::a2w(e.what());
    return nullptr;
  }
}

extern "C" int32_t PDEContainerGetTag(_PDEElementRec* element, uint32_t* atom) {
  if (!element || !atom) return PDResultInvalidArgument;
  const Core::BDCElement* bdc = AsBDC(element);
  if (!bdc) return PDResultWrongKind;
  // The result is the atom service's own code, passed on as it is.
  return SLGetAtomFromString(bdc->m_MCTag.c_str(), atom);
}

extern "C" int32_t PDEContainerSetTag(_PDEElementRec* element, uint32_t atom) {
  if (!element) return PDResultInvalidArgument;
  Core::BDCElement* bdc = AsBDC(element);
  if (!bdc) return PDResultWrongKind;
  std::string tag;
  // The text is resolved into a local first, so a bad atom leaves the old tag in place.
  if (const int32_t r = TextOfAtom(atom, tag); r != PDResultOK) return r;
  bdc->m_MCTag = tag;
  return PDResultOK;
}

extern "C" int32_t PDEContainerGetDict(_PDEElementRec* element, _PDEMarkedPropsRec** props) {
  if (!element || !props) return PDResultInvalidArgument;
  const Core::BDCElement* bdc = AsBDC(element);
  if (!bdc) return PDResultWrongKind;
  // A container without properties gives a null handle and success, which differs from a handle
  // with an empty dictionary.
  if (!bdc->m_Properties) {
    *props = nullptr;
    return PDResultOK;
  }
  auto* out = new _PDEMarkedPropsRec;
  // The caller gets a clone: changes to it reach the element only through PDEContainerSetDict, and
  // it must be freed with PDEDestroyMarkedProps.
  out->dict.reset(static_cast<Core::PDFObjectDict*>(bdc->m_Properties->Clone()));
  *props = out;
  return PDResultOK;
}

extern "C" int32_t PDEContainerSetDict(_PDEElementRec* element, _PDEMarkedPropsRec* props) {
  if (!element) return PDResultInvalidArgument;
  Core::BDCElement* bdc = AsBDC(element);
  if (!bdc) return PDResultWrongKind;
  // The clone is made before the old dictionary is deleted, so if cloning throws the element still
  // has its properties. The element owns this raw pointer; the caller keeps props, and passing
  // null removes the dictionary.
  Core::PDFObjectDict* copy = props ? static_cast<Core::PDFObjectDict*>(props->dict->Clone()) : nullptr;
  delete bdc->m_Properties;
  bdc->m_Properties = copy;
  return PDResultOK;
}

extern "C" int32_t PDEContainerGetContent(_PDEElementRec* element, _PDEContentRec** content) {
  if (!element || !content) return PDResultInvalidArgument;
  // The handle refers to the container's live sequence, so insertions and removals change the
  // container in place. It does not hold the page's lock, which stays with the page's content
  // handle.
  auto sequence = AsContainer(element);
  if (!sequence) return PDResultWrongKind;
  *content = new _PDEContentRec(std::move(sequence));
  return PDResultOK;
}

extern "C" int32_t PDEContainerGetOCMD(_PDEElementRec* element, _PDOCMDRec** ocmd) {
  if (!element || !ocmd) return PDResultInvalidArgument;
  // Checked apart from AsBDC so that a BMC container, which has no membership to give, answers
  // with success and a null handle, and only elements that are not containers are the wrong kind.
  if (!AsContainer(element)) return PDResultWrongKind;
  const Core::BDCElement* bdc = AsBDC(element);
  auto membership = bdc ? std::dynamic_pointer_cast<Core::OCMembership>(bdc->m_OCMembership) : nullptr;
  *ocmd = membership ? new _PDOCMDRec(std::move(membership)) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDECreateMarkedProps(_PDEMarkedPropsRec** props) {
  if (!props) return PDResultInvalidArgument;
  *props = new _PDEMarkedPropsRec;
  return PDResultOK;
}

extern "C" int32_t PDEDestroyMarkedProps(_PDEMarkedPropsRec* props) {
  if (!props) return PDResultInvalidArgument;
  delete props;
  return PDResultOK;
}

extern "C" int32_t PDEMarkedPropsPutValue(_PDEMarkedPropsRec* props, uint32_t keyAtom, uint32_t valueAtom) {
  if (!props) return PDResultInvalidArgument;
  std::string key, value;
  // Both atoms are resolved before the dictionary is touched, so a failure in either changes
  // nothing. The all-ones atom as value puts an empty name; it does not remove the key.
  if (const int32_t r = TextOfAtom(keyAtom, key); r != PDResultOK) return r;
  if (const int32_t r = TextOfAtom(valueAtom, value); r != PDResultOK) return r;
  props->dict->Put(key, Core::PDFObjectName(value));
  return PDResultOK;
}

extern "C" int32_t PDEMarkedPropsGetValue(_PDEMarkedPropsRec* props, uint32_t keyAtom, uint32_t* valueAtom) {
  if (!props || !valueAtom) return PDResultInvalidArgument;
  std::string key;
  if (const int32_t r = TextOfAtom(keyAtom, key); r != PDResultOK) return r;
  const Core::PDFObject* value = props->dict->Find(key);
  // A missing key is not an error: it gives the all-ones atom with success. A value that is not a
  // name gives PDResultWrongKind, since only a name's text is turned into an atom here.
  if (!value) {
    *valueAtom = SL::kNoAtom;
    return PDResultOK;
  }
  if (value->GetType() != Core::PDF_Obj_Name) return PDResultWrongKind;
  return SLGetAtomFromString(static_cast<const Core::PDFObjectName*>(value)->GetName().c_str(), valueAtom);
}

// -------------------------------------------------- XObject and shading elements

extern "C" int32_t PDECreateXObjectElement(_PDEXObjectRec* xobject, _PDEElementRec** out) {
  // A handle without an object is refused, so created elements always place something. They start
  // with default parameters; position and clip are set afterwards through the element calls.
  if (!xobject || !out || !xobject->xobject) return PDResultInvalidArgument;
  *out = new _PDEElementRec(
      std::make_shared<Core::RasterImage>(kPlaceholderName, xobject->xobject, Core::GraphicsParams()));
  return PDResultOK;
}

extern "C" int32_t PDEXObjectElementGetXObject(_PDEElementRec* element, _PDEXObjectRec** out) {
  if (!element || !out) return PDResultInvalidArgument;
  const Core::RasterImage* placed = AsPlacement(element);
  if (!placed) return PDResultWrongKind;
  auto* rec = new _PDEXObjectRec(placed->m_XObject);
  // The content read at the Do travels with the handle, so a form opened from it shows the text
  // state of this placement.
  rec->contentAtDo = placed->m_ContentAtDo;
  *out = rec;
  return PDResultOK;
}

extern "C" int32_t PDEXObjectElementSetXObject(_PDEElementRec* element, _PDEXObjectRec* xobject) {
  if (!element || !xobject || !xobject->xobject) return PDResultInvalidArgument;
  Core::RasterImage* placed = AsPlacement(element);
  if (!placed) return PDResultWrongKind;
  // The content read at this Do belongs to the XObject it was read from.
  if (placed->m_XObject != xobject->xobject) placed->m_ContentAtDo.reset();
  placed->m_XObject = xobject->xobject;
  return PDResultOK;
}

extern "C" int32_t PDECreateShadingElement(_PDEShadingRec* shading, _PDEElementRec** out) {
  if (!shading || !out || !shading->shading) return PDResultInvalidArgument;
  *out = new _PDEElementRec(
      std::make_shared<Core::ShadingImage>(kPlaceholderName, shading->shading, Core::GraphicsParams()));
  return PDResultOK;
}

extern "C" int32_t PDEShadingElementGetShading(_PDEElementRec* element, _PDEShadingRec** out) {
  if (!element || !out) return PDResultInvalidArgument;
  const Core::ShadingImage* painted = AsShadingElement(element);
  if (!painted) return PDResultWrongKind;
  *out = new _PDEShadingRec(painted->m_Shading);
  return PDResultOK;
}

extern "C" int32_t PDEShadingElementSetShading(_PDEElementRec* element, _PDEShadingRec* shading) {
  if (!element || !shading || !shading->shading) return PDResultInvalidArgument;
  Core::ShadingImage* painted = AsShadingElement(element);
  if (!painted) return PDResultWrongKind;
  painted->m_Shading = shading->shading;
  return PDResultOK;
}

extern "C" int32_t PDECreateXObjectElementCrop(_PDEElementRec* element, const SLRectI* rect, _PDEElementRec** out) {
  if (!element || !rect || !out) return PDResultInvalidArgument;
  const Core::RasterImage* placed = AsPlacement(element);
  // The family must be known to be an image before the static_cast below; a form is refused as the
  // wrong kind.
  if (!placed || !placed->m_XObject || placed->m_XObject->GetFamily() != Core::XObject::kImage)
    return PDResultWrongKind;
  const auto& source = static_cast<const Core::XObjectImage&>(*placed->m_XObject);
  return Guarded("PDECreateXObjectElementCrop", [&] {
    const auto image = source.GetImage();
    if (!image || !image->GetData()) return int32_t(PDResultMissingObject);
    Math::Rectangle part;
    if (!DazedIver::CropPart(*rect, image->GetWidth(), image->GetHeight(), part)) return int32_t(PDResultInvalidArgument);
    // The edges are fractions of the image with t and b measured down from the top, while the unit
    // square's y runs upwards, hence 1 - b in the matrix. For l 0.25, r 0.75, t 0 and b 0.5 it
    // scales by 0.5 and shifts by (0.25, 0.5), covering x from 0.25 to 0.75 and y from 0.5 to 1:
    // the middle of the upper half.
    const float l = part.Left(), r = part.Right(), t = part.Top(), b = part.Bottom();
    auto cropped = DazedIver::CropImageXObject(source, part);
    if (!cropped) return int32_t(PDResultMissingObject);
    // A copy, so the source element keeps its matrix; the cropped element takes over the remaining
    // parameters and shares the clip.
    Core::GraphicsParams params = placed->m_Params;
    // The new unit square lands on the part of the old one it was cut from;
    // image rows run from the top of the square.
    params.ctm = Math::Matrix(r - l, 0, 0, b - t, l, 1 - b) * placed->m_Params.ctm;
    *out = new _PDEElementRec(std::make_shared<Core::RasterImage>(kPlaceholderName, std::move(cropped), params));
    return int32_t(PDResultOK);
  });
}

// ---------------------------------------------------------- optional content

extern "C" int32_t PDDocGetOCConfig(_PDDocRec* doc, _PDOCConfigRec** config) {
  if (!doc || !config) return PDResultInvalidArgument;
  // A document without optional-content properties or a configuration gives a null handle and
  // success.
  const auto properties = doc->GetOCProperty();
  auto current = properties ? properties->GetConfig() : nullptr;
  *config = current ? new _PDOCConfigRec(std::move(current)) : nullptr;
  // Without this link ConfigHold would treat the configuration as made without a document and
  // would go on answering after the document is gone.
  if (*config) (*config)->life = doc->life;
  return PDResultOK;
}

extern "C" int32_t PDOCMDIsVisible(_PDOCMDRec* ocmd, _PDOCConfigRec* config, uint8_t* visible) {
  if (!ocmd || !config || !visible) return PDResultInvalidArgument;
  const ConfigHold hold(*config);
  if (hold.Gone()) return PDResultMissingObject;
  return Guarded("PDOCMDIsVisible", [&] {
    *visible = !ocmd->membership || ocmd->membership->IsVisible(config->config) ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ element clips

extern "C" int32_t PDEElementGetClip(_PDEElementRec* element, _PDEClipRec** clip) {
  if (!element || !clip) return PDResultInvalidArgument;
  // Graphics elements keep their clip among their parameters, text objects in a member of their
  // own. An element without a clip gives a null handle and success.
  std::shared_ptr<Core::CClipping> current;
  if (const Core::GraphicsObject* g = AsGraphics(element)) current = g->m_Params.clipping;
  else if (const Core::TextObject* t = AsText(element)) current = t->m_Clipping;
  else return PDResultWrongKind;
  *clip = current ? new _PDEClipRec(std::move(current)) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEElementSetClip(_PDEElementRec* element, _PDEClipRec* clip) {
  if (!element) return PDResultInvalidArgument;
  // A null handle, or one without a clip, removes the element's clip. The clip object is shared
  // with the handle, not copied.
  std::shared_ptr<Core::CClipping> shared = clip ? clip->clip : nullptr;
  if (Core::GraphicsObject* g = AsGraphics(element)) g->m_Params.clipping = std::move(shared);
  else if (Core::TextObject* t = AsText(element)) t->m_Clipping = std::move(shared);
  else return PDResultWrongKind;
  return PDResultOK;
}

// ----------------------------------------------------- element parameters

extern "C" int32_t PDEElementGetGState(_PDEElementRec* element, _PDEGStateRec** gs) {
  if (!element || !gs) return PDResultInvalidArgument;
  const Core::GraphicsObject* g = AsGraphics(element);
  if (!g) return PDResultWrongKind;
  auto* out = new _PDEGStateRec(g->m_Params);
  // The clip is left out because it has its own calls, PDEElementGetClip and PDEElementSetClip.
  // The matrix stays in the copy, but PDEElementSetGState does not apply it.
  out->params.clipping.reset();
  *gs = out;
  return PDResultOK;
}

extern "C" int32_t PDEElementSetGState(_PDEElementRec* element, _PDEGStateRec* gs) {
  if (!element || !gs) return PDResultInvalidArgument;
  Core::GraphicsObject* g = AsGraphics(element);
  if (!g) return PDResultWrongKind;
  // Matrix and clip are saved before the whole parameter set is overwritten, then put back. Taking
  // the state of an element shifted by 10 and setting it on one shifted by 50 changes colours and
  // line settings, while the second stays at 50 under its own clip.
  const Math::Matrix matrix = g->m_Params.ctm;
  std::shared_ptr<Core::CClipping> clip = g->m_Params.clipping;
  g->m_Params = gs->params;
  g->m_Params.ctm = matrix;
  g->m_Params.clipping = std::move(clip);
  return PDResultOK;
}
