// The clipboard record of an annotation and the handlers of the subtypes
// that travel in it. A paste reads the whole body before it creates the
// annotation, so that a record the reader refuses leaves nothing behind.
#include "annot_serialization.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "AnnotClipboardData.h"
#include "UniqueTempFile.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"

namespace BL {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr const char kWriteOp[] = "Write";
constexpr const char kReadOp[] = "Read";
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr const wchar_t kWrongType[] = L"Wrong annotation type";
constexpr const wchar_t kInvalidData[] = L"The data read from clipboard is invalid";
constexpr const wchar_t kNotInitialized[] = L"Not initialized";
constexpr const wchar_t kCreateFailed[] = L"An error occured while creation the annotation";

// Checked before the name's buffer is allocated, so a damaged length cannot ask for gigabytes.
constexpr uint32_t kMaxSubtypeName = 8192;
// Bounds the search for the terminator when an atom's name is written; a longer name is cut here.
constexpr std::size_t kMaxAtomName = 1024;
constexpr uint32_t kFromDocument = 0xFF000000u;
constexpr int32_t kNormalAppearance = 0;
constexpr uint32_t kCurrentState = 0xFFFFFFFFu;
constexpr int32_t kBeforeFirstPage = -1;
constexpr uint32_t kCreatedWithPage = 1;
constexpr int32_t kDefaultIntent = 0;
constexpr float kChannelMax = 255.0f;
// Strings are read in pieces of this size, so that a stream that cannot say
// how much it holds still costs no more memory than the bytes it gives.
constexpr std::size_t kReadPiece = 64 * 1024;

// The smallest number of bytes one element takes in the record, used to test a count against the
// data left. A point is two 4-byte floats, a quad four points, and a stroke at least its own point
// count. They must follow any change to the format.
constexpr std::size_t kU32 = 4;
constexpr uint32_t kPointSize = 8;
constexpr uint32_t kQuadSize = 32;
constexpr uint32_t kCharSize = 4;
constexpr uint32_t kByteSize = 1;
constexpr uint32_t kStrokeMinSize = 4;

constexpr SLMatrix kIdentity{1, 0, 0, 1, 0, 0};

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* op, uint32_t line) {
  throw ServiceObjectException(code, message, op, kSourceFile, line);
}

using ColorRef = ZUVI::_Detail::WrapperBase<_PDEColorRec*, ZUVI::_Detail::PDEColorTraits>;
using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

// Lowest byte first whatever the machine's own order: 0x11223344 is written as 44 33 22 11.
// TakeU32 is the counterpart.
void PutU32(std::ostream& out, uint32_t value) {
  const char bytes[kU32] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                            char((value >> 24) & 0xFF)};
  out.write(bytes, kU32);
}

// Copies the bit pattern, so a float comes back exactly as it was; reading it through a cast
// pointer would be undefined behaviour.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// ------------------------------------------------------------------ Writer

void Writer::Write(uint32_t value) { PutU32(out_, value); }
void Writer::Write(float value) { PutU32(out_, FloatBits(value)); }
// A flag takes a single byte, while the numbers take four.
void Writer::WriteFlag(bool value) { out_.put(value ? 1 : 0); }

