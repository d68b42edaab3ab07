// Reading a page's markup annotations as threads for the comments list, and
// the small readers that turn one annotation into a list row. Everything
// runs on the caller's thread (a background build for the list) and relies
// on the document model's own locking; the tables are built once.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "ZUVI/ZUVI.h"
#include "support-proxy/atom_of.h"
#include "ui/CommentsListData.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// Turns the annotations of one page into reply trees and reads the single properties a list row
// needs. _CollectMarkupAnnotationFromPage walks the page by index and hands each markup annotation
// to _MakeMarkupAnnotationPresenter, which climbs to the parents and hangs replies below them.
// Three collections live for one such walk: the finished threads, a registry of reply nodes, and
// the indexes already handled. Replies are held by shared_ptr and can form loops, so the walk ends
// in ReleaseUnlisted on success and on failure. Failed model calls become ServiceObjectException
// through Check.
constexpr const char* kSourceFile = "src/window-kit/CommentThreads.cpp";
constexpr int32_t kNotInitialized = 2;
constexpr int32_t kBadParam = 3;
// Stands for a subtype without an atom. _SubtypeAtom returns it for names outside kSubtypeNames,
// and _GetAnnotSubtypeAtom treats it as a failed read.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, kSourceFile, uint32_t(line));
}
void Check(int32_t result, const char* function, int line) {
  if (result != PDResultOK) Fail(result, L"", function, line);
}

// A name used as a key in the caption or image table must also appear here. Otherwise _SubtypeAtom
// gives kNoAtom for it and the table entry can't be reached by a real subtype.
constexpr const char* kSubtypeNames[] = {"Text",   "Link",   "Popup",   "Widget", "Stamp",     "Ink",
                                         "Line",   "PolyLine", "Polygon", "Square", "Circle",    "TrapNet",
                                         "Caret",  "Redact", "Highlight", "Underline", "Squiggly", "StrikeOut"};

struct SubtypeAtoms {
  std::map<std::string, uint32_t> byName;
  SubtypeAtoms() {
    for (const char* name : kSubtypeNames) byName[name] = SL::AtomOf(name);
  }
};
const SubtypeAtoms& Atoms() {
  static const SubtypeAtoms atoms;
  return atoms;
}
// Interned when the module loads.
[[maybe_unused]] const SubtypeAtoms& kAtomsAtLoad = Atoms();

using AtomTable = std::map<uint32_t, std::string>;

// Maps subtype atoms to caption keys. call_once lets several threads ask first at the same moment,
// and the table is not deleted, so references to it stay valid until exit.
const AtomTable& _AnnotationCaptionsStore() {
  static std::once_flag once;
  static AtomTable* table = nullptr;
  std::call_once(once, [] {
    table = new AtomTable{
        {_SubtypeAtom("Highlight"), "CommentsHighlightCaption"}, {_SubtypeAtom("Underline"), "CommentsUnderlineCaption"},
        {_SubtypeAtom("Squiggly"), "CommentsStickyNoteCaption"}, {_SubtypeAtom("StrikeOut"), "CommentsStrikeOutCaption"},
        {_SubtypeAtom("Ink"), "CommentsInkCaption"},             {_SubtypeAtom("Text"), "CommentsStickyNoteCaption"},
        {_SubtypeAtom("Caret"), "CommentsStickyNoteCaption"},    {_SubtypeAtom("Stamp"), "CommentsStickyNoteCaption"},
        {_SubtypeAtom("Square"), "CommentsRectangleCaption"},    {_SubtypeAtom("Circle"), "CommentsOvalCaption"},
        {_SubtypeAtom("Line"), "CommentsLineCaption"}};
  });
  return *table;
}

