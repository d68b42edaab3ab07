#include "file/PDFFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "file/PDFObjectStream.h"
#include "file/SavedFileState.h"
#include "file/ScanLexer.h"
#include "filters/decode/BufferCodecs.h"
#include "filters/decode/WholeBufferFilter.h"
#include "io/InputBuffer.h"
#include "io/OutputBuffer.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace Core {

namespace {

// The digits of the two numbers of a classic cross-reference entry.
constexpr size_t kXrefOffsetDigits = 10;
constexpr size_t kXrefGenerationDigits = 5;

// The budget of the decoded object streams kept: a share of the file's
// size, within a floor and a ceiling.
constexpr int64_t kDecodedStreamsFloor = 256 << 10;
constexpr int64_t kDecodedStreamsCeiling = 4 << 20;
constexpr int64_t kDecodedStreamsFileShare = 4;

// Nested loads of one thread (an indirect Length inside an object stream
// inside ...): far more than any sound file needs.
constexpr size_t kMaxNestedLoads = 64;

[[noreturn]] void Fail(const char* message, int code) { throw Exception(message, code); }

// Stores an object the parser made; a repeated key replaces the earlier
// value, and a null value leaves the key out.
void PutOwned(PDFObjectDict& dict, const std::string& key, PDFObject* value) {
  std::unique_ptr<PDFObject> owned(value);
  delete dict.Remove(key.c_str());
  if (!value || value->GetType() == PDF_Obj_Null) return;
  dict.Put_Opt(key, owned.release());
}

// What the parser has read of the arrays and dictionaries open on this
// thread, innermost last. A container takes its own part from the end in one
// block once it closes: no container grows element by element.
thread_local std::vector<PDFObject*> t_parsedElements;
thread_local std::vector<PDFObjectDict::Entry> t_parsedEntries;

// Above this many slots, a stack gives its room back once it is empty.
constexpr size_t kParsedStackKept = 1 << 16;

// One container's part of a stack; on the way out it destroys what it still
// owns (the container failed before it took them).
struct ElementsFrame {
  std::vector<PDFObject*>& stack = t_parsedElements;
  const size_t base = stack.size();
  ~ElementsFrame() {
    for (size_t i = base; i < stack.size(); ++i) delete stack[i];
    stack.resize(base);
    if (base == 0 && stack.capacity() > kParsedStackKept) stack.shrink_to_fit();
  }
  PDFObject* const* Data() const { return stack.data() + base; }
  size_t Count() const { return stack.size() - base; }
  // The container owns them now.
  void Taken() { stack.resize(base); }
};

struct EntriesFrame {
  std::vector<PDFObjectDict::Entry>& stack = t_parsedEntries;
  const size_t base = stack.size();
  ~EntriesFrame() {
    for (size_t i = base; i < stack.size(); ++i) delete stack[i].second;
    stack.resize(base);
    if (base == 0 && stack.capacity() > kParsedStackKept) stack.shrink_to_fit();
  }
  PDFObjectDict::Entry* Data() { return stack.data() + base; }
  size_t Count() const { return stack.size() - base; }
  // Adopt has taken every value.
  void Taken() { stack.resize(base); }
};

const char* FindLast(const uint8_t* data, size_t size, const char* needle) {
  const size_t n = std::strlen(needle);
  if (size < n) return nullptr;
  for (size_t i = size - n + 1; i-- > 0;)
    if (std::memcmp(data + i, needle, n) == 0) return reinterpret_cast<const char*>(data + i);
  return nullptr;
}

// Counts, on this thread, the places where the parser took an object other
// than as written: a word that is no value, a value without a key, a key
// without a value, a key given twice, a dictionary that never closed. A read
// compares the count before and after.
thread_local uint64_t t_irregularParses = 0;

// The objects this thread is loading, of any file, innermost last: a number
// of the same file that comes round again is a reference cycle. Per thread,
// as loads of different threads go on side by side.
thread_local std::vector<std::pair<const PDFFile*, uint32_t>> t_loading;

// The keywords that only stand between objects: one of them inside a
// dictionary means its end was lost.
bool IsStructureKeyword(const Token& token) {
  if (token.kind != Token_Keyword) return false;
  for (const char* k : {"obj", "endobj", "xref", "trailer", "startxref"})
    if (token.text == k) return true;
  return false;
}

}  // namespace

// The cache is made once, here, and never replaced: lookups of its index
// take no lock.
PDFFile::PDFFile() : cache_(std::make_unique<CsIndirect_Objects>()) {}

PDFFile::PDFFile(CriticalSection& documentLock)
    : documentLock_(&documentLock), cache_(std::make_unique<CsIndirect_Objects>()) {}

PDFFile::~PDFFile() = default;

PDFObject* PDFFile::GetObjByRef(const PDFObjectReference& reference) { return GetObjByID(reference.GetNumber()); }

int64_t PDFFile::FileSize() const { return view_.Size(); }

// Opening

void PDFFile::Load(const std::wstring& path, ILoadContext* context) {
  if (context && context->IsCancelled()) return;
  if (!file_.Open(path, true)) Fail("File is blocked for reading", 8);
  view_.Reset();
  {
    std::lock_guard<std::mutex> guard(streamEndsMutex_);
    streamEnds_.reset();
  }
  ForgetFailedReads();
  ForgetDecodedObjectStreams();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    scannedHeaders_.reset();
  }
  readIrregular_.store(false);
  LoadHeader();
  if (context) context->LoadXref();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cache_->Clear();
    cache_->SetNextID(1);
  }
  repaired_ = false;
  try {
    // Without a header there is no telling where offsets count from: the
    // file is read from its first byte and repaired, as other readers do.
    if (!headerFound_) Fail("PDF header is missing", 9);
    LoadAllXrefs();
  } catch (const Exception&) {
    // Objects read while the chain failed may come from the wrong places.
    cache_->Clear();
    LoadAllXrefsManually();
  }
  cache_->Update(*table_);
  if (context && context->IsCancelled()) return;
  CreateCryptSystem();
  // A chain that loops back never reaches the sections before the loop:
  // where the page tree then names objects that do not read, other readers
  // rebuild the table from the file, and so does this one. (Without the key
  // of an encrypted file the tree cannot be told whole.)
  if (!repaired_ && chainLooped_ && !crypt_->IsSecured() && (PageTreeRootFails() || PageTreeDamaged())) {
    ClearIndirects();
    LoadAllXrefsManually();
    cache_->Update(*table_);
    CreateCryptSystem();
  }
  if (repaired_) IndexRecoveredObjectStreams();
  if (context) context->LoadCryptSystem();
}

