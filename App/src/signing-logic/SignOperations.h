// The four things done to a signature field of a document: a new signed
// field placed on a page, an empty field armed through one of its widgets, a
// pending signature withdrawn, a field removed with its widgets. None of them
// signs or writes: the document signs its armed fields when it is saved.
#pragma once

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/SigningLogicService.h"

// The signer handed to the document model: the certificate (one reference
// owned by the model from then on) and the three callbacks below.
using PDSignIdentity = AFPDSignIdentity;

// The model's callbacks into a certificate. They answer the certificate's
// codes (0, 1, 10); a failure of the certificate comes back as 2, never as an
// exception into the model.
struct _PDSignStatic {
  static int32_t Sign(void* identity, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity,
                      uint32_t* needed);
  static int32_t GetCertData(void* identity, uint8_t* out, uint32_t capacity, uint32_t* needed);
  static void Destroy(void* identity);
};

namespace sign {

using AnnotWrapper = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using FieldWrapper = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;

// Failures raise ServiceObjectException: 3 "Bad param" for a missing
// argument, a params record without certificate or reason, or a widget of a
// field that is no signature field; 9 for a page past the document's end;
// 12 for a field that already holds a signature; 2 "Not initialized" when
// the document, field or widget is not there. Nothing is changed before the
// arguments are checked.
void PlaceSignature(SODetails::BasicServiceObjectPtr<BLDocumentView> view, unsigned pageIndex,
                    const SLRectF* rect, const SigningLogicParams* params);
void FillInSignature(SODetails::BasicServiceObjectPtr<BLDocumentView> view, unsigned pageIndex,
                     const AnnotWrapper& widget, const SigningLogicParams* params);

// Keeps the field and its widgets, empties the field and the widgets' look.
void ClearSignature(SODetails::BasicServiceObjectPtr<BLDocument> document, const FieldWrapper& field);
// Takes the field out of the form and its widgets off their pages.
void RemoveSignature(SODetails::BasicServiceObjectPtr<BLDocument> document, const FieldWrapper& field);

}  // namespace sign