// Built in the same way as the caption table, but the two don't group subtypes alike: Line and Ink
// have captions of their own yet share the note image here.
const AtomTable& _AnnotationImageCaptionsStore() {
  static std::once_flag once;
  static AtomTable* table = nullptr;
  std::call_once(once, [] {
    table = new AtomTable{{_SubtypeAtom("Highlight"), "comments-list-comment-highlight"},
                          {_SubtypeAtom("Underline"), "comments-list-comment-under"},
                          {_SubtypeAtom("Squiggly"), kCommentsListNoteImage},
                          {_SubtypeAtom("StrikeOut"), "comments-list-comment-strike"},
                          {_SubtypeAtom("Ink"), kCommentsListNoteImage},
                          {_SubtypeAtom("Text"), kCommentsListNoteImage},
                          {_SubtypeAtom("Caret"), kCommentsListNoteImage},
                          {_SubtypeAtom("Stamp"), kCommentsListNoteImage},
                          {_SubtypeAtom("Square"), "comments-list-comment-rectangle"},
                          {_SubtypeAtom("Circle"), "comments-list-comment-oval"},
                          {_SubtypeAtom("Line"), kCommentsListNoteImage}};
  });
  return *table;
}

using Registry = std::vector<std::shared_ptr<MarkupAnnotationPresenter>>;
using Processed = std::vector<uint32_t>;

bool IsProcessed(const Processed& processed, uint32_t index) {
  return std::find(processed.begin(), processed.end(), index) != processed.end();
}

// The registry holds reply nodes alone. Top-level entries are not in it, so callers look for those
// in the result or in the thread just returned.
std::shared_ptr<MarkupAnnotationPresenter> _FindMarkupAnnotationPresenterLink2Reply(const Registry& registry,
                                                                                   uint32_t annotIndex) {
  if (annotIndex == kNoAnnotIndex) return {};
  for (const auto& node : registry)
    if (node->annotIndex == annotIndex) return node;
  return {};
}

ZUVI::Page _GetPage(const SODetails::BasicServiceObjectPtr<BLDocument>& document, unsigned int pageIndex) {
  _PDPageRec* raw = nullptr;
  document->GetPage(pageIndex, &raw);
  ZUVI::Page page(raw, true);
  if (!page) Fail(kNotInitialized, L"Not initialized", "_GetPage", __LINE__);
  return page;
}

// Places one annotation and returns a new thread when the climb reaches a top-level entry not yet
// listed; otherwise it returns nothing, because the node was attached to an existing one or is
// part of a loop. Say 0 replies to 2 and 2 replies to 5, which is top-level. The call for 0
// recurses to 2 and then to 5, which returns a new thread; on the way back 2 is hung below 5 and 0
// below 2. When the page walk later reaches 2 and 5, both are already processed and are skipped.
std::optional<MarkupAnnotationThreads> _MakeMarkupAnnotationPresenter(Registry& registry,
                                                                       MarkupAnnotationThreads& result,
                                                                       const ZUVI::Page& page, uint32_t index,
                                                                       Processed& processed) {
  if (IsProcessed(processed, index)) return std::nullopt;
  const AnnotWrapper annot = _GetAnnotation(page, index);
  const AnnotWrapper replyTo = _GetReplyTo(annot);
  if (!replyTo) {
    processed.push_back(index);
    MarkupAnnotationThreads top(1);
    top.front().annotIndex = index;
    return top;
  }
  const uint32_t parent = _GetAnnotationIndex(page, replyTo);
  auto reply = std::make_shared<MarkupAnnotationPresenter>();
  reply->annotIndex = index;
  // The parent was handled earlier, so no new thread can come of this. The parent is either a
  // listed top-level entry or a reply node in the registry.
  if (IsProcessed(processed, parent)) {
    for (MarkupAnnotationPresenter& top : result)
      if (top.annotIndex == parent) {
        registry.push_back(reply);
        top.replies.push_back(reply);
        processed.push_back(index);
        return std::nullopt;
      }
    if (auto found = _FindMarkupAnnotationPresenterLink2Reply(registry, parent)) {
      registry.push_back(reply);
      found->replies.push_back(reply);
      processed.push_back(index);
    }
    // Not found: a loop of replies, whose members stay unlisted.
    return std::nullopt;
  }
  // Marked before the climb, not after it: in a loop the recursion comes back to this index and
  // must find it processed, or it would not end.
  processed.push_back(index);
  registry.push_back(reply);
  auto placed = _MakeMarkupAnnotationPresenter(registry, result, page, parent, processed);
  if (placed) {
    MarkupAnnotationPresenter& thread = placed->front();
    // The returned thread is the top of the whole chain, which is the direct parent just for the
    // first reply below it. Further down, the parent is a reply that the recursion has put into
    // the registry.
    if (thread.annotIndex == parent)
      thread.replies.push_back(reply);
    else if (auto node = _FindMarkupAnnotationPresenterLink2Reply(registry, parent))
      node->replies.push_back(reply);
    return placed;
  }
  // No new thread came back, so the parent was attached elsewhere or closes a loop. If 3 and 4
  // reply to each other, 4 is hung below 3 inside the recursion and 3 below 4 here;
  // ReleaseUnlisted later breaks that ring.
  if (auto node = _FindMarkupAnnotationPresenterLink2Reply(registry, parent)) node->replies.push_back(reply);
  return std::nullopt;
}