void PDFFile::LoadHeader() {
  uint8_t buffer[1024];
  uint64_t n = 0;
  if (!file_.Read_From(buffer, sizeof buffer, 0, n)) Fail("Can't read the file", 9);
  headerFound_ = false;
  for (uint64_t i = 0; n >= 9 && i <= n - 9; ++i) {
    if (std::memcmp(buffer + i, "%PDF-", 5) != 0) continue;
    headerOffset_ = int64_t(i);
    major_ = uint8_t(buffer[i + 5] - '0');
    minor_ = uint8_t(buffer[i + 7] - '0');
    headerFound_ = true;
    return;
  }
  headerOffset_ = 0;
  major_ = minor_ = 0;
}

void PDFFile::LoadAllXrefs() {
  const int64_t size = FileSize();
  const int64_t start = size > 1024 ? size - 1024 : 0;
  uint8_t tail[1024];
  uint64_t n = 0;
  if (!file_.Read_From(tail, uint64_t(size - start), start, n)) Fail("Can't read the file", 9);
  const char* found = FindLast(tail, n, "startxref");
  if (!found) Fail("An XRef is not found", 9);
  const size_t after = size_t(found - reinterpret_cast<const char*>(tail)) + 9;
  Lexer lexer(std::make_shared<SpanInputStream>(tail + after, n - after));
  Token token;
  lexer.NextToken(&token);
  if (token.kind != Token_Integer) Fail("Invalid startxref", 32);
  startxref_ = token.number.integer;

  table_ = std::make_unique<CPDF_Xref_Table>();
  xrefOffsets_.clear();
  sectionsRead_.clear();
  chainLooped_ = false;
  int64_t offset = startxref_;
  // Each section says its own Prev: one without it ends the chain, and one
  // naming itself is told from one that names none.
  do {
    table_->SetPrev(0);
  } while (LoadOneXref(offset));
}

bool PDFFile::LoadOneXref(int64_t& offset) {
  // A section already read in this chain ends it: Prev loops and an XRefStm
  // that names its own table are read once. Other readers take such a chain
  // for damage, so an update must not copy it.
  if (!sectionsRead_.insert(offset).second) {
    readIrregular_.store(true);
    chainLooped_ = true;
    return false;
  }
  xrefOffsets_.push_back(offset);
  if (offset < 0 || offset >= FileSize() - headerOffset_) Fail("Failed to load xref", 32);
  {
    // A section that begins anywhere but at its offset reads, but other
    // readers warn of it.
    ScanLexer first(OpenDocReadStream(offset, 1));
    if (first.Peek() != 'x' && (first.Peek() < '0' || first.Peek() > '9')) readIrregular_.store(true);
  }
  Lexer lexer(OpenDocReadStream(offset, -1));
  Token token;
  lexer.NextToken(&token);
  if (!IsKeyword(token, "xref")) {
    PDFObject* object = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      ParsedObject parsed = ReadIndirectAt(offset);
      if (cache_->FindLoadedObject(parsed.number)) {
        // A newer section's stream has this number: read this section from its own stream.
        olderXrefStreams_.push_back(parsed.object);
        object = parsed.object.get();
      } else {
        auto entry = cache_->MakeObject(parsed.number, parsed.generation, std::move(parsed.object));
        object = entry ? entry->GetObject().get() : nullptr;
      }
    }
    if (!object || object->GetType() != PDF_Obj_Stream) Fail("Failed to load xref", 32);
    table_->LoadCompressed(*static_cast<PDFObjectStream*>(object), *this);
  } else {
    ReadClassicSection(lexer, token);
  }
  const int64_t prev = table_->GetPrev();
  if (prev == offset) readIrregular_.store(true);
  if (prev != 0 && prev != offset) {
    offset = prev;
    return true;
  }
  return false;
}

void PDFFile::ReadClassicSection(Lexer& lexer, Token& token) {
  bool firstSubsection = true;
  lexer.NextToken(&token);
  while (token.kind != Token_Keyword) {
    if (token.kind != Token_Integer) Fail("'trailer' is not found", 14);
    int64_t first = token.number.integer;
    lexer.NextToken(&token);
    if (token.kind != Token_Integer) Fail("Invalid xref format", 11);
    const int64_t count = token.number.integer;
    for (int64_t i = 0; i < count; ++i) {
      lexer.NextToken(&token);
      if (token.kind != Token_Integer) Fail("Invalid xref format", 11);
      const int64_t entryOffset = token.number.integer;
      const bool entryOffsetWidthIsStandard = token.text.size() == kXrefOffsetDigits;
      lexer.NextToken(&token);
      if (token.kind != Token_Integer) Fail("Invalid xref format", 11);
      const int64_t rawGeneration = token.number.integer;
      const bool standardWidths = entryOffsetWidthIsStandard && token.text.size() == kXrefGenerationDigits;
      lexer.NextToken(&token);
      if (token.kind != Token_Keyword) Fail("Invalid xref format", 11);
      // An entry read by its tokens, not in the fixed form other readers
      // expect of it ("0000000015 00000 n").
      if (!standardWidths || (token.text != "n" && token.text != "f")) readIrregular_.store(true);
      const uint8_t type = !token.text.empty() && token.text[0] == 'n' ? 1 : 0;
      const bool generationInRange = rawGeneration >= 0 && rawGeneration <= 65535;
      // An in-use entry with a generation outside 0..65535 names no object
      // the file could hold: the table is damaged. A free entry names none
      // anyway; producers write the free-list head as "65536 f", and such a
      // number can never be reused, so it is kept as the last generation.
      if (type == 1 && !generationInRange) Fail("Invalid xref format", 11);
      const uint16_t generation = generationInRange ? uint16_t(rawGeneration) : uint16_t(65535);
      // A table that numbers its first subsection from 1 while its first
      // entry is the head of the free list really starts at 0.
      if (firstSubsection && i == 0 && entryOffset == 0 && generation == 65535 && type == 0 && first != 0)
        first = 0;
      // Numbers past the largest object number are refused (compared
      // without adding, as first comes from the file). An in-use entry 0 is
      // kept as the table says; it names no object.
      if (first < 0 || first > kMaxObjectNumber || i > kMaxObjectNumber - first) continue;
      const int64_t n = first + i;
      if (!table_->Has_Xref(uint32_t(n))) table_->Put_Xref(uint32_t(n), SXref_Entry{entryOffset, generation, type});
    }
    firstSubsection = false;
    lexer.NextToken(&token);
  }
  if (token.text != "trailer") Fail("'trailer' is not found", 14);
  lexer.NextToken(&token);
  const uint64_t irregularBefore = t_irregularParses;
  std::unique_ptr<PDFObjectDict> trailer(ParseDictionary(lexer, token, 0, 0));
  if (lexer.ReadIrregularNumber() || t_irregularParses != irregularBefore) readIrregular_.store(true);
  table_->Load_Trailer(*trailer);
  if (int64_t stm = table_->GetXRefStm()) {
    table_->SetXRefStm(0);
    LoadOneXref(stm);
  }
}

