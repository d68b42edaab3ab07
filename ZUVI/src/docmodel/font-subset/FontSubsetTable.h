// The call of the font subset module (font-subset.so): a TrueType program
// cut down to some of its glyphs. The module is opened by name at the first
// save that subsets a font, so that a process that never does so never loads
// the subsetter and the libraries under it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FontSubset {

inline constexpr const char* kModuleName = "font-subset.so";
// The module's one export, a function taking nothing that returns its table.
inline constexpr const char* kTableEntry = "FontSubsetGetTable";

// Receives the bytes the module hands back; called at most once a call.
using ByteSink = void (*)(void* context, const uint8_t* bytes, size_t length);

struct Table {
  // sizeof(Table) as the module was built: a smaller one is refused.
  uint32_t size;
  // The program with only the glyphs listed, each kept at its index, to
  // sink; false, with nothing sunk, when the program cannot be read or cut.
  bool (*subset)(const uint8_t* program, size_t length, const uint32_t* glyphs, size_t count, ByteSink sink,
                 void* context);
};

}  // namespace FontSubset
