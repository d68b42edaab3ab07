// The trust outcome of a signature field: what the document model's check of
// the signature found, and what the signer's certificate tells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZUVI/Wrappers.h"
#include "bl/BLTextSelection.h"
#include "service-common/so_declare.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// A certificate read from memory.
class ICertificate {
 public:
  virtual ~ICertificate() = default;
  virtual bool IsTrusted() = 0;
  virtual bool IsPersonal() = 0;
  virtual std::wstring GetSignerName() = 0;
  // The bytes are neither read nor kept by the certificate class of this module.
  static std::shared_ptr<ICertificate> CreateFromMemory(const void* bytes, std::size_t count);
};

// Knows nothing yet: no trust source is attached, so every signer is unknown.
class AppleCryptCertificate : public ICertificate {
 public:
  bool IsTrusted() override { return false; }
  bool IsPersonal() override { return false; }
  std::wstring GetSignerName() override { return {}; }
};

class SignTrustInfo : public SOImpl::CppSigningLogicTrustInfoBase<SignTrustInfo> {
 public:
  SignTrustInfo(SigningLogicDocIntegrity integrity, SigningLogicIdentity identity, std::wstring name)
      : integrity_(integrity), identity_(identity), name_(std::move(name)) {}

  int32_t GetDocumentIntegrity(SigningLogicDocIntegrity* integrity);
  int32_t GetSignerIdentity(SigningLogicIdentity* identity);
  int32_t GetSignerName(wchar_t* buffer, uint32_t capacity, uint32_t* length);

 private:
  const SigningLogicDocIntegrity integrity_;
  const SigningLogicIdentity identity_;
  const std::wstring name_;
};

using FieldWrapper = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;

// Raises 0x2000A for a field that is not a signature field.
Ptr<SigningLogicTrustInfo> VerifySignature(const FieldWrapper& field);

}  // namespace model_logic
