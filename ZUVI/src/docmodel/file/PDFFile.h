// One open PDF file at the object level: its header, cross-reference data,
// object cache, security handler and the locks that keep its readers apart
// from the thread that replaces it. Every PDF object of the system is reached
// through GetObjByID / GetObjByRef of this class.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "file/FileInputStream.h"
#include "file/LoadContext.h"
#include "file/ObjectCache.h"
#include "file/XrefTable.h"
#include "io/CoreFile.h"
#include "objects/Lexer.h"
#include "objects/PDFObject.h"
#include "util/Exception.h"

class CryptSystem;
class ISaveContext;

namespace Core {

class CriticalSection;
class PDFObjectStream;
class ScanLexer;
struct SSavedFileState;

// Deepest nesting of arrays and dictionaries that an object may have.
constexpr int kMaxObjectDepth = 500;
// The largest page count written: a /Count other readers take as a number.
constexpr int64_t kMaxPageCount = 2147483647;
// The code of "Document Catalog root entry not found".
constexpr int kNoCatalogCode = 35;

class PDFFile : public PDFObjectResolver {
 public:
  PDFFile();
  explicit PDFFile(CriticalSection& documentLock);
  virtual ~PDFFile();
  // The object the reference names (its generation is not compared).
  PDFObject* GetObjByRef(const PDFObjectReference& reference) override;
  PDFObjectNull* GetNullObject() { return &null_; }

  // Fired by the font layer when a font needs one of the extended predefined
  // character maps and it is not installed; the document listens.
  boost::signals2::signal<void()> m_ExtendedCMapMissing;

  PDFFile(const PDFFile&) = delete;
  PDFFile& operator=(const PDFFile&) = delete;

  // Opening for reading or saving, the way every driver opens a file: Load,
  // the password when the file is encrypted (as user, then as owner
  // password), and the repair scan when the catalog can't be reached through
  // the table that Load produced. Throws Core::Exception: what Load throws,
  // and "Document Catalog root entry not found" (code kNoCatalogCode).
  enum class OpenResult { Opened, Cancelled, PasswordRefused };
  OpenResult Open(const std::wstring& path, const std::wstring& password, ILoadContext* context = nullptr);
  // The catalog: the trailer's Root resolved to a dictionary, or null.
  const PDFObjectDict* GetCatalog();
  // The pages of the page tree, counted as a reader finds them: every leaf
  // that is not a Pages node, each node once, nodes that fail to load left out.
  int64_t CountPages();
  // The same count, with the pages each indirect node that has kids holds
  // (a page listed at two places counts at both, as other readers show it
  // twice), so that a save can write each node's /Count as what it holds.
  // Below a damaged node, one that fails to load or is no dictionary, lie
  // pages that cannot be counted. A kid that leads back to the node itself
  // or to a node above it adds nothing: its place in Kids is listed, so that
  // a save can write a tree without the loop.
  struct PageTreeNode {
    uint32_t number;
    int64_t pages;
    bool damaged;
    std::vector<size_t> loops;
  };
  int64_t CountPages(std::vector<PageTreeNode>& nodes);

  // Opening and the cross-reference data.
  void Load(const std::wstring& path, ILoadContext* context);
  void LoadHeader();
  void LoadAllXrefs();
  bool LoadOneXref(int64_t& offset);
  void CreateCryptSystem();
  std::shared_ptr<CryptSystem> GetCryptSystem() const { return crypt_; }
  bool FindXref(uint32_t n, SXref_Entry* entry) const;
  std::vector<int64_t> GetXrefsOffsets() const { return xrefOffsets_; }
  const CPDF_Xref_Table* GetXrefTable() const { return table_.get(); }
  uint8_t GetMajorVersion() const { return major_; }
  uint8_t GetMinorVersion() const { return minor_; }
  // Major version in the low byte, minor in the high byte.
  uint16_t GetVersion() const { return uint16_t(major_ | (minor_ << 8)); }
  int64_t GetHeaderOffset() const { return headerOffset_; }
  // The header version and the trailer's Root and Info that the next save
  // writes.
  void SetVersion(uint8_t major, uint8_t minor) {
    major_ = major;
    minor_ = minor;
  }
  void SetTrailerRoot(const PDFObject& root) {
    if (table_) table_->SetRoot(root);
  }
  void SetTrailerInfo(const PDFObject& info) {
    if (table_) table_->SetInfo(info);
  }
  int64_t GetStartXref() const { return startxref_; }
  bool IsRepaired() const { return repaired_; }
  CCore_File& GetFileHandle() { return file_; }
  // Bytes read from the file since it was made, for the bounds on what
  // reading a damaged file costs.
  uint64_t BytesRead() const { return view_.BytesRead(); }

