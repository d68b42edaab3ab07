// Mesh shadings (types 4 to 7): the bit reader and the decoders that turn the
// stream's packed data into whole triangles, a lattice of rows or a list of patches
// when the shading is loaded.
#include <algorithm>
#include <cmath>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/bytestreams/ByteStreams.h"
#include "functions/Function.h"
#include "resources/ColorSpace.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "util/Exception.h"

namespace Core {

namespace {

[[noreturn]] void Fail(const char* message = "Error while loading shading") {
  // Does not return, so callers use the stream, widths and sizes they have just tested without an
  // else branch.
  throw Exception(message, kShadingErrorCode);
}

bool OneOf(int value, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (value == a) return true;
  return false;
}

// A raw value of the width whose maximum is m onto [lo, hi].
float Map(unsigned raw, float m, float lo, float hi) {
  // The two ends are returned as they are, free of rounding, and m is at least 1, so the division
  // is defined. The topmost 32-bit values round to the same float as m, and the >= gives them hi.
  // In between, raw 51 of 255 on [0, 10] gives 0 + 51 * 10 / 255 = 2.
  if (raw == 0) return lo;
  if (float(raw) >= m) return hi;
  return lo + float(raw) * (hi - lo) / m;
}

// 8 bits give 255. The shift is done in 64 bits because a width of 32 would overflow a 32-bit one;
// that maximum then rounds to 4294967296 as a float.
float Maximum(int bits) { return float((uint64_t(1) << bits) - 1); }

// The entries shared by the four meshes; the object is a stream.
struct MeshEntries {
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  int bitsPerFlag = 0;
  // Pairs of lower and upper bound: x, y, then one pair for each colour value.
  std::vector<float> decode;
  std::shared_ptr<Function> function;
  int valuesPerVertex = 0;
};

MeshEntries ReadMeshEntries(const PDFObjectDict& dict, PDFFile& file, const std::shared_ptr<ColorSpace>& colorSpace,
                            bool flags) {
  MeshEntries e;
  e.bitsPerCoordinate = PDFObjectLoad::GetPDFObjectInt(dict.Find("BitsPerCoordinate"), file);
  e.bitsPerComponent = PDFObjectLoad::GetPDFObjectInt(dict.Find("BitsPerComponent"), file);
  // Without flags the width stays 0 and is not checked.
  if (flags) e.bitsPerFlag = PDFObjectLoad::GetPDFObjectInt(dict.Find("BitsPerFlag"), file);
  // Other widths would make no progress through the data, or overflow.
  if (!OneOf(e.bitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32}) ||
      !OneOf(e.bitsPerComponent, {1, 2, 4, 8, 12, 16}) || (flags && !OneOf(e.bitsPerFlag, {2, 4, 8})))
    Fail();
  e.decode = PDFObjectLoad::LoadDecodeData(dict.Find("Decode"), file);
  if (PDFObject* f = dict.Find("Function")) {
    e.function = Function::Load(f, file);
    // The data hold parameters for a function that is not there.
    if (!e.function) Fail();
  }
  // With a function a vertex carries one parameter instead of colour components, so the colour
  // space is not asked for a count.
  if (e.function) e.valuesPerVertex = 1;
  else if (colorSpace) e.valuesPerVertex = colorSpace->GetComponentsCount();
  else Fail();
  // LoadVertex and LoadColor index decode without a check of their own and rely on this one. Three
  // components need 4 + 2 * 3 = 10 numbers, a function's single parameter 6. Further numbers are
  // ignored.
  if (e.valuesPerVertex <= 0 || e.decode.size() < size_t(4 + 2 * e.valuesPerVertex)) Fail();
  return e;
}

// The triangle and patch meshes keep the same entries.
template <class Mesh>
void TakeMeshEntries(Mesh& mesh, MeshEntries e) {
  mesh.m_BitsPerCoordinate = e.bitsPerCoordinate;
  mesh.m_BitsPerComponent = e.bitsPerComponent;
  mesh.m_BitsPerFlag = e.bitsPerFlag;
  mesh.m_Decode = std::move(e.decode);
  mesh.m_Function = std::move(e.function);
  // Worked out once here from the widths just set, as Map needs them for each value read.
  mesh.m_CoordinateMax = Maximum(mesh.m_BitsPerCoordinate);
  mesh.m_ComponentMax = Maximum(mesh.m_BitsPerComponent);
  mesh.m_ColorValuesPerVertex = e.valuesPerVertex;
}

// Follows a reference to the object behind it; null for no object or one that is not a stream. The
// pointer is borrowed, and const is cast away because the callers open the stream and free its
// buffer through it.
PDFObjectStream* StreamOf(const PDFObject* object, PDFFile& file) {
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Stream) return nullptr;
  return const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(direct));
}

}  // namespace

