/* Linked into every program and module whose relative relocations are
   packed (see cmake/Orlo.cmake): the reference makes each ask the C library
   for the symbol version that says it applies packed relocations, so that a
   C library without them refuses to load the file instead of leaving its
   pointers unset. */
extern const char GLIBC_ABI_DT_RELR[];
__attribute__((used, retain)) static const void* const kPackedRelocationsNeeded = GLIBC_ABI_DT_RELR;