  // The state a writer returned, for a file object whose handle reads the
  // written bytes now; the caller holds the write lock.
  void AdoptSavedState(SSavedFileState& state);
  // A save whose bytes the file object does not read keeps the file's table,
  // trailer and security handler; only the next object number may rise, so
  // that objects the save added keep their numbers.
  void KeepNextObjectNumber(uint32_t next);

  // Whether every object of the table reads as written: none fails, none
  // needed a repair (a Length, a missing "endobj", a number or a dictionary
  // that is not one as written), and the cross-reference sections stand
  // where the file says. Reads every object once; an update that copies the
  // file's bytes is written only onto a file for which this holds.
  bool ReadsAsWritten();

  // The repair scan: rebuilds the table by reading the whole file.
  void Repair();
  // An object the table names but that fails to read, as the repair scan
  // finds it (its last header in the file, its body parsed there); null when
  // the scan finds none that parses under its number. The scan is made once
  // and leaves the table as it is. For a save, which must not write null
  // where other readers find the object.
  PDFObject* RecoverByScan(uint32_t n);
  void LoadAllXrefsManually();
  // After a scan: enters the objects of the object streams found into the
  // table, and finds the catalog when no trailer named it. Load calls it; in
  // an encrypted file, call it again once a password has been accepted.
  void IndexRecoveredObjectStreams();

  // Indirect objects and the object syntax.
  std::shared_ptr<PDFObjectIndirect> LoadIndirectObject(int64_t offset);
  // The decoded bytes of an object stream and the objects its header lists,
  // but for a number another follows at the same offset: each number with
  // its offset, in the order of number and then offset.
  struct DecodedObjectStream {
    ByteString data;
    int64_t first = 0;
    std::vector<std::pair<uint32_t, int64_t>> objects;
    // Its objects the cache has not got yet: at none, the bytes are of no
    // more use and are let go.
    mutable std::atomic<size_t> unread{0};
  };
  // Parses object n alone out of the stream: reading every object of a
  // stream for one of them kept most of a file's objects parsed from the
  // first page on.
  std::shared_ptr<PDFObjectIndirect> LoadCompressedObject(const DecodedObjectStream& decoded, uint32_t n);
  // The object alone, not entered; null when the stream does not place n.
  std::unique_ptr<PDFObject> ParseCompressedObject(const DecodedObjectStream& decoded, uint32_t n);
  // The decoded stream a compressed entry names; null when that is no stream.
  std::shared_ptr<const DecodedObjectStream> DecodedStreamOf(const SXref_Entry& entry);
  PDFObject* ParseObject(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, const std::string& key);
  PDFObjectDict* ParseDictionary(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen);
  PDFObjectArray* ParseArray(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen);
  // Never null: a missing or free object yields the shared null object.
  PDFObject* GetObjByID(uint32_t n);
  // Object n for a caller that copies out what it needs and lets it go:
  // the cached object when there is one; else, for an object packed in an
  // object stream, one parsed for this caller alone, which the cache does
  // not keep (a page's links, read at each load of the page, would
  // otherwise all stay parsed once every page was seen). Null for an
  // object that is missing or does not read.
  std::shared_ptr<const PDFObject> ReadUnkept(uint32_t n);
  bool CheckObjByID(uint32_t n);
  std::shared_ptr<InputStream> OpenDocReadStream(int64_t offset, int64_t length);
  bool LoadStreamBuffer(PDFObjectStream& stream);
  bool LoadDecryptStream(PDFObjectStream& stream);
  bool FillStreamBufferFromItsFilePath(PDFObjectStream& stream);

  // The object cache.
  std::shared_ptr<PDFObjectReference> AddIndirectObject(PDFObject* object);
  void ChangeIndirectObject(uint32_t n, PDFObject* object);
  void SetObjectChanged(uint32_t n);
  // Lets go of an object read from the file and not changed since, when a
  // later read or change enters it again as it was (generation 0): the next
  // lookup reads it again. Only while no other thread can hold the
  // object, which the cache cannot tell: a document being opened that keeps a
  // copy of what it needs, before anything else sees the file.
  void ForgetReadObject(uint32_t n);
  void ClearIndirects();
  CsIndirect_Objects& GetIndirects() { return *cache_; }