// A reply that cannot reach its parent is one bad entry of the page.
bool IsBadReplyLink(const ServiceObjectException& e) {
  // The names passed to Check and Fail are compared here, so renaming those strings in _GetReplyTo
  // or _GetAnnotationIndex would turn one skipped entry into a failure of the whole page.
  const std::string& function = e.GetFunction();
  return function == "_GetReplyTo" || function == "_GetAnnotationIndex";
}

// Reply nodes that no thread reaches (loops, and replies to left-out
// entries) may own each other; they let go of their replies here so that
// nothing of the page outlives it.
void ReleaseUnlisted(const MarkupAnnotationThreads& result, Registry& registry) {
  // Holds the reply nodes reachable from the finished threads. Inserting before a node is queued
  // means each is visited once, even if the links were to form a ring.
  std::set<const MarkupAnnotationPresenter*> listed;
  std::vector<const MarkupAnnotationPresenter*> pending;
  for (const auto& top : result) pending.push_back(&top);
  while (!pending.empty()) {
    const MarkupAnnotationPresenter* node = pending.back();
    pending.pop_back();
    for (const auto& reply : node->replies)
      if (listed.insert(reply.get()).second) pending.push_back(reply.get());
  }
  // Unreached nodes are emptied while the registry still owns them, so breaking a ring can't
  // destroy a node that this loop has yet to visit.
  for (const auto& node : registry)
    if (!listed.count(node.get())) node->replies.clear();
  registry.clear();
}

}  // namespace

uint32_t _SubtypeAtom(const std::string& name) {
  const auto& byName = Atoms().byName;
  const auto it = byName.find(name);
  return it == byName.end() ? kNoAtom : it->second;
}

// Subtypes missing from the table, such as Polygon, fall back to the sticky note caption, so the
// result is a usable key for each atom.
std::string _CaptionKeyByAnnotType(uint32_t subtypeAtom) {
  const AtomTable& table = _AnnotationCaptionsStore();
  const auto it = table.find(subtypeAtom);
  return it == table.end() ? "CommentsStickyNoteCaption" : it->second;
}

std::string _NodeImageByAnnotType(uint32_t subtypeAtom) {
  const AtomTable& table = _AnnotationImageCaptionsStore();
  const auto it = table.find(subtypeAtom);
  return it == table.end() ? kCommentsListNoteImage : it->second;
}

AnnotWrapper _GetAnnotation(const ZUVI::Page& page, unsigned long index) {
  _PDAnnotRec* raw = nullptr;
  Check(ZUVI_DOC(PDPageGetAnnot)(page.get(), int32_t(index), &raw), "_GetAnnotation", __LINE__);
  return AnnotWrapper(raw, true);
}

// An empty wrapper as the result means the annotation is not a reply;
// _MakeMarkupAnnotationPresenter takes that as the sign of a top-level entry. A failed call throws
// instead.
AnnotWrapper _GetReplyTo(const AnnotWrapper& annot) {
  if (!annot) Fail(kBadParam, L"Bad param", "_GetReplyTo", __LINE__);
  _PDAnnotRec* raw = nullptr;
  Check(ZUVI_DOC(PDMarkupAnnotGetInReplyTo)(annot.get(), &raw), "_GetReplyTo", __LINE__);
  return AnnotWrapper(raw, true);
}

uint32_t _GetAnnotationIndex(const ZUVI::Page& page, const AnnotWrapper& annot) {
  int32_t index = int32_t(kNoAnnotIndex);
  Check(ZUVI_DOC(PDPageGetAnnotIndex)(page.get(), annot.get(), &index), "_GetAnnotationIndex", __LINE__);
  return uint32_t(index);
}

