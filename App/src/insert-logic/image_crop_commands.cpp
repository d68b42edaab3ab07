/*
 * Swaps an image element for a cropped one in the page content and can swap it back. The
 * constructor finds the sequence that holds the element and its index; Do and Undo each remove the
 * element at that index and insert the other one there. Both depend on the saved place, so the
 * sequence must be in the state the preceding step left. If an insertion fails, the removed
 * element is put back before the error is reported.
 */
#include "image_crop_commands.h"

#include "service-common/so_result.h"
#include "task/TaskController.h"

namespace insert {

namespace {

constexpr const char kSourceFile[] = __FILE__;

// The sequence that directly holds `element`, searched depth first through
// marked-content groups, and the element's position in it.
ContentRef FindImmediateParent(const ContentRef& content, _PDEElementRec* element, int32_t* index) {
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* raw = nullptr;
    // An unreadable element is skipped, but the positions of those after it still count it.
    if (ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw) != 0) continue;
    const ElementRef candidate(raw, true);
    if (ZUVI_READ(PDEElementEqual)(candidate.get(), element)) {
      *index = i;
      return content;
    }
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(candidate.get(), &type);
    if (type != PDEElementContainer) continue;
    _PDEContentRec* inner = nullptr;
    if (ZUVI_READ(PDEContainerGetContent)(candidate.get(), &inner) != 0) continue;
    const ContentRef found = FindImmediateParent(ContentRef(inner, true), element, index);
    // index is written only where a match is found, so it belongs to the sequence returned.
    // Without a match it keeps the caller's value.
    if (found) return found;
  }
  return {};
}

}  // namespace

int32_t ImageCropResultHolder::GetResult(void* out) {
  if (!out) return SOResult::kInvalidArgument;
  *static_cast<ElementRef*>(out) = std::move(element_);
  // Leaves the holder definitely empty, so a second call hands out an empty reference.
  element_ = ElementRef();
  return SOResult::kOk;
}

ImageCropCommand::ImageCropCommand(const CommandParams* params) : BLBasicCommandImpl(params) {
  const auto& record = *static_cast<const ImageCropParams*>(params->params);
  document_ = record.document;
  pageIndex_ = record.pageIndex;
  page_ = PageOf(document_, pageIndex_);
  uint8_t modified = 0;
  // Read before the command changes anything, because Undo needs the flag from before the first
  // Do.
  if (page_) ZUVI_DOC(PDPageIsModified)(page_.get(), &modified);
  wasModified_ = modified != 0;
  source_ = record.element;
  crop_ = SLRectI{record.left, record.top, record.right, record.bottom};
  // Returning here or below leaves index_ at -1, which Do reports as not found.
  if (!page_ || !source_) return;
  const ContentRef top = page_.GetReadContent();
  int32_t index = -1;
  ContentRef parent = FindImmediateParent(top, source_.get(), &index);
  if (!parent) return;
  index_ = index;
  // Only a nested sequence is kept. For a top-level element parent_ stays empty, and Target picks
  // the page content fetched by the current Do or Undo.
  if (parent.get() != top.get()) parent_ = std::move(parent);
}

int ImageCropCommand::Do(TaskController* controller) {
  ElementRef cropped;
  SL::RectF box;
  {
    const ContentRef top = page_.GetContent();
    const ContentRef target = Target(top);
    // The original's box covers the crop and the strips cut away, so the notification takes in
    // both.
    box = BoxOf(source_.get());
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(source_.get(), &type);
    const int32_t removed =
        index_ < 0 ? int32_t(PDResultNotFound) : ZUVI_WRITE(PDEContentRemoveElement)(target.get(), index_);
    // The steps below assume that an error does not get past this check; otherwise the crop would
    // be inserted beside the original.
    Check(removed, "Do", kSourceFile, __LINE__, L"ImageCropCommand: Failed to remove the original element from the page.");
    _PDEElementRec* raw = nullptr;
    const int32_t made = type == PDEElementXObject ? ZUVI_WRITE(PDECreateXObjectElementCrop)(source_.get(), &crop_, &raw)
                                                   : ZUVI_WRITE(PDECreateInlineImageCrop)(source_.get(), &crop_, &raw);
    cropped = ElementRef(raw, true);
    // Starts with the creation result, so a failed creation and a failed insertion share the
    // recovery below, differing in the message.
    int32_t inserted = made;
    const wchar_t* message = L"ImageCropCommand: Failed to create a cropped element.";
    if (made == 0) {
      inserted = ZUVI_WRITE(PDEContentInsertElement)(target.get(), index_, cropped.get());
      message = L"ImageCropCommand: Failed to insert the cropped element into the page.";
    }
    if (inserted != 0) {
      // The page never loses the image: the original goes back first.
      ZUVI_WRITE(PDEContentInsertElement)(target.get(), index_, source_.get());
      Check(inserted, "Do", kSourceFile, __LINE__, message);
    }
  }
  if (controller) {
    auto holder = ImageCropResultHolder::CreateInstance(cropped);
    controller->SetResult(static_cast<ResultHolder*>(holder.get()));
  }
  document_->NotifyPageContentChanged(pageIndex_, &box, 1);
  ZUVI_DOC(PDPageSetModified)(page_.get(), 1);
  return 0;
}

int ImageCropCommand::Undo(TaskController*) {
  SL::RectF box;
  {
    const ContentRef top = page_.GetContent();
    const ContentRef target = Target(top);
    _PDEElementRec* raw = nullptr;
    ZUVI_READ(PDEContentGetElement)(target.get(), index_, &raw);
    // Held before the removal, so the crop can go back if the original cannot be inserted.
    const ElementRef cropped(raw, true);
    Check(ZUVI_WRITE(PDEContentRemoveElement)(target.get(), index_), "Undo", kSourceFile, __LINE__,
          L"ImageCropCommand: Failed to remove the cropped element from the page.");
    const int32_t inserted = ZUVI_WRITE(PDEContentInsertElement)(target.get(), index_, source_.get());
    if (inserted != 0) {
      if (cropped) ZUVI_WRITE(PDEContentInsertElement)(target.get(), index_, cropped.get());
      Check(inserted, "Undo", kSourceFile, __LINE__,
            L"ImageCropCommand: Failed to insert the original element into the page.");
    }
    box = BoxOf(source_.get());
  }
  document_->NotifyPageContentChanged(pageIndex_, &box, 1);
  // Uses the flag saved at construction, so a page that was already modified is not taken for an
  // unmodified one.
  bl::RestoreModifiedAfterUndo(page_, wasModified_);
  return 0;
}

ORLO_AUTOREG_COMMAND(ImageCropCommand, "ImageCrop");

}  // namespace insert
