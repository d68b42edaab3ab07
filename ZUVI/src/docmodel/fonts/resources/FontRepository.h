// The document's cache and factory of font resources. It also embeds
// installed fonts as new composite fonts: a Type 0 font with Identity-H over
// one CID-keyed descendant that holds the whole program, its widths and a
// ToUnicode map (subsetting happens when the document is saved).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "util/ByteString.h"
#include "fonts/resources/FontResource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class CFree_Type;
class FreeTypeFace;
class FontCMap;
class FontDescription;
class PDFObject;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectStream;

class FontRepository final : public ResourceRepository<FontResource> {
 public:
  explicit FontRepository(Repository& repository) : ResourceRepository<FontResource>(repository) {}

  // The class the font dictionary's /Subtype selects, loaded; empty for an
  // object that is not a font dictionary, and before the document model has
  // started (no FreeType).
  std::shared_ptr<FontResource> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                   std::shared_ptr<PageRepository> pages) override;

  // LoadResource without holding the cache's lock while a font loads: an
  // indirect font is loaded by the first thread that asks for it, threads
  // asking for the same object meanwhile wait for that load and get its font,
  // and loads of other objects go on beside it. A load that failed or gave
  // nothing is tried again by each waiting thread, as if it had asked first.
  std::shared_ptr<FontResource> LoadResourceOnce(const PDFObject* object, std::shared_ptr<PageRepository> pages);

  // A face over the program, one for every Type 1 font of the document
  // whose program has the same bytes: pdfTeX writes a font dictionary for
  // each encoding a document uses a font in, all over one descriptor, and
  // the fonts then open, and decode outlines on, one face between them.
  // owner keeps the bytes alive (null: static bytes); the face keeps the
  // owner of whichever font opened it. Only faces with a Unicode charmap
  // are shared, so that what a font reads never depends on the charmap
  // another font left selected. Held only as long as some font holds it.
  // Empty when FreeType does not open the program.
  std::shared_ptr<FreeTypeFace> ShareType1Face(const ByteString& program, std::shared_ptr<const void> owner,
                                               CFree_Type& freeType);
  // How many shared faces are listed, live or not (for tests).
  std::size_t GetSharedFaceEntries() const;

  // The decoded program of a font-file stream, copied from the description
  // of a font that read it before and is still held: the fonts over one
  // descriptor (or one stream) decode the program once between them. Only
  // a stream still read from the file, with the same dictionary, matches.
  // False when there is none; NoteProgram lists a description whose
  // program was just read from the stream.
  bool CopyProgram(const PDFObjectStream& stream, ByteString& out) const;
  void NoteProgram(const PDFObjectStream& stream, const std::shared_ptr<const FontDescription>& description);
  std::size_t GetProgramEntries() const;

  // A ToUnicode map stream's bytes, decrypted but not decoded, when maps of
  // other fonts may stand for it: a stream still read from the file,
  // without /UseCMap. False otherwise.
  static bool ReadShareableMap(PDFObjectStream& stream, PDFFile& file, ByteString& encoded);
  // The map of a font held still whose stream had the same encoded bytes
  // and the same dictionary, its /Length aside: pdfTeX writes a map (and
  // its length, an object of its own) for each font dictionary,
  // most of them alike. Null when none; NoteMap lists a map just read.
  std::shared_ptr<FontCMap> FindMap(const PDFObjectStream& stream, const ByteString& encoded) const;
  void NoteMap(const PDFObjectStream& stream, ByteString encoded, const std::shared_ptr<FontCMap>& map);
  std::size_t GetMapEntries() const;

  // The new font of an installed font file, by system name, made once per
  // document; empty when the file cannot be had or FreeType refuses it.
  std::shared_ptr<FontResource> MakeSystemFont(const std::string& name);
  void _MakeSystemFontFile(const std::string& name, ByteString& bytes);
  std::shared_ptr<FontResource> MakeType1Font(const ByteString& bytes, const std::shared_ptr<FreeTypeFace>& face);
  std::shared_ptr<FontResource> MakeTrueTypeFont(const ByteString& bytes, const std::shared_ptr<FreeTypeFace>& face);

  // The descendant dictionary; adds the font file and the /W array to the file.
  static PDFObjectDict* CreateType1DescendantFontDictionary(PDFFile& file, const std::shared_ptr<FreeTypeFace>& face,
                                                            const std::string& baseFont, const ByteString& bytes);
  static PDFObjectDict* CreateTrueTypeDescendantFontDictionary(PDFFile& file,
                                                               const std::shared_ptr<FreeTypeFace>& face,
                                                               const std::string& baseFont, const ByteString& bytes);
  static PDFObjectDict* CreateType1FontDescriptorDictionary(const std::shared_ptr<FreeTypeFace>& face,
                                                            const std::string& baseFont,
                                                            const PDFObjectReference& fontFile);
  static PDFObjectDict* CreateTrueTypeFontDescriptorDictionary(const std::shared_ptr<FreeTypeFace>& face,
                                                               const std::string& baseFont,
                                                               const PDFObjectReference& fontFile);
  // [first [w w ...] first' [...] ...] over runs of consecutive glyphs.
  static PDFObjectArray* CreateWidthsArray(const std::shared_ptr<FreeTypeFace>& face);
  static PDFObjectArray* CreateWidthsArray(const std::map<std::uint16_t, float>& widths);
  static PDFObjectDict* CreateAdobeIdentityCidSystemInfoDictionary();
  // std::ios_base::failure when the file cannot be read.
  static ByteString LoadFile(const std::string& path);

  // ToUnicode CMap text (bfchar blocks of at most 100 entries).
  static std::string MakeUnicodeCMap(const std::map<std::uint16_t, wchar_t>& map);
  // Encoding CMap text (cidchar blocks of at most 100 entries).
  static std::string MakeEncodingCMap(const std::map<wchar_t, std::uint32_t>& map);

 private:
  std::shared_ptr<FontResource> MakeCompositeFont(const ByteString& bytes, const std::shared_ptr<FreeTypeFace>& face,
                                                  bool trueType);

  // An object number's load in progress.
  struct Loading {
    std::thread::id loader;
    // Set once the load has ended; the threads waiting for this load wait
    // on it, each load's waits apart from the others'.
    std::atomic<bool> done{false};
  };
  // The number's load by this thread, claimed first; empty when it is cached
  // or another thread is loading it. Never waits.
  std::shared_ptr<FontResource> LoadIfUnclaimed(uint32_t number, std::shared_ptr<PageRepository> pages);
  // Until the other thread's load ends: loads the other fonts the resources
  // of pages name that nobody has loaded or is loading, each entered in pages
  // under its name, as the page's content would ask for them.
  void LoadPageFontsWhile(const Loading& other, uint32_t wanted, const std::shared_ptr<PageRepository>& pages);
  // Loads the font this thread has claimed; the claim ends however the load does.
  std::shared_ptr<FontResource> LoadClaimed(uint32_t number, const std::shared_ptr<Loading>& mine,
                                            std::shared_ptr<PageRepository> pages);
  // Ends the number's load that mine claimed and lets those waiting for it look again.
  void EndLoading(uint32_t number, const std::shared_ptr<Loading>& mine);
  struct SharedFace {
    std::weak_ptr<FreeTypeFace> face;
    const void* data;  // read only while face is alive
    std::size_t length;
  };
  // By a hash of the bytes; entries whose face has gone are dropped when
  // the list has grown to twice what was alive at the last sweep.
  mutable std::mutex sharedFacesLock_;
  std::unordered_multimap<std::size_t, SharedFace> sharedFaces_;
  static constexpr std::size_t kFirstSharedFacesSweep = 64;
  std::size_t sharedFacesSweepAt_ = kFirstSharedFacesSweep;
  std::shared_ptr<FreeTypeFace> FindSharedFace(std::size_t hash, const ByteString& program) const;

  struct ReadProgram {
    std::weak_ptr<const FontDescription> description;
    std::int64_t dataOffset;
    std::unique_ptr<PDFObjectDict> dict;  // the stream's, as it was read
  };
  // By the stream's object number; swept as the shared faces are.
  struct ReadMap {
    std::weak_ptr<FontCMap> map;
    ByteString encoded;
    std::unique_ptr<PDFObjectDict> dict;  // without /Length
  };
  // By a hash of the encoded bytes; swept as the shared faces are.
  mutable std::mutex mapsLock_;
  std::unordered_multimap<std::size_t, ReadMap> maps_;
  std::size_t mapsSweepAt_ = kFirstSharedFacesSweep;

  mutable std::mutex programsLock_;
  std::unordered_multimap<std::uint32_t, ReadProgram> programs_;
  std::size_t programsSweepAt_ = kFirstSharedFacesSweep;

  std::mutex loadingLock_;
  std::map<uint32_t, std::shared_ptr<Loading>> loading_;
};

// Lets the document repository load and insert fonts through the generic
// resource operations; run when the font library is linked in.
void InstallFontDoors();

}  // namespace Core
