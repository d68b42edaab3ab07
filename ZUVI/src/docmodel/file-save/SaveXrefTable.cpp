/*
 * Builds the cross-reference data that ends a saved PDF and turns it into the table form the
 * loader uses. SaveCompressed gives the cross-reference stream an object number, packs the entries
 * into fixed-width rows and writes them with the trailer keys in the stream's dictionary. The
 * position it returns is the kind of value SaveEndOfFile puts after startxref. ToFileTable and
 * MergeInto then copy the same entries and trailer into a CPDF_Xref_Table, alone or on top of a
 * loaded one. Both read size_, which SaveCompressed raises by one for its own object.
 */
#include "file-save/SaveXrefTable.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "file/SaveContext.h"
#include "file/PDFObjectStream.h"
#include "filters/decode/BufferCodecs.h"
#include "io/OutputBuffer.h"

namespace Core {

namespace {

// Gives the fewest bytes that hold the value, from 1 to 8: 0 and 255 need 1, 256 needs 2. Testing
// n < 8 first keeps the shift below 64 bits, where it would be undefined.
int BytesFor(uint64_t value) {
  int n = 1;
  while (n < 8 && (value >> (8 * n)) != 0) ++n;
  return n;
}

// Bytes above the width are dropped silently, so the width must come from BytesFor on the column's
// largest value.
void PutBigEndian(ByteString& out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// PNG predictor 12 ("Up"): each row of the table as its byte-wise difference
// from the row above, behind a tag byte of 2. Neighbouring entries differ in a
// byte or two, so the rows come out nearly all zeros: deflate then packs the
// table several times smaller, and far faster, than the plain rows, whose long
// near-repeats keep its match search busy.
ByteString PredictUp(const ByteString& table, size_t columns) {
  ByteString out;
  out.reserve(table.size() + table.size() / columns);
  // The table must be a whole number of rows, or the inner loop reads past its end. The first row
  // is taken against zeros, and differences wrap at 256: 5 below 250 gives 11.
  for (size_t row = 0; row < table.size(); row += columns) {
    out.push_back(2);
    for (size_t i = row; i < row + columns; ++i) out.push_back(uint8_t(table[i] - (row ? table[i - columns] : 0)));
  }
  return out;
}

void PutIfPresent(PDFObjectDict& to, const PDFObjectDict& from, const char* key) {
  if (const PDFObject* v = from.Find(key)) to.Put(key, *v);
}

// A trailer dictionary as the file layer reads one.
void FillTrailer(PDFObjectDict& dict, uint32_t size, int64_t prev, const PDFObject* root, const PDFObject* encrypt,
                 const PDFObject* info, const PDFObject* id) {
  dict.Put("Size", PDFObjectInt(size));
  // A prev of 0 means there is no earlier section to chain to.
  if (prev) dict.Put("Prev", PDFObjectInt(prev));
  if (root) dict.Put("Root", *root);
  if (encrypt) dict.Put("Encrypt", *encrypt);
  if (info) dict.Put("Info", *info);
  if (id) dict.Put("ID", *id);
}

}  // namespace

void CSave_Xref_Table::Clear() {
  entries_.clear();
  size_ = 0;
  prev_ = 0;
  // The keys are copied first because removing entries while walking them would disturb the
  // iteration.
  std::vector<std::string> keys;
  for (const auto& [key, value] : trailer_.Entries()) keys.push_back(key);
  for (const std::string& key : keys) delete trailer_.Remove(key.c_str());
}

int64_t CSave_Xref_Table::SaveCompressed(OutputBuffer& buffer, ISaveContext* context) {
  if (context) context->StartXrefSaving(unsigned(entries_.size()));
  // The stream lists itself, so its number and position are recorded before the widths and rows
  // are worked out. The position is taken before any byte of the object is written.
  const uint32_t self = size_;
  size_ = self + 1;
  const int64_t position = buffer.Get_Curr_Pos();
  Record(self, position, 0, 1);

  uint64_t max2 = 0, max3 = 0;
  for (const auto& [n, e] : entries_) {
    max2 = std::max<uint64_t>(max2, uint64_t(std::max<int64_t>(e.offset, 0)));
    max3 = std::max<uint64_t>(max3, e.generation);
  }
  const int w2 = BytesFor(max2);
  const int w3 = BytesFor(max3);

  auto* index = new PDFObjectArray();
  ByteString data;
  data.reserve(entries_.size() * size_t(1 + w2 + w3));
  // Gathers consecutive numbers into start and length pairs: 0, 1, 2, 7, 8 become 0 3 7 2. This
  // counts on the entries coming in ascending order.
  uint32_t runStart = 0, runLength = 0;
  for (const auto& [n, e] : entries_) {
    if (runLength && n == runStart + runLength) {
      ++runLength;
    } else {
      if (runLength) {
        index->Add_Opt(new PDFObjectInt(runStart));
        index->Add_Opt(new PDFObjectInt(runLength));
      }
      runStart = n;
      runLength = 1;
    }
    data.push_back(e.type);
    PutBigEndian(data, uint64_t(std::max<int64_t>(e.offset, 0)), w2);
    PutBigEndian(data, e.generation, w3);
    if (context) context->XrefEntySaved();
  }
  // The loop adds a run only when the next one starts, so the last is added here.
  index->Add_Opt(new PDFObjectInt(runStart));
  index->Add_Opt(new PDFObjectInt(runLength));

  const int columns = 1 + w2 + w3;
  std::unique_ptr<PDFObjectStream> stream;
  {
    const ByteString rows = PredictUp(data, size_t(columns));
    uint8_t* encoded = nullptr;
    int64_t encodedLength = 0;
    // The stream constructor takes an int length, so larger output goes the plain way too.
    if (CFlate_Filter::Encode(rows.data(), int64_t(rows.size()), &encoded, &encodedLength) &&
        encodedLength <= std::numeric_limits<int>::max()) {
      stream = std::make_unique<PDFObjectStream>(reinterpret_cast<char*>(encoded), int(encodedLength),
                                                 Compression_Flate);
      auto* parms = new PDFObjectDict();
      parms->Put("Predictor", PDFObjectInt(12));
      parms->Put("Columns", PDFObjectInt(columns));
      stream->GetDict()->Put_Opt("DecodeParms", parms);
    } else {
      delete[] encoded;
      // Plain rows: the stream's own save Flate-encodes them if it can.
      stream = std::make_unique<PDFObjectStream>(data);
      stream->SetBufferState(Stream_Buffer_Decoded);
    }
  }
  PDFObjectDict& dict = *stream->GetDict();
  dict.Put("Type", PDFObjectName("XRef"));
  dict.Put("Size", PDFObjectInt(size_));
  // A missing Index means one run from 0 to Size, so it is left out in just that case.
  const bool whole = index->Count() == 2 && runStart == 0 && runLength == size_;
  if (whole) delete index;
  else dict.Put_Opt("Index", index);
  auto* w = new PDFObjectArray();
  // With a largest offset of 100000 and generations all 0, the widths are 1 3 1 and a row has 5
  // bytes.
  for (int v : {1, w2, w3}) w->Add_Opt(new PDFObjectInt(v));
  dict.Put_Opt("W", w);
  PutIfPresent(dict, trailer_, "Root");
  if (prev_) dict.Put("Prev", PDFObjectInt(prev_));
  for (const char* key : {"Encrypt", "Info", "ID"}) PutIfPresent(dict, trailer_, key);
  // Never encrypted.

  buffer.SaveInt64(self);
  buffer.Save(" 0 obj\n");
  stream->Save(&buffer, true, nullptr);
  buffer.Save("\nendobj");
  return position;
}

std::unique_ptr<CPDF_Xref_Table> CSave_Xref_Table::ToFileTable() const {
  auto table = std::make_unique<CPDF_Xref_Table>();
  for (const auto& [n, e] : entries_) table->Put_Xref(n, e);
  PDFObjectDict trailer;
  FillTrailer(trailer, size_, prev_, trailer_.Find("Root"), trailer_.Find("Encrypt"), trailer_.Find("Info"),
              trailer_.Find("ID"));
  table->Load_Trailer(trailer);
  return table;
}

// Loaded entries go in first and this save's after them, so for a number in both the new entry is
// put last. Size and Prev come from this save, while Root, Info and ID fall back to the loaded
// trailer.
std::unique_ptr<CPDF_Xref_Table> CSave_Xref_Table::MergeInto(const CPDF_Xref_Table& current) const {
  auto table = std::make_unique<CPDF_Xref_Table>();
  for (const auto& [n, e] : current.GetEntries()) table->Put_Xref(n, e);
  for (const auto& [n, e] : entries_) table->Put_Xref(n, e);
  // The update keeps the loaded tables' bytes.
  if (current.Irregular()) table->SetIrregular();
  auto pick = [&](const char* key, const PDFObject* old) {
    const PDFObject* mine = trailer_.Find(key);
    return mine ? mine : old;
  };
  const PDFObject* root = trailer_.Find("Root") ? trailer_.Find("Root") : current.GetRoot();
  // The update decides about Encrypt: a save that removed the encryption
  // leaves it out.
  PDFObjectDict trailer;
  FillTrailer(trailer, size_, prev_, root, trailer_.Find("Encrypt"), pick("Info", current.GetInfo()),
              pick("ID", current.GetID()));
  table->Load_Trailer(trailer);
  return table;
}

void SaveEndOfFile(OutputBuffer& buffer, int64_t xrefPosition) {
  buffer.Save("\nstartxref\r\n");
  buffer.SaveInt64(xrefPosition);
  buffer.Save("\r\n%%EOF\r\n");
}

}  // namespace Core
