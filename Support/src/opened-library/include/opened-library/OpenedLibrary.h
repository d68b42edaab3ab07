// A system library opened at its first use instead of linked, and the entry
// points looked up in it. A wrapper defines the library's functions itself
// (with the library's own declarations, so the compiler checks each
// signature); each definition goes through these to the library's own.
//
//   ORLO_OPENED_LIBRARY(Gif, "libgif.so.7", "GIF")
//   int DGifCloseFile(GifFileType* file, int* error) { ORLO_OPENED_FORWARD(Gif, DGifCloseFile, file, error); }
//
// Opening and every lookup happen once, under the guard of a function-local
// static, so any number of threads may make the first call at once.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OpenedLibrary {

class Library {
 public:
  // `what` names the library in the message of a broken installation.
  Library(const char* file, const char* what)
      : file_(file), what_(what), handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_) {
      const char* error = dlerror();
      why_ = error ? error : file;
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }

  // Why the library did not open (the loader's text); empty when it did.
  const std::string& Why() const { return why_; }

  // Null without the library or the entry point.
  template <class Entry>
  Entry Find(const char* name) const {
    return handle_ ? reinterpret_cast<Entry>(dlsym(handle_, name)) : nullptr;
  }

  // An entry point callers reach only with the library open (they asked
  // IsOpen, or hold an object the library made): one missing there is a
  // broken installation, or a caller that did not ask.
  // For callers that report a missing library instead of failing: sets
  // `entry`, or leaves it null and puts the first reason into `why`.
  template <class Entry>
  bool Resolve(Entry& entry, const char* name, std::string* why) const {
    entry = Find<Entry>(name);
    if (!entry && why->empty()) *why = handle_ ? std::string(file_) + " has no " + name : why_;
    return entry != nullptr;
  }

  template <class Entry>
  Entry Required(const char* name) const {
    const Entry entry = Find<Entry>(name);
    if (!entry) {
      if (handle_)
        std::fprintf(stderr, "the %s library has no %s\n", what_, name);
      else
        std::fprintf(stderr, "%s called without the %s library\n", name, what_);
      std::abort();
    }
    return entry;
  }

 private:
  const char* file_;
  const char* what_;
  void* handle_;
  std::string why_;
};

}  // namespace OpenedLibrary

// Defines accessor(), the library opened from `file` at its first call and
// kept for the life of the process.
#define ORLO_OPENED_LIBRARY(accessor, file, what)                      \
  namespace {                                                          \
  const ::OpenedLibrary::Library& accessor() {                         \
    static const ::OpenedLibrary::Library library((file), (what));     \
    return library;                                                    \
  }                                                                    \
  }

// Inside the definition of the library's function `name`: `entry`, the
// library's own, or null without the library.
#define ORLO_OPENED_ENTRY(accessor, name) \
  static const auto entry = accessor().Find<decltype(&::name)>(#name)

// The same for a function only reached with the library open.
#define ORLO_OPENED_REQUIRED(accessor, name) \
  static const auto entry = accessor().Required<decltype(&::name)>(#name)

// The whole body of a definition that passes its arguments on.
#define ORLO_OPENED_FORWARD(accessor, name, ...) \
  ORLO_OPENED_REQUIRED(accessor, name);          \
  return entry(__VA_ARGS__)
