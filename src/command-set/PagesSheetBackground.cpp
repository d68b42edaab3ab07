/*
 * Applies one background or margin operation to a set of pages. RunBackgroundOperation picks the
 * operation by number and reads the typed argument first, so text or a file that can't be used
 * ends in an outcome value before the command is issued. Colour, image and removal go to the
 * document as a record passed to Do, while margins go through the edit logic service. The records
 * and the page range only point into the caller's page vector, which therefore has to stay
 * unchanged during the call.
 */
#include "PagesSheetBackground.h"

#include "PagesSheetInput.h"
#include "ZUVI/Wrappers.h"
#include "bl/EditLogicService.h"
#include "bl/PageCommands.h"
#include "graphics/internal/RenderService.h"
#include "pk/Event.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace UI::pages_sheet {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using ElementRef = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;
using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

// The values are positions in BackgroundOperationKeys, so the two lists must change together:
// kRemove is 2 and belongs to the third key.
enum Which { kColor, kImage, kRemove, kMargins };
// White asks the colour command for no background.
constexpr uint32_t kNoBackground = 0xFFFFFFu;

using SL::AtomOf;

void Color(BLDocument* document, std::vector<uint32_t>& pages, uint32_t color) {
  _PagesBackgroundColorCtx record{document, pages.data(), static_cast<uint32_t>(pages.size()), color};
  document->Do(AtomOf("PagesBackgroundColor"), &record, nullptr);
}

// The file's bitmap as an image XObject of the document; empty when the
// file is no image the render service reads.
XObjectRef ImageOf(BLDocument* document, const std::u16string& path) {
  // A missing service or an empty path ends here with an empty result, which the caller reports as
  // kBadImage, just like a file that can't be read.
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render || path.empty()) return {};
  Ptr<GBitmap> bitmap;
  try {
    GBitmap* raw = nullptr;
    render->CreateBitmapFromFile(conv::details::utf2w_conv(pk::UTF8(path)).str().c_str(), &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
  } catch (const ServiceObjectException&) {
    return {};
  }
  // A call that returns without throwing may still have left the pointer null, so this is tested
  // separately from the exception.
  if (!bitmap) return {};
  _PDEElementRec* rawElement = nullptr;
  try {
    document->CreateImageXObjectElement(bitmap.get(), &rawElement);
  } catch (const ServiceObjectException&) {
    return {};
  }
  const ElementRef element(rawElement, true);
  _PDEXObjectRec* rawX = nullptr;
  // The XObject handle is wrapped only after the read has reported PDResultOK; before that rawX is
  // still null.
  if (!element || ZUVI_READ(PDEXObjectElementGetXObject)(element.get(), &rawX) != PDResultOK) return {};
  return XObjectRef(rawX, true);
}

}  // namespace

const std::vector<const char*>& BackgroundOperationKeys() {
  static const std::vector<const char*> keys = {"PagesSheetBackgroundColorOperation",
                                                "PagesSheetBackgroundImageOperation",
                                                "PagesSheetRemoveBackgroundOperation", "PagesSheetMarginsOperation"};
  return keys;
}

BackgroundOutcome RunBackgroundOperation(size_t which, BLDocument* document, std::vector<uint32_t>& pages,
                                         const std::u16string& argument) {
  switch (which) {
    case kColor: {
      const auto color = ParseColor(argument);
      if (!color) return BackgroundOutcome::kBadArgument;
      Color(document, pages, *color);
      return BackgroundOutcome::kDone;
    }
    case kImage: {
      // The wrapper stays in this scope until Do has returned, because the record carries only the
      // raw handle taken from it.
      const XObjectRef image = ImageOf(document, argument);
      if (!image) return BackgroundOutcome::kBadImage;
      _PagesBackgroundImageCtx record{document, pages.data(), static_cast<uint32_t>(pages.size()), image.get()};
      document->Do(AtomOf("PagesBackgroundImage"), &record, nullptr);
      return BackgroundOutcome::kDone;
    }
    case kRemove:
      // Removal is the colour command with white, so typing "#FFFFFF" for the colour operation
      // sends the very same record.
      Color(document, pages, kNoBackground);
      return BackgroundOutcome::kDone;
    case kMargins: {
      const auto margins = ParseMargins(argument);
      if (!margins) return BackgroundOutcome::kBadArgument;
      const auto service = SP::GetServiceAs<EditLogicService>("EditLogicService");
      if (!service) return BackgroundOutcome::kBadArgument;
      const _PDPageRange range{pages.data(), static_cast<uint32_t>(pages.size())};
      const SLRectF rect{margins->left, margins->top, margins->right, margins->bottom};
      service->SetPageMargins(document, &range, &rect);
      return BackgroundOutcome::kDone;
    }
    default:
      return BackgroundOutcome::kBadArgument;
  }
}

}  // namespace UI::pages_sheet
