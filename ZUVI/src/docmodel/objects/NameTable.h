// One shared copy of each dictionary key. A file repeats a few hundred keys
// (Type, Length, Parent, font and image names) across many thousands of
// dictionaries; each dictionary entry points at the shared text instead of
// holding a string of its own.
#pragma once

#include <string>
#include <string_view>

namespace Core {

// The shared copy of text, which lives as long as the process; null when
// the text is longer than shared keys are, or when the table is full (a
// damaged or hostile file made of unique keys must not grow it without
// bound): the caller then keeps a copy of its own. Safe from any thread.
const std::string* SharedName(std::string_view text);

}  // namespace Core