void PDFFile::CreateCryptSystem() {
  const PDFObjectDict* encrypt = nullptr;
  const PDFObjectArray* id = nullptr;
  encryptNumber_ = 0;
  if (table_) {
    if (const PDFObject* e = table_->GetEncrypt()) {
      if (const auto* ref = dynamic_cast<const PDFObjectReference*>(e)) encryptNumber_ = ref->GetNumber();
      encrypt = e->GetDirect<PDFObjectDict>(*this);
    }
    if (const PDFObject* i = table_->GetID()) id = i->GetDirect<PDFObjectArray>(*this);
  }
  crypt_ = std::make_shared<CryptSystem>(encrypt, id, *this);
}

bool PDFFile::FindXref(uint32_t n, SXref_Entry* entry) const { return table_ && table_->Get_Xref(n, entry); }

// Indirect objects

PDFFile::ParsedObject PDFFile::ReadIndirectAt(int64_t offset) {
  if (offset < 0) Fail("Load_Indirect_Object", 32);
  ScanLexer scan(OpenDocReadStream(offset, -1));
  Lexer& lexer = scan.GetLexer();
  Token token;
  lexer.NextToken(&token);
  if (token.kind != Token_Integer) Fail("Load_Indirect_Object", 32);
  ParsedObject result;
  result.number = uint32_t(token.number.integer);
  lexer.NextToken(&token);
  if (token.kind != Token_Integer) Fail("Load_Indirect_Object", 32);
  result.generation = uint16_t(token.number.integer);
  lexer.NextToken(&token);
  if (!IsKeyword(token, "obj")) Fail("Wrong token instead of obj", 26);
  lexer.NextToken(&token);
  const uint64_t irregularBefore = t_irregularParses;
  std::unique_ptr<PDFObject> object(ParseObject(lexer, token, result.number, result.generation, std::string()));
  // Whether the object stands as written, "endobj" after it included.
  bool asWritten = object != nullptr;
  if (!object) object = std::make_unique<PDFObjectNull>();
  if (object->GetType() == PDF_Obj_Dict) {
    // A dictionary that never closed stands on the keyword that ended it.
    // Otherwise only the keyword "stream" is looked for: what follows a
    // damaged one is data, and reading it as a token (a "(" in compressed
    // bytes) could run to the end of the file.
    bool isStream = IsKeyword(token, "stream");
    if (!IsStructureKeyword(token)) {
      lexer.SkipWhitespaces();
      isStream = scan.Matches("stream") && (scan.Peek() == -1 || (GetCharType(char(scan.Peek())) &
                                                                   (Char_Whitespace | Char_Delimiter)) != 0);
    }
    if (isStream) {
      lexer.SkipSingleWhitespace();
      const int64_t dataOffset = offset + lexer.GetPos();
      auto stream = std::make_unique<PDFObjectStream>(
          std::unique_ptr<PDFObjectDict>(static_cast<PDFObjectDict*>(object.release())));
      stream->SetDataOffset(dataOffset);
      stream->SetObjectID(result.number, result.generation);
      bool lengthGood = false;
      const PDFObject* length = stream->GetDict()->Find("Length");
      const PDFObject* value = length ? length->GetDirectObj(*this) : nullptr;
      if (value && PDFObjectNumber::Accepts(value->GetType())) {
        const long long n = static_cast<const PDFObjectNumber*>(value)->GetInt();
        // By subtraction: a Length near the largest integer must not wrap.
        if (n >= 0 && n <= FileSize() - headerOffset_ - dataOffset) {
          // A Length is sound where "endstream" follows the data, or the
          // object's "endobj" when "endstream" itself was lost.
          ScanLexer end(OpenDocReadStream(dataOffset + n, 64));
          end.SkipWhiteSpace();
          if (end.Matches("end")) {
            const bool endstream = end.Peek() == 's';
            lengthGood = endstream ? end.Matches("stream") : end.Matches("obj");
            end.SkipWhiteSpace();
            asWritten = asWritten && lengthGood && endstream && end.Matches("endobj");
          }
        }
      }
      if (!lengthGood) {
        // "endstream" may follow the data directly: it is looked for anywhere.
        // A stream whose "endstream" was lost ends with its object, never
        // in a later one.
        const int64_t end = FindStreamEnd(dataOffset);
        if (end < 0) Fail("Invalid format: 'endstream' is missing", 23);
        stream->GetDict()->Put("Length", PDFObjectInt(end - dataOffset));
      }
      asWritten = asWritten && lengthGood;
      object = std::move(stream);
    } else if (!IsStructureKeyword(token)) {
      asWritten = asWritten && scan.Matches("endobj");
    } else {
      asWritten = false;
    }
  } else {
    lexer.SkipWhitespaces();
    asWritten = asWritten && scan.Matches("endobj");
  }
  if (!asWritten || lexer.ReadIrregularNumber() || t_irregularParses != irregularBefore)
    readIrregular_.store(true, std::memory_order_relaxed);
  result.object = std::shared_ptr<PDFObject>(object.release());
  return result;
}

std::shared_ptr<PDFObjectIndirect> PDFFile::LoadIndirectObject(int64_t offset) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ParsedObject parsed = ReadIndirectAt(offset);
  return cache_->MakeObject(parsed.number, parsed.generation, std::move(parsed.object));
}

