// Baseline and progressive JPEG decoding through libjpeg, one scanline at a
// time. libjpeg reads from the window the source lends (or one byte at a time
// from a source that lends none), and only the bytes it used are consumed, so
// that nothing past the JPEG data is taken.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "filters/decode/FilterCommon.h"

namespace Core {

class DCTDecodeFilter : public DecodeFilter {
 public:
  explicit DCTDecodeFilter(const DCTFilterParms& parms);
  ~DCTDecodeFilter() override;
  DCTDecodeFilter(const DCTDecodeFilter&) = delete;
  DCTDecodeFilter& operator=(const DCTDecodeFilter&) = delete;

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>& source) override;

  // Output components of the decoded data (valid once the first read started it).
  int GetComponents() const { return started_ ? cinfo_.output_components : 0; }

 private:
  struct ErrorManager {
    jpeg_error_mgr pub;
    DCTDecodeFilter* owner;
  };
  struct SourceManager {
    jpeg_source_mgr pub;
    DCTDecodeFilter* owner;
  };

  void InitDecode();
  bool DecodeLine();
  void DoneDecode();
  // Runs a step that calls into libjpeg; its error exit returns here and the
  // failure becomes a filter error (or the source's own exception).
  // The window lent by the source is given back after each step, consumed up
  // to where libjpeg stopped: it is valid only until the source is called
  // again, and between reads the source may be used by others.
  template <class Step>
  void Guarded(Step step);
  void ReturnWindow(uint64_t unused);
  [[noreturn]] void RaiseFailure();

  static void _jsrc_init_source(j_decompress_ptr cinfo);
  static boolean _jsrc_fill_input_buffer(j_decompress_ptr cinfo);
  static void _jsrc_skip_input_data(j_decompress_ptr cinfo, long count);
  static boolean _jsrc_resync_to_restart(j_decompress_ptr cinfo, int desired);
  static void _jsrc_term_source(j_decompress_ptr cinfo);
  static void _jerr_error_exit(j_common_ptr cinfo);
  static void _jerr_output_message(j_common_ptr cinfo);

  bool colorTransform_;
  bool created_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool finished_ = false;
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  SourceManager src_{};
  std::jmp_buf jump_;
  uint8_t byte_[2] = {0, 0};
  // Bytes of the source's current window, 0 when none is lent.
  uint64_t lent_ = 0;
  InputStream* source_ = nullptr;
  std::exception_ptr sourceError_;
  std::vector<uint8_t> row_;
  size_t pos_ = 0;
};

}  // namespace Core
