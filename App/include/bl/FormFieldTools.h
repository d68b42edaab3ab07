// What the starter of a form-field creation tool hands to the tool's
// Initialize: the e-mail button tool takes the five values its script mails
// with (copied); the submit button tool takes the address as a
// null-terminated wide string, or null for none. The other kinds take
// nothing.
#pragma once

#include <string>

struct EmailButtonCreateParams {
  std::wstring to;
  std::wstring cc;
  std::wstring bcc;
  std::wstring subject;
  std::wstring message;
};