std::unique_ptr<PDFObject> PDFFile::ParseCompressedObject(const DecodedObjectStream& decoded, uint32_t n) {
  // Of two places of one number, the first in the stream counts, as it did
  // when the whole stream was read and the first entered stayed. A place
  // outside the data is passed over.
  const ByteString& data = decoded.data;
  const int64_t first = decoded.first, size = int64_t(data.size());
  auto it = std::lower_bound(decoded.objects.begin(), decoded.objects.end(),
                             std::make_pair(n, std::numeric_limits<int64_t>::min()));
  while (it != decoded.objects.end() && it->first == n &&
         (it->second < 0 || first < 0 || first > size || it->second >= size - first))
    ++it;
  if (it == decoded.objects.end() || it->first != n) return nullptr;
  const int64_t position = first + it->second;
  std::unique_ptr<PDFObject> object;
  Token token;
  Lexer lexer(std::make_shared<SpanInputStream>(data.data() + position, data.size() - uint64_t(position)));
  lexer.NextToken(&token);
  const uint64_t irregularBefore = t_irregularParses;
  object.reset(ParseObject(lexer, token, 0, 0, std::string()));
  if (lexer.ReadIrregularNumber() || t_irregularParses != irregularBefore)
    readIrregular_.store(true, std::memory_order_relaxed);
  if (!object) object = std::make_unique<PDFObjectNull>();
  return object;
}

std::shared_ptr<PDFObjectIndirect> PDFFile::LoadCompressedObject(const DecodedObjectStream& decoded, uint32_t n) {
  std::unique_ptr<PDFObject> object = ParseCompressedObject(decoded, n);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Another thread may have entered it meanwhile: its object stays, as
  // someone may hold it.
  if (!object || cache_->FindObject(n)) return cache_->FindObject(n);
  auto e = cache_->MakeObject(n, 0, std::shared_ptr<PDFObject>(object.release()));
  if (decoded.unread.fetch_sub(1) == 1) ForgetDecodedObjectStream(&decoded);
  return e;
}

std::shared_ptr<const PDFFile::DecodedObjectStream> PDFFile::DecodedStreamOf(const SXref_Entry& entry) {
  if (!IsObjectNumber(entry.offset)) return nullptr;
  const uint32_t streamNumber = uint32_t(entry.offset);
  PDFObject* container = GetObjByID(streamNumber);
  if (container->GetType() != PDF_Obj_Stream) {
    readIrregular_.store(true);
    return nullptr;
  }
  return DecodeObjectStream(streamNumber, *static_cast<PDFObjectStream*>(container));
}

std::shared_ptr<const PDFObject> PDFFile::ReadUnkept(uint32_t n) {
  try {
    ReadLocker reader(*this);
    SXref_Entry entry;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (cache_)
        if (auto e = cache_->FindObject(n)) return e->GetObject();
      if (!FindXref(n, &entry)) return nullptr;
    }
    if (entry.type == 2) {
      const std::pair<const PDFFile*, uint32_t> key(this, n);
      if (std::find(t_loading.begin(), t_loading.end(), key) != t_loading.end() || t_loading.size() >= kMaxNestedLoads)
        return nullptr;
      t_loading.push_back(key);
      struct Pop {
        ~Pop() { t_loading.pop_back(); }
      } pop;
      const auto decoded = DecodedStreamOf(entry);
      return decoded ? std::shared_ptr<const PDFObject>(ParseCompressedObject(*decoded, n)) : nullptr;
    }
    // An object of its own in the file is read once and kept, as before:
    // what costs memory is the objects packed in streams by the thousand.
    GetObjByID(n);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto e = cache_->FindObject(n);
    return e ? e->GetObject() : nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

std::shared_ptr<const PDFFile::DecodedObjectStream> PDFFile::DecodeObjectStream(uint32_t streamNumber,
                                                                                PDFObjectStream& stream) {
  {
    std::lock_guard<std::mutex> guard(decodedStreamsMutex_);
    for (auto it = decodedStreams_.begin(); it != decodedStreams_.end(); ++it)
      if (it->first == streamNumber) {
        auto found = it->second;
        // The newest last: what the budget lets go first is what was asked
        // for longest ago.
        std::rotate(it, it + 1, decodedStreams_.end());
        return found;
      }
  }
  const auto* count = stream.GetDict()->FindDirectP<PDFObjectNumber>(*this, "N");
  const auto* firstValue = stream.GetDict()->FindDirectP<PDFObjectNumber>(*this, "First");
  auto decoded = std::make_shared<DecodedObjectStream>();
  try {
    decoded->data = ReadStreamData(stream);
  } catch (const Exception&) {
    // Data damaged part way still gives the objects before the damage, as
    // other readers find them; the file no longer reads as written.
    readIrregular_.store(true);
    decoded->data = ReadStreamDataBeforeDamage(stream);
    if (decoded->data.empty()) return nullptr;
  }
  decoded->first = firstValue ? firstValue->GetInt() : 0;
  const int64_t objectCount = count ? count->GetInt() : 0;
  std::vector<std::pair<int64_t, uint32_t>> pairs;  // offset, number
  {
    Lexer lexer(std::make_shared<SpanInputStream>(decoded->data.data(), decoded->data.size()));
    Token token;
    for (int64_t i = 0; i < objectCount; ++i) {
      lexer.NextToken(&token);
      if (token.kind != Token_Integer) Fail("Unexpected token", 32);
      const int64_t number = token.number.integer;
      lexer.NextToken(&token);
      if (token.kind != Token_Integer) Fail("Unexpected token", 32);
      if (!IsObjectNumber(number)) continue;
      pairs.emplace_back(token.number.integer, uint32_t(number));
    }
  }
  // By offset; of two pairs at one offset the later counts.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The table is not asked here: it may still change (a repair, objects of
  // a scan entered later), and whoever asks for an object has found it
  // placed in this stream.
  for (size_t i = 0; i < pairs.size(); ++i)
    if (i + 1 >= pairs.size() || pairs[i + 1].first != pairs[i].first)
      decoded->objects.emplace_back(pairs[i].second, pairs[i].first);
  std::stable_sort(decoded->objects.begin(), decoded->objects.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    size_t unread = 0;
    for (size_t i = 0; i < decoded->objects.size(); ++i) {
      const uint32_t number = decoded->objects[i].first;
      if ((i == 0 || decoded->objects[i - 1].first != number) && !cache_->FindObject(number)) ++unread;
    }
    decoded->unread = unread;
  }
  if (decoded->unread == 0) return decoded;
  const int64_t budget =
      std::clamp(FileSize() / kDecodedStreamsFileShare, kDecodedStreamsFloor, kDecodedStreamsCeiling);
  std::lock_guard<std::mutex> guard(decodedStreamsMutex_);
  // Another thread may have decoded it meanwhile; either copy reads alike.
  std::erase_if(decodedStreams_, [&](const auto& kept) { return kept.first == streamNumber; });
  decodedStreams_.emplace_back(streamNumber, decoded);
  int64_t held = 0;
  for (const auto& kept : decodedStreams_) held += int64_t(kept.second->data.size());
  size_t drop = 0;
  while (held > budget && drop + 1 < decodedStreams_.size()) held -= int64_t(decodedStreams_[drop++].second->data.size());
  decodedStreams_.erase(decodedStreams_.begin(), decodedStreams_.begin() + std::ptrdiff_t(drop));
  return decoded;
}

void PDFFile::ForgetDecodedObjectStream(const DecodedObjectStream* decoded) {
  std::lock_guard<std::mutex> guard(decodedStreamsMutex_);
  std::erase_if(decodedStreams_, [&](const auto& kept) { return kept.second.get() == decoded; });
}

void PDFFile::ForgetDecodedObjectStreams() {
  std::lock_guard<std::mutex> guard(decodedStreamsMutex_);
  decodedStreams_.clear();
}

PDFObject* PDFFile::ParseObject(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, const std::string& key) {
  return ParseAt(lexer, token, objNum, gen, key, 0);
}

PDFObjectDict* PDFFile::ParseDictionary(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen) {
  return ParseDictAt(lexer, token, objNum, gen, 0);
}

PDFObjectArray* PDFFile::ParseArray(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen) {
  return ParseArrayAt(lexer, token, objNum, gen, 0);
}

PDFObject* PDFFile::ParseAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, const std::string& key,
                            int depth) {
  switch (token.kind) {
    case Token_Keyword:
      if (token.text == "null") return new PDFObjectNull();
      if (token.text == "true") return new PDFObjectBool(true);
      if (token.text == "false") return new PDFObjectBool(false);
      ++t_irregularParses;
      return nullptr;
    case Token_Integer:
      return new PDFObjectInt(token.number.integer);
    case Token_Real:
      return new PDFObjectReal(float(token.number.real));
    case Token_Name:
      return new PDFObjectName(token.text);
    case Token_Literal:
    case Token_HexString: {
      PDFObjectString* s;
      if (token.kind == Token_Literal) s = new PDFObjectLiteral(token.text);
      else s = new PDFObjectHexString(token.text);
      std::unique_ptr<PDFObject> owned(s);
      // A signature's hexadecimal Contents is stored in the clear.
      if (crypt_ && objNum > 0 && objNum != encryptNumber_ && !(token.kind == Token_HexString && key == "Contents"))
        crypt_->Decrypt(*s, int(objNum), int(gen));
      return owned.release();
    }
    case Token_DictOpen:
      return ParseDictAt(lexer, token, objNum, gen, depth + 1);
    case Token_ArrayOpen:
      return ParseArrayAt(lexer, token, objNum, gen, depth + 1);
    default:
      Fail("Cannot make object from token", 27);
  }
}

