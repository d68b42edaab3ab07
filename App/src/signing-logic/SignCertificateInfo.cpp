/*
 * Keeps a certificate holder's texts behind setters and getters that refuse null, and copies them
 * out of a record through its interface, so that the copies can outlive it.
 */
#include "SignCertificateInfo.h"

#include "service-common/so_result.h"

namespace signing {

int32_t SignCertificateInfo::Set(std::wstring& field, const wchar_t* text) {
  if (!text) return SOResult::kInvalidArgument;
  field = text;
  return SOResult::kOk;
}

// The pointer answered refers to the record's own text and holds only until that field is set
// again or the record is destroyed.
int32_t SignCertificateInfo::Get(const std::wstring& field, const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = field.c_str();
  return SOResult::kOk;
}

Ptr<SigningLogicCertificateInfo> CreateSignCertificateInfo() {
  return Ptr<SigningLogicCertificateInfo>::Attach(
      static_cast<SigningLogicCertificateInfo*>(SignCertificateInfo::CreateInstance().Detach()));
}

namespace {

template <class Getter>
std::wstring Copy(Getter get) {
  const wchar_t* text = nullptr;
  // A getter that fails and one that gives an empty text look the same to the caller of ReadInfo.
  if (get(&text) != SOResult::kOk || !text) return {};
  return text;
}

}  // namespace

InfoTexts ReadInfo(SigningLogicCertificateInfo& info) {
  InfoTexts t;
  t.name = Copy([&](const wchar_t** out) { return info.GetName(out); });
  t.email = Copy([&](const wchar_t** out) { return info.GetEmailAddress(out); });
  t.organization = Copy([&](const wchar_t** out) { return info.GetOrganizationName(out); });
  t.unit = Copy([&](const wchar_t** out) { return info.GetOrganizationUnitName(out); });
  t.country = Copy([&](const wchar_t** out) { return info.GetCountryName(out); });
  return t;
}

}  // namespace signing
