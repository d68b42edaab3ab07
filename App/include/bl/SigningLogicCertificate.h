// Signing certificates as the logic layer hands them around: the holder's
// names, a certificate with its private key that signs, and the stores that
// stand for the user's PKCS#12 files.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

// What a new certificate would be made from; no store of this system reads it.
struct SigningLogicCertificateCreateParams;

// The names of a certificate's holder. A getter hands out the record's own
// text, valid until that field is set again or the record goes.
SO_INTERFACE_BEGIN(SigningLogicCertificateInfo)
SO_METHOD(0, SetName, (const wchar_t*))
SO_METHOD(1, GetName, (const wchar_t**))
SO_METHOD(2, SetEmailAddress, (const wchar_t*))
SO_METHOD(3, GetEmailAddress, (const wchar_t**))
SO_METHOD(4, SetOrganizationName, (const wchar_t*))
SO_METHOD(5, GetOrganizationName, (const wchar_t**))
SO_METHOD(6, SetOrganizationUnitName, (const wchar_t*))
SO_METHOD(7, GetOrganizationUnitName, (const wchar_t**))
SO_METHOD(8, SetCountryName, (const wchar_t*))
SO_METHOD(9, GetCountryName, (const wchar_t**))
SO_INTERFACE_END(SigningLogicCertificateInfo)

SO_CHECK_METHOD_POSITION(SigningLogicCertificateInfo, SetName, 0);
SO_CHECK_METHOD_POSITION(SigningLogicCertificateInfo, GetCountryName, 9);

// A certificate and its private key. GetCertData and Sign write into a
// caller's buffer: the needed size always comes back, and a buffer that is
// too small (or none, with size 0) gives 10 with nothing copied.
SO_INTERFACE_BEGIN(SigningLogicCertificate)
SO_METHOD(0, GetInfo, (SigningLogicCertificateInfo**))
// buffer, buffer size, needed size: the certificate as DER.
SO_METHOD(1, GetCertData, (uint8_t*, uint32_t, uint32_t*))
// input, input size, buffer, buffer size, needed size: a detached PKCS#7
// SignedData over the input, as DER.
SO_METHOD(2, Sign, (const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*))
SO_INTERFACE_END(SigningLogicCertificate)

SO_CHECK_METHOD_POSITION(SigningLogicCertificate, GetInfo, 0);
SO_CHECK_METHOD_POSITION(SigningLogicCertificate, Sign, 2);

// A store of signing certificates. The authorisation data of GetCertificate
// is the password as a zero-terminated wide text; it is never kept.
SO_INTERFACE_BEGIN(SigningLogicCertificateStore)
SO_METHOD(0, NewCertificate, (const void*, const SigningLogicCertificateCreateParams*))
SO_METHOD(1, GetNumCertificates, (uint32_t*))
SO_METHOD(2, GetCertificateInfo, (uint32_t, SigningLogicCertificateInfo**))
SO_METHOD(3, GetCertificate, (uint32_t, const void*, SigningLogicCertificate**))
SO_INTERFACE_END(SigningLogicCertificateStore)

SO_CHECK_METHOD_POSITION(SigningLogicCertificateStore, NewCertificate, 0);
SO_CHECK_METHOD_POSITION(SigningLogicCertificateStore, GetCertificate, 3);