PDFObjectDict* PDFFile::ParseDictAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, int depth) {
  if (token.kind != Token_DictOpen) Fail("Invalid format", 32);
  if (depth > kMaxObjectDepth) Fail("Objects are nested too deeply", 32);
  EntriesFrame entries;
  // Stores an object the parser made; a repeated key replaces the earlier
  // value, and a null value leaves the key out (Adopt sees to both).
  auto put = [&](std::string key, PDFObject* value) {
    std::unique_ptr<PDFObject> owned(value);
    entries.stack.emplace_back(std::move(key), owned.release());
  };
  lexer.NextToken(&token);
  for (;;) {
    if (token.kind == Token_DictClose || token.kind == Token_EOF) break;
    // A keyword of the file's structure means the dictionary never closed:
    // it ends here with what it holds, and the keyword is left for the
    // object around it.
    if (IsStructureKeyword(token)) {
      ++t_irregularParses;
      break;
    }
    if (token.kind != Token_Name) {
      ++t_irregularParses;
      // A value without a key ("/Pages 2 -95 R" after damage) and a stray
      // word (the data of a stream written inside a dictionary) are passed
      // over, as other readers do.
      std::unique_ptr<PDFObject> stray(ParseAt(lexer, token, objNum, gen, std::string(), depth));
      lexer.NextToken(&token);
      continue;
    }
    std::string key = token.text;
    lexer.NextToken(&token);
    // A last key without a value ("/>>"), as damaged files have: the value
    // is null and the key is left out.
    if (token.kind == Token_DictClose || IsStructureKeyword(token)) {
      ++t_irregularParses;
      break;
    }
    if (token.kind == Token_Integer) {
      const int64_t number = token.number.integer;
      lexer.NextToken(&token);
      if (token.kind == Token_Integer && token.number.integer >= 0 && token.number.integer <= 65535) {
        const int64_t generation = token.number.integer;
        lexer.NextToken(&token);
        if (!IsKeyword(token, "R")) {
          // Two numbers that make no reference: the first is the value,
          // the second a stray, and the token after them is read anew.
          ++t_irregularParses;
          put(std::move(key), new PDFObjectInt(number));
          continue;
        }
        // A reference to a number that no object can have is null: the
        // entry is left out.
        put(std::move(key),
            IsObjectNumber(number) ? new PDFObjectReference(uint32_t(number), uint16_t(generation)) : nullptr);
        lexer.NextToken(&token);
      } else {
        put(std::move(key), new PDFObjectInt(number));
      }
      continue;
    }
    PDFObject* value = ParseAt(lexer, token, objNum, gen, key, depth);
    put(std::move(key), value);
    // A dictionary inside that ended at a keyword of the structure ends
    // this one too.
    if (IsStructureKeyword(token)) {
      ++t_irregularParses;
      break;
    }
    lexer.NextToken(&token);
  }
  if (token.kind != Token_DictClose && !IsStructureKeyword(token)) Fail("Dict key is not a name", 32);
  size_t values = 0;
  for (size_t i = 0; i < entries.Count(); ++i) {
    const PDFObject* value = entries.Data()[i].second;
    values += value && value->GetType() != PDF_Obj_Null;
  }
  auto dict = std::make_unique<PDFObjectDict>();
  dict->Adopt(entries.Data(), entries.Count());
  entries.Taken();
  // A repeated key keeps its last value only, which other readers report.
  if (dict->Count() != values) ++t_irregularParses;
  return dict.release();
}