// The length in bytes, then the bytes without a terminator: "Ink" takes 7 bytes, 03 00 00 00
// followed by the three letters.
void Writer::Write(const std::string& text) {
  PutU32(out_, static_cast<uint32_t>(text.size()));
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The length counts characters, and each takes four bytes whatever the size of wchar_t, so the
// record does not depend on the platform.
void Writer::Write(const std::wstring& text) {
  PutU32(out_, static_cast<uint32_t>(text.size()));
  for (wchar_t c : text) PutU32(out_, static_cast<uint32_t>(c));
}

// An atom without a name in the table writes an empty name.
void Writer::WriteAtom(uint32_t atom) {
  const char* name = "";
  if (SLGetStringFromAtom(atom, &name) != 0 || !name) name = "";
  Write(std::string(name, strnlen(name, kMaxAtomName)));
}

// The fields have no tags in the record; here and in the other compound types the order must be
// the one the matching Read uses.
void Writer::Write(const SLRectF& rect) {
  for (float v : {rect.x1, rect.y1, rect.x2, rect.y2}) Write(v);
}
void Writer::Write(const SLPointF& point) {
  Write(point.x);
  Write(point.y);
}
void Writer::Write(const SLQuad& quad) {
  for (const SLPointF& p : {quad.p1, quad.p2, quad.p3, quad.p4}) Write(p);
}
void Writer::Write(const SLMatrix& m) {
  for (float v : {m.a, m.b, m.c, m.d, m.h, m.v}) Write(v);
}
// The whole dash array is written, whatever dashCount says, which gives the style a fixed length.
// The reader relies on that to find the field behind it.
void Writer::Write(const PDAnnotBorderStyle& style) {
  Write(style.width);
  Write(static_cast<uint32_t>(style.style));
  Write(style.dashCount);
  for (float d : style.dashes) Write(d);
}
void Writer::Write(const PDAnnotBorder& border) {
  Write(border.horizontalRadius);
  Write(border.verticalRadius);
  Write(border.width);
  Write(border.dashCount);
  for (float d : border.dashes) Write(d);
}

// ------------------------------------------------------------------ Reader

bool Reader::Take(void* bytes, std::size_t count) {
  // All or nothing: the target changes only when every byte was there, so callers keep their
  // preset value on a short read. Requests larger than an SLQuad are refused without reading.
  if (!in_.good()) return false;
  char buffer[sizeof(SLQuad)];
  if (count > sizeof buffer) return false;
  in_.read(buffer, static_cast<std::streamsize>(count));
  if (static_cast<std::size_t>(in_.gcount()) != count) return false;
  std::memcpy(bytes, buffer, count);
  return true;
}

// Gives 0 when fewer than four bytes are left. The short read also puts the stream in a failed
// state, so the numbers after it come out as 0 too and a cut record raises nothing at this point.
uint32_t Reader::TakeU32() {
  unsigned char b[kU32] = {};
  if (!Take(b, kU32)) return 0;
  // The bytes are widened before the shift; as plain int a high byte of 0x80 or more would be
  // shifted into the sign.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Bytes between the read position and the end: 60 for a stream of 100 bytes read up to 40. A
// stream in a failed state has 0 left. One that cannot seek gives the largest value, so that no
// count is refused on its account.
uint64_t Reader::Left() {
  if (!in_.good()) return 0;
  std::streambuf* buffer = in_.rdbuf();
  if (!buffer) return 0;
  const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == std::streampos(-1)) return std::numeric_limits<uint64_t>::max();
  const auto end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
  // Finding the end moved the position; without this step the next read would start at the end.
  buffer->pubseekpos(here, std::ios::in);
  if (end == std::streampos(-1) || end < here) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(end - here);
}

void Reader::RefuseLongerThanLeft(uint64_t bytes) {
  if (bytes > Left()) Fail(SOResult::kInvalidArgument, kInvalidData, kReadOp, __LINE__);
}

// Reads a count and raises when that many elements of the smallest size cannot fit in the rest of
// the data. Callers size their vectors with the result, so the test must come before the
// allocation.
uint32_t Reader::ReadCount(uint32_t elementSize) {
  const uint32_t count = TakeU32();
  // Multiplied in 64 bits: 0x20000000 points of 8 bytes make 0x100000000, which in 32 bits would
  // be 0 and pass.
  RefuseLongerThanLeft(uint64_t(count) * elementSize);
  return count;
}

void Reader::Read(uint32_t& value) { value = TakeU32(); }
void Reader::Read(float& value) { value = BitsFloat(TakeU32()); }

// Any byte but 0 counts as true; a missing byte gives false.
void Reader::ReadFlag(bool& value) {
  unsigned char b = 0;
  value = Take(&b, 1) && b != 0;
}

// Reads straight from the stream, since Take is limited to small values. A length of 150000 comes
// in pieces of 65536, 65536 and 18928, the string growing only as each piece is due.
void Reader::Read(std::string& text) {
  text.clear();
  const uint32_t length = ReadCount(kByteSize);
  while (text.size() < length) {
    const std::size_t piece = std::min<std::size_t>(kReadPiece, length - text.size());
    const std::size_t at = text.size();
    text.resize(at + piece);
    in_.read(&text[at], static_cast<std::streamsize>(piece));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
    // The characters the data does not hold stay zero, as the string was
    // made of zero characters.
    if (got < piece) {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(at + got), text.end(), '\0');
      text.resize(length, '\0');
      return;
    }
  }
}

void Reader::Read(std::wstring& text) {
  text.clear();
  const uint32_t length = ReadCount(kCharSize);
  text.reserve(length);
  // Characters missing from the data come as zeros from TakeU32, so the text keeps the length
  // announced.
  for (uint32_t i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(TakeU32()));
}

// The record carries the name, and the atom is looked up again here. It stays kNoAtom when the
// lookup fails.
void Reader::ReadAtom(uint32_t& atom) {
  std::string name;
  Read(name);
  atom = SL::kNoAtom;
  uint32_t found = SL::kNoAtom;
  if (SLGetAtomFromString(name.c_str(), &found) == 0) atom = found;
}

