/*
 * Decodes JPEG data from an input stream row by row with libjpeg. The first Read or Finalize
 * parses the header; Read then serves bytes from row_, and Finalize decodes whatever is left so
 * that the source ends up behind the image. libjpeg reads directly from windows borrowed from the
 * source, and Guarded gives the unused part back after each step. Errors leave libjpeg by longjmp
 * to Guarded, which turns them into C++ exceptions, and a failed decoder stays failed.
 */
#include "filters/decode/DCTFilter.h"

#include <cstring>

#include "codec-libraries/CodecLibraries.h"

namespace Core {

namespace {
// Working memory of one decoder (a progressive image keeps all its
// coefficients); beyond it libjpeg fails instead of allocating.
constexpr long kMaxDecoderMemory = long(512) << 20;
}  // namespace

DCTDecodeFilter::DCTDecodeFilter(const DCTFilterParms& parms)
    : colorTransform_(parms.ColorTransform != 0) {
  // Without libjpeg the stream reads as one that cannot be decoded.
  if (!CodecLibraries::HaveJpeg()) {
    failed_ = ended_ = true;
    return;
  }
  created_ = true;
  // The error handlers must be in place before jpeg_create_decompress, which can already report
  // errors. That call clears the other fields of the structure, so the memory limit and the source
  // are set after it.
  cinfo_.err = jpeg_std_error(&err_.pub);
  err_.pub.error_exit = _jerr_error_exit;
  err_.pub.output_message = _jerr_output_message;
  err_.owner = this;
  jpeg_create_decompress(&cinfo_);
  cinfo_.mem->max_memory_to_use = kMaxDecoderMemory;
  src_.pub.init_source = _jsrc_init_source;
  src_.pub.fill_input_buffer = _jsrc_fill_input_buffer;
  src_.pub.skip_input_data = _jsrc_skip_input_data;
  src_.pub.resync_to_restart = _jsrc_resync_to_restart;
  src_.pub.term_source = _jsrc_term_source;
  src_.pub.next_input_byte = nullptr;
  src_.pub.bytes_in_buffer = 0;
  src_.owner = this;
  cinfo_.src = &src_.pub;
}

DCTDecodeFilter::~DCTDecodeFilter() {
  // Without libjpeg nothing was created, so there is nothing to destroy.
  if (created_) jpeg_destroy_decompress(&cinfo_);
}

template <class Step>
void DCTDecodeFilter::Guarded(Step step) {
  // An error inside step returns here a second time and becomes an exception. The longjmp skips
  // destructors, so a step must not hold objects that need one across a libjpeg call.
  if (setjmp(jump_)) RaiseFailure();
  step();
  ReturnWindow(cinfo_.src->bytes_in_buffer);
}

// Tells the source how much of the borrowed window was used: 4096 bytes lent with 1000 unused
// consume 3096. With nothing lent the bytes sit in byte_ and were already taken from the source,
// so they stay with libjpeg.
void DCTDecodeFilter::ReturnWindow(uint64_t unused) {
  if (lent_ == 0) return;
  const uint64_t used = lent_ - unused;
  lent_ = 0;
  // The window is dropped before the source moves on, so libjpeg asks for a new one when it next
  // needs data.
  cinfo_.src->next_input_byte = nullptr;
  cinfo_.src->bytes_in_buffer = 0;
  source_->Consume(used);
}

void DCTDecodeFilter::RaiseFailure() {
  failed_ = true;
  ended_ = true;
  // An exception from the source takes precedence over the general message, so the caller sees the
  // real cause.
  if (sourceError_) {
    std::exception_ptr e = sourceError_;
    sourceError_ = nullptr;
    std::rethrow_exception(e);
  }
  ThrowFilterError("DCT: invalid data");
}

void DCTDecodeFilter::InitDecode() {
  bool headerOk = false;
  Guarded([&] { headerOk = jpeg_read_header(&cinfo_, TRUE) == JPEG_HEADER_OK; });
  if (!headerOk) RaiseFailure();
  if (cinfo_.saw_Adobe_marker) colorTransform_ = true;
  // Equal input and output colour spaces switch off libjpeg's conversion. This must happen between
  // reading the header and starting decompression, and an Adobe marker overrides the parameter.
  if (cinfo_.num_components == 3 && !colorTransform_) cinfo_.out_color_space = cinfo_.jpeg_color_space;
  bool startOk = false;
  Guarded([&] {
    jpeg_calc_output_dimensions(&cinfo_);
    startOk = jpeg_start_decompress(&cinfo_) != 0;
  });
  if (!startOk) RaiseFailure();
  row_.assign(size_t(cinfo_.output_components) * cinfo_.output_width, 0);
  // The row counts as used up, so the first Read decodes one.
  pos_ = row_.size();
}

bool DCTDecodeFilter::DecodeLine() {
  JDIMENSION lines = 0;
  Guarded([&] {
    // Past the last row libjpeg isn't asked again, and lines stays 0 to signal the end.
    if (cinfo_.output_scanline < cinfo_.output_height) {
      JSAMPROW rows[1] = {row_.data()};
      lines = jpeg_read_scanlines(&cinfo_, rows, 1);
    }
  });
  pos_ = 0;
  return lines == 1;
}

void DCTDecodeFilter::DoneDecode() {
  Guarded([&] { jpeg_finish_decompress(&cinfo_); });
}

uint64_t DCTDecodeFilter::Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                               uint64_t length) {
  if (failed_) ThrowFilterError(created_ ? "DCT: invalid data" : "DCT: no JPEG library");
  // The callbacks reach the source through this plain pointer, so it is set anew on each call,
  // while the caller's shared pointer keeps the source alive.
  source_ = source.get();
  if (!started_) {
    InitDecode();
    started_ = true;
  }
  return ServeRows(buffer, length, pos_, row_.size(), ended_, [this] { return row_.data(); },
                   [this] { return DecodeLine(); });
}

