/*
 * Checks a signature form field and packs the outcome into an immutable trust-info object.
 * VerifySignature refuses other field kinds, asks the forms API whether the signature holds and
 * whether the document changed afterwards, then reads the signer from the certificate. The getters
 * of SignTrustInfo only copy out what was fixed at construction, so they need no lock.
 */
#include "Signature.h"

#include <cstring>
#include <vector>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace model_logic {

namespace {

constexpr int32_t kWrongHandleKind = 0x2000A;
constexpr int32_t kBufferTooSmall = 10;
constexpr uint32_t kNoFieldType = 0xFFFFFFFFu;
// Certificate data larger than this is not a certificate.
constexpr uint32_t kMaxCertificateBytes = 1u << 20;
constexpr const char* kSourceFile = "App/src/model-logic/Signature.cpp";

using SL::AtomOf;

const uint32_t kSignatureFieldAtom = AtomOf("Sig");

}  // namespace

std::shared_ptr<ICertificate> ICertificate::CreateFromMemory(const void*, std::size_t) {
  return std::make_shared<AppleCryptCertificate>();
}

int32_t SignTrustInfo::GetDocumentIntegrity(SigningLogicDocIntegrity* integrity) {
  if (!integrity) return SOResult::kInvalidArgument;
  *integrity = integrity_;
  return SOResult::kOk;
}

int32_t SignTrustInfo::GetSignerIdentity(SigningLogicIdentity* identity) {
  if (!identity) return SOResult::kInvalidArgument;
  *identity = identity_;
  return SOResult::kOk;
}

// The length counts wchar_t without a terminator, and none is written. It is set before the
// capacity test, so a call with a null buffer and capacity 0 asks for the size: a name of 4
// characters gives *length 4 and kBufferTooSmall. An empty name succeeds at once.
int32_t SignTrustInfo::GetSignerName(wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length || (!buffer && capacity != 0)) return SOResult::kInvalidArgument;
  const auto size = static_cast<uint32_t>(name_.size());
  *length = size;
  if (size > capacity) return kBufferTooSmall;
  if (size) std::memcpy(buffer, name_.data(), size * sizeof(wchar_t));
  return SOResult::kOk;
}

Ptr<SigningLogicTrustInfo> VerifySignature(const FieldWrapper& field) {
  _AFPDFieldRec* handle = field.get();
  // Starts as a value meaning no type, so a query that fills nothing in ends in the exception
  // below.
  uint32_t type = kNoFieldType;
  ZUVI_TRY_FORMS(AFPDFieldGetType, handle, &type);
  if (type != kSignatureFieldAtom)
    throw ServiceObjectException(kWrongHandleKind, L"The argument must be a Signature form field", "VerifySignature",
                                 kSourceFile, __LINE__);
  auto integrity = kSigningIntegrityInvalid;
  auto identity = kSigningIdentityUnknown;
  std::wstring name;
  // The answers of the model's check count only when they say so: a query
  // that fails reads as not valid and not modified.
  uint8_t valid = 0;
  ZUVI_TRY_FORMS(AFPDSignFieldVerify, handle, &valid);
  if (valid) {
    uint8_t modified = 0;
    ZUVI_TRY_FORMS(AFPDSignFieldDocModifiedAfterSign, handle, &modified);
    integrity = modified ? kSigningIntegrityModifiedAfterSign : kSigningIntegrityIntact;
  }
  {
    uint32_t size = 0;
    // The first call passes no buffer and learns the size; the second fetches the bytes.
    ZUVI_TRY_FORMS(AFPDSignFieldGetCertificate, handle, nullptr, 0, &size);
    // With no certificate, an oversized one or a failed fetch, the signer stays unknown and
    // nameless, while the integrity found above still stands.
    if (size > 0 && size <= kMaxCertificateBytes) {
      std::vector<uint8_t> bytes(size);
      uint32_t got = size;
      if (ZUVI_TRY_FORMS(AFPDSignFieldGetCertificate, handle, bytes.data(), size, &got) == 0) {
        if (auto cert = ICertificate::CreateFromMemory(bytes.data(), size)) {
          // Personal is asked first and wins over trusted when a certificate is both.
          if (cert->IsPersonal())
            identity = kSigningIdentityPersonal;
          else if (cert->IsTrusted())
            identity = kSigningIdentityTrusted;
          name = cert->GetSignerName();
        }
      }
    }
  }
  Ptr<SigningLogicTrustInfo> out;
  out = SignTrustInfo::CreateInstance(integrity, identity, std::move(name));
  return out;
}

}  // namespace model_logic