// Asks twice: first with no buffer to learn the length, then with a buffer of that length. The
// "too small" result is therefore the expected answer to the first call, and other failures are
// thrown.
std::u16string _GetAnnotContents(const AnnotWrapper& annot) {
  if (!annot) Fail(kBadParam, L"Bad param", "_GetAnnotContents", __LINE__);
  uint32_t length = 0;
  const int32_t asked = ZUVI_DOC(PDAnnotGetContents)(annot.get(), nullptr, 0, &length);
  // Empty contents fit the empty buffer, and the call says so.
  if (asked == PDResultOK && length == 0) return {};
  if (asked != PDResultBufferTooSmall) Fail(asked, L"", "_GetAnnotContents", __LINE__);
  if (length == 0) return {};
  // One more for the terminating null: the text ends at the first null.
  std::wstring buffer(size_t(length) + 1, L'\0');
  uint32_t copied = 0;
  Check(ZUVI_DOC(PDAnnotGetContents)(annot.get(), buffer.data(), length, &copied), "_GetAnnotContents", __LINE__);
  // Cuts the spare characters, so the converted text carries no trailing nulls.
  buffer.resize(std::wcslen(buffer.c_str()));
  return WindowKitUtf16FromWide(buffer);
}

uint32_t _GetAnnotSubtypeAtom(const AnnotWrapper& annot) {
  uint32_t atom = kNoAtom;
  Check(ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &atom), "_GetAnnotSubtypeAtom", __LINE__);
  if (atom == kNoAtom) Fail(kNotInitialized, L"Not initialized", "_GetAnnotSubtypeAtom", __LINE__);
  return atom;
}

// Orders the corners before building the rectangle, so width and height don't come out negative.
// Corners (100, 50) and (20, 80) give origin (20, 50) and size 80 by 30.
pk::Rect _GetAnnotRect(const AnnotWrapper& annot) {
  if (!annot) Fail(kBadParam, L"Bad param", "_GetAnnotRect", __LINE__);
  SLRectF r{};
  Check(ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r), "_GetAnnotRect", __LINE__);
  const double x = std::min(r.x1, r.x2), y = std::min(r.y1, r.y2);
  return {{x, y}, {std::max(r.x1, r.x2) - x, std::max(r.y1, r.y2) - y}};
}

// Returns no value for a page without annotations and an empty list when none of them starts a
// thread; callers check for both. Threads follow the order in which a member was first met: if 0
// replies to 5, thread 5 stands where 0 was found, before thread 1.
std::optional<MarkupAnnotationThreads> _CollectMarkupAnnotationFromPage(
    const SODetails::BasicServiceObjectPtr<BLDocument>& document, unsigned int pageIndex) {
  if (!document || pageIndex == kNoAnnotIndex) Fail(kBadParam, L"Bad param", "_CollectMarkupAnnotationFromPage", __LINE__);
  const ZUVI::Page page = _GetPage(document, pageIndex);
  int32_t count = 0;
  Check(ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count), "_GetAnnotationCount", __LINE__);
  if (count <= 0) return std::nullopt;
  MarkupAnnotationThreads result;
  Registry registry;
  Processed processed;
  try {
    for (int32_t i = 0; i < count; ++i) {
      // Outside the inner try on purpose of scope: an annotation that can't be opened ends the
      // page, while a bad reply link costs just that entry.
      const AnnotWrapper annot = _GetAnnotation(page, uint32_t(i));
      uint8_t markup = 0;
      Check(ZUVI_DOC(PDAnnotIsMarkupAnnot)(annot.get(), &markup), "_IsMarkup", __LINE__);
      if (!markup) continue;
      try {
        if (auto top = _MakeMarkupAnnotationPresenter(registry, result, page, uint32_t(i), processed))
          result.push_back(std::move(top->front()));
      } catch (const ServiceObjectException& e) {
        if (!IsBadReplyLink(e)) throw;
      }
    }
  } catch (...) {
    // With an empty result no node counts as listed, so every registered node drops its replies
    // and rings are broken before the exception leaves.
    ReleaseUnlisted({}, registry);
    throw;
  }
  ReleaseUnlisted(result, registry);
  return result;
}

}  // namespace UI
