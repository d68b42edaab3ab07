// "BLPDAnnotService": the annotation handlers by subtype, the common drawing
// of an annotation's appearance and the pop-up note contexts.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>

#include "Common.h"
#include "bl/BLTextSelection.h"
#include "commands-manager/CommandsManager.h"
#include "pdview/PageRenderService.h"

namespace controller_logic {

// Draws an annotation's appearance for its displayed state onto the render
// target of the parameters; see the service's DrawAnnotCommon.
int32_t DrawAnnotCommon(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                        unsigned char flags);

// A new pop-up note context. Code 3 "Bad param" when a handle of the record
// is missing; the failing document function's code when the note cannot be
// read.
Ptr<PopupAnnotationContext> CreatePopupAnnotationContext(const PopupAnnotationParams& params, bool readOnly);

// The factory of the command "PopupAnnotationChange".
Ptr<CommandFactory> MakePopupAnnotationChangeFactory();

class PDAnnotServiceImpl : public SOImpl::CppBLPDAnnotServiceBase<PDAnnotServiceImpl> {
 public:
  PDAnnotServiceImpl();
  ~PDAnnotServiceImpl();
  int32_t RegisterPDAnnotHandler(uint32_t subtype, BLPDAnnotHandler* handler);
  int32_t UnregisterPDAnnotHandler(uint32_t subtype);
  int32_t GetPDAnnotHandler(uint32_t subtype, BLPDAnnotHandler** out);
  int32_t DrawAnnotCommon(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                          unsigned char flags);
  int32_t CreatePopupAnnotationContext(const PopupAnnotationParams* params, PopupAnnotationContext** out);

 private:
  // Read from the render threads while plug-ins register and unregister.
  mutable std::shared_mutex lock_;
  std::map<uint32_t, Ptr<BLPDAnnotHandler>> handlers_;
};

}  // namespace controller_logic