void Reader::Read(SLRectF& rect) {
  rect = SLRectF{0, 0, 0, 0};
  for (float* v : {&rect.x1, &rect.y1, &rect.x2, &rect.y2}) Read(*v);
}
void Reader::Read(SLPointF& point) {
  Read(point.x);
  Read(point.y);
}
void Reader::Read(SLQuad& quad) {
  for (SLPointF* p : {&quad.p1, &quad.p2, &quad.p3, &quad.p4}) Read(*p);
}
// Taken in one piece, unlike the other compound types: a cut matrix gives the identity, whereas
// reading field by field could leave some entries at zero and flatten whatever it is applied to.
void Reader::Read(SLMatrix& m) {
  m = kIdentity;
  SLMatrix got{};
  // Must list the entries in the order in which the writer puts them out.
  float* fields[] = {&got.a, &got.b, &got.c, &got.d, &got.h, &got.v};
  unsigned char bytes[sizeof(SLMatrix)] = {};
  if (!Take(bytes, sizeof bytes)) return;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const unsigned char* b = bytes + i * kU32;
    *fields[i] = BitsFloat(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  m = got;
}
void Reader::Read(PDAnnotBorderStyle& style) {
  style = PDAnnotBorderStyle{};
  Read(style.width);
  // Read through a local because the stored field is signed and there is only an unsigned Read.
  uint32_t kind = 0;
  Read(kind);
  style.style = static_cast<int32_t>(kind);
  Read(style.dashCount);
  for (float& d : style.dashes) Read(d);
}
void Reader::Read(PDAnnotBorder& border) {
  border = PDAnnotBorder{};
  Read(border.horizontalRadius);
  Read(border.verticalRadius);
  Read(border.width);
  Read(border.dashCount);
  for (float& d : border.dashes) Read(d);
}

// ---------------------------------------------------------------- handlers

namespace {

// What every writer fetches: getter results are not tested, the preset
// value is written when a getter fails.
SLRectF RectOf(_PDAnnotRec* annot) {
  SLRectF rect{0, 0, 0, 0};
  ZUVI_DOC(PDAnnotGetRect)(annot, &rect);
  return rect;
}

uint32_t ColorOf(_PDAnnotRec* annot) {
  uint32_t color = 0;
  ZUVI_DOC(PDAnnotGetColor)(annot, &color);
  return color;
}

float OpacityOf(_PDAnnotRec* annot) {
  float opacity = 0;
  ZUVI_DOC(PDMarkupAnnotGetOpacity)(annot, &opacity);
  return opacity;
}

// Asks for the length first and then fills a buffer of that size; empty contents skip the second
// call.
std::wstring ContentsOf(_PDAnnotRec* annot) {
  uint32_t length = 0;
  ZUVI_DOC(PDAnnotGetContents)(annot, nullptr, 0, &length);
  std::wstring text(length, L'\0');
  if (length == 0) return text;
  uint32_t got = 0;
  // A fresh string of zeros, so that a buffer the failed call has partly filled does not get into
  // the record.
  if (ZUVI_DOC(PDAnnotGetContents)(annot, text.data(), length, &got) != PDResultOK) return std::wstring(length, L'\0');
  return text;
}

// The interior colour as a colour value, or nothing when the annotation has
// none.
using InteriorGetter = int32_t (*)(_PDAnnotRec*, _PDEColorRec**);
// Writes one byte for no colour and five for a colour: the flag, then the value. ReadInterior must
// branch on the flag in the same way or all later fields shift.
void WriteInterior(Writer& w, _PDAnnotRec* annot, InteriorGetter get) {
  _PDEColorRec* raw = nullptr;
  get(annot, &raw);
  const ColorRef color(raw, true);
  w.WriteFlag(static_cast<bool>(color));
  if (!color) return;
  uint32_t rgb = 0;
  ZUVI_READ(PDEColorToRGB)(color.get(), kDefaultIntent, &rgb);
  // The top byte is filled: 0x336699 is written as 0xFF336699. ApplyInterior does not look at that
  // byte.
  w.Write(uint32_t(kFromDocument | rgb));
}

// Holds the colour between reading the body and creating the annotation, since the setter needs an
// annotation that exists.
struct Interior {
  bool present = false;
  uint32_t value = 0;
};
Interior ReadInterior(Reader& r) {
  Interior interior;
  r.ReadFlag(interior.present);
  if (interior.present) r.Read(interior.value);
  return interior;
}

using InteriorSetter = int32_t (*)(_PDAnnotRec*, _PDEColorRec*);
// Splits the value into channels from 0 to 1: 0xFF336699 gives 0.2, 0.4 and 0.6. Without a colour
// in the record, or when the model makes none, the setter is not called and the annotation keeps
// the interior it was created with.
void ApplyInterior(_PDAnnotRec* annot, const Interior& interior, InteriorSetter set) {
  if (!interior.present) return;
  const uint32_t v = interior.value;
  _PDEColorRec* raw = nullptr;
  ZUVI_WRITE(PDECreateColorRGB)
  (float((v >> 16) & 0xFF) / kChannelMax, float((v >> 8) & 0xFF) / kChannelMax, float(v & 0xFF) / kChannelMax, &raw);
  const ColorRef color(raw, true);
  if (color) set(annot, color.get());
}

void ApplyContents(_PDAnnotRec* annot, const std::wstring& contents) {
  ZUVI_DOC(PDAnnotSetContents)(annot, contents.c_str(), static_cast<uint32_t>(contents.size()));
}

// The Read methods that create an annotation call this first, so a document without a model raises
// before any of the body is consumed.
_PDDocRec* PdDocOf(const DocumentPtr& document) {
  _PDDocRec* doc = nullptr;
  if (document) document->GetPDDoc(&doc);
  if (!doc) Fail(SOResult::kFailed, kNotInitialized, kReadOp, __LINE__);
  return doc;
}

// The record holds bare pointers to the caller's strings and vectors, which must stay alive and
// unchanged until this returns. The wrapper is made before the result is tested, so a handle that
// comes with an error is wrapped too.
AnnotWrapper Create(_PDDocRec* doc, uint32_t subtype, const void* record) {
  _PDAnnotRec* raw = nullptr;
  const int32_t r = ZUVI_DOC(PDAnnotCreate)(doc, subtype, record, &raw);
  AnnotWrapper made(raw, true);
  if (r != PDResultOK) Fail(r, kCreateFailed, kReadOp, __LINE__);
  return made;
}

using SL::AtomOf;

// The body is the rectangle and the contents; colour and opacity do not travel.
class TextAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    w.Write(RectOf(annot.get()));
    w.Write(ContentsOf(annot.get()));
  }
  // The note's date is the paste's instant in UTC: a whole-hour offset
  // would move it in zones whose offset has minutes.
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDTextAnnotCreateParams p{};
    r.Read(p.rect);
    std::wstring contents;
    r.Read(contents);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 2 stand for March 2000.
    p.modDate = SLDateTime{uint16_t(utc.tm_year + 1900),
                           uint16_t(utc.tm_mon + 1),
                           uint16_t(utc.tm_mday),
                           uint16_t(utc.tm_hour),
                           uint16_t(utc.tm_min),
                           uint16_t(utc.tm_sec),
                           0};
    p.contents = contents.c_str();
    p.author = GetCurrentUserName();
    return Create(doc, AtomOf("Text"), &p);
  }
};

