// The annotation record of the clipboard: the subtype name, then a body of
// the subtype's own fields, as a plain run of little-endian 32-bit items with
// no header, padding or checksum. A copy writes one record; a paste reads one
// and creates a new annotation that is on no page yet.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "AnnotWrapper.h"

namespace BL {

// Writes the items of a record to a stream.
class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}
  void Write(uint32_t value);
  void Write(float value);
  void WriteFlag(bool value);
  // Byte length, then the bytes.
  void Write(const std::string& text);
  // Character count, then one UTF-32LE unit per character.
  void Write(const std::wstring& text);
  // The atom's name as a narrow string of at most 1024 bytes.
  void WriteAtom(uint32_t atom);
  void Write(const SLRectF& rect);
  void Write(const SLPointF& point);
  void Write(const SLQuad& quad);
  void Write(const SLMatrix& matrix);
  void Write(const PDAnnotBorderStyle& style);
  void Write(const PDAnnotBorder& border);

 private:
  std::ostream& out_;
};

// Reads the items of a record from a stream. An item past the end of the
// data reads as its preset value (0, empty, the identity matrix). A length
// or count that asks for more bytes than the data has left is refused with
// code 3 before anything is allocated for it.
class Reader {
 public:
  explicit Reader(std::istream& in) : in_(in) {}
  void Read(uint32_t& value);
  void Read(float& value);
  void ReadFlag(bool& value);
  void Read(std::string& text);
  void Read(std::wstring& text);
  // The no-atom value when the atom table refuses the name.
  void ReadAtom(uint32_t& atom);
  void Read(SLRectF& rect);
  void Read(SLPointF& point);
  void Read(SLQuad& quad);
  void Read(SLMatrix& matrix);
  void Read(PDAnnotBorderStyle& style);
  void Read(PDAnnotBorder& border);
  // A count of elements of `elementSize` bytes each that the data left can
  // hold; anything more is refused as invalid data.
  uint32_t ReadCount(uint32_t elementSize);

 private:
  // The bytes of the item, or false (nothing taken) when fewer are left.
  bool Take(void* bytes, std::size_t count);
  uint32_t TakeU32();
  // How many bytes the stream has left; the largest value when the stream
  // cannot tell.
  uint64_t Left();
  void RefuseLongerThanLeft(uint64_t bytes);

  std::istream& in_;
};

class IAnnotSerialHandler {
 public:
  virtual ~IAnnotSerialHandler() = default;
  virtual void Write(std::ostream& out, DocumentPtr document, const AnnotWrapper& annot) = 0;
  virtual AnnotWrapper Read(std::istream& in, DocumentPtr document) = 0;
};

// The handler of each subtype that travels, by its name; filled once when
// the module loads.
extern const std::map<std::string, std::shared_ptr<IAnnotSerialHandler>>& annot_serial_handlers;

class AnnotSerializer {
 public:
  static void Write(std::ostream& out, DocumentPtr document, const AnnotWrapper& annot);
  // The new annotation (one reference, on no page), or an empty wrapper for
  // a link.
  static AnnotWrapper Read(std::istream& in, DocumentPtr document);
};

}  // namespace BL