  // Copying from another open file. The map goes from a reference of the
  // source to the reference of its copy here.
  struct RefLess {
    bool operator()(const PDFObjectReference& a, const PDFObjectReference& b) const {
      return a.GetNumber() != b.GetNumber() ? a.GetNumber() < b.GetNumber()
                                            : a.GetGeneration() < b.GetGeneration();
    }
  };
  using CopyMap = std::map<PDFObjectReference, std::shared_ptr<PDFObjectReference>, RefLess>;
  std::shared_ptr<PDFObjectReference> CopyExtRef(PDFFile& source, const PDFObjectReference& reference,
                                                 CopyMap& map);
  PDFObject* CopyExtObject(PDFFile& source, const PDFObject* object, CopyMap& map);

  // Readers–writer lock. Reads nest, and a reader may take the write lock
  // once no other thread reads; the writer may nest and read.
  void LockForRead();
  void UnlockForRead();
  void LockForWrite();
  void UnlockForWrite();

  class ReadLocker {
   public:
    ReadLocker() = default;
    explicit ReadLocker(PDFFile& file) : file_(&file) { file.LockForRead(); }
    ~ReadLocker() {
      if (file_) file_->UnlockForRead();
    }
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;
    // The caller has taken the read lock.
    void Bind(PDFFile& file) { file_ = &file; }

   private:
    PDFFile* file_ = nullptr;
  };

  class WriteLocker {
   public:
    explicit WriteLocker(PDFFile& file) : file_(file) { file.LockForWrite(); }
    ~WriteLocker() { file_.UnlockForWrite(); }
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

   private:
    PDFFile& file_;
  };