// The body is colour, opacity, the strokes, border style and contents. There is no rectangle: a
// paste gives the model just the points.
class InkAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(ColorOf(a));
    w.Write(OpacityOf(a));
    int32_t strokes = 0;
    // Unlike the other values, the strokes raise when they cannot be read; no preset is written in
    // their place.
    if (const int32_t r = ZUVI_DOC(PDInkAnnotGetInkPointListSize)(a, &strokes); r != PDResultOK)
      Fail(r, L"", kWriteOp, __LINE__);
    // A negative count is written as 0, which agrees with the loop below making no turn.
    w.Write(uint32_t(std::max(strokes, 0)));
    for (int32_t i = 0; i < strokes; ++i) {
      int32_t count = 0;
      // Only asks for the size; its result is not tested because the call that fetches the points
      // decides.
      ZUVI_DOC(PDInkAnnotGetInkPointsByIndex)(a, i, nullptr, 0, &count);
      std::vector<SLPointF> points(static_cast<std::size_t>(std::max(count, 0)));
      int32_t got = 0;
      if (const int32_t r =
              ZUVI_DOC(PDInkAnnotGetInkPointsByIndex)(a, i, points.data(), static_cast<uint32_t>(points.size()), &got);
          r != PDResultOK)
        Fail(r, L"", kWriteOp, __LINE__);
      // The count written must match the points that follow, or the reader would take the next
      // stroke for points. With 10 announced and 8 delivered, 8 are written.
      const std::size_t written = std::min(points.size(), static_cast<std::size_t>(std::max(got, 0)));
      w.Write(static_cast<uint32_t>(written));
      for (std::size_t k = 0; k < written; ++k) w.Write(points[k]);
    }
    PDAnnotBorderStyle style{};
    ZUVI_DOC(PDInkAnnotGetBorderStyle)(a, &style);
    w.Write(style);
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDInkAnnotCreateParams p{};
    r.Read(p.color);
    r.Read(p.opacity);
    // Each stroke has at least its own count, so a stroke count larger than a quarter of the bytes
    // left is refused before the vector is made.
    const uint32_t strokeCount = r.ReadCount(kStrokeMinSize);
    std::vector<std::vector<SLPointF>> strokes(strokeCount);
    for (auto& stroke : strokes) {
      stroke.resize(r.ReadCount(kPointSize));
      for (SLPointF& point : stroke) r.Read(point);
    }
    PDAnnotBorderStyle style{};
    r.Read(style);
    std::wstring contents;
    r.Read(contents);

    std::vector<PDInkList> lists;
    lists.reserve(strokes.size());
    // The lists only point into strokes, which must not be resized or go out of scope before
    // Create has returned.
    for (const auto& stroke : strokes) lists.push_back(PDInkList{stroke.data(), static_cast<uint32_t>(stroke.size())});
    p.strokes = lists.empty() ? nullptr : lists.data();
    p.strokeCount = strokeCount;
    p.author = GetCurrentUserName();
    // The creation record is given the width alone; the whole style is set on the annotation once
    // it exists.
    p.lineWidth = style.width;
    AnnotWrapper made = Create(doc, AtomOf("Ink"), &p);
    ZUVI_DOC(PDInkAnnotSetBorderStyle)(made.get(), &style);
    ApplyContents(made.get(), contents);
    return made;
  }
};

