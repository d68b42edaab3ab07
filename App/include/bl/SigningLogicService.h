// The signing module's front door: the user's certificate stores, the
// signature operations on a document, and the factory of stored signature
// appearances.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/SigningLogicCertificate.h"
#include "service-common/so_declare.h"

struct BLDocument;
struct BLDocumentView;

// What a signing is made of; the caller owns it, the operations only read it.
// The reason and the certificate are required; the icon may be null.
struct SigningLogicParams {
  const wchar_t* reason;
  SigningLogicCertificate* certificate;
  _PDEXObjectRec* icon;
  uint8_t showNameAndDate;
};

// The values a stored appearance keeps beside its picture. The two texts
// that LoadAppearanceParams fills point into the factory.
struct AppearanceParams {
  const wchar_t* name;
  int32_t borderColor;
  int32_t borderWidth;
  int32_t borderStyle;
  int32_t backgroundColor;
  uint8_t isVisible;
  int32_t fontSize;
  int32_t fontColor;
  const wchar_t* fontName;
  int32_t rotate;
};

// Called with the store's path, the store (borrowed) and the caller's data;
// a nonzero answer stops the walk.
typedef int (*SigningLogicEnumStoresProc)(const wchar_t*, SigningLogicCertificateStore*, void*);
// Asked for a document's password: the caller's data and where to put the text.
typedef int (*SigningLogicPasswordProc)(void*, const wchar_t**);

SO_INTERFACE_BEGIN(SigningLogicAppearanceFactory)
SO_METHOD(0, ConvertImageToPDF, (const wchar_t*, const wchar_t*))
SO_METHOD(1, CreateOnePageDocument, (const wchar_t*, const wchar_t*, SigningLogicPasswordProc, void*))
SO_METHOD(2, CreateDocumentMiniature, (const wchar_t*, const wchar_t*))
SO_METHOD(3, ImportIcon, (_PDEXObjectRec**, const wchar_t*, BLDocument*))
SO_METHOD(4, SaveSignatureApppearance, (const wchar_t*))
SO_METHOD(5, SaveAppearanceParams, (AppearanceParams*, const wchar_t*))
SO_METHOD(6, LoadAppearanceParams, (AppearanceParams*, const wchar_t*))
SO_METHOD(7, GeneratePathes, (const wchar_t*, const wchar_t**, const wchar_t**, const wchar_t**))
SO_INTERFACE_END(SigningLogicAppearanceFactory)

SO_CHECK_METHOD_POSITION(SigningLogicAppearanceFactory, ConvertImageToPDF, 0);
SO_CHECK_METHOD_POSITION(SigningLogicAppearanceFactory, GeneratePathes, 7);

SO_INTERFACE_BEGIN(SigningLogicService)
SO_METHOD(0, GetSystemCertificateStore, (SigningLogicCertificateStore**))
SO_METHOD(1, NewPkcs12CertificateStore, (const wchar_t*, SigningLogicCertificateStore**))
SO_METHOD(2, LoadPkcs12CertificateStore, (const wchar_t*, const wchar_t*, SigningLogicCertificateStore**))
SO_METHOD(3, EnumPkcs12CertificateStores, (SigningLogicEnumStoresProc, void*))
SO_METHOD(4, GetAppearanceFactory, (SigningLogicAppearanceFactory**))
SO_METHOD(5, PlaceSignature, (BLDocumentView*, unsigned, const SLRectF*, const SigningLogicParams*))
SO_METHOD(6, FillInSignature, (BLDocumentView*, unsigned, _PDAnnotRec*, const SigningLogicParams*))
SO_METHOD(7, ClearSignature, (BLDocument*, _AFPDFieldRec*))
SO_METHOD(8, RemoveSignature, (BLDocument*, _AFPDFieldRec*))
SO_INTERFACE_END(SigningLogicService)

SO_CHECK_METHOD_POSITION(SigningLogicService, GetSystemCertificateStore, 0);
SO_CHECK_METHOD_POSITION(SigningLogicService, RemoveSignature, 8);
