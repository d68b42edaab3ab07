// Shadings: the entries of the three function-based types, the value
// helpers, the bit reader, and the four mesh decoders on data packed here
// value by value, and on the mesh patterns cairo writes.
#include <gtest/gtest.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "functions/Function.h"
#include "resources/ColorSpace.h"
#include "resources/Shading.h"
#include "resources/tests/ResourceTestSupport.h"
#include "util/Exception.h"

namespace Core {
namespace {

using testing::ResourceFile;

// Loads shading dictionaries and mesh streams through the repository and checks the matrices,
// bounds, vertices and patches that come out. Packer writes values bit by bit in the order the
// mesh decoders read them; FreeForm and PatchRecord build stream data on it, and MeshDict supplies
// a dictionary with matching bit widths. LoadShading serves the cases that must load and
// FailureCode those that must be refused. The last test decodes a PDF written by cairo, so the
// decoders are also tried on data not packed here.
const char* const kFunction = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

// The result is null both when nothing loads and when the shading is of another class, so
// asserting it checks the kind as well.
template <class T>
std::shared_ptr<T> LoadShading(ResourceFile& f, const PDFObjectReference& ref) {
  return std::dynamic_pointer_cast<T>(f.Repo().LoadShadingResource(&ref, nullptr));
}

// The code of the Core::Exception a load throws, or -1.
int FailureCode(ResourceFile& f, const PDFObjectReference& ref) {
  // Only Core::Exception is caught; an exception of an unrelated type leaves the function and
  // fails the calling test.
  try {
    f.Repo().LoadShadingResource(&ref, nullptr);
  } catch (const Exception& e) {
    return e.GetCode();
  }
  return -1;
}

// Gives the elements in the order of the six numbers of a PDF matrix, so they can be compared by
// index.
std::vector<float> Elements(const Math::Matrix& m) { return {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()}; }

// The matrix carries the unit x axis onto the line from start to end. With dx and dy as the
// differences of the end points it is [dx dy -dy dx x0 y0]: [1 1 4 5] has dx = 3 and dy = 4, which
// gives 3, 4, -4, 3, 1, 1. Coinciding end points leave the linear part zero and keep the
// translation.
TEST(Shading, AxialDomainMatrices) {
  ResourceFile f;
  const struct {
    const char* coords;
    std::vector<float> expected;
  } cases[] = {
      {"[0 0 10 0]", {10, 0, 0, 10, 0, 0}},
      {"[0 0 0 10]", {0, 10, -10, 0, 0, 0}},  // exact at a quarter turn
      {"[0 0 -2 0]", {-2, 0, 0, -2, 0, 0}},
      {"[5 7 5 7]", {0, 0, 0, 0, 5, 7}},
      {"[1 1 4 5]", {3, 4, -4, 3, 1, 1}},
  };
  for (const auto& c : cases) {
    auto s = LoadShading<ShadingAxial>(f, f.Add(std::string("<< /ShadingType 2 /Coords ") + c.coords + " " + kFunction + " >>"));
    ASSERT_TRUE(s) << c.coords;
    const std::vector<float> got = Elements(s->m_DomainMatrix);
    for (size_t i = 0; i < 6; ++i) {
      // The linear part must be exact for lines along an axis and for the zero-length one; the
      // slanted line and the translations get a tolerance. The slanted case is found by its text,
      // so changing its coords in the table would put it under the exact comparison.
      if (i < 4 && std::string(c.coords) != "[1 1 4 5]") EXPECT_EQ(got[i], c.expected[i]) << c.coords << " " << i;
      else EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.coords << " " << i;
    }
  }
}

TEST(Shading, FunctionBasedEntriesDefaultsAndErrors) {
  ResourceFile f;
  // Holds just the required entries, so the expectations that follow show the default of each
  // optional one.
  auto axial = LoadShading<ShadingAxial>(f, f.Add(std::string("<< /ShadingType 2 /Coords [0 0 1 0] ") + kFunction + " >>"));
  ASSERT_TRUE(axial);
  EXPECT_EQ(axial->GetType(), 2);
  // The shading's own GetType returns the shading type and hides the one of the base class, so the
  // resource kind needs the qualified call.
  EXPECT_EQ(axial->Resource::GetType(), Resource::kShading);
  EXPECT_EQ(axial->m_ColorSpace, ColorSpaceRepository::defaultGray);
  EXPECT_EQ(axial->m_Domain, (std::array<float, 2>{0, 1}));
  EXPECT_FALSE(axial->m_ExtendStart);
  EXPECT_FALSE(axial->m_ExtendEnd);
  EXPECT_FALSE(axial->m_Background);

  auto radial = LoadShading<ShadingRadial>(
      f, f.Add("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [1 2 3 4 5 6] /Domain [2 4] /Extend [true false]"
               " /Background [1 0 0] /BBox [10 20 0 0] /AntiAlias true"
               " /Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
               " << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"
               " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>] >>"));
  ASSERT_TRUE(radial);
  EXPECT_EQ(radial->m_Coords, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(radial->m_Domain, (std::array<float, 2>{2, 4}));
  EXPECT_TRUE(radial->m_ExtendStart);
  EXPECT_FALSE(radial->m_ExtendEnd);
  EXPECT_EQ(radial->m_ColorSpace->GetFamily(), kFamilyDeviceRGB);
  ASSERT_TRUE(radial->m_Background);
  EXPECT_TRUE(radial->m_BBoxGiven);
  // The BBox was given as [10 20 0 0], with its corners swapped; the bound has them in order, left
  // 0 and top 20.
  EXPECT_EQ(radial->GetBound().Left(), 0.0f);
  EXPECT_EQ(radial->GetBound().Top(), 20.0f);
  EXPECT_TRUE(radial->m_AntiAlias);
  // One function object with three outputs.
  ASSERT_TRUE(radial->m_Function);
  // Three functions of one output each make up the three components of DeviceRGB.
  EXPECT_EQ(radial->m_Function->GetOutputCount(), 3);

  auto sampled = LoadShading<ShadingFunction>(
      f, f.Add(std::string("<< /ShadingType 1 /Domain [0 2 0 3] /Matrix [2 0 0 2 7 9] ") + kFunction + " >>"));
  ASSERT_TRUE(sampled);
  EXPECT_EQ(sampled->m_Domain, (std::array<float, 4>{0, 2, 0, 3}));
  // Without BBox: the zero-size box at the matrix's translation.
  const Math::Rectangle bound = sampled->GetBound();
  EXPECT_EQ(bound.Left(), 7.0f);
  EXPECT_EQ(bound.Right(), 7.0f);
  EXPECT_EQ(bound.Bottom(), 9.0f);
  EXPECT_EQ(bound.Top(), 9.0f);

  // Required entries missing or short: code 23; a five-number Matrix.
  for (const std::string& bad : std::vector<std::string>{"<< /ShadingType 3 /Coords [0 0 0 1 0 1] >>",
                                                         "<< /ShadingType 2 /Function 9 >>",
                                std::string("<< /ShadingType 2 ") + kFunction + " >>",
                                std::string("<< /ShadingType 2 /Coords [0 0 1] ") + kFunction + " >>",
                                std::string("<< /ShadingType 2 /Coords [0 0 1 /x] ") + kFunction + " >>",
                                "<< /ShadingType 1 >>"})
    EXPECT_EQ(FailureCode(f, f.Add(bad)), kShadingErrorCode) << bad;
  // This error is recognised by its text and not by a code, so FailureCode does not serve here.
  try {
    const PDFObjectReference ref = f.Add(std::string("<< /ShadingType 1 /Matrix [1 0 0 1 0] ") + kFunction + " >>");
    f.Repo().LoadShadingResource(&ref, nullptr);
    // Without a throw the catch block is never entered, and the test would pass unnoticed.
    ADD_FAILURE() << "a five-number Matrix loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Array not matrix");
  }
}

TEST(Shading, ValueHelpers) {
  ResourceFile f;
  auto decode = f.Parse("[0 1 0.5 /Foo 1 3 0 R]");
  // The name and the reference add no value and leave no gap: the 1 after /Foo moves up to index
  // 3. The result can therefore be shorter than the array.
  EXPECT_EQ(PDFObjectLoad::LoadDecodeData(decode.get(), f.File()), (std::vector<float>{0, 1, 0.5f, 1}));
  EXPECT_TRUE(PDFObjectLoad::LoadDecodeData(nullptr, f.File()).empty());
  // The two number kinds are not converted into each other: 8.0 is refused as an integer although
  // it is whole, and 1 is refused as a real.
  auto real = f.Parse("8.0"), integer = f.Parse("1");
  EXPECT_EQ(PDFObjectLoad::GetPDFObjectInt(integer.get(), f.File()), 1);
  EXPECT_THROW(PDFObjectLoad::GetPDFObjectInt(real.get(), f.File()), Exception);
  EXPECT_THROW(PDFObjectLoad::GetPDFObjectInt(nullptr, f.File()), Exception);
  EXPECT_EQ(PDFObjectLoad::GetPDFObjectReal(real.get(), f.File()), 8.0f);
  EXPECT_THROW(PDFObjectLoad::GetPDFObjectReal(integer.get(), f.File()), Exception);
  auto functions = f.Parse("[<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /None]");
  const auto list = PDFObjectLoad::LoadFunctionsData(functions.get(), f.File());
  // Unlike the decode values, an entry that is no function keeps its place as a null pointer, so
  // indexes still match the array.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]);
  EXPECT_FALSE(list[1]);
}

// Packs values of given widths, most significant bit first.
class Packer {
 public:
  // A new zero byte is begun whenever the last one is full, so only the 1 bits need setting.
  // Put(0xA, 4) followed by Put(0x5, 4) yields the byte A5. Bits of the value above the given
  // width are ignored, and a width of 0 writes nothing.
  void Put(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = char(bytes_.back() | (0x80 >> used_));
      used_ = (used_ + 1) % 8;
    }
  }
  // Leaves the rest of the current byte as zeros and makes the next Put begin a new one. On a byte
  // boundary, or twice in a row, it changes nothing.
  void Align() { used_ = 0; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

TEST(ShadingBitBuffer, ReadsAcrossBytesAndReportsTheEnd) {
  ShadingBitBuffer bits(std::make_shared<MemoryInputStream>(ToByteString(std::string("\xA5\x3C\xFF", 3))));
  unsigned v = 77;
  ASSERT_EQ(bits.Read(4, &v), 1);
  EXPECT_EQ(v, 0xAu);
  // Takes the low half of A5 and the high half of 3C, hence 53.
  ASSERT_EQ(bits.Read(8, &v), 1);
  EXPECT_EQ(v, 0x53u);
  // A width of zero succeeds and sets the value to 0; it does not count as the end of the data.
  ASSERT_EQ(bits.Read(0, &v), 1);
  EXPECT_EQ(v, 0u);
  // Twelve bits are used by now, so the second half of 3C is skipped and the next read starts at
  // FF.
  bits.Align();
  ASSERT_EQ(bits.Read(8, &v), 1);
  EXPECT_EQ(v, 0xFFu);
  EXPECT_TRUE(bits.AtEnd());
  // The marker value shows that a failed read leaves the output untouched.
  v = 77;
  EXPECT_EQ(bits.Read(1, &v), 0);
  EXPECT_EQ(v, 77u);
  // 32 bits fill the whole result, the width at which a careless shift or mask goes wrong. The top
  // bit of 80 is the only 1 in its byte, so reading it next shows that exactly 32 bits were
  // consumed.
  ShadingBitBuffer wide(std::make_shared<MemoryInputStream>(ToByteString(std::string("\xFF\xFF\xFF\xFE\x80", 5))));
  ASSERT_EQ(wide.Read(32, &v), 1);
  EXPECT_EQ(v, 0xFFFFFFFEu);
  ASSERT_EQ(wide.Read(1, &v), 1);
  EXPECT_EQ(v, 1u);
}

// Raw stream values, before Decode maps them to coordinates and gray levels.
struct MeshVertex {
  unsigned x, y, c;
};

// A type 4 mesh of gray vertices, 8 bits each, one record per vertex.
std::string FreeForm(const std::vector<std::pair<int, MeshVertex>>& records, int coordBits = 8, int flagBits = 8) {
  Packer p;
  for (const auto& [flag, v] : records) {
    // Vertex records start on a byte boundary, so widths that do not add up to whole bytes leave
    // padding before the next one.
    p.Align();
    p.Put(unsigned(flag), flagBits);
    // For a flag above 2 nothing but the flag is written, so a decoder that went on to read a
    // vertex there would lose its place in the records that follow.
    if (flag > 2) continue;
    p.Put(v.x, coordBits);
    p.Put(v.y, coordBits);
    p.Put(v.c, 8);
  }
  return p.Bytes();
}

// Decode maps raw 0 to 255 onto 0 to 100 for coordinates and 0 to 1 for the single colour value,
// so raw 51 becomes 51 / 255 x 100 = 20. Colour values are fixed at 8 bits, as in FreeForm, and
// the two width arguments must be the same in both calls.
std::string MeshDict(int type, const std::string& extra, int coordBits = 8, int flagBits = 8) {
  return "<< /ShadingType " + std::to_string(type) + " /BitsPerCoordinate " + std::to_string(coordBits) +
         " /BitsPerComponent 8 /BitsPerFlag " + std::to_string(flagBits) + " /Decode [0 100 0 100 0 1] " + extra +
         " >>";
}

// The whole triangles of a free-form mesh, three vertices each, as x coordinates.
std::vector<std::vector<float>> Triangles(const std::vector<ShadingGouraud::Vertex>& vertices) {
  std::vector<std::vector<float>> out;
  EXPECT_EQ(vertices.size() % 3, 0u);
  // Comparing k + 2 with the size, and not k with size - 2, keeps the unsigned arithmetic from
  // wrapping on an empty list.
  for (size_t k = 0; k + 2 < vertices.size(); k += 3)
    out.push_back({vertices[k].point.x, vertices[k + 1].point.x, vertices[k + 2].point.x});
  return out;
}

TEST(MeshShading, FreeFormTrianglesFansAndStrips) {
  ResourceFile f;
  // A..E at x = 0, 20, 40, 60, 80 (raw 0, 51, 102, 153, 204).
  const MeshVertex A{0, 0, 0}, B{51, 255, 255}, C{102, 51, 51}, D{153, 0, 0}, E{204, 255, 0};
  // The decoder resolves the flags and stores three vertices for each triangle. A continued
  // triangle starts with the newest vertex, then the other one it keeps, then the new one. After
  // A, B, C, flag 1 keeps B and C and gives C, B, D (40, 20, 60), while flag 2 keeps A and C and
  // gives C, A, D (40, 0, 60).
  const struct {
    std::vector<std::pair<int, MeshVertex>> records;
    std::vector<std::vector<float>> triangles;
  } cases[] = {
      {{{0, A}, {0, B}, {0, C}, {1, D}, {1, E}}, {{0, 20, 40}, {40, 20, 60}, {60, 40, 80}}},
      {{{0, A}, {0, B}, {0, C}, {2, D}, {2, E}}, {{0, 20, 40}, {40, 0, 60}, {60, 0, 80}}},
      // A second flag-0 triangle shares nothing with the first.
      {{{0, A}, {0, B}, {0, C}, {0, D}, {0, E}, {0, A}}, {{0, 20, 40}, {60, 80, 0}}},
      // Flag 3 is skipped; flags 1 and 2 before any triangle are dropped.
      {{{3, A}, {1, D}, {2, E}, {0, A}, {0, B}, {0, C}, {3, D}, {1, D}}, {{0, 20, 40}, {40, 20, 60}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto s = LoadShading<ShadingFreeGouraud>(f, f.AddStream(MeshDict(4, ""), FreeForm(cases[i].records)));
    ASSERT_TRUE(s) << i;
    EXPECT_EQ(Triangles(s->m_Vertices), cases[i].triangles) << i;
  }
  // Raw 0, 255 and 51 map to 0, 100 and 20; colours through their own pair.
  auto s = LoadShading<ShadingFreeGouraud>(f, f.AddStream(MeshDict(4, ""), FreeForm({{0, A}, {0, B}, {0, C}})));
  ASSERT_EQ(s->m_Vertices.size(), 3u);
  EXPECT_EQ(s->m_Vertices[1].point.x, 20.0f);
  EXPECT_EQ(s->m_Vertices[1].point.y, 100.0f);
  EXPECT_EQ(s->m_Vertices[2].point.y, 20.0f);
  EXPECT_EQ(s->m_Vertices[1].values, std::vector<float>{1.0f});
  EXPECT_EQ(s->m_ColorValuesPerVertex, 1);
  EXPECT_EQ(s->m_ColorSpace, ColorSpaceRepository::defaultGray);

  // Vertices that end inside a byte: 4-bit flags, 12-bit coordinates.
  auto odd = LoadShading<ShadingFreeGouraud>(
      f, f.AddStream(MeshDict(4, "", 12, 4), FreeForm({{0, {0, 0, 0}}, {0, {4095, 0, 0}}, {0, {0, 4095, 0}}}, 12, 4)));
  // A record takes 4 + 12 + 12 + 8 = 36 bits, so half a byte of padding follows. A decoder that
  // did not align would read the second flag from that padding and shift everything after it. 4095
  // is the largest 12-bit value and maps to 100.
  ASSERT_EQ(odd->m_Vertices.size(), 3u);
  EXPECT_EQ(odd->m_Vertices[1].point.x, 100.0f);
  EXPECT_EQ(odd->m_Vertices[2].point.y, 100.0f);

  // 32-bit coordinates: the maximum is 2^32 - 1 and maps to the top.
  Packer p32;
  // The last value is just over half of the maximum, so it lands at 50 within the tolerance below.
  for (unsigned raw : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    p32.Align();
    p32.Put(0, 8);
    p32.Put(raw, 32);
    p32.Put(raw, 32);
    p32.Put(0, 8);
  }
  auto wide = LoadShading<ShadingFreeGouraud>(f, f.AddStream(MeshDict(4, "", 32), p32.Bytes()));
  ASSERT_EQ(wide->m_Vertices.size(), 3u);
  // A float cannot hold 2^32 - 1 and rounds it to 2^32. The raw maximum rounds the same way when
  // converted to float, so the quotient is exactly 1 and the vertex lies at exactly 100.
  EXPECT_EQ(wide->m_CoordinateMax, 4294967296.0f);
  EXPECT_EQ(wide->m_Vertices[1].point.x, 100.0f);
  EXPECT_NEAR(wide->m_Vertices[2].point.x, 50.0f, 1e-3);

  // With a Function, one value (t) per vertex.
  auto withFunction = LoadShading<ShadingFreeGouraud>(
      f, f.AddStream(MeshDict(4, std::string("/ColorSpace /DeviceRGB ") + kFunction), FreeForm({{0, A}, {0, B}, {0, C}})));
  // DeviceRGB alone would need three values per vertex. The function brings that down to one,
  // which is why the same one-colour records and the single colour pair in Decode still fit.
  EXPECT_EQ(withFunction->m_ColorValuesPerVertex, 1);
  ASSERT_TRUE(withFunction->m_Function);
}

TEST(MeshShading, LatticeRows) {
  ResourceFile f;
  Packer p;
  // A vertex takes three bytes, so a row is 9 bytes and the whole mesh 27.
  for (int row = 0; row < 3; ++row) {
    p.Align();
    for (int col = 0; col < 3; ++col) {
      p.Put(unsigned(col * 51), 8);
      p.Put(unsigned(row * 51), 8);
      p.Put(unsigned(row * 100), 8);
    }
  }
  // Type 5 has no flags: no BitsPerFlag needed.
  const std::string dict =
      "<< /ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 /Decode [0 100 0 100 0 1] >>";
  auto s = LoadShading<ShadingLatticeGouraud>(f, f.AddStream(dict, p.Bytes()));
  ASSERT_TRUE(s);
  // The rows as read, one after the other.
  ASSERT_EQ(s->m_Vertices.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(s->m_Vertices[i].point.x, float(i % 3) * 20) << i;
    // i / 3 is an integer division done before the cast and gives the row, as i % 3 gives the
    // column; a step of 51 raw units is 20 decoded.
    EXPECT_EQ(s->m_Vertices[i].point.y, float(i / 3) * 20) << i;
  }
  // A row cut off by the end of the data is dropped.
  auto cut = LoadShading<ShadingLatticeGouraud>(f, f.AddStream(dict, p.Bytes().substr(0, 22)));
  ASSERT_TRUE(cut);
  // 22 bytes hold seven whole vertices and one spare byte. Two rows of three are complete, so the
  // seventh vertex goes with its unfinished row.
  EXPECT_EQ(cut->m_Vertices.size(), 6u);
  // A damaged row length far beyond the data reads what is there and keeps no
  // row: nothing is allocated for vertices the stream does not hold.
  const std::string huge =
      "<< /ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2147483647"
      " /Decode [0 100 0 100 0 1] >>";
  auto damaged = LoadShading<ShadingLatticeGouraud>(f, f.AddStream(huge, p.Bytes()));
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->m_Vertices.empty());
}

// One patch record: flag, coordinates (x, y raw 8-bit pairs), gray colours.
std::string PatchRecord(int flag, const std::vector<std::pair<unsigned, unsigned>>& points,
                        const std::vector<unsigned>& colors) {
  // Every record has a Packer of its own and so starts on a byte boundary; the returned strings
  // can simply be joined to form a stream.
  Packer p;
  p.Put(unsigned(flag), 8);
  for (auto [x, y] : points) {
    p.Put(x, 8);
    p.Put(y, 8);
  }
  for (unsigned c : colors) p.Put(c, 8);
  return p.Bytes();
}

TEST(MeshShading, CoonsAndTensorPatches) {
  ResourceFile f;
  // The square 0..3: p00 (0, 0), p03 (3, 0), p33 (3, 3), p30 (0, 3), the
  // sides at the thirds.
  auto u = [](int v) { return unsigned(v); };
  // The twelve boundary points run once around the patch from p00, which is their order in the
  // stream. Decoded patches keep 16 points in a grid of four by four, with pRC at index 4 x R + C,
  // so p03 is 3, p33 is 15 and p30 is 12.
  const std::vector<std::pair<unsigned, unsigned>> square = {
      {u(0), u(0)}, {u(1), u(0)}, {u(2), u(0)}, {u(3), u(0)},  // p00 p01 p02 p03
      {u(3), u(1)}, {u(3), u(2)}, {u(3), u(3)},                // p13 p23 p33
      {u(2), u(3)}, {u(1), u(3)}, {u(0), u(3)},                // p32 p31 p30
      {u(0), u(2)}, {u(0), u(1)}};                             // p20 p10
  // The decoded range equals the raw 8-bit range, so coordinates come out as the numbers put in.
  const std::string decode = "/Decode [0 255 0 255 0 1]";
  const std::string dict = "<< /ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " + decode + " >>";
  // A second patch sharing the first one's p33..p30 edge and c2, c3.
  std::vector<std::pair<unsigned, unsigned>> rest(square.begin() + 4, square.end());
  // A patch with flag 1, 2 or 3 takes four points and two colours from the one before, so its
  // record holds eight points and two colours. The last record has only one colour and therefore
  // ends too early.
  const std::string data = PatchRecord(0, square, {10, 20, 30, 40}) + PatchRecord(2, rest, {50, 60}) +
                           PatchRecord(5, rest, {1, 2}) + PatchRecord(1, rest, {7});  // flag 5 dropped; cut off
  auto s = LoadShading<ShadingCoonsPatch>(f, f.AddStream(dict, data));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->m_Patches.size(), 2u);
  const auto& first = *s->m_Patches[0];
  // A Coons stream holds no interior points, so the decoder has to work them out from the
  // boundary. With straight, evenly divided sides they fall on the grid: index 5 is row 1, column
  // 1, at (1, 1). The tolerance allows for rounding in that calculation.
  const struct {
    int index;
    float x, y;
  } inner[] = {{5, 1, 1}, {6, 2, 1}, {9, 1, 2}, {10, 2, 2}};
  for (const auto& c : inner) {
    EXPECT_NEAR(first.points[size_t(c.index)].x, c.x, 1e-5) << c.index;
    EXPECT_NEAR(first.points[size_t(c.index)].y, c.y, 1e-5) << c.index;
  }
  const auto& second = *s->m_Patches[1];
  // The second patch begins along the shared edge in the direction p33 to p30, so its points 0 to
  // 3 are the first one's 15, 14, 13 and 12. They are compared exactly because shared points are
  // taken over, not computed.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(second.points[size_t(j)].x, first.points[size_t(15 - j)].x) << j;
    EXPECT_EQ(second.points[size_t(j)].y, first.points[size_t(15 - j)].y) << j;
  }
  EXPECT_EQ(second.colors[0], first.colors[2]);
  EXPECT_EQ(second.colors[1], first.colors[3]);
  // The two colours in the record itself follow the two shared ones, so 50 lands at index 2.
  EXPECT_NEAR(second.colors[2][0], 50.0f / 255, 1e-6);

  // Type 7 reads its four interior points; flag 1 as the first patch is dropped.
  std::vector<std::pair<unsigned, unsigned>> tensor = square;
  // The interior points also run around the patch: p11, p12, p22, p21. The third therefore belongs
  // at index 10 and the fourth at 9; storing them in reading order would swap the two. Values of 9
  // and 18 cannot be confused with the 1 and 2 a Coons patch would derive.
  tensor.insert(tensor.end(), {{9, 9}, {18, 9}, {18, 18}, {9, 18}});
  const std::string tensorDict =
      "<< /ShadingType 7 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " + decode + " >>";
  std::vector<std::pair<unsigned, unsigned>> restTensor(tensor.begin() + 4, tensor.end());
  // The dropped record has twelve points and two colours that must still be read past, or the
  // patch after it would be decoded from the wrong byte.
  auto t = LoadShading<ShadingTensorPatch>(
      f, f.AddStream(tensorDict, PatchRecord(1, restTensor, {1, 2}) + PatchRecord(0, tensor, {1, 2, 3, 4})));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->m_Patches.size(), 1u);
  EXPECT_EQ(t->m_Patches[0]->points[5].x, 9.0f);   // p11
  EXPECT_EQ(t->m_Patches[0]->points[6].x, 18.0f);  // p12
  EXPECT_EQ(t->m_Patches[0]->points[10].y, 18.0f);  // p22
  EXPECT_EQ(t->m_Patches[0]->points[9].y, 18.0f);  // p21
  EXPECT_EQ(t->m_Patches[0]->points[9].x, 9.0f);