// Square and circle share one body; the record's name decides the subtype.
class SquareOrCircleSerialHandler : public IAnnotSerialHandler {
 public:
  // Keeps the pointer, not a copy, so the name must outlive the handler; the derived classes pass
  // literals.
  explicit SquareOrCircleSerialHandler(const char* subtype) : subtype_(subtype) {}
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    w.Write(ColorOf(a));
    PDAnnotBorderStyle style{};
    // The model's square functions serve circles as well, here and in Read.
    ZUVI_DOC(PDSquareAnnotGetBorderStyle)(a, &style);
    w.Write(style);
    w.Write(OpacityOf(a));
    WriteInterior(w, a, ZUVI_DOC(PDSquareAnnotGetInteriorColor));
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDSquareAnnotCreateParams p{};
    r.Read(p.rect);
    r.Read(p.color);
    PDAnnotBorderStyle style{};
    r.Read(style);
    float opacity = 0;
    r.Read(opacity);
    const Interior interior = ReadInterior(r);
    std::wstring contents;
    r.Read(contents);

    p.author = GetCurrentUserName();
    // The rest of the body is kept in locals until here, because the style, opacity, interior and
    // contents are set on the finished annotation.
    AnnotWrapper made = Create(doc, AtomOf(subtype_), &p);
    ZUVI_DOC(PDSquareAnnotSetBorderStyle)(made.get(), &style);
    ZUVI_DOC(PDMarkupAnnotSetOpacity)(made.get(), opacity);
    ApplyInterior(made.get(), interior, ZUVI_DOC(PDSquareAnnotSetInteriorColor));
    ApplyContents(made.get(), contents);
    return made;
  }

 private:
  const char* subtype_;
};

class SquareAnnotSerialHandler : public SquareOrCircleSerialHandler {
 public:
  SquareAnnotSerialHandler() : SquareOrCircleSerialHandler("Square") {}
};

class CircleAnnotSerialHandler : public SquareOrCircleSerialHandler {
 public:
  CircleAnnotSerialHandler() : SquareOrCircleSerialHandler("Circle") {}
};

class LineAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    SLPointF start{0, 0}, end{0, 0};
    ZUVI_DOC(PDLineAnnotGetBoundaryPoints)(a, &start, &end);
    w.Write(start);
    w.Write(end);
    // With this preset a failed getter writes two empty names, and the fields behind them stay in
    // place.
    uint32_t startEnding = SL::kNoAtom, endEnding = SL::kNoAtom;
    ZUVI_DOC(PDLineAnnotGetLineEnding)(a, &startEnding, &endEnding);
    // The endings travel as names and become atoms again in ReadAtom.
    w.WriteAtom(startEnding);
    w.WriteAtom(endEnding);
    w.Write(ColorOf(a));
    PDAnnotBorderStyle style{};
    ZUVI_DOC(PDLineAnnotGetBorderStyle)(a, &style);
    w.Write(style);
    w.Write(OpacityOf(a));
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDLineAnnotCreateParams p{};
    r.Read(p.rect);
    r.Read(p.start);
    r.Read(p.end);
    r.ReadAtom(p.startEndingAtom);
    r.ReadAtom(p.endEndingAtom);
    r.Read(p.color);
    PDAnnotBorderStyle style{};
    r.Read(style);
    float opacity = 0;
    r.Read(opacity);
    std::wstring contents;
    r.Read(contents);

    p.author = GetCurrentUserName();
    AnnotWrapper made = Create(doc, AtomOf("Line"), &p);
    ZUVI_DOC(PDLineAnnotSetBorderStyle)(made.get(), &style);
    ZUVI_DOC(PDMarkupAnnotSetOpacity)(made.get(), opacity);
    ApplyContents(made.get(), contents);
    return made;
  }
};

class PolyLineAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    int32_t count = 0;
    ZUVI_DOC(PDPolyLineAnnotGetVertices)(a, nullptr, 0, &count);
    std::vector<SLPointF> vertices(static_cast<std::size_t>(std::max(count, 0)));
    int32_t got = 0;
    ZUVI_DOC(PDPolyLineAnnotGetVertices)(a, vertices.data(), static_cast<uint32_t>(vertices.size()), &got);
    // Cuts the list to what the second call delivered; if that call fails and leaves got at 0, the
    // polyline is written without vertices.
    vertices.resize(std::min(vertices.size(), static_cast<std::size_t>(std::max(got, 0))));
    w.Write(static_cast<uint32_t>(vertices.size()));
    for (const SLPointF& v : vertices) w.Write(v);
    w.Write(ColorOf(a));
    PDAnnotBorderStyle style{};
    ZUVI_DOC(PDPolyLineAnnotGetBorderStyle)(a, &style);
    w.Write(style);
    w.Write(OpacityOf(a));
    WriteInterior(w, a, ZUVI_DOC(PDPolyLineAnnotGetInteriorColor));
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDPolyLineAnnotCreateParams p{};
    r.Read(p.rect);
    // ReadCount has checked the number against the data left before the vector is allocated.
    std::vector<SLPointF> vertices(r.ReadCount(kPointSize));
    for (SLPointF& v : vertices) r.Read(v);
    r.Read(p.color);
    PDAnnotBorderStyle style{};
    r.Read(style);
    float opacity = 0;
    r.Read(opacity);
    const Interior interior = ReadInterior(r);
    std::wstring contents;
    r.Read(contents);

    p.vertices = vertices.empty() ? nullptr : vertices.data();
    p.vertexCount = static_cast<uint32_t>(vertices.size());
    p.author = GetCurrentUserName();
    AnnotWrapper made = Create(doc, AtomOf("PolyLine"), &p);
    ZUVI_DOC(PDPolyLineAnnotSetBorderStyle)(made.get(), &style);
    ZUVI_DOC(PDMarkupAnnotSetOpacity)(made.get(), opacity);
    ApplyInterior(made.get(), interior, ZUVI_DOC(PDPolyLineAnnotSetInteriorColor));
    ApplyContents(made.get(), contents);
    return made;
  }
};

