// Facts about the user the process runs for.
#pragma once

#include <string>

namespace UserSupport {

// The login name from the password database, as its UTF-8 bytes; empty when
// the database has no entry for the process's user.
std::string GetCurrentUserNameA();
// The same name as wide characters, one per code point.
std::wstring GetCurrentUserNameW();

}  // namespace UserSupport
