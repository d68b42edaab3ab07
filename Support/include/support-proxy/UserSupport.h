// Facts about the user the process runs for.
#pragma once

#include <string>

namespace UserSupport {

// The login name from the password database; empty when the database has no
// entry for the process's user.
std::wstring GetCurrentUserNameW();

}  // namespace UserSupport