// Fails as a write: the folder was wanted for a copy.
class TemporaryFile : public edit::UniqueTempFile {
 public:
  TemporaryFile(uintptr_t seed, bool makeFolder) : UniqueTempFile(seed, makeFolder, kWriteOp) {}
};

// A document of the stamp handler's own, closed however the copy or paste
// ends.
struct CloseDocument {
  // Runs only for a handle that is not null, as unique_ptr does not call its deleter otherwise.
  void operator()(_PDDocRec* doc) const { ZUVI_DOC(PDDocClose)(doc); }
};
using OwnDocument = std::unique_ptr<_PDDocRec, CloseDocument>;

// The body is the rectangle, the appearance's matrix and a complete one-page file as a byte
// string. Both directions go through a temporary file, because the model saves to and opens from a
// path here. A failure on the way costs only the appearance, not the stamp.
class StampAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr document, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    _PDEXObjectRec* rawAppearance = nullptr;
    ZUVI_READ(PDAnnotGetAppearance)(a, kNormalAppearance, kCurrentState, &rawAppearance);
    const XObjectRef appearance(rawAppearance, true);
    // A stamp without an appearance is written with the identity and an empty string, which Read
    // takes as nothing to apply.
    SLMatrix matrix = kIdentity;
    if (appearance) ZUVI_READ(PDEFormXObjectGetMatrix)(appearance.get(), &matrix);
    w.Write(matrix);
    w.Write(appearance ? PageOf(document, appearance.get()) : std::string());
  }

  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDStampAnnotCreateParams p{};
    r.Read(p.rect);
    SLMatrix matrix = kIdentity;
    r.Read(matrix);
    std::string pdf;
    r.Read(pdf);

    p.author = GetCurrentUserName();
    // The body has been read completely by now; from here on each failure returns this stamp as it
    // is.
    AnnotWrapper made = Create(doc, AtomOf("Stamp"), &p);
    // A body the folder or the model cannot take leaves the appearance the
    // stamp was created with.
    if (pdf.empty()) return made;
    // Declared before opened, so on an early return the document is closed before its file is
    // deleted. A paste does not make the folder; if it is missing, the path is empty.
    const TemporaryFile file(reinterpret_cast<uintptr_t>(this), false);
    if (file.path().empty()) return made;
    {
      std::ofstream put(file.path().string(), std::ios::binary | std::ios::trunc);
      put.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
      // Closing writes out what is still buffered, so the test below also catches a full disk, and
      // the model then opens a complete file.
      put.close();
      if (!put) return made;
    }
    const std::wstring path = file.widePath();
    // Points into path, which must therefore live until the open call is done.
    const _PDDocOpenParamsRec params{
        sizeof(_PDDocOpenParamsRec), nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
    _PDDocRec* rawOpened = nullptr;
    const int32_t openResult = ZUVI_DOC(PDDocOpen)(&params, &rawOpened);
    OwnDocument opened(rawOpened);
    if (openResult != PDResultOK || !opened) return made;
    _PDEXObjectRec* rawForm = nullptr;
    ZUVI_WRITE(PDDocImportIcon)(opened.get(), doc, 0, &rawForm);
    const XObjectRef form(rawForm, true);
    // The form was imported into the target document, so the file opened for it can be closed
    // before the form is used.
    opened.reset();
    if (!form) return made;
    // The matrix is set before the form is handed over, so the stamp receives the form with the
    // record's placement.
    ZUVI_WRITE(PDEFormXObjectSetMatrix)(form.get(), &matrix);
    ZUVI_READ(PDAnnotSetAppearance)(made.get(), kNormalAppearance, kCurrentState, form.get());
    return made;
  }

 private:
  // A one-page file whose page shows the appearance; empty when it cannot
  // be written or read back.
  static std::string PageOf(const DocumentPtr& document, _PDEXObjectRec* appearance) {
    _PDDocRec* source = nullptr;
    // Does not use PdDocOf, which raises: without a model the copy goes on with an empty body.
    if (document) document->GetPDDoc(&source);
    _PDDocRec* rawCopy = nullptr;
    ZUVI_DOC(PDDocCreate)(&rawCopy);
    OwnDocument copy(rawCopy);
    if (!copy || !source) return std::string();
    // Without the appearance page the file would hold only the blank page it
    // was made with, and a paste would show nothing.
    if (ZUVI_WRITE(PDDocCreatePageFromIcon)(copy.get(), kBeforeFirstPage, source, appearance) != PDResultOK)
      return std::string();
    // The appearance page was put before the first, so the blank page has moved from index 0 to 1,
    // and a range of one page from there removes it.
    uint32_t blank = kCreatedWithPage;
    const _PDPageRange pages{&blank, 1};
    ZUVI_DOC(PDDocDeletePages)(copy.get(), &pages, nullptr, nullptr);

    // Passes true because a copy may be the first to need the folder; a folder that cannot be made
    // raises.
    const TemporaryFile file(reinterpret_cast<uintptr_t>(copy.get()), true);
    if (file.path().empty()) return std::string();
    const std::wstring path = file.widePath();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, nullptr, path.c_str(), nullptr, nullptr, nullptr};
    const int32_t saved = ZUVI_DOC(PDDocSave)(copy.get(), &params);
    // Closes the document before its file is read. Left to the end of scope, file would go first,
    // being declared later, and be deleted under an open document.
    copy.reset();
    if (saved != PDResultOK) return std::string();
    std::ifstream in(file.path().string(), std::ios::binary);
    if (!in) return std::string();
    // Stream buffer iterators copy every byte, where formatted reading would skip whitespace.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// One body for the four text markups; the handler's own atom decides what a