void DCTDecodeFilter::Finalize(const std::shared_ptr<InputStream>& source) {
  if (failed_ || finished_) return;
  source_ = source.get();
  // An image that was never read is still skipped over as a whole.
  if (!started_) {
    InitDecode();
    started_ = true;
  }
  // Every scanline must have been read before libjpeg finishes.
  while (!ended_) {
    if (!DecodeLine()) ended_ = true;
  }
  DoneDecode();
  finished_ = true;
}

void DCTDecodeFilter::_jsrc_init_source(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = nullptr;
  cinfo->src->bytes_in_buffer = 0;
}

boolean DCTDecodeFilter::_jsrc_fill_input_buffer(j_decompress_ptr cinfo) {
  auto* self = reinterpret_cast<SourceManager*>(cinfo->src)->owner;
  const uint8_t* window = nullptr;
  uint64_t n = 0;
  try {
    // libjpeg asks only once it has taken every byte of the window.
    self->ReturnWindow(0);
    // A borrowed window avoids copying. A source that can't lend one is read a single byte at a
    // time, so nothing is taken from it that libjpeg hasn't asked for.
    if (self->source_ && self->source_->Borrow(window, n)) {
      self->lent_ = n;
    } else if (self->source_) {
      n = self->source_->Read(self->byte_, 1);
      window = self->byte_;
    }
  } catch (...) {
    self->sourceError_ = std::current_exception();
  }
  // C++ exceptions must not pass through libjpeg's C frames, so the exception is stored and the
  // jump is made after the catch block has ended.
  if (self->sourceError_) std::longjmp(self->jump_, 1);
  if (n > 0) {
    cinfo->src->next_input_byte = window;
    cinfo->src->bytes_in_buffer = size_t(n);
  } else {
    // Truncated data ends as if complete.
    self->byte_[0] = 0xFF;
    self->byte_[1] = JPEG_EOI;
    cinfo->src->next_input_byte = self->byte_;
    cinfo->src->bytes_in_buffer = 2;
  }
  return TRUE;
}

void DCTDecodeFilter::_jsrc_skip_input_data(j_decompress_ptr cinfo, long count) {
  if (count < 1) return;
  jpeg_source_mgr* src = cinfo->src;
  // A skip may span several windows: 5000 bytes with 4096 available take those, refill and take
  // 904 more. Each refill provides at least one byte, so the loop ends even on truncated data.
  while (count > 0) {
    if (src->bytes_in_buffer == 0) _jsrc_fill_input_buffer(cinfo);
    const long take = std::min<long>(count, long(src->bytes_in_buffer));
    src->next_input_byte += take;
    src->bytes_in_buffer -= size_t(take);
    count -= take;
  }
}

// FALSE refuses to search for the next restart marker; libjpeg then reports that it can't go on.
boolean DCTDecodeFilter::_jsrc_resync_to_restart(j_decompress_ptr, int) { return FALSE; }

// Nothing to release, as Guarded returns the unused bytes.
void DCTDecodeFilter::_jsrc_term_source(j_decompress_ptr) {}

// libjpeg requires that this handler doesn't return; the jump lands in the Guarded call now
// running.
void DCTDecodeFilter::_jerr_error_exit(j_common_ptr cinfo) {
  auto* self = reinterpret_cast<ErrorManager*>(cinfo->err)->owner;
  std::longjmp(self->jump_, 1);
}

// Left empty because libjpeg's default handler prints its messages to stderr.
void DCTDecodeFilter::_jerr_output_message(j_common_ptr) {}

}  // namespace Core
