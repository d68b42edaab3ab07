// Atom entry points compiled into every module. Each forwards to the one
// process-wide atom-table library, which it loads by file name, so that all
// modules share one table of interned strings.
#pragma once

#include <cstdint>

// Default visibility, so that the libraries that publish these entry points
// (the providers, the document model) can list them among their exports;
// every other module keeps them local through its export list.
#ifndef SL_CLIENT_EXPORT
#define SL_CLIENT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// 2 when the atom-table library or its procedure is missing, else the table's answer.
SL_CLIENT_EXPORT int SLGetAtomFromString(const char* text, uint32_t* atom);
// 3 for a null out pointer; null or empty text is atom 0; at most 8192 characters count.
SL_CLIENT_EXPORT int SLGetAtomFromStringW(const wchar_t* text, uint32_t* atom);
SL_CLIENT_EXPORT int SLGetStringFromAtom(uint32_t atom, const char** text);
SL_CLIENT_EXPORT int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash);

}

namespace SL {
// No atom.
inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
}