// paste creates.
class TextMarkupAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    int32_t count = 0;
    ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(a, &count);
    std::vector<SLQuad> quads(static_cast<std::size_t>(std::max(count, 0)));
    // The result is not tested: when the call fails, the announced number of quads is written with
    // whatever the buffer then holds, at first zeros, and the count still matches.
    if (!quads.empty()) ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(a, quads.data());
    w.Write(static_cast<uint32_t>(quads.size()));
    for (const SLQuad& q : quads) w.Write(q);
    w.Write(ColorOf(a));
    w.Write(OpacityOf(a));
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDTextMarkupAnnotCreateParams p{};
    r.Read(p.rect);
    // A quad takes 32 bytes, so 100 bytes left allow at most 3.
    std::vector<SLQuad> quads(r.ReadCount(kQuadSize));
    for (SLQuad& q : quads) r.Read(q);
    r.Read(p.color);
    float opacity = 0;
    r.Read(opacity);
    std::wstring contents;
    r.Read(contents);

    p.quads = quads.empty() ? nullptr : quads.data();
    p.quadCount = static_cast<uint32_t>(quads.size());
    p.author = GetCurrentUserName();
    AnnotWrapper made = Create(doc, subtype_, &p);
    ZUVI_DOC(PDMarkupAnnotSetOpacity)(made.get(), opacity);
    ApplyContents(made.get(), contents);
    return made;
  }

 protected:
  // Turns the name into an atom once, when the handler is made. Being protected, it leaves
  // creation to the derived classes.
  explicit TextMarkupAnnotSerialHandler(const char* subtype) : subtype_(AtomOf(subtype)) {}

 private:
  uint32_t subtype_;
};

class HighlightAnnotSerialHandler : public TextMarkupAnnotSerialHandler {
 public:
  HighlightAnnotSerialHandler() : TextMarkupAnnotSerialHandler("Highlight") {}
};
class UnderlineAnnotSerialHandler : public TextMarkupAnnotSerialHandler {
 public:
  UnderlineAnnotSerialHandler() : TextMarkupAnnotSerialHandler("Underline") {}
};
class SquigglyAnnotSerialHandler : public TextMarkupAnnotSerialHandler {
 public:
  SquigglyAnnotSerialHandler() : TextMarkupAnnotSerialHandler("Squiggly") {}
};
class StrikeOutAnnotSerialHandler : public TextMarkupAnnotSerialHandler {
 public:
  StrikeOutAnnotSerialHandler() : TextMarkupAnnotSerialHandler("StrikeOut") {}
};

// A link travels as its name alone and pastes as nothing.
class LinkAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  // AnnotSerializer has already written the name. The handler exists so that copying a link does
  // not raise, and whoever reads one back must expect an empty wrapper.
  void Write(std::ostream&, DocumentPtr, const AnnotWrapper&) override {}
  AnnotWrapper Read(std::istream&, DocumentPtr) override { return AnnotWrapper(); }
};

