// The document outline through the document table. A bookmark handle holds
// its document's life link, the outline and one item (none for the root).
// Every change runs one change action of the outline, once.
//
// Removed items are kept by the document, and each removal starts a new
// generation of the outline: a handle seen in the outline at the current
// generation is used as it is; otherwise it is looked for again by walking
// up to the root, so a handle on an item that left the outline answers 3.
#include <exception>
#include <memory>
#include <string>

#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "support-proxy/conv.h"

using DazedIver::DocHold;
using Outline = Core::PDFOutlineHierarchy;
using Node = Outline::Node;

namespace {

constexpr LogSeverity kLogError = 1;
constexpr uint32_t kNoColor = 0xFF000000u;
constexpr uint32_t kColorBits = 0x00FFFFFFu;

template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// Whether the handle's item is still in its outline.
bool Live(_PDDocRec* doc, _PDBookmarkRec* rec) {
  if (rec->outline != doc->GetOutlineHierarchy()) return false;
  if (!rec->node || rec->generation == doc->outlineGeneration) return true;
  const Node* root = rec->outline->GetRootNode();
  for (const Node* n = rec->node; n; n = n->parent)
    if (n == root) {
      rec->generation = doc->outlineGeneration;
      return true;
    }
  return false;
}

_PDBookmarkRec* Make(_PDDocRec* doc, Outline* outline, Node* node) {
  return new _PDBookmarkRec(doc->life, outline, node, doc->outlineGeneration);
}

// Runs f(document, outline, node) for a live handle: 3 for a null handle,
// one whose item left the outline, or the root where an item is needed; 2
// once the document is gone.
template <class F>
int32_t WithBookmark(const char* what, _PDBookmarkRec* rec, bool needsItem, F f) {
  if (!rec || !rec->outline) return PDResultInvalidArgument;
  DocHold hold(rec->life);
  if (!hold) return PDResultMissingObject;
  if (!Live(hold.get(), rec) || (needsItem && !rec->node)) return PDResultInvalidArgument;
  return Guarded(what, [&] { return f(hold.get(), *rec->outline, rec->node); });
}

// The title as UTF-32: the text string's surrogate pairs joined.
std::wstring Utf32(const std::wstring& text) {
  constexpr wchar_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;
  constexpr int kHalfBits = 10;
  constexpr wchar_t kPlaneBase = 0x10000;
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= kHighFirst && c <= kHighLast && i + 1 < text.size() && text[i + 1] >= kLowFirst &&
        text[i + 1] <= kLowLast) {
      out += wchar_t(kPlaneBase + ((c - kHighFirst) << kHalfBits) + (text[i + 1] - kLowFirst));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Runs one change of the outline and marks the document.
void Run(_PDDocRec* doc, Core::RollableAction* action) {
  std::unique_ptr<Core::RollableAction> owned(action);
  if (owned) owned->Do(doc);
  doc->modified = true;
}

int32_t Navigate(const char* what, _PDBookmarkRec* rec, _PDBookmarkRec** out, Node* (*step)(Outline&, Node*)) {
  if (!out) return PDResultInvalidArgument;
  return WithBookmark(what, rec, false, [&](_PDDocRec* doc, Outline& outline, Node* node) {
    Node* target = step(outline, node);
    *out = target ? Make(doc, &outline, target) : nullptr;
    return int32_t(PDResultOK);
  });
}

// Whether a is b or one of b's ancestors.
bool IsSelfOrAncestor(const Node* a, const Node* b) {
  for (const Node* n = b; n; n = n->parent)
    if (n == a) return true;
  return false;
}

// Moves other's item behind after under parent (null: the outline's top);
// 3 for handles of two outlines, the root, or a place inside the item itself.
int32_t Move(const char* what, _PDBookmarkRec* rec, _PDBookmarkRec* other, Node* (*parentOf)(Node*),
             Node* (*afterOf)(Outline&, Node*)) {
  if (!other) return PDResultInvalidArgument;
  return WithBookmark(what, rec, false, [&](_PDDocRec* doc, Outline& outline, Node* node) -> int32_t {
    if (other->outline != rec->outline || !other->node || !Live(doc, other)) return PDResultInvalidArgument;
    if (node && IsSelfOrAncestor(other->node, node)) return PDResultInvalidArgument;
    Node* parent = parentOf(node);
    Node* after = afterOf(outline, node);
    if (after == other->node) return PDResultOK;
    std::unique_ptr<Core::MultipleAction> action(outline.CreateMoveAction(parent, after, other->node));
    if (action->IsEmpty()) return PDResultOK;
    Run(doc, action.release());
    return PDResultOK;
  });
}

int32_t Create(const char* what, _PDBookmarkRec* rec, const wchar_t* title, uint32_t length, _PDBookmarkRec** out,
               bool child) {
  if (!title || !length || !out) return PDResultInvalidArgument;
  return WithBookmark(what, rec, !child, [&](_PDDocRec* doc, Outline& outline, Node* node) -> int32_t {
    Node* parent = child ? node : outline.GetParentNode(node);
    Node* after = child ? nullptr : node;
    std::unique_ptr<Core::MultipleAction> action(outline.CreateInsertAction(parent, after));
    if (action->IsEmpty()) return PDResultFailed;
    Run(doc, action.release());
    Node* made = after ? after->next : outline.GetFirstChild(parent);
    Run(doc, outline.CreateChangeTitleAction(made, std::wstring(title, length)));
    *out = Make(doc, &outline, made);
    return PDResultOK;
  });
}

}  // namespace

extern "C" int32_t PDBookmarkGetRoot(_PDDocRec* doc, _PDBookmarkRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  Outline* outline = doc->GetOutlineHierarchy();
  *out = outline ? Make(doc, outline, nullptr) : nullptr;
  return PDResultOK;
}

// The same as PDBookmarkGetRoot, for the document model's own use.
extern "C" int32_t PDBookmarkCreateRoot(_PDDocRec* doc, _PDBookmarkRec** out) { return PDBookmarkGetRoot(doc, out); }

extern "C" int32_t PDBookmarkGetParent(_PDBookmarkRec* rec, _PDBookmarkRec** out) {
  return Navigate("PDBookmarkGetParent", rec, out, [](Outline& o, Node* n) { return o.GetParentNode(n); });
}
extern "C" int32_t PDBookmarkGetPrev(_PDBookmarkRec* rec, _PDBookmarkRec** out) {
  return Navigate("PDBookmarkGetPrev", rec, out, [](Outline& o, Node* n) { return o.GetPrevNode(n); });
}
extern "C" int32_t PDBookmarkGetNext(_PDBookmarkRec* rec, _PDBookmarkRec** out) {
  return Navigate("PDBookmarkGetNext", rec, out, [](Outline& o, Node* n) { return o.GetNextNode(n); });
}
extern "C" int32_t PDBookmarkGetFirstChild(_PDBookmarkRec* rec, _PDBookmarkRec** out) {
  return Navigate("PDBookmarkGetFirstChild", rec, out, [](Outline& o, Node* n) { return o.GetFirstChild(n); });
}
extern "C" int32_t PDBookmarkGetLastChild(_PDBookmarkRec* rec, _PDBookmarkRec** out) {
  return Navigate("PDBookmarkGetLastChild", rec, out, [](Outline& o, Node* n) { return o.GetLastChild(n); });
}

extern "C" int32_t PDBookmarkGetVisibleChildrenCount(_PDBookmarkRec* rec, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetVisibleChildrenCount", rec, true, [&](_PDDocRec*, Outline& o, Node* n) {
    *count = o.GetCount(n);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkExpand(_PDBookmarkRec* rec) {
  return WithBookmark("PDBookmarkExpand", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    if (o.GetCount(n) <= 0) {
      o.ExpandNode(n);
      doc->modified = true;
    }
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkCollapse(_PDBookmarkRec* rec) {
  return WithBookmark("PDBookmarkCollapse", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    if (o.GetCount(n) >= 0) {
      o.CollapseNode(n);
      doc->modified = true;
    }
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkIsExpanded(_PDBookmarkRec* rec, uint8_t* expanded) {
  if (!expanded) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkIsExpanded", rec, true, [&](_PDDocRec*, Outline& o, Node* n) {
    *expanded = o.IsExpanded(n) ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkSetTitle(_PDBookmarkRec* rec, const wchar_t* title, uint32_t length) {
  if (!title && length) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkSetTitle", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    Run(doc, o.CreateChangeTitleAction(n, DazedIver::WideArgument(title, length)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkGetTitle(_PDBookmarkRec* rec, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetTitle", rec, false, [&](_PDDocRec*, Outline& o, Node* n) -> int32_t {
    if (!n) return PDResultOK;
    const std::wstring title = Utf32(o.GetNodeTitle(n));
    *length = uint32_t(title.size());
    if (!buffer || capacity < title.size()) return PDResultBufferTooSmall;
    return DazedIver::CopyOut(title, buffer, capacity, length);
  });
}

extern "C" int32_t PDBookmarkSetTextColor(_PDBookmarkRec* rec, uint32_t color) {
  return WithBookmark("PDBookmarkSetTextColor", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    Run(doc, o.CreateChangeColorAction(n, color & kColorBits));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkGetTextColor(_PDBookmarkRec* rec, uint32_t* color) {
  if (!color) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetTextColor", rec, true, [&](_PDDocRec*, Outline& o, Node* n) {
    *color = o.HasColor(n) ? o.GetColor(n) & kColorBits : kNoColor;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkSetTextStyle(_PDBookmarkRec* rec, int32_t style) {
  return WithBookmark("PDBookmarkSetTextStyle", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    Run(doc, o.CreateChangeStyleAction(n, style));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkGetTextStyle(_PDBookmarkRec* rec, int32_t* style) {
  if (!style) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetTextStyle", rec, true, [&](_PDDocRec*, Outline& o, Node* n) {
    *style = o.GetStyle(n);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkRemove(_PDBookmarkRec* rec) {
  return WithBookmark("PDBookmarkRemove", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) -> int32_t {
    std::unique_ptr<Core::RollableAction> action(o.CreateRemoveAction(n));
    action->Do(doc);
    // The removed items stay allocated with the action, for the handles
    // that still name them.
    doc->removedBookmarks.push_back(std::move(action));
    ++doc->outlineGeneration;
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDBookmarkInsertNext(_PDBookmarkRec* rec, _PDBookmarkRec* other) {
  return Move(
      "PDBookmarkInsertNext", rec, other, [](Node* n) { return n ? n->parent : nullptr; },
      [](Outline&, Node* n) { return n; });
}

extern "C" int32_t PDBookmarkInsertChild(_PDBookmarkRec* rec, _PDBookmarkRec* other) {
  return Move(
      "PDBookmarkInsertChild", rec, other, [](Node* n) { return n; },
      [](Outline& o, Node* n) { return o.GetFirstChild(n); });
}

extern "C" int32_t PDBookmarkCreateNext(_PDBookmarkRec* rec, const wchar_t* title, uint32_t length,
                                        _PDBookmarkRec** out) {
  return Create("PDBookmarkCreateNext", rec, title, length, out, false);
}

extern "C" int32_t PDBookmarkCreateChild(_PDBookmarkRec* rec, const wchar_t* title, uint32_t length,
                                         _PDBookmarkRec** out) {
  return Create("PDBookmarkCreateChild", rec, title, length, out, true);
}

// The top-level actions of the handle's tree become the item's A entry, as
// one Next chain written into this document; the tree of another document
// is refused, since its actions write into that one's file.
extern "C" int32_t PDBookmarkSetActions(_PDBookmarkRec* rec, _PDActionRec* action) {
  return WithBookmark("PDBookmarkSetActions", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) -> int32_t {
    if (!action) {
      Core::PDFActionTree empty(o.GetCPDF_Root());
      Run(doc, o.CreateChangeActionTree(n, empty));
      return PDResultOK;
    }
    if (!action->tree || action->life.lock() != doc->life) return PDResultInvalidArgument;
    Run(doc, o.CreateChangeActionTree(n, *action->tree));
    return PDResultOK;
  });
}

extern "C" int32_t PDBookmarkGetActions(_PDBookmarkRec* rec, _PDActionRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetActions", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) {
    auto tree = o.GetActionTree(n);
    *out = tree && tree->GetTopAction() ? new _PDActionRec(std::move(tree), doc->life) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkSetDest(_PDBookmarkRec* rec, _PDDestRec* dest) {
  return WithBookmark("PDBookmarkSetDest", rec, true, [&](_PDDocRec* doc, Outline& o, Node* n) -> int32_t {
    if (dest && !dest->destination) return PDResultInvalidArgument;
    Run(doc, dest ? o.CreateChangeDestinationAction(n, *dest->destination) : o.CreateRemoveDestinationAction(n));
    return PDResultOK;
  });
}

extern "C" int32_t PDBookmarkGetDest(_PDBookmarkRec* rec, _PDDestRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkGetDest", rec, true, [&](_PDDocRec*, Outline& o, Node* n) {
    auto dest = o.GetDestination(n);
    *out = dest ? new _PDDestRec(std::move(dest)) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDBookmarkEqual(_PDBookmarkRec* rec, _PDBookmarkRec* other, uint8_t* equal) {
  if (!other || !equal) return PDResultInvalidArgument;
  return WithBookmark("PDBookmarkEqual", rec, false, [&](_PDDocRec*, Outline&, Node* n) {
    *equal = other->outline == rec->outline && other->node == n ? 1 : 0;
    return int32_t(PDResultOK);
  });
}