// Bit reader

ShadingBitBuffer::ShadingBitBuffer(std::shared_ptr<InputStream> source) : m_Source(std::move(source)) {
  // One byte is kept read ahead, with -1 standing for the end of the data, so the end is known
  // before a read runs into it.
  m_LookAhead = NextByte();
}

int16_t ShadingBitBuffer::NextByte() {
  uint8_t byte;
  if (!m_Source || m_Source->Read(&byte, 1) != 1) return -1;
  return int16_t(byte);
}

// Takes n bits, highest first, and returns 1, or 0 for a width out of range or when the data end
// first; *out is then left as it was. From the bytes AB CD, Read(12) gives ABC and leaves 4 bits
// pending, which Read(4) returns as D.
int ShadingBitBuffer::Read(int n, unsigned* out) {
  if (n < 0 || n > 32) return 0;
  if (m_Pending >= n) {
    const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    *out = unsigned((uint32_t(m_Current) >> (m_Pending - n)) & mask);
    m_Pending -= n;
    return 1;
  }
  // The pending bits are the low ones of m_Current. They become the top of the result, and whole
  // bytes are added below them.
  uint64_t value = m_Pending ? (uint32_t(m_Current) & ((1u << m_Pending) - 1)) : 0;
  n -= m_Pending;
  m_Pending = 0;
  while (n > 0) {
    m_Current = m_LookAhead;
    m_LookAhead = NextByte();
    if (m_Current < 0) {
      m_Pending = 0;
      m_Current = 0;
      return 0;
    }
    // The last byte is used in part: its top n bits end the value and the other 8 - n stay pending
    // for the next call.
    if (n < 8) {
      value = (value << n) | (uint32_t(m_Current) >> (8 - n));
      m_Pending = 8 - n;
      n = 0;
    } else {
      value = (value << 8) | uint32_t(m_Current);
      n -= 8;
    }
  }
  *out = unsigned(value);
  return 1;
}

// Triangle meshes

void ShadingGouraud::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  PDFFile& file = *repository.GetPdfFile();
  PDFObjectStream* stream = StreamOf(object, file);
  if (!stream) Fail("Error while loading shading FreeGouraud");
  // Has to come before the entries are read: without a function the number of values per vertex
  // comes from m_ColorSpace.
  Shading::DoLoad(object, repository, pages);
  TakeMeshEntries(*this, ReadMeshEntries(*stream->GetDict(), file, m_ColorSpace, HasFlags()));
  m_Vertices.clear();
  LoadAllVertices(stream, file);
}

// Calls the subclass's record reader until the data run out. A record that yields nothing is
// passed over; the loop still moves on because each call reads at least one field of nonzero
// width.
void ShadingGouraud::LoadAllVertices(PDFObjectStream* stream, PDFFile& file) {
  std::shared_ptr<InputStream> input = stream->OpenRead(file, Stream_Buffer_Decoded);
  if (!input) Fail();
  ShadingBitBuffer bits(input);
  while (!bits.AtEnd()) LoadVertices(&bits);
  stream->Free_Buf();
}

// On false the vertex may be half filled, and the callers drop it.
bool ShadingGouraud::LoadVertex(ShadingBitBuffer* bits, Vertex* vertex) {
  unsigned x, y;
  if (!bits->Read(m_BitsPerCoordinate, &x) || !bits->Read(m_BitsPerCoordinate, &y)) return false;
  vertex->point = Math::Point(Map(x, m_CoordinateMax, m_Decode[0], m_Decode[1]),
                              Map(y, m_CoordinateMax, m_Decode[2], m_Decode[3]));
  vertex->values.resize(size_t(m_ColorValuesPerVertex));
  for (int i = 0; i < m_ColorValuesPerVertex; ++i) {
    unsigned c;
    if (!bits->Read(m_BitsPerComponent, &c)) return false;
    // The first four numbers of m_Decode belong to x and y, so value 2 uses numbers 8 and 9.
    vertex->values[size_t(i)] = Map(c, m_ComponentMax, m_Decode[size_t(4 + 2 * i)], m_Decode[size_t(5 + 2 * i)]);
  }
  return true;
}