// The quad points stay behind: a pasted redaction covers its rectangle.
class RedactAnnotSerialHandler : public IAnnotSerialHandler {
 public:
  void Write(std::ostream& out, DocumentPtr, const AnnotWrapper& annot) override {
    Writer w(out);
    _PDAnnotRec* a = annot.get();
    w.Write(RectOf(a));
    w.Write(ColorOf(a));
    WriteInterior(w, a, ZUVI_DOC(PDRedactAnnotGetInteriorColor));
    PDAnnotBorder border{};
    // A redaction carries the older border record with its corner radii, not the border style of
    // the other handlers.
    ZUVI_DOC(PDAnnotGetBorder)(a, &border);
    w.Write(border);
    w.Write(ContentsOf(a));
  }
  AnnotWrapper Read(std::istream& in, DocumentPtr document) override {
    _PDDocRec* doc = PdDocOf(document);
    Reader r(in);
    PDRedactAnnotCreateParams p{};
    r.Read(p.rect);
    r.Read(p.color);
    const Interior interior = ReadInterior(r);
    PDAnnotBorder border{};
    r.Read(border);
    std::wstring contents;
    r.Read(contents);

    p.quads = nullptr;
    p.quadCount = 0;
    // The interior goes into the creation record here, with its top byte, instead of through
    // ApplyInterior; 0 stands for none.
    p.interiorColor = interior.present ? interior.value : 0;
    p.author = GetCurrentUserName();
    AnnotWrapper made = Create(doc, AtomOf("Redact"), &p);
    ZUVI_DOC(PDAnnotSetBorder)(made.get(), &border);
    ApplyContents(made.get(), contents);
    return made;
  }
};

using Registry = std::map<std::string, std::shared_ptr<IAnnotSerialHandler>>;

// Built once, at the first call. Each key must be exactly the name the model gives for the
// subtype, as Write looks up that name and Read finds it at the head of the record. One handler
// serves all calls, so handlers keep no state from one copy or paste to the next.
const Registry& Handlers() {
  static const Registry registry = [] {
    Registry r;
    r.emplace("Text", std::make_shared<TextAnnotSerialHandler>());
    r.emplace("Ink", std::make_shared<InkAnnotSerialHandler>());
    r.emplace("Square", std::make_shared<SquareAnnotSerialHandler>());
    r.emplace("Circle", std::make_shared<CircleAnnotSerialHandler>());
    r.emplace("Line", std::make_shared<LineAnnotSerialHandler>());
    r.emplace("PolyLine", std::make_shared<PolyLineAnnotSerialHandler>());
    r.emplace("Stamp", std::make_shared<StampAnnotSerialHandler>());
    r.emplace("Highlight", std::make_shared<HighlightAnnotSerialHandler>());
    r.emplace("Underline", std::make_shared<UnderlineAnnotSerialHandler>());
    r.emplace("Squiggly", std::make_shared<SquigglyAnnotSerialHandler>());
    r.emplace("StrikeOut", std::make_shared<StrikeOutAnnotSerialHandler>());
    r.emplace("Link", std::make_shared<LinkAnnotSerialHandler>());
    r.emplace("Redact", std::make_shared<RedactAnnotSerialHandler>());
    return r;
  }();
  return registry;
}

}  // namespace

// Filled while the module loads, after the user name.
const Registry& annot_serial_handlers = Handlers();

// ------------------------------------------------------------ serializer

void AnnotSerializer::Write(std::ostream& out, DocumentPtr document, const AnnotWrapper& annot) {
  if (out.fail()) Fail(SOResult::kInvalidArgument, kBadParam, kWriteOp, __LINE__);
  if (!document || !annot) Fail(SOResult::kInvalidArgument, kBadParam, kWriteOp, __LINE__);
  uint32_t subtype = SL::kNoAtom;
  // The result is not tested; a failure that leaves the preset in place is caught by the test
  // below.
  ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &subtype);
  if (subtype == SL::kNoAtom) Fail(SOResult::kInvalidArgument, kBadParam, kWriteOp, __LINE__);
  const char* name = "";
  if (SLGetStringFromAtom(subtype, &name) != 0 || !name) name = "";
  // An atom without a name could not be matched to a handler when pasted.
  if (!*name) Fail(SOResult::kInvalidArgument, kWrongType, kWriteOp, __LINE__);
  // The name precedes the handler's body. It goes out before the lookup, so a subtype without a
  // handler raises with its name already in the stream.
  Writer(out).Write(std::string(name));
  const auto found = annot_serial_handlers.find(name);
  if (found == annot_serial_handlers.end()) Fail(SOResult::kInvalidArgument, kWrongType, kWriteOp, __LINE__);
  found->second->Write(out, document, annot);
}

AnnotWrapper AnnotSerializer::Read(std::istream& in, DocumentPtr document) {
  if (in.fail()) Fail(SOResult::kInvalidArgument, kBadParam, kReadOp, __LINE__);
  if (!document) Fail(SOResult::kInvalidArgument, kBadParam, kReadOp, __LINE__);
  Reader reader(in);
  uint32_t length = 0;
  reader.Read(length);
  // 8192 still passes and 8193 is refused, before any memory is taken for the name.
  if (length > kMaxSubtypeName) Fail(SOResult::kInvalidArgument, kInvalidData, kReadOp, __LINE__);
  std::string name(length, '\0');
  // A name cut short keeps zeros at its end and so matches no key: length 4 with only "Te" left
  // does not find "Text" and raises below. A length of 0 finds no entry either.
  if (length) in.read(name.data(), length);
  const auto found = annot_serial_handlers.find(name);
  if (found == annot_serial_handlers.end()) Fail(SOResult::kInvalidArgument, kInvalidData, kReadOp, __LINE__);
  // The stream now stands on the first byte of the body, where the handler's Write began.
  return found->second->Read(in, document);
}

}  // namespace BL