  // With a Function, one value per corner.
  auto withFunction = LoadShading<ShadingCoonsPatch>(
      f, f.AddStream("<< /ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " + decode + " " +
                         kFunction + " >>",
                     PatchRecord(0, square, {10, 20, 30, 40})));
  ASSERT_EQ(withFunction->m_Patches.size(), 1u);
  EXPECT_EQ(withFunction->m_Patches[0]->colors[3].size(), 1u);
}

TEST(MeshShading, BadInputIsRefused) {
  ResourceFile f;
  // Sound data, so a refusal can only come from the dictionary.
  const std::string vertices = FreeForm({{0, {0, 0, 0}}, {0, {1, 1, 1}}, {0, {2, 2, 2}}});
  // Every entry breaks one rule: a bit width of 0 or not in the accepted set, a missing or
  // real-valued BitsPerFlag or BitsPerCoordinate, a Decode of the wrong length, a colour space or
  // function that does not load, or a row length missing or below 2. DeviceRGB needs two
  // coordinate pairs and three colour pairs in Decode, ten numbers, and is given six.
  const struct {
    int type;
    std::string dict;
  } cases[] = {
      {4, MeshDict(4, "", 0)},
      {4, MeshDict(4, "", 33)},
      {4, MeshDict(4, "", 8, 3)},
      {4, "<< /ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] >>"},
      {4, "<< /ShadingType 4 /BitsPerCoordinate 8.0 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] >>"},
      {4, "<< /ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 32 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] >>"},
      {4, "<< /ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1] >>"},
      {4, "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
          " /Decode [0 1 0 1 0 1] >>"},
      {4, MeshDict(4, "/ColorSpace /NoSuchSpace")},
      {4, MeshDict(4, "/Function << /FunctionType 7 >>")},
      {5, "<< /ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 1 /Decode [0 1 0 1 0 1] >>"},
      {5, "<< /ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] >>"},
      {6, MeshDict(6, "", 8, 0)},
      {7, MeshDict(7, "", 64)},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureCode(f, f.AddStream(c.dict, vertices)), kShadingErrorCode) << c.dict;

  // Truncated data: the cut-off record is dropped, the rest decodes.
  const std::string two = FreeForm({{0, {0, 0, 0}}, {0, {1, 1, 1}}, {0, {2, 2, 2}}, {1, {3, 3, 3}}});
  // The four records take four bytes each. Below 12 bytes there is no whole triangle, from 12 to
  // 15 there is one, and the full 16 add a second through flag 1, making six vertices. Length 0 is
  // included: an empty stream still loads, with no vertices.
  for (size_t cut = 0; cut <= two.size(); ++cut) {
    auto s = LoadShading<ShadingFreeGouraud>(f, f.AddStream(MeshDict(4, ""), two.substr(0, cut)));
    ASSERT_TRUE(s) << cut;
    EXPECT_EQ(s->m_Vertices.size(), cut < 12 ? 0u : cut < 16 ? 3u : 6u) << cut;
  }
}

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// cairo writes mesh patterns as tensor-product patch shadings: the decoded
// corners, colours and edge points are the ones the patches were made of.
TEST(MeshShading, CairoMeshPatternsDecodeToTheirPatches) {
  // The process id keeps test runs going on at the same time from writing to one file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("orlo-mesh-" + std::to_string(getpid()) + ".pdf")).string();
  struct Corner {
    double x, y, r, g, b;
  };
  // The first patch is a slanted quadrilateral and the second an upright rectangle. The order of
  // the corners is the order in which their sides are drawn.
  const Corner corners[2][4] = {{{10, 10, 1, 0, 0}, {110, 20, 0, 1, 0}, {120, 90, 0, 0, 1}, {15, 80, 1, 1, 0}},
                                {{130, 10, 0, 0, 0}, {190, 10, 1, 1, 1}, {190, 60, 0.5, 0.25, 0}, {130, 60, 0, 0.5, 1}}};
  {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 200, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (const auto& patch : corners) {
      cairo_mesh_pattern_begin_patch(mesh);
      cairo_mesh_pattern_move_to(mesh, patch[0].x, patch[0].y);
      // Three lines are enough: ending the patch closes the fourth side with a straight one.
      // Corner colours can be set only while the patch is open.
      for (int i = 1; i < 4; ++i) cairo_mesh_pattern_line_to(mesh, patch[i].x, patch[i].y);
      for (int i = 0; i < 4; ++i)
        cairo_mesh_pattern_set_corner_color_rgb(mesh, unsigned(i), patch[i].r, patch[i].g, patch[i].b);
      cairo_mesh_pattern_end_patch(mesh);
    }
    cairo_set_source(cr, mesh);
    cairo_paint(cr);
    cairo_pattern_destroy(mesh);
    cairo_destroy(cr);
    // The PDF is completed when the last hold on the surface goes. The context holds it too, so
    // both have to be destroyed before the file is opened below.
    cairo_surface_destroy(surface);
  }
  testing::BareDocument document(path);
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<Repository> repository = document.MakeRepository();
  std::shared_ptr<ShadingTensorPatch> shading;
  // The number of the shading object is cairo's choice, so the low object numbers are tried in
  // turn until one loads as a tensor patch.
  for (uint32_t n = 1; n < 64 && !shading; ++n) {
    const auto* stream = file.GetObjByID(n)->GetDirect<PDFObjectStream>(file);
    // Streams of other kinds, such as page content, are passed over before a load is tried.
    if (!stream || !stream->GetDict()->Find("ShadingType")) continue;
    const PDFObjectReference ref(n, 0);
    shading = std::dynamic_pointer_cast<ShadingTensorPatch>(repository->LoadShadingResource(&ref, nullptr));
  }
  ASSERT_TRUE(shading);
  EXPECT_EQ(shading->m_ColorSpace->GetFamily(), kFamilyDeviceRGB);
  ASSERT_EQ(shading->m_Patches.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const ShadingPatch::Patch& patch = *shading->m_Patches[k];
    // Each PDF corner (p00, p03, p33, p30 with c0 to c3) is one of cairo's.
    const int at[4] = {0, 3, 15, 12};
    // Corners are matched by position, so the patch may start at any corner and run either way
    // round. What must hold is that the colour at index i belongs to the corner found for i.
    for (int i = 0; i < 4; ++i) {
      const Math::Point& p = patch.points[size_t(at[i])];
      const Corner* match = nullptr;
      // The corners of one patch lie at least 50 units apart, so the small tolerance can match
      // only one. No y flip is applied: the points are expected in the coordinates given to cairo.
      for (const Corner& c : corners[k])
        if (std::fabs(p.x - c.x) < 1e-3 && std::fabs(p.y - c.y) < 1e-3) match = &c;
      ASSERT_TRUE(match) << p.x << " " << p.y;
      ASSERT_EQ(patch.colors[size_t(i)].size(), 3u);
      EXPECT_NEAR(patch.colors[size_t(i)][0], match->r, 1e-3);
      EXPECT_NEAR(patch.colors[size_t(i)][1], match->g, 1e-3);
      EXPECT_NEAR(patch.colors[size_t(i)][2], match->b, 1e-3);
    }
    // Straight sides: the edge points at the thirds.
    const Math::Point &p00 = patch.points[0], &p03 = patch.points[3];
    // One coordinate is checked at each third. If p00 is (10, 10) and p03 is (110, 20), point 1
    // has x = 43.33 and point 2 has y = 16.67.
    EXPECT_NEAR(patch.points[1].x, p00.x + (p03.x - p00.x) / 3, 1e-3);
    EXPECT_NEAR(patch.points[2].y, p00.y + 2 * (p03.y - p00.y) / 3, 1e-3);
  }
  // After a failure the PDF stays in the temporary directory.
  if (!HasFailure()) std::filesystem::remove(path);
}

}  // namespace
}  // namespace Core
