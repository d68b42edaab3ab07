// The holder's names of one certificate: five texts, kept as given.
#pragma once

#include <cstdint>
#include <string>

#include "bl/SigningLogicCertificate.h"

namespace signing {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

class SignCertificateInfo : public SOImpl::CppSigningLogicCertificateInfoBase<SignCertificateInfo> {
 public:
  int32_t SetName(const wchar_t* text) { return Set(name_, text); }
  int32_t GetName(const wchar_t** out) { return Get(name_, out); }
  int32_t SetEmailAddress(const wchar_t* text) { return Set(email_, text); }
  int32_t GetEmailAddress(const wchar_t** out) { return Get(email_, out); }
  int32_t SetOrganizationName(const wchar_t* text) { return Set(organization_, text); }
  int32_t GetOrganizationName(const wchar_t** out) { return Get(organization_, out); }
  int32_t SetOrganizationUnitName(const wchar_t* text) { return Set(unit_, text); }
  int32_t GetOrganizationUnitName(const wchar_t** out) { return Get(unit_, out); }
  int32_t SetCountryName(const wchar_t* text) { return Set(country_, text); }
  int32_t GetCountryName(const wchar_t** out) { return Get(country_, out); }

 private:
  static int32_t Set(std::wstring& field, const wchar_t* text);
  static int32_t Get(const std::wstring& field, const wchar_t** out);

  std::wstring name_;
  std::wstring email_;
  std::wstring organization_;
  std::wstring unit_;
  std::wstring country_;
};

// A record with all five texts empty, with one reference for the caller.
Ptr<SigningLogicCertificateInfo> CreateSignCertificateInfo();

// The five texts of a record, copied through its interface.
struct InfoTexts {
  std::wstring name;
  std::wstring email;
  std::wstring organization;
  std::wstring unit;
  std::wstring country;
};
InfoTexts ReadInfo(SigningLogicCertificateInfo& info);

}  // namespace signing
