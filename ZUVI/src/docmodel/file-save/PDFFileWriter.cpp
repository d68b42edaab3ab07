#include "file-save/PDFFileWriter.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file-save/ObjCollection.h"
#include "file/SaveContext.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/decode/BufferCodecs.h"
#include "io/OutputBuffer.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace Core {

namespace {

constexpr int64_t kOutputPart = 65536;
// Numbers a save may need for objects of its own (object streams, the
// encryption dictionary, the cross-reference stream).
constexpr uint32_t kNewNumbersRoom = 1u << 16;

// Whether the numbers from next on leave room for a save's new objects and
// a Size that other readers take (below 2^31).
bool NumbersLeftAfter(uint32_t next) { return next < uint32_t(kMaxObjectNumber) - kNewNumbersRoom; }
constexpr int kWriteError = 6;
// The code of a cancelled save, and of stream data that can't be read.
constexpr int kCancelCode = 1;
constexpr int kUnreadableStreamCode = 32;
constexpr int kNumbersExhaustedCode = 33;


// Positions in the written file count from its "%PDF-", which lies base
// bytes into the destination.
class CSave_Output_Buffer : public CFile_Output_Buffer {
 public:
  CSave_Output_Buffer(CCore_File& file, int64_t base) : CFile_Output_Buffer(&file, kOutputPart) { total_ -= base; }
};

void CheckCancel(ISaveContext* context) {
  if (context && context->IsCancelled()) ThrowSaveCancelled();
}

bool IsName(const PDFObject* o, const char* name) {
  return o && o->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(o)->GetName() == name;
}

bool IsPlaceholder(const PDFObject& o) {
  if (o.GetType() == PDF_Obj_HexString) return static_cast<const PDFObjectHexString&>(o).IsSignatureCheat();
  if (o.GetType() == PDF_Obj_Array) return static_cast<const PDFObjectArray&>(o).IsSignatureCheat();
  return false;
}

// A signature placeholder anywhere inside: its recorded position must be a
// position in the file, not inside a compressed object stream.
bool HoldsPlaceholder(const PDFObject& root) {
  // Kept from one object to the next: most objects are small.
  thread_local std::vector<const PDFObject*> work;
  work.assign(1, &root);
  while (!work.empty()) {
    const PDFObject* o = work.back();
    work.pop_back();
    if (IsPlaceholder(*o)) return true;
    if (o->GetType() == PDF_Obj_Array)
      for (const PDFObject* e : static_cast<const PDFObjectArray*>(o)->Elements()) work.push_back(e);
    else if (o->GetType() == PDF_Obj_Dict)
      for (const auto& [key, value] : static_cast<const PDFObjectDict*>(o)->Entries()) work.push_back(value);
  }
  return false;
}

bool IsPlainObject(const PDFObject& object, uint16_t generation) {
  if (generation != 0 || object.GetType() == PDF_Obj_Stream) return true;
  if (object.GetType() == PDF_Obj_Dict) {
    const PDFObject* type = static_cast<const PDFObjectDict&>(object).Find("Type");
    if (IsName(type, "Sig") || IsName(type, "Catalog")) return true;
  }
  return HoldsPlaceholder(object);
}

// One random generator for the process, as the identifiers of all files
// come from it.
ByteString RandomIdString() {
  static std::mutex lock;
  static boost::uuids::random_generator generator;
  std::lock_guard<std::mutex> guard(lock);
  const boost::uuids::uuid u = generator();
  return ByteString(u.begin(), u.end());
}

void RemoveFilters(PDFObjectDict& dict) {
  for (const char* key : {"Filter", "F", "DecodeParms", "DP"}) delete dict.Remove(key);
}

PDFObjectDict* MutableDictOf(PDFObject* o) {
  if (o->GetType() == PDF_Obj_Dict) return static_cast<PDFObjectDict*>(o);
  if (o->GetType() == PDF_Obj_Stream) return static_cast<PDFObjectStream*>(o)->GetDict();
  return nullptr;
}

const PDFObjectDict* DictOf(const PDFObject* o) { return o ? MutableDictOf(const_cast<PDFObject*>(o)) : nullptr; }

// Whether o holds a reference to one of the numbers.
bool Names(const PDFObject& o, const std::set<uint32_t>& numbers) {
  switch (o.GetType()) {
    case PDF_Obj_Reference:
      return numbers.count(static_cast<const PDFObjectReference&>(o).GetNumber()) != 0;
    case PDF_Obj_Array:
      for (const PDFObject* e : static_cast<const PDFObjectArray&>(o).Elements())
        if (e && Names(*e, numbers)) return true;
      return false;
    case PDF_Obj_Dict:
      for (const auto& [key, value] : static_cast<const PDFObjectDict&>(o).Entries())
        if (value && Names(*value, numbers)) return true;
      return false;
    case PDF_Obj_Stream:
      return Names(*static_cast<const PDFObjectStream&>(o).GetDict(), numbers);
    default:
      return false;
  }
}

// The references to the numbers within o made null, what they meant: the
// objects they named are missing.
void NullReferences(PDFObject& o, const std::set<uint32_t>& numbers) {
  auto named = [&](const PDFObject* v) {
    return v && v->GetType() == PDF_Obj_Reference &&
           numbers.count(static_cast<const PDFObjectReference*>(v)->GetNumber());
  };
  switch (o.GetType()) {
    case PDF_Obj_Array: {
      auto& array = static_cast<PDFObjectArray&>(o);
      std::vector<PDFObject*> elements;
      while (array.Count()) elements.push_back(array.Remove(int(array.Count() - 1)));
      std::reverse(elements.begin(), elements.end());
      for (PDFObject*& e : elements) {
        if (named(e)) {
          delete e;
          e = new PDFObjectNull();
        } else if (e) {
          NullReferences(*e, numbers);
        }
      }
      array.Adopt(elements.data(), elements.size());
      break;
    }
    case PDF_Obj_Dict: {
      auto& dict = static_cast<PDFObjectDict&>(o);
      std::vector<std::string> keys;
      for (const auto& [key, value] : dict.Entries()) {
        if (named(value)) keys.emplace_back(key);
        else if (value) NullReferences(*value, numbers);
      }
      for (const std::string& key : keys) dict.Put(key.c_str(), PDFObjectNull());
      break;
    }
    case PDF_Obj_Stream:
      NullReferences(*static_cast<PDFObjectStream&>(o).GetDict(), numbers);
      break;
    default:
      break;
  }
}

const PDFObjectDict* ResolveDict(PDFFile& file, const PDFObject* o) {
  return o ? o->GetDirect<PDFObjectDict>(file) : nullptr;
}

// The /Encrypt values a save would write, to compare with the loaded ones.
class DryRunTarget : public CryptSaveTarget {
 public:
  explicit DryRunTarget(const PDFObject* encrypt) {
    if (encrypt) trailer_.Put("Encrypt", *encrypt);
  }
  PDFObjectDict& GetTrailer() override { return trailer_; }
  void DeleteObject(unsigned int) override {}
  PDFObjectReference AddObject(std::shared_ptr<PDFObject> object) override {
    written = std::move(object);
    return PDFObjectReference(1, 0);
  }
  void RecordXrefEntry(unsigned int, long long, unsigned short) override {}

