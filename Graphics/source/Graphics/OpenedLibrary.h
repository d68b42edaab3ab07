// A system library the renderer opens at its first use instead of linking
// it, and the entry points looked up in it. Its own definitions of the
// library's functions go through these to the library's.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Graphics::OpenedLibrary {

// Null when the library is missing. Callers keep the handle for the life of
// the process.
inline void* Open(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

// Null without the library or the entry point.
template <class Entry>
Entry Find(void* library, const char* name) {
    return library ? reinterpret_cast<Entry>(dlsym(library, name)) : nullptr;
}

// An entry point that works on an open file of the library's: the library
// opened it, so one missing there is a broken installation.
template <class Entry>
Entry Required(void* library, const char* what, const char* name) {
    const Entry entry = Find<Entry>(library, name);
    if (!entry) {
        std::fprintf(stderr, "Graphics: the %s library has no %s\n", what, name);
        std::abort();
    }
    return entry;
}

}  // namespace Graphics::OpenedLibrary
