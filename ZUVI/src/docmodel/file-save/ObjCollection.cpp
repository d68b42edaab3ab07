/*
 * Collects serialized objects in one body buffer, then puts a header of number and offset pairs in
 * front of it to form the text of an object stream. Appends come first and Save once, last, as it
 * moves the index into the cross-reference table and sizes the header from it.
 */
#include "file-save/ObjCollection.h"

#include "file-save/SaveXrefTable.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "util/Exception.h"

namespace Core {

_ObjCollection::_ObjCollection(PDFFile& file)
    : file_(file), reference_(file.AddIndirectObject(new PDFObjectStream())) {}

void _ObjCollection::Append(uint32_t n, const PDFObject& object) {
  long long start = body_.Get_Curr_Pos();
  delimiter_ = object.Save(&body_, delimiter_, &start);
  // Counted from the body's start, not the stream's. With entries 12 at 0 and 15 at 7 the header
  // is "12 0 15 7 ", so First is 10 and object 15 begins at 17.
  index_.push_back(IndexEntry{n, uint32_t(start)});
}

PDFObjectReference _ObjCollection::Save(CSave_Xref_Table& table, std::string& text) {
  const uint32_t self = reference_->GetNumber();
  std::string header;
  for (size_t i = 0; i < index_.size(); ++i) {
    // A type 2 entry holds the stream's number in place of a file position, and the index within
    // it in place of a generation.
    table.Record(index_[i].number, self, uint16_t(i), 2);
    header += OutputBuffer::FormatInt(index_[i].number);
    header += ' ';
    header += OutputBuffer::FormatInt(index_[i].offset);
    header += ' ';
  }
  PDFObject* cached = file_.GetObjByID(self);
  if (cached->GetType() != PDF_Obj_Stream) throw Exception("Object stream is missing", 32);
  auto* stream = static_cast<PDFObjectStream*>(cached);
  text = std::move(header);
  const size_t first = text.size();
  text += body_.String();
  // An empty decoded buffer rather than none: a stream without one would
  // be read from the file.
  stream->SetBuffer(new char[1], 0);
  stream->SetBufferState(Stream_Buffer_Decoded);
  stream->SetCanFree(false);
  PDFObjectDict& dict = *stream->GetDict();
  dict.Put("Type", PDFObjectName("ObjStm"));
  dict.Put("N", PDFObjectInt(int64_t(index_.size())));
  dict.Put("First", PDFObjectInt(int64_t(first)));
  dict.Put("Length", PDFObjectInt(int64_t(text.size())));
  return PDFObjectReference(self, 0);
}

}  // namespace Core
