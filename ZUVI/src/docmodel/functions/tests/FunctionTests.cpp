/*
 * Loads PDF functions of the sampled, exponential, stitching and array kinds, evaluates them and
 * compares the results with numbers worked out by hand. A test puts object text into its own
 * in-memory FunctionFile, gets a Function back from Load and runs it with Invoke. ExpectTable
 * repeats its table on a saved and reloaded copy, so reading, evaluating and saving answer to the
 * same numbers. Failures come in two forms that the tests keep apart: a null result for an object
 * that is no function, and an Exception for a function that is incomplete, too large or contains
 * itself. The last test takes its functions from a PDF on disk and writes a whole file out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FunctionTestSupport.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#include "file-save/PDFFileWriter.h"
#include "io/CoreFile.h"

namespace Core {
namespace {

using testing::FunctionFile;
using testing::Invoke;

// One evaluation: a value per input and the expected value per output. The rows of one table need
// equally long outputs, because ExpectTable takes the output count from the first row and then
// indexes the result by the length of the current one.
struct Row {
  std::vector<float> in;
  std::vector<float> out;
};

// Checks a table of inputs and expected outputs, on the loaded function and
// again on the function saved into the file and read back.
void ExpectTable(FunctionFile& ff, const std::shared_ptr<Function>& f, const std::vector<Row>& rows) {
  // A fatal assertion in this helper returns from the helper alone, so the tables that follow in
  // the calling test still run.
  ASSERT_NE(f, nullptr);
  std::shared_ptr<Function> reloaded = ff.SaveAndReload(*f);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->GetType(), f->GetType());
  // The raw pointers stay valid because f and reloaded own the functions throughout the loop.
  // Floats between 128 and 256 lie about 1.5e-5 apart, so for results such as 138.75 the tolerance
  // of 1e-5 below admits no other float.
  for (const Function* fn : {f.get(), reloaded.get()}) {
    ASSERT_EQ(fn->GetOutputCount(), int(rows[0].out.size()));
    for (const Row& r : rows) {
      const std::vector<float> out = Invoke(*fn, r.in);
      for (size_t j = 0; j < r.out.size(); ++j)
        EXPECT_NEAR(out[j], r.out[j], 1e-5) << "input " << r.in[0] << " output " << j
                                            << (fn == reloaded.get() ? " (reloaded)" : "");
    }
  }
}

// The arguments are the value, its source interval and the target interval. The value is clipped
// to the source first: -1 in 0..10 would extrapolate to -10 on 0..100, yet the expected result is
// 0.
TEST(FunctionInterpolate, EndsAndMiddle) {
  EXPECT_FLOAT_EQ(Function::Interpolate(5, 0, 10, 0, 100), 50);
  EXPECT_FLOAT_EQ(Function::Interpolate(-1, 0, 10, 0, 100), 0);
  EXPECT_FLOAT_EQ(Function::Interpolate(10, 0, 10, 0, 100), 100);
  // An empty interval never divides by zero.
  EXPECT_FLOAT_EQ(Function::Interpolate(3, 3, 3, 7, 9), 7);
}

// The second argument counts components of the given width, not bits or bytes, and the first
// component sits in the highest bits. In 0xA5, component 1 is binary 10 = 2 at two bits and 0101 =
// 5 at four bits.
TEST(FunctionGetComponent, EveryWidth) {
  const uint8_t bits1[] = {0xA5};  // 1010 0101
  EXPECT_EQ(Function::Get_Component(bits1, 0, 1), 1u);
  EXPECT_EQ(Function::Get_Component(bits1, 1, 1), 0u);
  EXPECT_EQ(Function::Get_Component(bits1, 7, 1), 1u);
  EXPECT_EQ(Function::Get_Component(bits1, 1, 2), 2u);
  EXPECT_EQ(Function::Get_Component(bits1, 1, 4), 5u);
  // Twelve-bit components cross byte borders: the first is 12 and the high half of 3A, the second
  // the low half of 3A and BC.
  const uint8_t twelve[] = {0x12, 0x3A, 0xBC};
  EXPECT_EQ(Function::Get_Component(twelve, 0, 12), 0x123u);
  EXPECT_EQ(Function::Get_Component(twelve, 1, 12), 0xABCu);
  // Wider components are read with the high byte first. Index 1 starts at byte 1, 2 or 3 for
  // widths of 8, 16 or 24 bits.
  const uint8_t wide[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  EXPECT_EQ(Function::Get_Component(wide, 1, 8), 0x02u);
  EXPECT_EQ(Function::Get_Component(wide, 1, 16), 0x0304u);
  EXPECT_EQ(Function::Get_Component(wide, 1, 24), 0x040506u);
  EXPECT_EQ(Function::Get_Component(wide, 0, 32), 0x01020304u);
}

TEST(FunctionExponential, Tables) {
  FunctionFile ff;
  // With the default ends 0 and 1 the result is the input raised to N, so 0.25 gives 0.0625. The
  // inputs 2 and -1 are clipped to Domain and give the values at 1 and 0.
  ExpectTable(ff, ff.Load(ff.Add("<< /FunctionType 2 /Domain [0 1] /N 2 >>")),
              {{{0}, {0}}, {{0.25f}, {0.0625f}}, {{0.5f}, {0.25f}}, {{1}, {1}}, {{2}, {1}}, {{-1}, {0}}});
  // Each output runs from its C0 to its C1 on its own: at 0.4 the second reaches 0.4 * 0.5 = 0.2,
  // and the third, with equal ends, stays 0.
  ExpectTable(ff, ff.Load(ff.Add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>")),
              {{{0.4f}, {0.4f, 0.2f, 0}}, {{1}, {1, 0.5f, 0}}});
  // Range clips; C0 and C1 default to zeros and ones of Range's output count.
  ExpectTable(ff, ff.Load(ff.Add("<< /FunctionType 2 /Domain [0 1] /Range [0 0.3 0 1] /N 0.5 >>")),
              {{{0.25f}, {0.3f, 0.5f}}, {{0.01f}, {0.1f, 0.1f}}});
}

// C0 has three values and C1 two, so two outputs remain. At 0.5 they are 0.5 * 1 and 0.5 * 2,
// which floats hold exactly, hence the comparison without a tolerance.
TEST(FunctionExponential, DisagreeingLengthsKeepTheOutputsBothDefine) {
  FunctionFile ff;
  auto f = ff.Load(ff.Add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 2] /N 1 >>"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetOutputCount(), 2);
  EXPECT_EQ(Invoke(*f, {0.5f}), (std::vector<float>{0.5f, 1.0f}));
}

// An input is mapped from Domain to a position among the samples, neighbours are blended linearly,
// and the blend is scaled to Decode, or to Range without one. With two inputs, (0.25, 0.75) blends
// 0 and 100 to 25, 200 and 255 to 213.75, and then 25 * 0.25 + 213.75 * 0.75 = 166.5625. With
// Encode [2 0], 0.25 lands on position 1.5, between 128 and 255, giving 191.5.
TEST(FunctionSampled, Tables) {
  FunctionFile ff;
  // The sample strings are built with an explicit length, since a zero byte would otherwise end
  // them.
  ExpectTable(ff,
              ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 "
                                   "/Decode [0 1] >>",
                                   std::string("\x00\xff", 2))),
              {{{0.25f}, {0.25f}}, {{0}, {0}}, {{1}, {1}}, {{5}, {1}}});
  // Two inputs, the first varying fastest: (0,0)=0 (1,0)=100 (0,1)=200 (1,1)=255.
  ExpectTable(ff,
              ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 255] /Size [2 2] "
                                   "/BitsPerSample 8 >>",
                                   std::string("\x00\x64\xc8\xff", 4))),
              {{{0.5f, 0.5f}, {138.75f}}, {{0.25f, 0.75f}, {166.5625f}}, {{1, 0}, {100}}, {{0, 1}, {200}}});
  // A reversed Encode pair, three samples.
  ExpectTable(ff,
              ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1] /Range [0 255] /Size [3] /BitsPerSample 8 "
                                   "/Encode [2 0] >>",
                                   std::string("\x00\x80\xff", 3))),
              {{{0}, {255}}, {{1}, {0}}, {{0.25f}, {191.5f}}, {{0.75f}, {64}}});
  // Twelve bits: two samples in three bytes, two outputs per point.
  ExpectTable(ff,
              ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1] /Range [0 4095 0 4095] /Size [1] "
                                   "/BitsPerSample 12 >>",
                                   std::string("\x12\x3a\xbc", 3))),
              {{{0}, {291, 2748}}});
  // Two-bit samples 0 1 2 3 in one byte.
  ExpectTable(ff,
              ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 3] /Range [0 3] /Size [4] /BitsPerSample 2 >>",
                                   std::string("\x1b", 1))),
              {{{0}, {0}}, {{1}, {1}}, {{2}, {2}}, {{2.5f}, {2.5f}}, {{3}, {3}}});
}

// The same stream is loaded twice. Its samples exist only in memory, so a first load that released
// them would leave the second round without data.
TEST(FunctionSampled, AStreamMadeInMemoryKeepsItsData) {
  FunctionFile ff;
  const PDFObjectReference ref = ff.AddStream(
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", std::string("\x00\xff", 2));
  for (int round = 0; round < 2; ++round) {
    auto f = ff.Load(ref);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(Invoke(*f, {0.5f})[0], 0.5f, 1e-5) << round;
  }
}

// The largest sample, all bits set, must decode to the upper end of Decode at widths where the
// maximum no longer fits a float exactly (32 bits) or a signed 32-bit integer.
TEST(FunctionSampled, WideSamplesDecodeAcrossTheirFullScale) {
  FunctionFile ff;
  const char* dict = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample %d /Decode [0 1] >>";
  const struct {
    int bits;
    std::string data;
  } cases[] = {
      {16, std::string("\x00\x00\xff\xff", 4)},
      {24, std::string("\x00\x00\x00\xff\xff\xff", 6)},
      {32, std::string("\x80\x00\x00\x00\xff\xff\xff\xff", 8)},
  };
  for (const auto& c : cases) {
    char text[200];
    std::snprintf(text, sizeof text, dict, c.bits);
    auto f = ff.Load(ff.AddStream(text, c.data));
    ASSERT_NE(f, nullptr) << c.bits;
    EXPECT_NEAR(Invoke(*f, {1})[0], 1.0f, 1e-6) << c.bits;
    // The 32-bit table starts at 2^31, half of full scale, so input 0 already gives 0.5; read as a
    // signed number that sample would be negative. The 16 and 24-bit tables start at zero and
    // reach 0.5 at the middle input.
    if (c.bits == 32) EXPECT_NEAR(Invoke(*f, {0})[0], 0.5f, 1e-6);  // sample 2^31
    else EXPECT_NEAR(Invoke(*f, {0.5f})[0], 0.5f, 1e-6) << c.bits;
  }
}

// Encode and Decode are absent from the source dictionary but expected in the saved one, so Save
// writes the defaults out. Order must survive with its value.
TEST(FunctionSampled, SavesItsEntriesAndTable) {
  FunctionFile ff;
  auto f = ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 3 >>",
                                std::string("\x10\x20", 2)));
  ASSERT_NE(f, nullptr);
  std::unique_ptr<PDFObject> ref(f->Save(&ff.File()));
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(ref->GetType(), PDF_Obj_Reference);
  auto* stream = ref->GetDirect<PDFObjectStream>(ff.File());
  ASSERT_NE(stream, nullptr);
  const PDFObjectDict& d = *stream->GetDict();
  for (const char* key : {"FunctionType", "Domain", "Range", "Size", "BitsPerSample", "Order", "Encode", "Decode"})
    EXPECT_NE(d.Find(key), nullptr) << key;
  EXPECT_EQ(static_cast<PDFObjectInt*>(d.Find("Order"))->GetInt(), 3);
  // The saved stream carries its samples decoded and must not be marked as freeable, because at
  // this point no file holds a copy from which they could be read again.
  EXPECT_EQ(stream->GetBufferState(), Stream_Buffer_Decoded);
  EXPECT_FALSE(stream->CanFree());
  EXPECT_EQ(stream->GetDataAsString(ff.File()), std::string("\x10\x20", 2));
}

// Bounds [0.5] splits the domain in two, and the bound itself belongs to the second part: 0.5 is
// encoded to 0 there and gives 10. The input 0.25 is halfway through the first part and gives 0.5;
// 0.75 is halfway through the second and gives 15.
TEST(FunctionStitching, Tables) {
  FunctionFile ff;
  const PDFObjectReference identity = ff.Add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
  const PDFObjectReference tens = ff.Add("<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>");
  // The references are spelled with generation 0, which is what the parser has to find for objects
  // just added to the file.
  const std::string refs = std::to_string(identity.GetNumber()) + " 0 R " + std::to_string(tens.GetNumber()) + " 0 R";
  ExpectTable(ff,
              ff.Load(ff.Add("<< /FunctionType 3 /Domain [0 1] /Functions [" + refs +
                             "] /Bounds [0.5] /Encode [0 1 0 1] >>")),
              {{{0.5f}, {10}}, {{0.25f}, {0.5f}}, {{1.5f}, {20}}, {{-1}, {0}}, {{0.75f}, {15}}});
  // One function: the whole Domain is its subdomain, and Bounds saves as [].
  auto single = ff.Load(ff.Add("<< /FunctionType 3 /Domain [0 2] /Functions [" + std::to_string(tens.GetNumber()) +
                               " 0 R] /Bounds [] /Encode [0 1] >>"));
  ExpectTable(ff, single, {{{1}, {15}}, {{2}, {20}}});
  std::unique_ptr<PDFObject> ref(single->Save(&ff.File()));
  auto* dict = ref->GetDirect<PDFObjectDict>(ff.File());
  ASSERT_NE(dict, nullptr);
  auto* bounds = dict->FindDirectP<PDFObjectArray>(ff.File(), "Bounds");
  ASSERT_NE(bounds, nullptr);
  // An empty Bounds still has to be written, since a stitching function without the entry fails to
  // load.
  EXPECT_EQ(bounds->Count(), 0u);
}

// The outputs stand in the order of the elements: at 0.25 the first gives 0.25 and the second,
// running from 1 down to 0, gives 0.75.
TEST(FunctionArray, OneOutputPerFunction) {
  FunctionFile ff;
  auto f = ff.Load(ff.Add("[ << /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] "
                          "/C1 [0] /N 1 >> ]"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetType(), Function_Array);
  EXPECT_EQ(f->GetOutputCount(), 2);
  EXPECT_EQ(Invoke(*f, {0.25f}), (std::vector<float>{0.25f, 0.75f}));
  std::unique_ptr<PDFObject> saved(f->Save(&ff.File()));
  ASSERT_NE(saved, nullptr);
  // An array function saves as the array itself, not as a reference to one, unlike the sampled
  // function above.
  EXPECT_EQ(saved->GetType(), PDF_Obj_Array);
  auto reloaded = Function::Load(saved.get(), ff.File());
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(Invoke(*reloaded, {0.25f}), (std::vector<float>{0.25f, 0.75f}));
  // Every element must be a function reading the same inputs.
  EXPECT_EQ(ff.Load(ff.Add("[ << /FunctionType 2 /Domain [0 1] /N 1 >> 7 ]")), nullptr);
  EXPECT_EQ(ff.Load(ff.Add("[ << /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1 0 1] /N 1 >> ]")),
            nullptr);
  EXPECT_EQ(ff.Load(ff.Add("[ ]")), nullptr);
}

// Null means that the object is not recognised as a function, through its object type,
// FunctionType, Domain or, for streams, Range. A recognised function that lacks an entry of its
// own kind throws instead, as the next test shows.
TEST(FunctionLoad, ObjectsThatAreNoFunctionsLoadAsNull) {
  FunctionFile ff;
  const std::string notFunctions[] = {
      "<< /FunctionType 2 /N 1 >>",                  // no Domain
      "<< /FunctionType 1 /Domain [0 1] /N 1 >>",    // unknown type
      "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>",  // type is not an integer
      "<< /Domain [0 1] /N 1 >>",
      "<< /FunctionType 2 /Domain [/a /b] /N 1 >>",
      "42",
      "[ 1 2 ]",
  };
  for (const auto& text : notFunctions) EXPECT_EQ(ff.Load(ff.Add(text)), nullptr) << text;
  // A stream needs Range too.
  EXPECT_EQ(ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>", "ab")), nullptr);
  EXPECT_EQ(ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] >>", "{ }")), nullptr);
  EXPECT_EQ(Function::Load(static_cast<PDFObject*>(nullptr), ff.File()), nullptr);
}

TEST(FunctionLoad, MissingRequiredEntriesFailWithCode23) {
  FunctionFile ff;
  const std::string dicts[] = {
      "<< /FunctionType 2 /Domain [0 1] >>",                                          // no N
      "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>",                 // no Functions
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> ] /Encode [0 1] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> ] /Bounds [] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [ 1 2 ] /Bounds [] /Encode [0 1] >>",  // nothing loadable
      // Encode shorter than two values per function.
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /N 1 >> ] /Bounds [0.5] /Encode [0 1] >>",
      // A sub-function of an unknown type.
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 7 /Domain [0 1] >> ] /Bounds [] /Encode [0 1] >>",
  };
  for (const auto& text : dicts) {
    try {
      ff.Load(ff.Add(text));
      // Reached when Load returns, with a function or with null; both count as failures here,
      // since an exception is required.
      ADD_FAILURE() << "loaded: " << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 23) << text;
      EXPECT_EQ(e.GetMessage(), "Error while loading function");
    }
  }
  // The four streams lack Size, lack BitsPerSample, use a width of 7 bits that no sampled function
  // may have, and give an empty Size.
  for (const char* dict : {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 >>",
                           "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>",
                           "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7 >>",
                           "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>"}) {
    EXPECT_THROW(ff.Load(ff.AddStream(dict, "ab")), Exception) << dict;
  }
}

// The limits have to hold before any size is multiplied out: 65536 * 65536 is 2^32, which wraps to
// 0 in 32 bits, and the second dictionary needs about 2^67 bits, beyond 64-bit arithmetic.
TEST(FunctionSampled, TablesBeyondTheCapFailClearly) {
  FunctionFile ff;
  std::string manyInputs = "<< /FunctionType 0 /Range [0 1] /BitsPerSample 8 /Domain [";
  std::string sizes = "/Size [";
  // Twenty inputs of Size 1 make a table of one sample, so here the number of inputs has to cause
  // the failure, not the table. Blending over 20 inputs would mean 2^20 corners.
  for (int i = 0; i < 20; ++i) {
    manyInputs += "0 1 ";
    sizes += "1 ";
  }
  manyInputs += "] " + sizes + "] >>";
  for (const std::string& dict :
       {std::string("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 8 >>"),
        std::string("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2147483647 2147483647] "
                    "/BitsPerSample 32 >>"),
        manyInputs}) {
    try {
      ff.Load(ff.AddStream(dict, "x"));
      ADD_FAILURE() << "loaded: " << dict;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 23);
    }
  }
  // Checks the wording alone. If nothing were thrown this block would pass silently, but the loop
  // above already reports that for the same dictionary.
  try {
    ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 8 >>",
                         "x"));
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Sampled function table too large");
  }
}

TEST(FunctionSampled, ShortDataReadsAsZeroSamplesInEvaluationAndSave) {
  FunctionFile ff;
  // Eight bytes are needed, three are there: samples 0x0100, 0x02 and a
  // missing byte, then nothing.
  auto f = ff.Load(ff.AddStream("<< /FunctionType 0 /Domain [0 3] /Range [0 1000] /Size [4] /BitsPerSample 16 "
                                "/Decode [0 65535] >>",
                                std::string("\x01\x00\x02", 3)));
  ASSERT_NE(f, nullptr);
  // Decode [0 65535] makes the output equal the sample: 0x0100 is 256, and 0x02 completed by a
  // zero byte is 0x0200 = 512.
  const float expected[] = {256, 512, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Invoke(*f, {float(i)})[0], expected[i], 1e-3) << i;
  auto reloaded = ff.SaveAndReload(*f);
  ASSERT_NE(reloaded, nullptr);
  const auto* sampled = static_cast<const FunctionSampled*>(reloaded.get());
  // Save writes the full table of 4 samples of 2 bytes, with the missing bytes as zeros, so the
  // reloaded function no longer depends on the handling of short data.
  EXPECT_EQ(sampled->GetSamples().size(), 8u);
  EXPECT_EQ(sampled->GetSamples()[2], 0x02);
  EXPECT_EQ(sampled->GetSamples()[3], 0x00);
}

TEST(FunctionStitching, AFunctionContainingItselfFailsInsteadOfRecursing) {
  FunctionFile ff;
  // The object has to be in the file before its reference exists, so the list that points back to
  // it is attached afterwards.
  const PDFObjectReference self = ff.Add("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>");
  auto* dict = static_cast<PDFObjectDict*>(ff.File().GetObjByID(self.GetNumber()));
  auto* list = new PDFObjectArray();
  list->Add(self);
  dict->Put_Opt("Functions", list);
  EXPECT_THROW(ff.Load(self), Exception);
  // An array that holds itself is no function.
  const PDFObjectReference array = ff.Add("[ ]");
  static_cast<PDFObjectArray*>(ff.File().GetObjByID(array.GetNumber()))->Add(array);
  EXPECT_EQ(ff.Load(array), nullptr);
}

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// Functions as a file stores them: references for arrays, lengths and
// sub-functions, Flate-compressed data.
TEST(FunctionFromFile, ReferencesAndCompressedData) {
  // FUNCTION_TEST_DATA is a directory supplied by the build. The object numbers 4, 6 and 8 below,
  // and 1 for the catalog, are tied to the contents of functions.pdf.
  testing::BareDocument document(std::string(FUNCTION_TEST_DATA) + "/functions.pdf");
  PDFFile& file = document.GetPDFFile();
  auto sampled = Function::Load(file.GetObjByID(4), file);
  auto program = Function::Load(file.GetObjByID(6), file);
  auto stitched = Function::Load(file.GetObjByID(8), file);
  ASSERT_NE(sampled, nullptr);
  ASSERT_NE(program, nullptr);
  ASSERT_NE(stitched, nullptr);
  // The expected 64 and 191.5 are the midpoints of 0 and 128 and of 128 and 255. The stitched
  // function gives 128/255 at 0.25, halfway through its first part.
  EXPECT_NEAR(Invoke(*sampled, {0.25f})[0], 64.0f / 255, 1e-5);
  EXPECT_NEAR(Invoke(*sampled, {0.75f})[0], 191.5f / 255, 1e-5);
  EXPECT_NEAR(Invoke(*program, {0.4f})[0], 0.8f, 1e-6);
  EXPECT_NEAR(Invoke(*stitched, {0.25f})[0], 128.0f / 255, 1e-5);
  EXPECT_NEAR(Invoke(*stitched, {0.75f})[0], 15.0f, 1e-5);
  // Saved into the open file and read back.
  std::vector<std::unique_ptr<PDFObject>> refs;
  // The references are collected because they are used twice more: to make the saved objects
  // reachable from the catalog and to find them in the written file.
  for (const auto& f : {sampled, program, stitched}) {
    refs.emplace_back(f->Save(&file));
    ASSERT_NE(refs.back(), nullptr);
    auto again = Function::Load(refs.back().get(), file);
    ASSERT_NE(again, nullptr);
    for (float x : {0.0f, 0.3f, 0.5f, 0.9f}) EXPECT_NEAR(Invoke(*again, {x})[0], Invoke(*f, {x})[0], 1e-6);
  }
  // Written out as a whole file, which qpdf accepts, and read back from it.
  // The writer keeps what the catalog reaches.
  auto* list = new PDFObjectArray();
  for (const auto& r : refs) list->Add(*r);
  static_cast<PDFObjectDict*>(file.GetObjByID(1))->Put_Opt("Functions", list);
  // The catalog's dictionary was altered in place, so the file is told that object 1 has changed
  // before it is written.
  file.SetObjectChanged(1);
  const std::string path = ::testing::TempDir() + "functions-saved.pdf";
  {
    // The inner scope finishes and closes the output before qpdf and the second PDFFile open the
    // same path.
    CCore_File out;
    ASSERT_TRUE(out.Create(MultiByteToWideCharWrapper(path)));
    PDFFileWriter(file).Save(out, nullptr);
    out.Close();
  }
  // The result is 0 only if qpdf can be run and reports neither errors nor warnings, so this check
  // needs qpdf on the path.
  EXPECT_EQ(std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str()), 0);
  PDFFile written;
  written.Load(MultiByteToWideCharWrapper(path), nullptr);
  const std::shared_ptr<Function> originals[] = {sampled, program, stitched};
  for (size_t i = 0; i < refs.size(); ++i) {
    // The references were made for the first file and are resolved in the written one, which works
    // only while the writer keeps the object numbers.
    auto again = Function::Load(refs[i].get(), written);
    ASSERT_NE(again, nullptr) << i;
    EXPECT_EQ(again->GetType(), originals[i]->GetType());
    for (float x : {0.0f, 0.3f, 0.5f, 0.9f})
      EXPECT_NEAR(Invoke(*again, {x})[0], Invoke(*originals[i], {x})[0], 1e-5) << i << " at " << x;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace Core
