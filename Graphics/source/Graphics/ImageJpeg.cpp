#include "ImageCodecs.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "codec-libraries/CodecLibraries.h"

namespace Graphics::Codecs {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated = false;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Keeps the library quiet; a premature end of data is remembered, because
// the library would otherwise pad the missing rows with grey.
void EmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

void OutputMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.emit_message = EmitMessage;
    err.base.output_message = OutputMessage;
}

// Adobe applications store CMYK inverted; others store it plainly.
void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, int width, bool inverted) {
    for (int x = 0; x < width; ++x) {
        unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgba[4 * x] = uint8_t((c * k + 127) / 255);
        rgba[4 * x + 1] = uint8_t((m * k + 127) / 255);
        rgba[4 * x + 2] = uint8_t((y * k + 127) / 255);
        rgba[4 * x + 3] = 255;
    }
}

}  // namespace

// Destroys the codec object on every way out, the error jump included
// (jpeg_destroy does nothing for an object that was never created).
template <class T>
struct Destroyer {
    T* cinfo;
    ~Destroyer() { jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo)); }
};

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage& out) {
    // Before the destroyer: without libjpeg nothing of it may be called.
    if (!CodecLibraries::HaveJpeg())
        return DecodeResult::Failed;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager err;
    std::vector<uint8_t> fileRow, wholeRow;
    SampledRows sampled;
    Destroyer<jpeg_decompress_struct> destroyer{&cinfo};
    InstallErrorManager(err);
    cinfo.err = &err.base;
    if (setjmp(err.jump))
        return err.base.msg_code == JERR_NO_BACKING_STORE ? DecodeResult::TooLarge : DecodeResult::Failed;
    jpeg_create_decompress(&cinfo);
    // A progressive file keeps all its coefficients in memory; past this the
    // library asks for a backing store, which it does not have.
    cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!FitsSides(cinfo.image_width, cinfo.image_height))
        return DecodeResult::TooLarge;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    if (!sampled.Begin(cinfo.output_width, cinfo.output_height, out))
        return DecodeResult::TooLarge;
    const bool direct = sampled.Step() == 1;
    if (cmyk || !direct)
        fileRow.resize(size_t(width) * 4);
    if (cmyk && !direct)
        wholeRow.resize(size_t(width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        uint8_t* rgba = direct ? sampled.Row(y) : cmyk ? wholeRow.data() : fileRow.data();
        JSAMPROW target = cmyk || !direct ? fileRow.data() : rgba;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1 || err.truncated)
            return DecodeResult::Failed;
        if (!sampled.Wants(y))
            continue;
        if (cmyk)
            CmykToRgba(fileRow.data(), rgba, width, cinfo.saw_Adobe_marker);
        if (!direct)
            sampled.Put(y, rgba);
    }
    // Every row has arrived: a missing end marker costs nothing.
    jpeg_finish_decompress(&cinfo);
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0 &&
        (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        const float scale = cinfo.density_unit == 2 ? 2.54f : 1.0f;
        out.hasResolution = true;
        out.dpiX = cinfo.X_density * scale;
        out.dpiY = cinfo.Y_density * scale;
    }
    return DecodeResult::Ok;
}

bool EncodeJpeg(std::FILE* file, int width, int height, const RowSource& rows) {
    if (!CodecLibraries::HaveJpeg())
        return false;
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager err;
    std::vector<uint8_t> row(size_t(width) * 4);
    Destroyer<jpeg_compress_struct> destroyer{&cinfo};
    InstallErrorManager(err);
    cinfo.err = &err.base;
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Full-resolution colour: page images and thumbnails have hard coloured
    // edges that halved chroma would smear.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        rows(static_cast<int>(cinfo.next_scanline), row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace Graphics::Codecs