 private:
  PDFObject* ParseAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, const std::string& key,
                     int depth);
  PDFObjectDict* ParseDictAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, int depth);
  PDFObjectArray* ParseArrayAt(Lexer& lexer, Token& token, uint32_t objNum, uint16_t gen, int depth);
  // Reads object n from where the table entry places it, and enters it.
  PDFObject* LoadUnlocked(uint32_t n, const SXref_Entry& entry);
  // The object the cache's index holds for n, found without the file's lock
  // and without entering as a reader; null when the index has none or a
  // writer holds the file, and the locked lookup must answer.
  PDFObject* FindResolved(uint32_t n);
  using RefCopier = std::function<std::shared_ptr<PDFObjectReference>(const PDFObjectReference&)>;
  // Deep copy without recursion; references become what copyRef gives.
  PDFObject* CopyDirect(const PDFObject* root, const RefCopier& copyRef);
  struct ParsedObject {
    uint32_t number = 0;
    uint16_t generation = 0;
    std::shared_ptr<PDFObject> object;
  };
  // The indirect object at offset, not entered into the cache.
  ParsedObject ReadIndirectAt(int64_t offset);
  void ReadClassicSection(Lexer& lexer, Token& token);
  bool SkipUntilEndobj(ScanLexer& scan);
  // Enters an object header the scan found at position.
  void RecordRecoveredObject(int64_t n, int64_t generation, int64_t position);
  void AddHeadersAtLineStarts();
  bool RootIsCatalog();
  // Whether the catalog's /Pages names an object that fails to read or is
  // no dictionary.
  bool PageTreeRootFails();
  // Whether a node of the page tree lists a kid that does not read.
  bool PageTreeDamaged();
  bool LoadOneObjectManually(ScanLexer& scan, Token& token, int64_t& position);
  // Looks at every object the scan found for object streams, cross-reference
  // stream dictionaries and the catalog.
  void ExamineRecoveredObjects();
  ByteString ReadStreamData(PDFObjectStream& stream);
  // The decoded object stream of that number, from the streams decoded last
  // or decoded now and kept among them; throws as its header fails to read.
  std::shared_ptr<const DecodedObjectStream> DecodeObjectStream(uint32_t streamNumber, PDFObjectStream& stream);
  void ForgetDecodedObjectStreams();
  void ForgetDecodedObjectStream(const DecodedObjectStream* decoded);
  // The decoded bytes a stream gives before its data fails to decode.
  ByteString ReadStreamDataBeforeDamage(PDFObjectStream& stream);
  static constexpr size_t kDamagedReadBlock = 64;
  int64_t FileSize() const;
  // Where the data of a stream whose Length is not sound ends: at the first
  // "endstream" from its start on, or at its object's "endobj" (blanks
  // before it left out) when that comes first, as that "endstream" belongs
  // to a later object. Counted from the header; -1 when no "endstream"
  // follows.
  int64_t FindStreamEnd(int64_t dataOffset);
  // Forgets the objects whose reads failed, when the table or the bytes
  // they were read from change.
  void ForgetFailedReads();

  CriticalSection* documentLock_ = nullptr;
  CCore_File file_;
  // Every reader of the file goes through this view; it is reset whenever the
  // file is opened or written.
  mutable SharedFileView view_{&file_};
  uint8_t major_ = 0;
  uint8_t minor_ = 0;
  int64_t headerOffset_ = 0;
  bool headerFound_ = false;
  std::unique_ptr<CPDF_Xref_Table> table_;
  bool repaired_ = false;
  int64_t startxref_ = -1;
  std::vector<int64_t> xrefOffsets_;
  std::unique_ptr<CsIndirect_Objects> cache_;
  std::shared_ptr<CryptSystem> crypt_;
  // The number of the indirect /Encrypt dictionary, whose strings are stored
  // in the clear; 0 when there is none.
  uint32_t encryptNumber_ = 0;
  PDFObjectNull null_;

  // The file's own lock, held around every lookup and change of the cache
  // and the table, never while an object is parsed.
  std::recursive_mutex lock_;
  // Sections read in the current cross-reference chain.
  std::set<int64_t> sectionsRead_;
  // Whether a /Prev of the chain named a section read before.
  bool chainLooped_ = false;
  // Older cross-reference streams whose number a newer one already holds in
  // the cache: kept apart so each section is read from its own stream.
  std::vector<std::shared_ptr<PDFObject>> olderXrefStreams_;
  // What the repair scan found: object streams (number, position) and
  // catalog candidates, in file order.
  std::vector<std::pair<uint32_t, int64_t>> recoveredObjStreams_;
  std::vector<uint32_t> recoveredCatalogs_;
  // Trailers the repair scan met, classic ones and the dictionaries of
  // cross-reference streams, each with its position in the file.
  std::vector<std::pair<int64_t, std::unique_ptr<PDFObjectDict>>> recoveredTrailers_;
  // Every place of the file where "endstream" and "endobj" begin, in order:
  // made by one pass the first time a stream's Length is not sound, so that
  // each such stream is ended by a lookup, never by a scan of its own. Null
  // until then, and again once the file's bytes change.
  struct StreamEnds {
    std::vector<int64_t> endstreams;
    std::vector<int64_t> endobjs;
  };
  std::mutex streamEndsMutex_;
  std::shared_ptr<const StreamEnds> streamEnds_;
  // Objects whose read from the file failed, with what it threw: a damaged
  // object that many others refer to is read once, not at every reference.
  // Guarded by lock_.
  std::map<uint32_t, Exception> failedReads_;
  // Where the repair scan found each object header, once RecoverByScan has
  // asked for one. Guarded by lock_.
  std::unique_ptr<CPDF_Xref_Table> scannedHeaders_;
  // Object streams decoded last, newest last, within a budget of their
  // bytes that grows with the file: objects of one stream are mostly asked
  // for together, and each would otherwise decode the stream again. The
  // newest is kept whatever its size. Cleared with the file's bytes or
  // objects.
  std::mutex decodedStreamsMutex_;
  std::vector<std::pair<uint32_t, std::shared_ptr<const DecodedObjectStream>>> decodedStreams_;
  // Set once any read took something other than as written (see
  // ReadsAsWritten); cleared when the file is opened or its bytes change.
  std::atomic<bool> readIrregular_{false};

  // Lookups of the index in progress, spread over stripes of their own cache
  // lines so that drawing threads don't contend on one counter. A writer
  // raises writing_ and then waits for every stripe to drain: a lookup that
  // began before sees writing_ false and ends first, one that begins after
  // sees it true and takes the locked path, which waits for the writer.
  static constexpr int kLookupStripes = 16;
  struct alignas(64) LookupStripe {
    std::atomic<int> count{0};
  };
  LookupStripe lookups_[kLookupStripes];
  std::atomic<bool> writing_{false};

  // Readers–writer lock state.
  std::mutex rwMutex_;
  std::condition_variable rwChanged_;
  // Threads reading now and how deep; a handful at most, and a vector of
  // them allocates nothing per read.
  std::vector<std::pair<std::thread::id, int>> readers_;
  std::pair<std::thread::id, int>* FindReader(std::thread::id thread);
  std::thread::id writer_;
  int writeDepth_ = 0;
};

}  // namespace Core