PDFObjectArray* PDFFile::ParseArrayAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, int depth) {
  if (token.kind != Token_ArrayOpen) Fail("Invalid format", 32);
  if (depth > kMaxObjectDepth) Fail("Objects are nested too deeply", 32);
  ElementsFrame elements;
  auto add = [&](PDFObject* o) {
    std::unique_ptr<PDFObject> owned(o);
    elements.stack.push_back(owned.get());
    owned.release();
  };
  lexer.NextToken(&token);
  for (;;) {
    if (token.kind == Token_ArrayClose) break;
    if (token.kind == Token_EOF) Fail("Invalid format", 32);
    if (token.kind != Token_Integer) {
      if (PDFObject* o = ParseAt(lexer, token, objNum, gen, std::string(), depth)) add(o);
      lexer.NextToken(&token);
      continue;
    }
    // A window of three tokens: "n g R" is one reference.
    int64_t number = token.number.integer;
    lexer.NextToken(&token);
    for (;;) {
      if (token.kind != Token_Integer || token.number.integer < 0 || token.number.integer > 65535) {
        add(new PDFObjectInt(number));
        break;
      }
      const int64_t generation = token.number.integer;
      lexer.NextToken(&token);
      if (IsKeyword(token, "R")) {
        // A reference to a number that no object can have is null.
        if (IsObjectNumber(number)) add(new PDFObjectReference(uint32_t(number), uint16_t(generation)));
        else add(new PDFObjectNull());
        lexer.NextToken(&token);
        break;
      }
      add(new PDFObjectInt(number));
      number = generation;
    }
  }
  auto array = std::make_unique<PDFObjectArray>();
  array->Adopt(elements.Data(), elements.Count());
  elements.Taken();
  return array.release();
}

namespace {

// The stripe of the lookup counters this thread counts in: threads take
// stripes in turn as they first look something up.
int LookupStripeOfThisThread(int stripes) {
  static std::atomic<unsigned> nextStripe{0};
  thread_local const int stripe = int(nextStripe.fetch_add(1, std::memory_order_relaxed) % unsigned(stripes));
  return stripe;
}

}  // namespace

PDFObject* PDFFile::FindResolved(uint32_t n) {
  std::atomic<int>& count = lookups_[LookupStripeOfThisThread(kLookupStripes)].count;
  // Sequentially consistent, against the writer's store of writing_ and its
  // reads of the stripes: either this lookup sees the writer, or the writer
  // sees this lookup.
  count.fetch_add(1);
  PDFObject* object = writing_.load() ? nullptr : cache_->FindResolved(n);
  count.fetch_sub(1, std::memory_order_release);
  return object;
}


// An object the cache has not got is read and parsed without the file's
// lock, which is taken only to look in the cache and to enter the object:
// drawing threads that miss the cache at once (the first pages of a
// document) parse side by side. Two threads may parse one object; the first
// to enter it wins, and both are given its object. The read lock keeps
// writers out meanwhile.
PDFObject* PDFFile::GetObjByID(uint32_t n) {
  if (PDFObject* resolved = FindResolved(n)) return resolved;
  ReadLocker reader(*this);
  SXref_Entry entry;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (cache_)
      if (auto e = cache_->FindObject(n)) return e->GetObject() ? e->GetObject().get() : &null_;
    if (!FindXref(n, &entry)) return &null_;
  }
  return LoadUnlocked(n, entry);
}

PDFObject* PDFFile::LoadUnlocked(uint32_t n, const SXref_Entry& entry) {
  if (entry.type != 1 && entry.type != 2) return &null_;
  const std::pair<const PDFFile*, uint32_t> key(this, n);
  if (std::find(t_loading.begin(), t_loading.end(), key) != t_loading.end())
    Fail("Reference cycle while loading an object", 32);
  if (t_loading.size() >= kMaxNestedLoads) Fail("Objects refer to each other too deeply", 32);
  t_loading.push_back(key);
  struct Pop {
    ~Pop() { t_loading.pop_back(); }
  } pop;

  if (entry.type == 1) {
    // Only a read that no other load encloses is remembered: a nested one
    // may fail for a reason of its caller's (a reference cycle).
    const bool outermost = t_loading.size() == 1;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (auto failed = failedReads_.find(n); failed != failedReads_.end()) throw failed->second;
    }
    ParsedObject parsed;
    try {
      parsed = ReadIndirectAt(entry.offset);
    } catch (const Exception& e) {
      if (outermost) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        failedReads_.emplace(n, e);
      }
      throw;
    }
    // An object of another number at this place is not what the table says
    // is there: it is not cached under either number.
    if (parsed.number != n) Fail("Reference and object number mismatch", 19);
    // Read by its number alone, but references by the table's generation
    // would not find it as written.
    if (parsed.generation != entry.generation) readIrregular_.store(true);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto e = cache_->FindObject(n);
    if (!e) e = cache_->MakeObject(n, parsed.generation, std::move(parsed.object));
    return e->GetObject() ? e->GetObject().get() : &null_;
  }
  const auto decoded = DecodedStreamOf(entry);
  if (!decoded) return &null_;
  auto e = LoadCompressedObject(*decoded, n);
  return e && e->GetObject() ? e->GetObject().get() : &null_;
}

ByteString PDFFile::ReadStreamData(PDFObjectStream& stream) {
  auto in = stream.OpenRead(*this, Stream_Buffer_Decoded);
  if (!in) Fail("Load Stream failed.", 32);
  return CollectSource(*in);
}

ByteString PDFFile::ReadStreamDataBeforeDamage(PDFObjectStream& stream) {
  ByteString data;
  try {
    auto in = stream.OpenRead(*this, Stream_Buffer_Decoded);
    if (!in) return data;
    // Small blocks: a filter hands out what it decoded before the damage
    // and fails on the next read, and a large block would be lost whole.
    uint8_t block[kDamagedReadBlock];
    while (data.size() < kMaxCollectedBytes) {
      const uint64_t n = in->Read(block, sizeof block);
      if (n == 0) break;
      data.append(block, size_t(n));
    }
  } catch (const std::exception&) {
  }
  return data;
}

bool PDFFile::CheckObjByID(uint32_t n) {
  if (FindResolved(n)) return true;
  ReadLocker reader(*this);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return (cache_ && cache_->FindObject(n)) || FindXref(n, nullptr);
}