// Each record adds a whole triangle or nothing, so the size of m_Vertices stays a multiple of
// three. va_, vb_ and vc_ keep the last triangle for the records that extend it.
void ShadingFreeGouraud::LoadVertices(ShadingBitBuffer* bits) {
  bits->Align();
  unsigned flag;
  if (!bits->Read(m_BitsPerFlag, &flag)) return;
  if (flag > 2) return;  // no vertex follows; the next record starts at the next byte
  Vertex d;
  if (!LoadVertex(bits, &d)) return;  // cut off by the end of the data
  if (flag == 0) {
    Vertex b, c;
    // The second and third vertex of a new triangle carry flags too. They must be read to reach
    // the coordinates, but their values do not matter.
    unsigned unused;
    bits->Align();
    if (!bits->Read(m_BitsPerFlag, &unused) || !LoadVertex(bits, &b)) return;
    bits->Align();
    if (!bits->Read(m_BitsPerFlag, &unused) || !LoadVertex(bits, &c)) return;
    m_Vertices.push_back(d);
    m_Vertices.push_back(b);
    m_Vertices.push_back(c);
    va_ = d;
    vb_ = b;
    vc_ = c;
    haveTriangle_ = true;
    return;
  }
  // Flags 1 and 2 share an edge of the last triangle: none before the first.
  if (!haveTriangle_) return;
  // After a triangle A, B, C, a vertex D with flag 1 adds C, B, D and leaves B, C, D as the last
  // triangle; with flag 2 it adds C, A, D and leaves A, C, D.
  const Vertex& shared = flag == 1 ? vb_ : va_;
  m_Vertices.push_back(vc_);
  m_Vertices.push_back(shared);
  m_Vertices.push_back(d);
  // shared refers to va_ or vb_ itself, so its value is copied before those are overwritten.
  Vertex first = shared;
  va_ = std::move(first);
  vb_ = vc_;
  vc_ = d;
}

void ShadingLatticeGouraud::DoLoad(const PDFObject* object, Repository& repository,
                                   std::shared_ptr<PageRepository> pages) {
  PDFFile& file = *repository.GetPdfFile();
  PDFObjectStream* stream = StreamOf(object, file);
  if (!stream) Fail("Error while loading shading ShadingLatticeGouraud");
  // Read before the base class loads, because that load already calls LoadVertices, which needs
  // the row length. With a length of 0 LoadVertices would consume nothing and the loop over the
  // data would not end.
  m_VerticesPerRow = PDFObjectLoad::GetPDFObjectInt(stream->GetDict()->Find("VerticesPerRow"), file);
  if (m_VerticesPerRow < 2) Fail();
  ShadingGouraud::DoLoad(object, repository, std::move(pages));
}

void ShadingLatticeGouraud::LoadVertices(ShadingBitBuffer* bits) {
  bits->Align();
  // The row grows as its vertices are read: a damaged VerticesPerRow must not
  // size an allocation before the data shows it is there.
  std::vector<Vertex> row;
  row.reserve(static_cast<size_t>(std::min(m_VerticesPerRow, 1024)));
  for (int32_t k = 0; k < m_VerticesPerRow; ++k) {
    Vertex v;
    if (!LoadVertex(bits, &v)) return;  // a row cut off by the end of the data
    row.push_back(std::move(v));
  }
  // Only complete rows are added, so row r starts at index r * m_VerticesPerRow.
  m_Vertices.insert(m_Vertices.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
}

// Patch meshes

void ShadingPatch::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  PDFFile& file = *repository.GetPdfFile();
  PDFObjectStream* stream = StreamOf(object, file);
  if (!stream) return;
  Shading::DoLoad(object, repository, pages);
  // Patch records of both kinds begin with a flag, so its width is required here.
  TakeMeshEntries(*this, ReadMeshEntries(*stream->GetDict(), file, m_ColorSpace, true));
  m_Patches.clear();
  LoadAllPatches(stream, file);
}

void ShadingPatch::LoadAllPatches(PDFObjectStream* stream, PDFFile& file) {
  std::shared_ptr<InputStream> input = stream->OpenRead(file, Stream_Buffer_Decoded);
  if (!input) Fail();
  ShadingBitBuffer bits(input);
  // A patch is stored before the next one is read, since LoadPatch takes shared edges from the
  // last one stored. Patches that come back null are skipped and lend no edge.
  while (!bits.AtEnd())
    if (std::shared_ptr<Patch> patch = LoadPatch(&bits)) m_Patches.push_back(std::move(patch));
  stream->Free_Buf();
}

bool ShadingPatch::LoadCoord(ShadingBitBuffer* bits, Math::Point* point) {
  unsigned x, y;
  if (!bits->Read(m_BitsPerCoordinate, &x) || !bits->Read(m_BitsPerCoordinate, &y)) return false;
  *point = Math::Point(Map(x, m_CoordinateMax, m_Decode[0], m_Decode[1]),
                       Map(y, m_CoordinateMax, m_Decode[2], m_Decode[3]));
  return true;
}

