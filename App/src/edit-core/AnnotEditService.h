// The annotation edit service: selection, copy and paste of one annotation,
// through the factory registered for its subtype or by default.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "bl/AnnotEditService.h"
#include "service-common/service_object.h"

class BLAnnotEditServiceImpl : public SOImpl::CppBLAnnotEditServiceBase<BLAnnotEditServiceImpl> {
 public:
  BLAnnotEditServiceImpl();

  int32_t Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight, BLInputHandler** tool);
  int32_t CreateAnnotClipboardData(BLAnnotClipboardData** out);
  int32_t CopyAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec* annot);
  int32_t PasteAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec** out);
  int32_t RegisterFactory(unsigned subtype, BLAnnotEditSelectFactory* factory);
  int32_t UnregisterFactory(unsigned subtype, BLAnnotEditSelectFactory* factory);

  void SelectDefault(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight, BLInputHandler** tool);
  void CopyAnnotDefault(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, BLAnnotClipboardData** out);
  void PasteAnnotDefault(BLDocumentView* view, unsigned page, BLAnnotClipboardData* data, _PDAnnotRec** out);

 private:
  SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> Find(uint32_t subtype) const;

  std::map<uint32_t, SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory>> factories_;
};

namespace review {

// The clipboard envelope: the subtype name and the annotation's bytes, each
// after its little-endian 32-bit length.
std::string MakeEnvelope(const std::string& subtype, const std::string& data);
// Refuses, with code 3 and the invalid-data message, an envelope whose
// lengths reach past its end or whose name is longer than a subtype name
// can be.
void ReadEnvelope(const std::string& envelope, std::string* subtype, std::string* data);

}  // namespace review
