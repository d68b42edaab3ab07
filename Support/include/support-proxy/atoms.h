// Atom entry points compiled into every module. Each forwards to the one
// process-wide atom-table library, which it loads by file name, so that all
// modules share one table of interned strings.
#pragma once

#include <cstdint>

extern "C" {

// 2 when the atom-table library or its procedure is missing, else the table's answer.
int SLGetAtomFromString(const char* text, uint32_t* atom);
// 3 for a null out pointer; null or empty text is atom 0; at most 8192 characters count.
int SLGetAtomFromStringW(const wchar_t* text, uint32_t* atom);
int SLGetStringFromAtom(uint32_t atom, const char** text);
int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash);

}

namespace SL {
// No atom.
inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
}