// Reads the colour of one corner, or the function's single parameter for it.
bool ShadingPatch::LoadColor(ShadingBitBuffer* bits, std::vector<float>* color) {
  color->resize(size_t(m_ColorValuesPerVertex));
  for (int i = 0; i < m_ColorValuesPerVertex; ++i) {
    unsigned c;
    if (!bits->Read(m_BitsPerComponent, &c)) return false;
    (*color)[size_t(i)] = Map(c, m_ComponentMax, m_Decode[size_t(4 + 2 * i)], m_Decode[size_t(5 + 2 * i)]);
  }
  return true;
}

// The 16 points form a 4 by 4 grid, with row i and column j at index 4 * i + j. The record gives
// the boundary points in a ring from 0 through 3, 15 and 12 back to 4, then the inner points of a
// tensor patch, then the corner colours.
std::shared_ptr<ShadingPatch::Patch> ShadingPatch::LoadPatch(ShadingBitBuffer* bits) {
  bits->Align();
  auto patch = std::make_shared<Patch>();
  auto& p = patch->points;
  auto& c = patch->colors;
  unsigned flag;
  if (!bits->Read(m_BitsPerFlag, &flag)) return nullptr;
  // A plain pointer is enough: m_Patches is not changed until this call has returned.
  const Patch* previous = m_Patches.empty() ? nullptr : m_Patches.back().get();
  // Flags 1 to 3 share an edge of the previous patch; above 3 none is given.
  const bool dropped = flag > 3 || (flag != 0 && !previous);
  if (flag == 0) {
    for (int j = 0; j < 4; ++j)
      if (!LoadCoord(bits, &p[size_t(j)])) return nullptr;
  } else if (!dropped) {
    // One row for each of the flags 1 to 3: flag 2 makes points 15, 14, 13, 12 of the previous
    // patch the points 0 to 3 of this one.
    const int edges[3][4] = {{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
    for (int j = 0; j < 4; ++j) p[size_t(j)] = previous->points[size_t(edges[flag - 1][j])];
  }
  // A patch that will be dropped is read on as well, so that the next record is looked for behind
  // its data and not in the middle of them.
  for (int index : {7, 11, 15, 14, 13, 12, 8, 4})
    if (!LoadCoord(bits, &p[size_t(index)])) return nullptr;
  if (IsTensor()) {
    // The inner points follow each other round the centre, hence 10 before 9.
    for (int index : {5, 6, 10, 9})
      if (!LoadCoord(bits, &p[size_t(index)])) return nullptr;
  } else {
    auto at = [&](int i, int j) { return p[size_t(4 * i + j)]; };
    // A patch without inner points of its own gets them from its boundary. The weights add up to
    // 9, so the division makes them sum to one and the points move along with the patch. With x
    // equal to the column, point 5 gets (0 + 6 * 1 - 2 * 3 + 3 * 4 - 3) / 9 = 1, its even place in
    // the grid.
    auto inner = [&](Math::Point a, Math::Point b1, Math::Point b2, Math::Point c1, Math::Point c2, Math::Point d1,
                     Math::Point d2, Math::Point e) {
      return Math::Point((-4 * a.x + 6 * (b1.x + b2.x) - 2 * (c1.x + c2.x) + 3 * (d1.x + d2.x) - e.x) / 9,
                         (-4 * a.y + 6 * (b1.y + b2.y) - 2 * (c1.y + c2.y) + 3 * (d1.y + d2.y) - e.y) / 9);
    };
    // a is the corner nearest to the inner point and e the one opposite; the other three lines are
    // the same rule seen from the other corners.
    p[5] = inner(at(0, 0), at(0, 1), at(1, 0), at(0, 3), at(3, 0), at(3, 1), at(1, 3), at(3, 3));
    p[6] = inner(at(0, 3), at(0, 2), at(1, 3), at(0, 0), at(3, 3), at(3, 2), at(1, 0), at(3, 0));
    p[9] = inner(at(3, 0), at(3, 1), at(2, 0), at(3, 3), at(0, 0), at(0, 1), at(2, 3), at(0, 3));
    p[10] = inner(at(3, 3), at(3, 2), at(2, 3), at(3, 0), at(0, 3), at(0, 2), at(2, 0), at(0, 0));
  }
  if (flag == 0) {
    if (!LoadColor(bits, &c[0]) || !LoadColor(bits, &c[1])) return nullptr;
  } else if (!dropped) {
    // Colours 0 to 3 belong to points 0, 3, 15 and 12, so each pair lists the corners of the
    // matching row of edges. Flag 3 runs from point 12 to point 0 and takes colours 3 and 0.
    const int shared[3][2] = {{1, 2}, {2, 3}, {3, 0}};
    c[0] = previous->colors[size_t(shared[flag - 1][0])];
    c[1] = previous->colors[size_t(shared[flag - 1][1])];
  }
  if (!LoadColor(bits, &c[2]) || !LoadColor(bits, &c[3])) return nullptr;
  return dropped ? nullptr : patch;
}

}  // namespace Core
