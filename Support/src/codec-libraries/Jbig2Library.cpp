// jbig2dec is opened at the first JBIG2 image, not linked: scanned pages
// carry such images, most others never do.
#include <cstddef>
#include <cstdint>
#include <string>  // before jbig2.h, which defines `inline` away for C++

#include <jbig2.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Jbig2, CodecLibraries::kJbig2File, "JBIG2")

bool CodecLibraries::HaveJbig2() { return Jbig2().IsOpen(); }

extern "C" {

Jbig2Ctx* jbig2_ctx_new_imp(Jbig2Allocator* allocator, Jbig2Options options, Jbig2GlobalCtx* global_ctx,
                            Jbig2ErrorCallback error_callback, void* error_callback_data, int jbig2_version_major,
                            int jbig2_version_minor) {
  ORLO_OPENED_FORWARD(Jbig2, jbig2_ctx_new_imp, allocator, options, global_ctx, error_callback, error_callback_data,
                      jbig2_version_major, jbig2_version_minor);
}
Jbig2Allocator* jbig2_ctx_free(Jbig2Ctx* ctx) { ORLO_OPENED_FORWARD(Jbig2, jbig2_ctx_free, ctx); }
int jbig2_data_in(Jbig2Ctx* ctx, const unsigned char* data, size_t size) {
  ORLO_OPENED_FORWARD(Jbig2, jbig2_data_in, ctx, data, size);
}
int jbig2_complete_page(Jbig2Ctx* ctx) { ORLO_OPENED_FORWARD(Jbig2, jbig2_complete_page, ctx); }
Jbig2Image* jbig2_page_out(Jbig2Ctx* ctx) { ORLO_OPENED_FORWARD(Jbig2, jbig2_page_out, ctx); }
void jbig2_release_page(Jbig2Ctx* ctx, Jbig2Image* image) { ORLO_OPENED_FORWARD(Jbig2, jbig2_release_page, ctx, image); }

}  // extern "C"
