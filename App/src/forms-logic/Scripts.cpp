/*
 * Builds one-line document scripts, passing each value from outside through WrapString so that it
 * stays a single argument.
 */
#include "Scripts.h"

#include <cstdio>

namespace forms {

namespace {

// Characters that end a script line, or the wide string the script is
// handed on as, are written as escapes.
constexpr wchar_t kLineSeparator = L'\u2028';
constexpr wchar_t kParagraphSeparator = L'\u2029';
constexpr size_t kUnicodeEscapeLength = 6;

void AppendUnicodeEscape(std::wstring& out, wchar_t c) {
  wchar_t buffer[kUnicodeEscapeLength + 1] = {};
  std::swprintf(buffer, kUnicodeEscapeLength + 1, L"\\u%04x", unsigned(c));
  out += buffer;
}

}  // namespace

// The reserve covers the text and its two quotes; escapes may grow it further. An empty value
// still gives "", so the arguments of mailDoc keep their positions.
std::wstring WrapString(const std::wstring& value) {
  std::wstring out;
  out.reserve(value.size() + 2);
  out += L'"';
  for (const wchar_t c : value) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\0':
      case kLineSeparator:
      case kParagraphSeparator: AppendUnicodeEscape(out, c); break;
      default: out += c;
    }
  }
  out += L'"';
  return out;
}

std::wstring MailScript(const MailValues& v) {
  return L"this.mailDoc(true, " + WrapString(v.to) + L", " + WrapString(v.cc) + L", " + WrapString(v.bcc) + L", " +
         WrapString(v.subject) + L", " + WrapString(v.message) + L");";
}

std::wstring PrintScript() { return L"this.print(true);"; }

// The suffix joins the address before quoting and so lands inside the literal.
std::wstring SubmitScript(const std::wstring& address) {
  return L"this.submitForm(" + WrapString(address + L"#FDF") + L");";
}

}  // namespace forms
