// The link operations of the annotation table: the action chain, the
// destination, the active quadrilaterals and the border style of a link.
#include <memory>
#include <vector>

#include "annotations/BorderStyle.h"
#include "annotations/LinkAnnotation.h"
#include "document-structure/Destination.h"
#include "document-structure/PDFAction.h"
#include "hft/AnnotSupport.h"
#include "hft/CallSupport.h"
#include "hft/Functions.h"

using namespace DazedIver::annots;
using Core::Annotation;

namespace {

// Keeps the low three bytes of a colour, so 0xFF336699 reaches the link as 0x336699.
constexpr uint32_t kRgbMask = 0xFFFFFFu;
constexpr int32_t kLastHighlightingMode = int32_t(Core::ELink_Highlighting_Mode::Push);

// The link entry points below pass their work in as f, which gets the typed link and the Reach of
// its handle. A setter calls r.Edited() once the change is made, and a refused argument returns
// before that.
template <class F>
int32_t WithLink(const char* what, _PDAnnotRec* annot, F f) {
  return WithKind<Core::LinkAnnotation>(what, annot, OfType(Annotation::Link), f);
}

}  // namespace

namespace DazedIver::annots {

// The document must have a repository and a root, as both are dereferenced at once. Bad optional
// values do not fail the creation: they fall back to a default or are left out.
std::shared_ptr<Core::Annotation> NewLink(_PDDocRec* doc, const PDLinkAnnotCreateParams& p) {
  auto link = std::make_shared<Core::LinkAnnotation>(*doc->GetRepository(), *doc->GetRoot());
  link->SetRect(Math::FromSL(p.rect));
  // An action is taken over when it has a tree and comes from this same document. The life token
  // of a closed document locks to null, which does not match, and the link is then made without an
  // action.
  if (p.action && p.action->tree && p.action->life.lock() == doc->life) link->SetActionTree(p.action->tree, false);
  auto style = std::make_shared<Core::BorderStyle>(p.borderWidth);
  // Checked before the cast to the enum: with a border style of -1, or one above kLastBorderStyle,
  // the link gets style 0.
  const int32_t kind = p.borderStyle >= 0 && p.borderStyle <= kLastBorderStyle ? p.borderStyle : 0;
  style->SetBorderStyle(Core::EBorderStyle(kind));
  // A count above kMaxDashes skips the copy, so the array is not read past its end and the style
  // keeps the pattern it was constructed with.
  if (p.dashCount <= kMaxDashes) style->SetDashPattern(std::vector<float>(p.dashes, p.dashes + p.dashCount));
  link->SetBorderStyle(style, false);
  link->SetColor(p.color & kRgbMask);
  const int32_t mode = p.highlightingMode >= 0 && p.highlightingMode <= kLastHighlightingMode ? p.highlightingMode : 0;
  link->SetHighlightingMode(Core::ELink_Highlighting_Mode(mode), false);
  // Runs last, when rectangle, border, colour and highlighting are all in place. The setters above
  // that take a flag get false, while the setters on existing links pass true and make no call of
  // this kind.
  link->_RebuildAppearance();
  return link;
}

}  // namespace DazedIver::annots

extern "C" int32_t PDLinkAnnotSetAction(_PDAnnotRec* annot, _PDActionRec* action) {
  return WithLink("PDLinkAnnotSetAction", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    // A null action is valid and detaches the present one. A handle without a tree, or from
    // another document, is refused before the link is touched.
    if (action && (!action->tree || action->life.lock() != r.handle->life.lock())) return PDResultInvalidArgument;
    l.SetActionTree(action ? action->tree : nullptr, true);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotGetAction(_PDAnnotRec* annot, _PDActionRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotGetAction", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    // A link without a tree and a link whose tree has an empty root both give a null handle with
    // PDResultOK. The new handle shares the tree with the link.
    const auto tree = l.GetActionTree();
    *out = tree && tree->GetTree().GetRoot()->first ? new _PDActionRec(tree, r.handle->life) : nullptr;
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotRemoveAction(_PDAnnotRec* annot) {
  return WithLink("PDLinkAnnotRemoveAction", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    // The tree is emptied in place and stays attached to the link. Without a tree there is nothing
    // to do, and the document is not marked as edited.
    if (const auto tree = l.GetActionTree()) {
      tree->Clear();
      r.Edited();
    }
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotSetDestination(_PDAnnotRec* annot, void* dest) {
  auto* record = static_cast<_PDDestRec*>(dest);
  return WithLink("PDLinkAnnotSetDestination", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    // A null record clears the destination.
    l.SetDestination(record ? record->destination : nullptr, true);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotGetDestination(_PDAnnotRec* annot, _PDDestRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotGetDestination", annot, [&](Core::LinkAnnotation& l, const Reach&) -> int32_t {
    *out = l.GetDestination() ? new _PDDestRec(l.GetDestination()) : nullptr;
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotSetQuadPoints(_PDAnnotRec* annot, uint32_t count, const SLQuad* quads) {
  // A null array passes when the count is 0, which gives the link an empty list.
  if (count && !quads) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotSetQuadPoints", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    l.SetQuadPoints(QuadsFromSL(quads, count), true);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotGetNumQuads(_PDAnnotRec* annot, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotGetNumQuads", annot, [&](Core::LinkAnnotation& l, const Reach&) -> int32_t {
    *count = int32_t(l.GetQuadPoints().size());
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotGetQuadPoints(_PDAnnotRec* annot, SLQuad* quads) {
  if (!quads) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotGetQuadPoints", annot, [&](Core::LinkAnnotation& l, const Reach&) -> int32_t {
    // No capacity is passed along, so the caller must size the array from PDLinkAnnotGetNumQuads
    // first.
    QuadsToSL(l.GetQuadPoints(), quads);
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotSetBorderStyle(_PDAnnotRec* annot, const void* record) {
  if (!record) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotSetBorderStyle", annot, [&](Core::LinkAnnotation& l, const Reach& r) -> int32_t {
    auto style = BorderStyleFromRecord(*static_cast<const PDAnnotBorderStyle*>(record));
    // A record that yields no style leaves the link's present border as it was.
    if (!style) return PDResultWrongKind;
    l.SetBorderStyle(style, true);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLinkAnnotGetBorderStyle(_PDAnnotRec* annot, void* out) {
  if (!out) return PDResultInvalidArgument;
  return WithLink("PDLinkAnnotGetBorderStyle", annot, [&](Core::LinkAnnotation& l, const Reach&) -> int32_t {
    return BorderStyleToRecord(l.GetBorderStyle().get(), static_cast<PDAnnotBorderStyle*>(out));
  });
}
