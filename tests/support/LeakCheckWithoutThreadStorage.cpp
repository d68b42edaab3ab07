// Linked into test programs in which LeakSanitizer's tracer crashes at exit:
// on this system's C library it reads a dynamic thread-storage range of the
// main thread that is not mapped (whether it does depends on the process's
// layout, the length of its working folder among it). Thread storage is not
// scanned there, which can only add reports, never hide one; the blocks that
// third-party libraries keep only in thread storage are suppressed: fontconfig's
// configuration, glib's per-thread data and slice cache, and the C library's
// records of a live pool thread's thread-local destructors, the dynamic
// loader's global-scope lists, the search list it makes when a module the
// program links is opened again by name, and the thread's vector of
// thread-storage blocks that it grows when a module opened later brings
// storage of its own (reachable only from the thread's control block, so
// found or not by chance of what the stack happens to hold), and Mesa's
// software driver's context of a pool thread that rendered.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:g_malloc0\nleak:g_slice_alloc\nleak:__cxa_thread_atexit_impl\nleak:add_to_global_resize\n"
         "leak:_dl_map_object_deps\nleak:_dl_resize_dtv\nleak:swrast_dri.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() { return "use_tls=0"; }