int64_t PDFFile::FindStreamEnd(int64_t dataOffset) {
  std::shared_ptr<const StreamEnds> ends;
  {
    std::lock_guard<std::mutex> guard(streamEndsMutex_);
    if (!streamEnds_) {
      // One pass over the file in large blocks; a keyword across two blocks
      // is seen through the overlap, and counted once.
      constexpr size_t kBlock = 1 << 20;
      constexpr size_t kOverlap = 8;
      auto found = std::make_shared<StreamEnds>();
      std::vector<uint8_t> block(kBlock);
      const int64_t size = FileSize();
      auto collect = [](const uint8_t* data, size_t got, int64_t pos, const char* keyword,
                        std::vector<int64_t>& into) {
        const size_t length = std::strlen(keyword);
        for (size_t i = 0; i + length <= got; ++i) {
          const void* at = memmem(data + i, got - i, keyword, length);
          if (!at) break;
          i = size_t(static_cast<const uint8_t*>(at) - data);
          if (into.empty() || into.back() < pos + int64_t(i)) into.push_back(pos + int64_t(i));
        }
      };
      for (int64_t pos = 0; pos < size;) {
        uint64_t got = 0;
        if (!file_.Read_From(block.data(), block.size(), pos, got) || got == 0) break;
        collect(block.data(), got, pos, "endstream", found->endstreams);
        collect(block.data(), got, pos, "endobj", found->endobjs);
        if (pos + int64_t(got) >= size || got <= kOverlap) break;
        pos += int64_t(got - kOverlap);
      }
      streamEnds_ = std::move(found);
    }
    ends = streamEnds_;
  }
  const int64_t start = dataOffset + headerOffset_;
  const auto endstream = std::lower_bound(ends->endstreams.begin(), ends->endstreams.end(), start);
  const auto endobj = std::lower_bound(ends->endobjs.begin(), ends->endobjs.end(), start);
  // Without any "endstream" after it, the data can't be told from what
  // follows: the stream is unreadable.
  if (endstream == ends->endstreams.end()) return -1;
  if (endobj == ends->endobjs.end() || *endstream < *endobj) return *endstream - headerOffset_;
  // The blanks before "endobj" are what is left of the line ends around a
  // lost "endstream", not data; a few are looked at, whatever the damage.
  constexpr int64_t kBlanksLookedAt = 256;
  int64_t end = *endobj;
  const int64_t from = std::max(start, end - kBlanksLookedAt);
  uint8_t tail[kBlanksLookedAt];
  uint64_t got = 0;
  if (end > from && file_.Read_From(tail, uint64_t(end - from), from, got) && got == uint64_t(end - from))
    while (end > from && (GetCharType(char(tail[end - from - 1])) & Char_Whitespace) != 0) --end;
  return end - headerOffset_;
}

bool PDFFile::ReadsAsWritten() {
  if (repaired_ || !table_ || table_->Irregular()) return false;
  std::vector<uint32_t> numbers;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& [n, e] : table_->GetEntries())
      if (e.type == 1 || e.type == 2) numbers.push_back(n);
  }
  for (uint32_t n : numbers) {
    try {
      GetObjByID(n);
    } catch (const Exception&) {
      return false;
    }
  }
  return !readIrregular_.load();
}

void PDFFile::ForgetFailedReads() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  failedReads_.clear();
}

std::shared_ptr<InputStream> PDFFile::OpenDocReadStream(int64_t offset, int64_t length) {
  // Offsets and lengths come from the file: they are compared with what is
  // left of it, never added blindly. Beyond the end the stream is empty.
  const int64_t size = FileSize();
  const int64_t start = offset >= 0 && offset <= size - headerOffset_ ? offset + headerOffset_ : size;
  return std::make_shared<FileInputStream>(&view_, start, length < 0 || length > size - start ? -1 : start + length);
}

bool PDFFile::LoadStreamBuffer(PDFObjectStream& stream) {
  if (stream.GetDataOffset() <= 0) return false;
  ReadLocker reader(*this);
  // Cached streams are shared: two threads never fill one buffer at once.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  stream.Free_Buf();
  const int64_t length = stream.Get_Length(*this);
  if (length == 0) {
    stream.SetBufferState(Stream_Buffer_Stored);
    return true;
  }
  const int64_t start = stream.GetDataOffset() + headerOffset_;
  // A Length beyond the file would allocate for bytes that are not there.
  if (length > std::numeric_limits<int>::max() || length > FileSize() - start) return false;
  std::unique_ptr<char[]> buffer(new char[size_t(length)]);
  uint64_t got = 0;
  if (!file_.Read_From(buffer.get(), uint64_t(length), start, got) || got != uint64_t(length)) return false;
  stream.SetBuffer(buffer.release(), int(length));
  stream.SetBufferState(Stream_Buffer_Stored);
  return true;
}

bool PDFFile::LoadDecryptStream(PDFObjectStream& stream) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (stream.GetBufferState() == Stream_Buffer_None && !LoadStreamBuffer(stream)) return false;
  if (stream.GetBufferState() == Stream_Buffer_Stored) {
    if (crypt_) crypt_->Decrypt(stream, int(stream.GetObjNum()), int(stream.GetGenNum()));
    else stream.SetBufferState(Stream_Buffer_Decrypted);
  }
  return true;
}

bool PDFFile::FillStreamBufferFromItsFilePath(PDFObjectStream& stream) {
  if (stream.GetFilePath().empty()) return false;
  CCore_File source;
  if (!source.Open(stream.GetFilePath(), true)) return false;
  FileInputBuffer input(&source, 0, 4096);
  CMemory_Output_Buffer output;
  if (!CFlate_Filter::Encode(&input, &output)) return false;
  char* data = nullptr;
  int length = 0;
  if (!output.Content(data, length)) return false;
  stream.SetBuffer(data, length);
  return true;
}

// The object cache

std::shared_ptr<PDFObjectReference> PDFFile::AddIndirectObject(PDFObject* object) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto e = cache_->AddObject(std::shared_ptr<PDFObject>(object));
  return std::make_shared<PDFObjectReference>(e->GetNumber(), e->GetGeneration());
}

void PDFFile::ChangeIndirectObject(uint32_t n, PDFObject* object) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cache_->ChangeObject(n, std::shared_ptr<PDFObject>(object));
}

void PDFFile::SetObjectChanged(uint32_t n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cache_) cache_->SetObjectChanged(n);
}

void PDFFile::ForgetReadObject(uint32_t n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SXref_Entry entry;
  if (!cache_ || !FindXref(n, &entry)) return;
  // An object of an object stream has generation 0; a change of a number
  // the cache does not hold is entered under generation 0 too, so only such
  // objects read the same way again, and are written back the same way.
  if (entry.type != 2 && (entry.type != 1 || entry.generation != 0)) return;
  cache_->ForgetLoaded(n, 0);
}

void PDFFile::ClearIndirects() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  failedReads_.clear();
  ForgetDecodedObjectStreams();
  if (cache_) cache_->Clear();
}

// Copying from another file. References found while copying are queued and
// copied one after the other, so that a long chain of objects (an outline
// list, a page tree) never becomes deep recursion.

