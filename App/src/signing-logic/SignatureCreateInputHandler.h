// The tool that puts one new signature on a page: a frame of the default
// signature size follows the pointer, a click places a signature of that
// size, a drag of at least five device pixels both ways one of the dragged
// rectangle. The new field is armed with the certificate, reason, icon and
// display choice given at activation; the document signs it when it is next
// saved. After one placement the tool is finished and the view removes it.
#pragma once

#include <memory>
#include <string>

#include "FrameTracker.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLInputService.h"
#include "bl/SigningLogicService.h"
#include "service-common/service_object.h"
#include "service-common/so_event.h"

// The window shows its open hand for this kind while a frame can be placed.
inline constexpr int32_t kSignatureFrameCursor = 29;

class SignatureCreateInputHandler : public SOImpl::CppBLInputHandlerBase<SignatureCreateInputHandler> {
 public:
  static constexpr const char kToolName[] = "SignatureCreate";

  // data: a SigningLogicParams record, copied; it is not kept.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*);
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*);
  int32_t RestoreSelection();

  BL::FrameSize GetDefaultWidgetSize() const;

 private:
  bool ProcessEvent(const BLInputEvent& event);
  bool OnLButtonUp(const SLPointI& point);

  BLDocumentView* view_ = nullptr;
  SODetails::ServiceObjectWeakReference viewRef_;
  bool finished_ = false;
  std::unique_ptr<BL::FrameTracker> tracker_;
  std::wstring reason_;
  SODetails::BasicServiceObjectPtr<SigningLogicCertificate> certificate_;
  ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits> icon_;
  bool showNameAndDate_ = false;
};
