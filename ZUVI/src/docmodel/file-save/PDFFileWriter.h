// Writing an open PDF file: the full save (a new file, objects by their own
// numbers, small objects in object streams, a cross-reference stream) and the
// incremental save (the loaded bytes, then the new and changed objects and a
// cross-reference stream chained to the loaded one).
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "file/SavedFileState.h"
#include "file-save/SaveXrefTable.h"
#include "file/NumberMap.h"
#include "io/CoreFile.h"
#include "objects/PDFObject.h"
#include "security/CryptStandIns.h"

class CryptSystem;
class ISaveContext;

namespace Core {

class Exception;

class CompressionWorkers;
class OutputBuffer;
class PDFFile;
class _ObjCollection;


// "Abort save thread", code 1.
[[noreturn]] void ThrowSaveCancelled();

class PDFFileWriter : private CryptSaveTarget {
 public:
  explicit PDFFileWriter(PDFFile& file);
  ~PDFFileWriter() override;

  // The destination is open and writable. Objects are read through the file
  // and written from copies: the cached objects stay as they are. Throws
  // Core::Exception: code 1 when cancelled, code 6 when writing fails.
  SSavedFileState Save(CCore_File& destination, ISaveContext* context);
  // A repaired file, one whose encryption changes, or one with an object
  // numbered near 2^31 - 1 (an update lists every number) is written in full:
  // an update section can't mend the first nor re-key the loaded objects.
  SSavedFileState SaveUpdate(CCore_File& destination, ISaveContext* context);

  // Object streams are compressed on a thread of their own while the walk
  // goes on (the default); off, everything runs on the calling thread and
  // the same bytes are written.
  void SetParallelCompression(bool on) { parallel_ = on; }
  // Objects written with what the catalog reaches although nothing in the
  // file points at them (pages taken out of the document that may come back).
  void SetExtraRoots(std::vector<PDFObjectReference> roots) { extraRoots_ = std::move(roots); }

  // Objects of a damaged file that could not be read and went out as null,
  // so that a damaged object does not cost the user the rest of the file;
  // the caller tells the user and checks that no page was among them.
  struct Unreadable {
    uint32_t number;
    uint16_t generation;
    std::string reason;
  };
  const std::vector<Unreadable>& UnreadableObjects() const { return unreadable_; }

 private:
  friend class CompressionWorkers;
  // The compressed data of an object stream, made apart from the walk; its
  // plain text, to be written without a filter, where ok is not set.
  struct Encoded {
    bool ok = false;
    std::unique_ptr<uint8_t[]> data;
    int64_t length = 0;
  };
  // A closed object stream, compressing while the walk goes on; the object
  // streams are written after the walk, in the order they closed.
  struct PendingStream {
    PDFObjectReference reference;
    std::future<Encoded> encoded;
  };

  using Stack = std::vector<PDFObjectReference>;

  void Begin();
  void EnsureValidUniqueID();
  bool EncryptionChanges() const;
  // What a save changes in a page tree node: its /Count where it is too low
  // (-1: kept), the places in its Kids that lead back up the tree, and the
  // /Parent of a root that names itself.
  struct PageTreeMend {
    int64_t count = -1;
    std::vector<size_t> loops;
    bool dropParent = false;
  };
  void FindPageCountsToMend();
  static void MendPageTreeNode(PDFFile& file, const PageTreeMend& mend, PDFObjectDict& dict);
  // A walk from the start reference; with onlyChanged only new and changed
  // objects are written, with compressed small objects go into object streams.
  void SaveIndirects(const PDFObject* start, OutputBuffer& buffer, bool onlyChanged, bool compressed,
                     ISaveContext* context);
  void CloseCollection();
  void WritePendingStreams(OutputBuffer& buffer, bool onlyChanged, ISaveContext* context);
  void SaveOneIndirectObject(OutputBuffer& buffer, uint32_t n, uint16_t gen, PDFObject& object);
  // An object that can't be read goes out as null and is listed.
  void WriteUnreadable(OutputBuffer& buffer, const PDFObjectReference& reference, const Exception& e);
  // Collects the references; when prepare is set, also makes the copy ready
  // to be written: stream data loaded, encoded and encrypted, strings encrypted.
  void FindReferences(PDFObject& object, const PDFObjectReference& reference, Stack& stack, bool encryptStrings,
                      bool prepare);
  void PrepareStream(class PDFObjectStream& stream, const PDFObjectReference& reference);
  uint16_t GenerationOf(const PDFObjectReference& reference) const;
  void SaveEncryption(OutputBuffer& buffer);
  SSavedFileState Finish(OutputBuffer& buffer, ISaveContext* context, bool incremental);

  // CryptSaveTarget
  PDFObjectDict& GetTrailer() override { return table_.GetTrailer(); }
  // The loaded encryption dictionary goes, unless the document reached it
  // as one of its own objects (a damaged file may list it as a page): the
  // walk wrote it then, and a reference to it would name nothing.
  void DeleteObject(unsigned int number) override {
    if (!visited_.count(number)) table_.Remove(number);
  }
  PDFObjectReference AddObject(std::shared_ptr<PDFObject> object) override;
  void RecordXrefEntry(unsigned int number, long long offset, unsigned short generation) override {
    table_.Record(number, offset, generation, 1);
  }

  PDFFile& file_;
  std::shared_ptr<CryptSystem> crypt_;
  CSave_Xref_Table table_;
  // The numbers the walk has taken.
  class Visited {
   public:
    bool count(uint32_t n) const { return numbers_.count(n) != 0; }
    // True when n was not taken yet.
    bool insert(uint32_t n) {
      if (numbers_.count(n)) return false;
      numbers_[n] = 1;
      return true;
    }
    void erase(uint32_t n) { numbers_.erase(n); }
    void clear() { numbers_.clear(); }

   private:
    NumberMap<uint8_t> numbers_;
  };
  Visited visited_;
  // The numbers of the object streams this save made.
  std::set<uint32_t> made_;
  std::unique_ptr<_ObjCollection> collection_;
  std::vector<Unreadable> unreadable_;
  std::shared_ptr<PDFObject> encryptDict_;
  bool idCreated_ = false;
  bool parallel_ = true;
  std::vector<PDFObjectReference> extraRoots_;
  // Page tree nodes whose /Count is below the number of pages they hold, or
  // whose kids loop: a damaged count would tell other readers the wrong
  // pages, a loop would send them round the tree.
  std::unordered_map<uint32_t, PageTreeMend> pageCounts_;
  // Compressed object-stream data by object number, taken by PrepareStream.
  std::unordered_map<uint32_t, Encoded> encoded_;
  std::vector<PendingStream> pending_;
  // pending_[i] for i below this are known to be done.
  size_t settled_ = 0;
  // The threads that compress; made at the first object stream. Last
  // member: destroyed first, it waits for compressions still running.
  std::unique_ptr<CompressionWorkers> workers_;
};

}  // namespace Core
