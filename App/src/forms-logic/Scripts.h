// The document scripts of the e-mail, print and submit buttons. Every value
// is written as one script string literal that holds it exactly, whatever
// quotes, backslashes or line breaks it carries.
#pragma once

#include <string>

namespace forms {

struct MailValues {
  std::wstring to, cc, bcc, subject, message;
};

// The value between double quotes, each character that would end or bend
// the literal escaped.
std::wstring WrapString(const std::wstring& value);
std::wstring MailScript(const MailValues& values);
std::wstring PrintScript();
std::wstring SubmitScript(const std::wstring& address);

}  // namespace forms