std::shared_ptr<PDFObjectReference> PDFFile::CopyExtRef(PDFFile& source, const PDFObjectReference& reference,
                                                        CopyMap& map) {
  if (auto it = map.find(reference); it != map.end()) return it->second;
  struct Pending {
    PDFObjectReference from;
    std::shared_ptr<PDFObjectReference> to;
  };
  std::vector<Pending> queue;
  auto enqueue = [&](const PDFObjectReference& r) {
    auto placeholder = AddIndirectObject(new PDFObjectNull());
    map.emplace(r, placeholder);
    queue.push_back({r, placeholder});
    return placeholder;
  };
  auto result = enqueue(reference);
  auto queued = [&](const PDFObjectReference& r) {
    auto it = map.find(r);
    return it != map.end() ? it->second : enqueue(r);
  };
  while (!queue.empty()) {
    Pending job = queue.back();
    queue.pop_back();
    PDFObject* from = source.GetObjByID(job.from.GetNumber());
    if (from->GetType() == PDF_Obj_Reference) throw Exception("Reference to reference", 17);
    if (from->GetType() != PDF_Obj_Stream) {
      ChangeIndirectObject(job.to->GetNumber(), CopyDirect(from, queued));
      continue;
    }
    auto* stream = static_cast<PDFObjectStream*>(from);
    if (stream->GetBufferState() == Stream_Buffer_None && !source.LoadDecryptStream(*stream)) continue;
    if (stream->GetBufferState() == Stream_Buffer_Stored && !source.LoadDecryptStream(*stream)) continue;
    auto* copy = new PDFObjectStream();
    if (stream->GetBuffer()) {
      char* bytes = new char[size_t(stream->GetBufferLength()) + 1];
      std::memcpy(bytes, stream->GetBuffer(), size_t(stream->GetBufferLength()));
      copy->SetBuffer(bytes, stream->GetBufferLength());
      copy->SetBufferState(stream->GetBufferState());
    }
    std::unique_ptr<PDFObject> dict(CopyDirect(stream->GetDict(), queued));
    for (const auto& [key, value] : static_cast<PDFObjectDict*>(dict.get())->Entries())
      copy->GetDict()->Put(key, *value);
    copy->SetCanFree(false);
    ChangeIndirectObject(job.to->GetNumber(), copy);
  }
  return result;
}

PDFObject* PDFFile::CopyExtObject(PDFFile& source, const PDFObject* object, CopyMap& map) {
  if (!object) return nullptr;
  return CopyDirect(object, [&](const PDFObjectReference& r) { return CopyExtRef(source, r, map); });
}

PDFObject* PDFFile::CopyDirect(const PDFObject* root, const RefCopier& copyRef) {
  std::vector<std::pair<const PDFObject*, PDFObject*>> work;
  auto one = [&](const PDFObject* o) -> PDFObject* {
    if (o->GetType() == PDF_Obj_Reference) return new PDFObjectReference(*copyRef(*static_cast<const PDFObjectReference*>(o)));
    if (o->GetType() == PDF_Obj_Array || o->GetType() == PDF_Obj_Dict) {
      PDFObject* c = o->CloneShallow();
      work.emplace_back(o, c);
      return c;
    }
    return o->Clone();
  };
  std::unique_ptr<PDFObject> top(one(root));
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    if (from->GetType() == PDF_Obj_Array) {
      for (const PDFObject* e : static_cast<const PDFObjectArray*>(from)->Elements())
        static_cast<PDFObjectArray*>(to)->Add_Opt(one(e));
    } else {
      for (const auto& [key, value] : static_cast<const PDFObjectDict*>(from)->Entries())
        PutOwned(*static_cast<PDFObjectDict*>(to), key, one(value));
    }
  }
  return top.release();
}

// Readers–writer lock

std::pair<std::thread::id, int>* PDFFile::FindReader(std::thread::id thread) {
  for (auto& r : readers_)
    if (r.first == thread) return &r;
  return nullptr;
}

void PDFFile::LockForRead() {
  std::unique_lock<std::mutex> l(rwMutex_);
  const auto self = std::this_thread::get_id();
  if (auto* r = FindReader(self)) {
    ++r->second;
    return;
  }
  if (!(writeDepth_ > 0 && writer_ == self)) rwChanged_.wait(l, [&] { return writeDepth_ == 0; });
  readers_.emplace_back(self, 1);
}

void PDFFile::UnlockForRead() {
  std::lock_guard<std::mutex> l(rwMutex_);
  auto* r = FindReader(std::this_thread::get_id());
  if (!r) return;
  if (--r->second == 0) {
    *r = readers_.back();
    readers_.pop_back();
  }
  rwChanged_.notify_all();
}

void PDFFile::LockForWrite() {
  std::unique_lock<std::mutex> l(rwMutex_);
  const auto self = std::this_thread::get_id();
  rwChanged_.wait(l, [&] {
    if (writeDepth_ > 0 && writer_ != self) return false;
    for (const auto& [thread, count] : readers_)
      if (thread != self) return false;
    return true;
  });
  writer_ = self;
  if (++writeDepth_ == 1) {
    writing_.store(true);
    // Lookups of the index never block and are a few loads long.
    for (const LookupStripe& stripe : lookups_)
      while (stripe.count.load() != 0) std::this_thread::yield();
  }
}

void PDFFile::UnlockForWrite() {
  std::lock_guard<std::mutex> l(rwMutex_);
  if (writeDepth_ == 0 || writer_ != std::this_thread::get_id()) return;
  if (--writeDepth_ == 0) {
    writer_ = std::thread::id();
    writing_.store(false);
  }
  rwChanged_.notify_all();
}

void PDFFile::AdoptSavedState(SSavedFileState& state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The handle reads other bytes now: blocks and size read before are stale.
  view_.Reset();
  {
    std::lock_guard<std::mutex> ends(streamEndsMutex_);
    streamEnds_.reset();
  }
  failedReads_.clear();
  scannedHeaders_.reset();
  ForgetDecodedObjectStreams();
  readIrregular_.store(false);
  table_ = std::move(state.table);
  startxref_ = state.startxref;
  xrefOffsets_ = std::move(state.xrefOffsets);
  headerOffset_ = state.headerOffset;
  cache_->SetNextID(state.nextObjectNumber);
}

void PDFFile::KeepNextObjectNumber(uint32_t next) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cache_ && next > cache_->GetNextID()) cache_->SetNextID(next);
}

}  // namespace Core
