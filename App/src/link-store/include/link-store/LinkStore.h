// The service "LinkStore": opens the product's web pages through the redirect
// gateway, with the locale, the program's age and version and the caller's
// value as query arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(LinkStore)
SO_METHOD(0, GoToLink, (uint32_t, const char*))
SO_INTERFACE_END(LinkStore)

SO_CHECK_METHOD_POSITION(LinkStore, GoToLink, 0);

class LinkStoreImpl : public SOImpl::CppLinkStoreBase<LinkStoreImpl> {
 public:
  // 0 opened; 8 for an atom without a string; 2 without the shell. The
  // shell's own failure leaves as the exception its wrapper raises.
  int32_t GoToLink(uint32_t link, const char* value);
};

namespace redirect {

// The gateway's and the post-app addresses: "Deployment"/"redirector" and
// "postapp" with their fixed paths, read once.
const std::string& RedirectorUrl();
const std::string& PostAppUrl();

std::string MakeLink(const std::string& name, const std::string& value);
std::string MakeActionRedirectURL(const std::string& name);
void WriteURLArg(char separator, std::ostringstream& out, const std::string& key, const std::string& value);
void WriteURLArg(char separator, std::ostringstream& out, const std::string& key, uint32_t value);
std::string EncodeURLString(const char* data, size_t length);
std::string GetURLArgValueFromRegistry(const std::wstring& key);
std::string ReadRedirectURLFromRegistry(const std::wstring& key);
// Extra parameters for the "join" link; none are asked for: 0, `out` empty.
int32_t RequestJoinParamsFromPostApp(const std::string& query, std::string& out);
size_t _WriteToString(const char* data, size_t size, size_t count, std::string* out);

// The program's version as the web site reads it: four parts, the third
// two digits and the fourth four digits wide ("6.2.01.0000").
std::string FormatVersion(const std::string& text);
// Whole seconds since the executable file was made (its birth time, else its
// modification time), low 32 bits; 0 when neither can be read.
uint32_t SecondsSinceExecutableCreated();

}  // namespace redirect
