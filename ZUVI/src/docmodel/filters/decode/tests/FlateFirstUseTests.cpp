// zlib and libdeflate in a program of its own that links neither: the
// filters open them at the first Flate stream.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filters/decode/BufferCodecs.h"

namespace {

// Asks the loader, without loading anything, whether a library is already in the process; the test
// asks before and after one encode and one decode to see which library each brings in.
bool Mapped(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  // A successful RTLD_NOLOAD probe still adds a reference, which would keep the library mapped if
  // not given back.
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

TEST(FlateFirstUse, EachLibraryIsOpenedByItsFirstStream) {
  ASSERT_FALSE(Mapped("libz.so.1")) << "came with the program";
  ASSERT_FALSE(Mapped("libdeflate.so.0")) << "came with the program";

  const std::string text(5000, 'a');
  uint8_t* packed = nullptr;
  int64_t packedLength = 0;
  ASSERT_TRUE(Core::CFlate_Filter::Encode(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), &packed,
                                          &packedLength));
  EXPECT_TRUE(Mapped("libdeflate.so.0"));
  EXPECT_LT(packedLength, int64_t(text.size()));

  uint8_t* unpacked = nullptr;
  int64_t unpackedLength = 0;
  {
    // The inflater is destroyed before its output is compared, so the buffer must outlive it; the
    // caller frees it with delete[].
    Core::CFlate_Filter inflater;
    ASSERT_TRUE(inflater.Decode(packed, packedLength, &unpacked, &unpackedLength));
  }
  EXPECT_TRUE(Mapped("libz.so.1"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked), size_t(unpackedLength)), text);
  delete[] packed;
  delete[] unpacked;
}