  PDFObjectDict trailer_;
  std::shared_ptr<PDFObject> written;
};

bool SameEntry(PDFFile& file, const PDFObjectDict& a, const PDFObjectDict& b, const char* key) {
  const PDFObject* x = a.Find(key);
  const PDFObject* y = b.Find(key);
  x = x ? x->GetDirectObj(file) : nullptr;
  y = y ? y->GetDirectObj(file) : nullptr;
  if (!x || !y) return x == y;
  // Written literal, read hexadecimal: the bytes count.
  if (PDFObjectString::Accepts(x->GetType()) && PDFObjectString::Accepts(y->GetType()))
    return static_cast<const PDFObjectString*>(x)->GetValue() == static_cast<const PDFObjectString*>(y)->GetValue();
  if (PDFObjectNumber::Accepts(x->GetType()) && PDFObjectNumber::Accepts(y->GetType()))
    return static_cast<const PDFObjectNumber*>(x)->GetInt() == static_cast<const PDFObjectNumber*>(y)->GetInt();
  try {
    return x->IsEqual(y);
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

namespace {

// A stream, or, when the save encrypts, a container holding a string
// somewhere: strings change only by being encrypted.
bool MayChangeOnWrite(const PDFObject& object, bool encrypting) {
  thread_local std::vector<const PDFObject*> work;
  work.assign(1, &object);
  while (!work.empty()) {
    const PDFObject* o = work.back();
    work.pop_back();
    switch (o->GetType()) {
      case PDF_Obj_Stream:
        return true;
      case PDF_Obj_Literal:
      case PDF_Obj_HexString:
        if (encrypting) return true;
        break;
      case PDF_Obj_Array:
        for (const PDFObject* e : static_cast<const PDFObjectArray*>(o)->Elements()) work.push_back(e);
        break;
      case PDF_Obj_Dict:
        for (const auto& [key, value] : static_cast<const PDFObjectDict*>(o)->Entries()) work.push_back(value);
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

void ThrowSaveCancelled() { throw Exception("Abort save thread", kCancelCode); }

// A few threads that run the compressions of one save, started as work comes
// (a thread per object stream would cost more to start than many take to
// compress). Work still queued when the save ends is dropped; work running
// is waited for.
class CompressionWorkers {
 public:
  using Task = std::packaged_task<PDFFileWriter::Encoded()>;

  explicit CompressionWorkers(size_t threads) : limit_(std::max<size_t>(1, threads)) {}
  ~CompressionWorkers() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  CompressionWorkers(const CompressionWorkers&) = delete;
  CompressionWorkers& operator=(const CompressionWorkers&) = delete;

  std::future<PDFFileWriter::Encoded> Submit(Task task) {
    std::future<PDFFileWriter::Encoded> result = task.get_future();
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(std::move(task));
      if (idle_ == 0 && threads_.size() < limit_) threads_.emplace_back([this] { Run(); });
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(l, [&] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (stopping_) return;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      l.unlock();
      task();
      l.lock();
    }
  }

  const size_t limit_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

PDFFileWriter::PDFFileWriter(PDFFile& file) : file_(file) {}

PDFFileWriter::~PDFFileWriter() = default;

void PDFFileWriter::Begin() {
  pending_.clear();
  settled_ = 0;
  encoded_.clear();
  crypt_ = file_.GetCryptSystem();
  table_.Clear();
  visited_.clear();
  made_.clear();
  collection_.reset();
  encryptDict_.reset();
  idCreated_ = false;
  const CPDF_Xref_Table* current = file_.GetXrefTable();
  if (!current) throw Exception("The file is not loaded", 35);
  // A file without a catalog would be written as a file without a document:
  // the save fails before the destination is touched.
  if (!file_.GetCatalog()) throw Exception("Document Catalog root entry not found", kNoCatalogCode);
  // New numbers (object streams, the encryption dictionary) must not be
  // those of objects the file has, even when a damaged file's Size is short;
  // they follow the highest object present, never an absurd Size.
  uint32_t next = file_.GetIndirects().GetNextID();
  if (!current->GetEntries().empty()) next = std::max(next, current->GetEntries().Highest() + 1);
  if (!NumbersLeftAfter(next)) {
    // An object numbered near 2^31 - 1 leaves no numbers past it: the new
    // ones take the first gap between the file's numbers that is wide enough.
    uint32_t previous = 0;
    for (const auto& [n, e] : current->GetEntries()) {
      if (n - previous > kNewNumbersRoom) break;
      previous = n;
    }
    next = previous + 1;
  }
  file_.GetIndirects().SetNextID(std::max(next, 1u));
  FindPageCountsToMend();
  PDFObjectDict& trailer = table_.GetTrailer();
  if (const PDFObject* root = current->GetRoot()) {
    // The catalog is written with the generation the table gives it: the
    // trailer names it by that one, whatever a damaged trailer said.
    if (root->GetType() == PDF_Obj_Reference) {
      const auto& r = *static_cast<const PDFObjectReference*>(root);
      trailer.Put("Root", PDFObjectReference(r.GetNumber(), GenerationOf(r)));
    } else if (root->GetType() == PDF_Obj_Dict) {
      // A damaged trailer that holds the catalog itself: the catalog is
      // written as an object of its own, as readers want the trailer to name
      // it, and the walk from there keeps what it names.
      trailer.Put("Root", *file_.AddIndirectObject(root->Clone()));
    } else {
      trailer.Put("Root", *root);
    }
  }
  // Info and Encrypt values that are no dictionary (damage made "25 0 R"
  // into 25) are no such entries: the reader ignores them, and other readers
  // refuse a file that has them.
  auto isDict = [&](const PDFObject* o) {
    try {
      return o && ResolveDict(file_, o) != nullptr;
    } catch (const Exception&) {
      return false;
    }
  };
  if (const PDFObject* info = current->GetInfo(); isDict(info)) trailer.Put("Info", *info);
  if (const PDFObject* id = current->GetID()) trailer.Put("ID", *id);
  // An /Encrypt the file was not read through (the repair scan took it from
  // a stale trailer of an older revision) is no encryption of these objects:
  // they go out as they were read, in the clear, and a reader applying it
  // would refuse the file or garble its strings. One with /EFF was read as
  // no encryption and goes out as it came.
  const auto readThrough = [&](const PDFObject* o) {
    if (crypt_ && crypt_->IsSecured()) return true;
    const PDFObjectDict* dict = ResolveDict(file_, o);
    return dict && dict->Find("EFF") != nullptr;
  };
  if (const PDFObject* encrypt = current->GetEncrypt(); isDict(encrypt) && readThrough(encrypt)) {
    // The loaded encryption dictionary is replaced by one under a new
    // number, never copied as such (its strings are not encrypted); the walk
    // writes its number only where the document reaches it otherwise.
    trailer.Put("Encrypt", *encrypt);
  }
}

void PDFFileWriter::FindPageCountsToMend() {
  pageCounts_.clear();
  std::vector<PDFFile::PageTreeNode> nodes;
  file_.CountPages(nodes);
  for (const PDFFile::PageTreeNode& node : nodes) {
    bool agrees = false;
    try {
      const auto* dict = DictOf(file_.GetObjByID(node.number));
      const PDFObject* count = dict ? dict->Find("Count") : nullptr;
      count = count ? count->GetDirectObj(file_) : nullptr;
      // Only a count below the pages held, or no count at all, is mended:
      // other readers count pages from /Count, and lowering an overstated
      // one would show them fewer pages than the source did.
      const int64_t stored = count && count->GetType() == PDF_Obj_Int
                                 ? static_cast<const PDFObjectNumber*>(count)->GetInt()
                                 : -1;
      agrees = stored >= node.pages;
    } catch (const Exception&) {
    }
    if (!agrees) pageCounts_[node.number].count = node.pages;
    if (!node.loops.empty()) pageCounts_[node.number].loops = node.loops;
  }
  // A root that names itself its /Parent sends other readers up a loop,
  // where the reader takes the catalog's /Pages for the root.
  try {
    const PDFObjectDict* catalog = file_.GetCatalog();
    const PDFObject* pages = catalog ? catalog->Find("Pages") : nullptr;
    if (!pages || pages->GetType() != PDF_Obj_Reference) return;
    const uint32_t root = static_cast<const PDFObjectReference*>(pages)->GetNumber();
    const auto* dict = DictOf(file_.GetObjByID(root));
    const PDFObject* parent = dict ? dict->Find("Parent") : nullptr;
    if (parent && parent->GetType() == PDF_Obj_Reference &&
        static_cast<const PDFObjectReference*>(parent)->GetNumber() == root)
      pageCounts_[root].dropParent = true;
  } catch (const Exception&) {
  }
}

void PDFFileWriter::MendPageTreeNode(PDFFile& file, const PageTreeMend& mend, PDFObjectDict& dict) {
  if (mend.count >= 0) dict.Put("Count", PDFObjectInt(mend.count));
  if (mend.dropParent) delete dict.Remove("Parent");
  if (mend.loops.empty()) return;
  // Kids that lead back up the tree are left out: other readers would walk
  // the loop, or refuse the tree, where the reader saw each page once.
  const PDFObject* kids = dict.Find("Kids");
  const auto* array = kids ? kids->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array) return;
  PDFObjectArray kept;
  size_t next = 0;
  for (size_t i = 0; i < array->Count(); ++i) {
    if (next < mend.loops.size() && mend.loops[next] == i) {
      ++next;
      continue;
    }
    kept.Add(*array->Get(i));
  }
  dict.Put("Kids", kept);
}

void PDFFileWriter::EnsureValidUniqueID() {
  PDFObjectDict& trailer = table_.GetTrailer();
  if (const PDFObject* id = trailer.Find("ID")) {
    const auto* a = id->GetDirect<PDFObjectArray>(file_);
    if (a && a->Count() > 0) return;
  }
  auto* id = new PDFObjectArray();
  id->Add_Opt(new PDFObjectHexString(RandomIdString()));
  id->Add_Opt(new PDFObjectHexString(RandomIdString()));
  delete trailer.Remove("ID");
  trailer.Put_Opt("ID", id);
  idCreated_ = true;
  // A new encryption of a file that was not encrypted is keyed for the new
  // identifier. The file's own handler stays as it is: it still reads the
  // loaded objects.
  if (crypt_ && !crypt_->IsSecured()) {
    const CryptParameters parameters = crypt_->GetCryptParameters();
    if (parameters.HasPassword()) {
      auto keyed = std::make_shared<CryptSystem>(nullptr, id, file_);
      keyed->SetCryptParameters(parameters);
      crypt_ = std::move(keyed);
    }
  }
}

bool PDFFileWriter::EncryptionChanges() const {
  if (!crypt_) return false;
  const CPDF_Xref_Table* current = file_.GetXrefTable();
  const PDFObject* encrypt = current ? current->GetEncrypt() : nullptr;
  CMemory_Output_Buffer scratch;
  DryRunTarget target(encrypt);
  crypt_->Save(scratch, target);
  const auto* before = ResolveDict(file_, encrypt);
  const auto* after = target.written && target.written->GetType() == PDF_Obj_Dict
                          ? static_cast<const PDFObjectDict*>(target.written.get())
                          : nullptr;
  if (!after) return target.trailer_.Find("Encrypt") == nullptr ? before != nullptr : false;
  if (!before) return true;
  for (const char* key : {"R", "O", "U", "P", "OE", "UE", "Perms"})
    if (!SameEntry(file_, *before, *after, key)) return true;
  return false;
}

uint16_t PDFFileWriter::GenerationOf(const PDFObjectReference& reference) const {
  SXref_Entry entry;
  if (file_.FindXref(reference.GetNumber(), &entry) && entry.type == 1) return entry.generation;
  if (file_.FindXref(reference.GetNumber(), &entry)) return 0;
  return reference.GetGeneration() == 65535 ? 0 : reference.GetGeneration();
}

PDFObjectReference PDFFileWriter::AddObject(std::shared_ptr<PDFObject> object) {
  encryptDict_ = object;
  auto ref = file_.AddIndirectObject(object->Clone());
  return *ref;
}

void PDFFileWriter::WriteUnreadable(OutputBuffer& buffer, const PDFObjectReference& reference, const Exception& e) {
  unreadable_.push_back({reference.GetNumber(), reference.GetGeneration(), e.GetMessage()});
  PDFObjectNull null;
  SaveOneIndirectObject(buffer, reference.GetNumber(), reference.GetGeneration(), null);
}

void PDFFileWriter::SaveOneIndirectObject(OutputBuffer& buffer, uint32_t n, uint16_t gen, PDFObject& object) {
  table_.Record(n, buffer.Get_Curr_Pos(), gen, 1);
  std::shared_ptr<PDFObject> view(&object, [](PDFObject*) {});
  PDFObjectIndirect(n, gen, view).Save(&buffer);
}

void PDFFileWriter::PrepareStream(PDFObjectStream& stream, const PDFObjectReference& reference) {
  stream.SetObjectID(reference.GetNumber(), reference.GetGeneration());
  PDFObjectDict& dict = *stream.GetDict();
  if (stream.GetBufferState() == Stream_Buffer_None) {
    if (!file_.LoadStreamBuffer(stream)) {
      if (!file_.FillStreamBufferFromItsFilePath(stream))
        throw Exception("Stream data can't be read", kUnreadableStreamCode);
      // Data from an outside file is plain, already Flate-encoded.
      stream.SetBufferState(Stream_Buffer_Decrypted);
    }
  } else if (stream.GetBufferState() == Stream_Buffer_Stored && stream.GetDataOffset() <= 0) {
    // A stream built in memory holds plain data: there is nothing to decrypt.
    if (!stream.GetBuffer() && !stream.GetFilePath().empty() && !file_.FillStreamBufferFromItsFilePath(stream))
      throw Exception("Stream data can't be read", kUnreadableStreamCode);
    stream.SetBufferState(Stream_Buffer_Decrypted);
  }
  if (!file_.LoadDecryptStream(stream)) throw Exception("Stream data can't be read", kUnreadableStreamCode);
  if (stream.GetBufferState() == Stream_Buffer_Decoded && encoded_.count(reference.GetNumber())) {
    // Compressed already, beside the walk, from the same bytes.
    Encoded& done = encoded_[reference.GetNumber()];
    RemoveFilters(dict);
    if (done.data) stream.SetBuffer(reinterpret_cast<char*>(done.data.release()), int(done.length));
    if (done.ok) dict.Put("Filter", PDFObjectName("FlateDecode"));
    stream.SetBufferState(Stream_Buffer_Decrypted);
  } else if (stream.GetBufferState() == Stream_Buffer_Decoded) {
    uint8_t* encoded = nullptr;
    int64_t encodedLength = 0;
    RemoveFilters(dict);
    if (stream.GetBufferLength() > 0 &&
        CFlate_Filter::Encode(reinterpret_cast<const uint8_t*>(stream.GetBuffer()), stream.GetBufferLength(),
                              &encoded, &encodedLength) &&
        encodedLength <= std::numeric_limits<int>::max()) {
      stream.SetBuffer(reinterpret_cast<char*>(encoded), int(encodedLength));
      dict.Put("Filter", PDFObjectName("FlateDecode"));
    } else {
      delete[] encoded;
    }
    stream.SetBufferState(Stream_Buffer_Decrypted);
  }
  if (crypt_) crypt_->Encrypt(stream, int(stream.GetObjNum()), int(stream.GetGenNum()));
  // A direct Length, so that an indirect one is neither needed nor written.
  dict.Put("Length", PDFObjectInt(stream.GetBuffer() ? stream.GetBufferLength() : 0));
}

void PDFFileWriter::FindReferences(PDFObject& object, const PDFObjectReference& reference, Stack& stack,
                                   bool encryptStrings, bool prepare) {
  struct Item {
    PDFObject* object;
    bool contents;  // the value of a Contents entry
  };
  // Kept from one object to the next; FindReferences never runs inside itself.
  thread_local std::vector<Item> work;
  work.assign(1, Item{&object, false});
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    PDFObject& o = *item.object;
    switch (o.GetType()) {
      case PDF_Obj_Reference: {
        const auto& r = static_cast<const PDFObjectReference&>(o);
        if (!visited_.count(r.GetNumber())) stack.push_back(r);
        break;
      }
      case PDF_Obj_Literal:
      case PDF_Obj_HexString:
        // A hexadecimal Contents (a signature's) is read in the clear, so it
        // is written in the clear.
        if (prepare && encryptStrings && crypt_ && !(item.contents && o.GetType() == PDF_Obj_HexString))
          crypt_->Encrypt(o, int(reference.GetNumber()), int(reference.GetGeneration()));
        break;
      case PDF_Obj_Array:
        for (PDFObject* e : static_cast<PDFObjectArray&>(o).Elements()) work.push_back({e, false});
        break;
      case PDF_Obj_Dict:
        for (const auto& [key, value] : static_cast<PDFObjectDict&>(o).Entries())
          work.push_back({value, key == "Contents"});
        break;
      case PDF_Obj_Stream: {
        auto& stream = static_cast<PDFObjectStream&>(o);
        if (prepare) PrepareStream(stream, reference);
        for (const auto& [key, value] : stream.GetDict()->Entries()) work.push_back({value, key == "Contents"});
        break;
      }
      default:
        break;
    }
  }
}

void PDFFileWriter::SaveIndirects(const PDFObject* start, OutputBuffer& buffer, bool onlyChanged, bool compressed,
                                  ISaveContext* context) {
  if (!start || start->GetType() != PDF_Obj_Reference) return;
  Stack stack{*static_cast<const PDFObjectReference*>(start)};
  const bool encrypting = crypt_ && crypt_->EncryptsOnSave();
  while (!stack.empty()) {
    CheckCancel(context);
    const PDFObjectReference taken = stack.back();
    stack.pop_back();
    const uint32_t n = taken.GetNumber();
    if (!visited_.insert(n)) continue;
    const PDFObjectReference reference(n, GenerationOf(taken));
    const auto mended = pageCounts_.find(n);
    const bool write = !onlyChanged || file_.GetIndirects().IsNewObject(n) || mended != pageCounts_.end();
    PDFObject* cached = nullptr;
    try {
      cached = file_.GetObjByID(n);
    } catch (const Exception& e) {
      if (e.GetCode() == kCancelCode) throw;
      // Where the table's place for it is wrong, other readers find the
      // object by a scan of the file: so does the save.
      cached = file_.RecoverByScan(n);
      // A damaged object must not cost the user the rest of the document:
      // it goes out as null, and the caller's check of the saved file still
      // refuses a result that lost the catalog or a page.
      if (!cached) {
        if (write) WriteUnreadable(buffer, reference, e);
        continue;
      }
    }
    if (!cached || cached->GetType() == PDF_Obj_Null) continue;
    // The walk below changes an object only where it encrypts strings or
    // prepares stream data: other objects are written as they are cached,
    // without a copy.
    std::unique_ptr<PDFObject> owned;
    PDFObject* copy = cached;
    // A reference to a missing object whose number an object stream of this
    // save took would name that stream: it is written as the null it reads as.
    const bool namesMade = !made_.empty() && Names(*cached, made_);
    if (MayChangeOnWrite(*cached, encrypting) || mended != pageCounts_.end() || namesMade) {
      owned.reset(cached->Clone());
      copy = owned.get();
    }
    if (namesMade) NullReferences(*copy, made_);
    if (mended != pageCounts_.end())
      if (PDFObjectDict* dict = MutableDictOf(copy)) MendPageTreeNode(file_, mended->second, *dict);
    const bool plain = !compressed || IsPlainObject(*copy, reference.GetGeneration());
    try {
      FindReferences(*copy, reference, stack, plain, write);
    } catch (const Exception& e) {
      if (e.GetCode() != kUnreadableStreamCode) throw;
      WriteUnreadable(buffer, reference, e);
      continue;
    }
    if (write) {
      if (plain) {
        SaveOneIndirectObject(buffer, n, reference.GetGeneration(), *copy);
      } else {
        if (collection_ && collection_->Full()) CloseCollection();
        if (!collection_) {
          // A reference to a missing object (a dangling "4 0 R") already
          // took its number in the walk: an object stream under that number
          // would never be written, and the objects in it would be lost.
          CsIndirect_Objects& cache = file_.GetIndirects();
          while (visited_.count(cache.GetNextID())) cache.SetNextID(cache.GetNextID() + 1);
          collection_ = std::make_unique<_ObjCollection>(file_);
          // Nor may a dangling reference met while the stream fills be
          // written as an object of that number beside it.
          visited_.insert(collection_->Number());
          made_.insert(collection_->Number());
        }
        collection_->Append(n, *copy);
      }
    }
    if (context) context->ObjectSaved();
  }
}

void PDFFileWriter::CloseCollection() {
  if (!collection_) return;
  std::string text;
  const PDFObjectReference ref = collection_->Save(table_, text);
  collection_.reset();
  // The compression owns the plain text and frees it once done, so that a
  // save holds the compressed copies of its object streams, not both forms.
  auto compress = [text = std::move(text)]() mutable {
    Encoded e;
    uint8_t* out = nullptr;
    int64_t n = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = int64_t(text.size());
    e.ok = length > 0 && CFlate_Filter::Encode(data, length, &out, &n) && n <= std::numeric_limits<int>::max();
    if (e.ok) {
      e.data.reset(out);
      e.length = n;
    } else {
      delete[] out;
      // Written as it is, without a filter.
      e.data.reset(new uint8_t[length > 0 ? size_t(length) : 1]);
      std::memcpy(e.data.get(), data, size_t(length));
      e.length = length;
    }
    std::string().swap(text);
    return e;
  };
  // A few compressions at a time: the oldest is waited for beyond that.
  const size_t inFlight = std::max(2u, std::thread::hardware_concurrency());
  std::future<Encoded> encoded;
  if (parallel_) {
    if (!workers_) workers_ = std::make_unique<CompressionWorkers>(inFlight);
    encoded = workers_->Submit(CompressionWorkers::Task(std::move(compress)));
  } else {
    CompressionWorkers::Task task(std::move(compress));
    encoded = task.get_future();
    task();
  }
  // Until it is written, a dangling reference to this number is passed
  // over, as it is once the stream is written.
  visited_.insert(ref.GetNumber());
  pending_.push_back(PendingStream{ref, std::move(encoded)});
  if (parallel_ && pending_.size() - settled_ > inFlight) pending_[settled_++].encoded.wait();
}

void PDFFileWriter::WritePendingStreams(OutputBuffer& buffer, bool onlyChanged, ISaveContext* context) {
  std::vector<PendingStream> pending = std::move(pending_);
  pending_.clear();
  settled_ = 0;
  for (PendingStream& p : pending) {
    const uint32_t n = p.reference.GetNumber();
    encoded_[n] = p.encoded.get();
    // A dangling reference met after the stream took its number must not
    // keep the stream from being written.
    visited_.erase(n);
    SaveIndirects(&p.reference, buffer, onlyChanged, false, context);
    encoded_.erase(n);
  }
}

void PDFFileWriter::SaveEncryption(OutputBuffer& buffer) {
  if (!crypt_) return;
  crypt_->Save(buffer, *this);
  // The loaded objects were keyed for a file without an identifier; an
  // encryption whose key depends on the identifier's first string keeps
  // working only when that string stays empty.
  if (!idCreated_ || crypt_ != file_.GetCryptSystem() || !encryptDict_) return;
  if (!GetTrailer().Find("Encrypt")) return;
  const auto* dict = encryptDict_->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(encryptDict_.get()) : nullptr;
  const auto* r = dict ? dict->FindDirectP<PDFObjectNumber>(file_, "R") : nullptr;
  if (!r || r->GetInt() > 4) return;
  auto* id = static_cast<PDFObjectArray*>(GetTrailer().Find("ID"));
  delete id->Remove(0);
  auto* rebuilt = new PDFObjectArray();
  rebuilt->Add_Opt(new PDFObjectHexString(ByteString()));
  rebuilt->Add(*id->Get(0));
  GetTrailer().Put_Opt("ID", rebuilt);
  delete id;
}

SSavedFileState PDFFileWriter::Finish(OutputBuffer& buffer, ISaveContext* context, bool incremental) {
  SaveEncryption(buffer);
  if (context) {
    context->EndObjectsSaving();
    context->PreparingToXrefSaving();
  }
  uint32_t size = file_.GetIndirects().GetNextID();
  if (!table_.GetEntries().empty()) size = std::max(size, table_.GetEntries().Highest() + 1);
  // Nor may the table's stream take the number of a reference to a missing
  // object: the reference would then name the table.
  while (visited_.count(size) && int64_t(size) < kMaxObjectNumber) ++size;
  // An update lists every number the file has; the loaded Size itself is
  // not taken, as a damaged file's may be absurd.
  if (incremental && !file_.GetXrefTable()->GetEntries().empty())
    size = std::max(size, file_.GetXrefTable()->GetEntries().Highest() + 1);
  // The table's own stream takes the number after every other, and Size
  // counts one past it: both must stay object numbers other readers take.
  if (int64_t(size) >= kMaxObjectNumber)
    throw Exception("An object number of the file is too large to write a cross-reference table after it",
                    kNumbersExhaustedCode);
  table_.SetSize(size);
  table_.SetPrev(incremental ? file_.GetStartXref() : 0);
  const int64_t position = table_.SaveCompressed(buffer, context);
  SaveEndOfFile(buffer, position);
  if (context) context->XrefSaved();
  buffer.Flush();

  SSavedFileState state;
  state.startxref = position;
  state.nextObjectNumber = table_.GetSize();
  if (incremental) {
    state.table = table_.MergeInto(*file_.GetXrefTable());
    state.xrefOffsets = file_.GetXrefsOffsets();
    state.headerOffset = file_.GetHeaderOffset();
  } else {
    state.table = table_.ToFileTable();
    state.headerOffset = 0;
  }
  state.xrefOffsets.push_back(position);
  return state;
}

SSavedFileState PDFFileWriter::Save(CCore_File& destination, ISaveContext* context) {
  Begin();
  // The destination holds the new file alone.
  if (destination.Size() > 0 && !(destination.Set_File_Pos(0) && destination.Shrink_File()))
    throw Exception("Flush buffer. Cannot write to the file", kWriteError);
  CSave_Output_Buffer buffer(destination, 0);
  if (context) context->StartHeaderSaving();
  buffer.Save("%PDF-");
  // A file read without a header has no version: 1.7 admits every feature
  // of the 1.x files it may hold.
  const bool versioned = file_.GetMajorVersion() != 0;
  buffer.SaveInt32(versioned ? file_.GetMajorVersion() : 1);
  buffer.Save('.');
  buffer.SaveInt32(versioned ? file_.GetMinorVersion() : 7);
  buffer.Save("\n%\xE2\xE3\xCF\xD3\n");
  if (context) context->HeaderSaved();
  EnsureValidUniqueID();
  if (context) context->StartObjectsSaving(unsigned(file_.GetXrefTable()->Get_In_Use_Entries_Count()));

  const PDFObject* root = table_.GetTrailer().Find("Root");
  SaveIndirects(root, buffer, false, true, context);
  for (const PDFObjectReference& extra : extraRoots_) SaveIndirects(&extra, buffer, false, true, context);
  CloseCollection();
  WritePendingStreams(buffer, false, context);
  if (root && root->GetType() == PDF_Obj_Reference &&
      !table_.GetEntries().count(static_cast<const PDFObjectReference*>(root)->GetNumber()))
    throw Exception("Document Catalog root entry not found", kNoCatalogCode);
  CheckCancel(context);
  SaveIndirects(table_.GetTrailer().Find("Info"), buffer, false, false, context);
  return Finish(buffer, context, false);
}

SSavedFileState PDFFileWriter::SaveUpdate(CCore_File& destination, ISaveContext* context) {
  Begin();
  // An update also lists the loaded numbers: a file with one near 2^31 - 1
  // is written in full, where only the objects reached count.
  const auto& loaded = file_.GetXrefTable()->GetEntries();
  // An update copies the file's bytes: a file with bytes that did not read
  // as written is saved in full, so that the result holds none of them.
  if (file_.IsRepaired() || EncryptionChanges() || (!loaded.empty() && !NumbersLeftAfter(loaded.Highest() + 1)) ||
      !file_.ReadsAsWritten())
    return Save(destination, context);
  if (!destination.CopyFrom(file_.GetFileHandle()))
    throw Exception("Flush buffer. Cannot write to the file", kWriteError);
  CSave_Output_Buffer buffer(destination, file_.GetHeaderOffset());
  buffer.Save('\n');
  EnsureValidUniqueID();
  if (context) context->StartObjectsSaving(unsigned(file_.GetXrefTable()->Get_In_Use_Entries_Count()));
  SaveIndirects(table_.GetTrailer().Find("Root"), buffer, true, false, context);
  for (const PDFObjectReference& extra : extraRoots_) SaveIndirects(&extra, buffer, true, false, context);
  CheckCancel(context);
  SaveIndirects(table_.GetTrailer().Find("Info"), buffer, true, false, context);
  return Finish(buffer, context, true);
}

}  // namespace Core
