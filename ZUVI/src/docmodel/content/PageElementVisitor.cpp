/*
 * Dispatches each child of a sequence by its type code to the matching overload, depth first and
 * in list order. The calls are virtual, so a derived class overrides just the kinds it needs and
 * is still reached from the base walk at any depth. An override for a container or text object
 * must call the base version, or nothing below that element is visited.
 */
#include "content/PageElementVisitor.h"

#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/TextObject.h"

namespace Core {

void PageElementVisitor::OnElement(std::shared_ptr<PageElementSequence> e) {
  if (!e) return;
  // The children present when the walk starts; each stays alive for its call.
  const std::vector<std::shared_ptr<PageElement>> children = e->m_Elements;
  for (const auto& child : children) {
    // The casts are unchecked: the code GetType returns must match the object's real class.
    switch (child->GetType()) {
      case kElementSequence: OnElement(std::static_pointer_cast<PageElementSequence>(child)); break;
      case kElementTextObject: OnElement(std::static_pointer_cast<TextObject>(child)); break;
      case kElementMarkedPoint: OnElement(std::static_pointer_cast<MPElement>(child)); break;
      case kElementMarkedPointProperties: OnElement(std::static_pointer_cast<DPElement>(child)); break;
      case kElementBMC: OnElement(std::static_pointer_cast<BMCElement>(child)); break;
      case kElementBDC: OnElement(std::static_pointer_cast<BDCElement>(child)); break;
      case kElementVectorImage: OnElement(std::static_pointer_cast<VectorImage>(child)); break;
      case kElementInlineImage: OnElement(std::static_pointer_cast<InlineImage>(child)); break;
      case kElementRasterImage: OnElement(std::static_pointer_cast<RasterImage>(child)); break;
      case kElementShading: OnElement(std::static_pointer_cast<ShadingImage>(child)); break;
      // Phrases live in text objects, never directly in a sequence; other
      // codes are skipped.
      default: break;
    }
  }
}

void PageElementVisitor::OnElement(std::shared_ptr<CPhrase>) {}

void PageElementVisitor::OnElement(std::shared_ptr<TextObject> e) {
  if (!e) return;
  // A copy of the list, so an override may add or remove phrases during the walk; added ones are
  // not visited. Null entries are passed on as they are.
  const auto phrases = e->m_Phrases;
  for (const auto& p : phrases) OnElement(p);
}

void PageElementVisitor::OnElement(std::shared_ptr<MPElement>) {}
void PageElementVisitor::OnElement(std::shared_ptr<DPElement>) {}
// The cast picks the sequence overload; without it this would call itself endlessly. An override
// for sequences therefore sees marked containers too.
void PageElementVisitor::OnElement(std::shared_ptr<BMCElement> e) { OnElement(std::static_pointer_cast<PageElementSequence>(e)); }
void PageElementVisitor::OnElement(std::shared_ptr<BDCElement> e) { OnElement(std::static_pointer_cast<PageElementSequence>(e)); }
void PageElementVisitor::OnElement(std::shared_ptr<VectorImage>) {}
void PageElementVisitor::OnElement(std::shared_ptr<InlineImage>) {}
void PageElementVisitor::OnElement(std::shared_ptr<RasterImage>) {}
void PageElementVisitor::OnElement(std::shared_ptr<ShadingImage>) {}

}  // namespace Core
