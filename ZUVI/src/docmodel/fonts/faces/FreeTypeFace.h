// FreeType for the whole document model: library handles, faces over font
// programs in memory, in files or installed by name, and everything the
// font resources ask of a program. A library handle is shared between
// threads only with its faces made and done under a lock of its own; so
// that a thread making a face (parsing a large program can take a while)
// does not hold up another that needs one, a face is made on the first of
// a few handles that no other thread is using, the first of them under
// g_FTMutex. Every other call on a face runs under that face's own lock, so
// that threads drawing with different faces do not wait for each other.
// Threads drawing with one face do not wait for each other either: an
// outline wanted while the face is busy is decoded on one of a few more
// FreeType faces over the same program, each on a library of its own.
//
// Faces are sized so that FreeType's 26.6 results come out in thousandths of
// an em: advances are widths in PDF glyph space and outline points are
// glyph-space coordinates, with no division anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/ByteString.h"
#include "util/Geometry.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_SfntName_;
class IFontMemory;

namespace Core {

extern std::recursive_mutex g_FTMutex;

// Receives one glyph outline.
class IOutlineConverter {
 public:
  virtual ~IOutlineConverter() = default;
  virtual void MoveTo(const Math::Point& p) = 0;
  virtual void LineTo(const Math::Point& p) = 0;
  virtual void ConicTo(const Math::Point& control, const Math::Point& end) = 0;
  virtual void CubicTo(const Math::Point& control1, const Math::Point& control2, const Math::Point& end) = 0;
  // A whole outline in one call: each kind takes the next 1, 1, 2 or 3
  // points (kMove, kLine, kConic, kCubic). By default one call a segment,
  // in order; a converter that forwards them can do so in one loop.
  enum SegmentKind : std::uint8_t { kMove, kLine, kConic, kCubic };
  virtual void Segments(const SegmentKind* kinds, std::size_t count, const Math::Point* points);
};

struct _OutlineDecomposeData {
  IOutlineConverter* converter;
  float horizontalScale;
};

class FreeTypeFace {
 public:
  enum FontType : int { kPostScriptOutlines = 0, kTrueTypeOutlines = 1 };

  // Takes the face (and the memory it reads, when given) over; doneLock is
  // the lock of the library handle the face was made on.
  FreeTypeFace(FT_FaceRec_* face, std::unique_ptr<IFontMemory> memory = nullptr,
               std::recursive_mutex& doneLock = g_FTMutex);
  ~FreeTypeFace();
  // The library the face was made on lives at least as long as the face.
  void KeepLibrary(std::shared_ptr<FT_LibraryRec_> library) { library_ = std::move(library); }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  std::wstring GetFamilyName() const { return familyName_; }
  std::wstring GetPostSciptName() const { return postScriptName_; }
  std::wstring GetFullName() const { return fullName_; }

  std::string GetStyleName() const;
  int GetFontType() const;
  float GetGlyphWidth(unsigned glyph) const;
  // Glyph index to width over the face's Unicode charmap.
  std::map<std::uint16_t, float> GetGlyphWidths() const;
  // For each code below count, the glyph whose width GetGlyphWidths holds
  // for that code: the code's glyph in the charmap GetGlyphWidths walks
  // (which this makes current), or kNotWalked when the walk does not reach
  // it. Loads no glyph: a caller wanting a few widths loads only those, each
  // with GetGlyphWidth, and gets the values GetGlyphWidths would give.
  static constexpr unsigned kNotWalked = ~0u;
  std::vector<unsigned> GetWalkedGlyphsOfCodes(unsigned count) const;
  std::string GetGlyphName(unsigned glyph) const;
  std::vector<std::string> GetGlyphNames() const;
  // The same, read once and kept with the face: every font over a shared
  // face asks for it.
  std::shared_ptr<const std::vector<std::string>> GetGlyphNameList() const;
  unsigned GetGlyphIndex(const std::string& name) const;
  bool HasGlyph(unsigned glyph) const;

  // Index of the first charmap of that platform and (unless negative)
  // encoding; -1 when none.
  int FindEncoding(int platform, int encoding) const;
  bool IsHaveMicrosoftSymbolEncoding() const { return FindEncoding(3, 0) >= 0; }
  bool IsHaveMicrosoftUnicodeEncoding() const { return FindEncoding(3, 1) >= 0; }
  bool IsHaveAppleUnicodeEncoding() const { return FindEncoding(0, -1) >= 0; }
  bool IsHaveMacintoshRomanEncoding() const { return FindEncoding(1, 0) >= 0; }
  void SetMicrosoftUnicodeEncoding() { SetCharmap(FindEncoding(3, 1)); }
  void SetAppleUnicodeEncoding() { SetCharmap(FindEncoding(0, -1)); }
  void SetMacintoshRomanEncoding() { SetCharmap(FindEncoding(1, 0)); }
  std::map<unsigned char, unsigned> GetMicrosoftSymbolEncoding() const;
  std::map<unsigned char, unsigned> GetMacintoshRomanEncoding() const;
  // Byte code to glyph for a symbolic font: the Microsoft Symbol charmap at
  // 0xF000 + code, then at the code itself, then the Macintosh Roman charmap.
  std::map<unsigned char, unsigned> GetSymbolicByteEncoding() const;
  // Byte code (the low 8 bits of each code, a later code winning) to glyph.
  std::map<unsigned char, unsigned> MakeByteEncoding(int charmapIndex) const;
  std::map<unsigned char, std::string> GetType1Encoding() const;
  std::map<wchar_t, unsigned> GetFullUnicodeEncoding() const;
  std::map<std::uint16_t, wchar_t> GetCIDToUnicodeMap(bool skipAlternates) const;

  // The outline, stretched horizontally to width (0: natural width).
  // Outlines are decoded and kept, up to kOutlineCacheBytes per face: a
  // glyph drawn again takes neither FreeType nor any lock, and replays
  // the same segments with the same points as a fresh decomposition. What
  // a face hands out for a glyph depends on nothing but its number (the
  // size and load flags are fixed when the face opens, the stretch is
  // applied as the outline is handed out), so the number is the key.
  // A face keeps each outline at its first drawing until it has kept
  // kKeptBeforeChoosing; if few of those have been drawn again by then (a
  // table of symbols draws most glyphs of its faces once, while a text
  // face, CJK above all, draws its glyphs again at other sizes), it keeps
  // each new glyph only at its second drawing, and at its first again once
  // enough glyphs come back.
  void RenderGlyph(unsigned glyph, float width, IOutlineConverter& converter) const;
  static constexpr unsigned kKeptBeforeChoosing = 768;
  // Fewer than one in this many drawn again: keep at the second drawing.
  static constexpr unsigned kReplayedShare = 64;
  // Glyphs asked for again, kept at their second drawing, before a face
  // keeps at the first drawing again, and their share of the glyphs asked
  // for once meanwhile (one in kAgainShare at least).
  static constexpr unsigned kAgainBeforeKeepingAll = 16;
  static constexpr unsigned kAgainShare = 8;
  // Whether the face keeps outlines at their first drawing (for tests).
  bool KeepsAtFirstDrawing() const { return keepAtFirst_.load(std::memory_order_relaxed); }
  // The same straight from FreeType, nothing kept: what a glyph past the
  // budget takes, and what the kept outlines are checked against.
  void RenderGlyphUncached(unsigned glyph, float width, IOutlineConverter& converter) const;
  static constexpr std::size_t kOutlineCacheBytes = std::size_t(4) << 20;
  // A number no other face of the process has had, nor will: since every
  // outline follows from the face and the glyph's number alone, a glyph's
  // shape can be known by the two across fonts and sizes, and a key kept
  // past the face's end can never name another face's glyph.
  std::uint64_t GetSerial() const { return serial_; }
  // An outline larger than this is drawn from FreeType each time: one
  // glyph of a huge outline does not take the budget of a whole text face.
  static constexpr std::size_t kLargestKeptOutline = std::size_t(64) << 10;
  // What the kept outlines take (for tests and benchmarks).
  std::size_t GetOutlineCacheBytes() const;

  // Where the program is, so that more faces can be opened over it: the
  // bytes (which must outlive this face, as the face's own must) or the
  // path, and the index in a collection. Set by the maker before the face
  // is shared; a face without one always decodes on its own FreeType face.
  struct Program {
    const void* data = nullptr;
    std::size_t length = 0;
    std::string path;
    int index = 0;
  };
  void SetProgram(Program program) { program_ = std::move(program); }
  const Program& GetProgram() const { return program_; }
  // Outlines wanted while every FreeType face over the program is busy open
  // another, up to this many besides the face's own.
  static constexpr int kMoreDecoders = 3;
  // How many have been opened (for tests and benchmarks).
  int GetDecoderCount() const;
  bool HasSerifs() const;
  // Whether a charmap is Unicode: selecting Unicode then always lands on the
  // same charmap, whatever was selected before.
  bool HasUnicodeCharmap() const;
  bool IsAllCap() const;
  // Read once when the face opens: every text element's bound asks for it.
  Math::Rectangle GetBBox() const;

  // The glyphs of characters in the Microsoft Unicode charmap (0 for one
  // the face lacks), which this makes current on whichever FreeType face
  // answers; false, with none looked up, for a face without that charmap.
  // Asked of a FreeType face over the program no other thread is using, as
  // outlines are: the face's own lock is held while outlines are decoded on
  // it, and a thread finding a text's glyphs would wait for those.
  bool GetMicrosoftUnicodeGlyphs(const wchar_t* characters, std::size_t count, unsigned* glyphs) const;

  // The FreeType face, opened again if it was closed. Held only with
  // GetLock() held, around every FreeType call on it and every read of it:
  // once the lock is free, a face no page has needed lately may be closed.
  FT_FaceRec_* GetFace() const;
  std::recursive_mutex& GetLock() const { return faceLock_; }

  // A face over a program in memory that no page has needed for
  // kIdlePages pages is closed, the program kept, and opened again over
  // the same bytes, sized and with the charmap it had, at its next use:
  // a book's many small fonts each hold tens of kilobytes of FreeType's
  // state while most of its pages use a few. Kept outlines stay, and a
  // face drawing only those needs no FreeType face at all. Type 1
  // programs, costly to open, stay open. Called at the start of each page,
  // by a thread holding no face's lock.
  static void NotePageBegun();
  static constexpr unsigned kIdlePages = 16;
  // Whether the FreeType face is open, and how often it was opened again
  // (for tests).
  bool IsOpen() const;
  unsigned GetReopenCount() const;

 private:
  // One glyph's outline as FreeType decomposes it: segment kinds and
  // their points (1, 1, 2 or 3 a segment), each coordinate converted to
  // float as a fresh decomposition converts it. A face keeps thousands of
  // outlines, many of a few points, so each is one block: the record, then
  // its points, then its kinds at two bits each.
  struct Outline {
    using Kind = IOutlineConverter::SegmentKind;
    std::uint32_t kindCount = 0;
    std::uint32_t pointCount = 0;
    std::uint32_t pointBytes = 0;  // what the points take as kept
    float advance = 0;
    bool drawable = false;  // loaded and an outline
    // Points that are all whole numbers of 16 bits (nearly every glyph's:
    // FreeType hands out whole 26.6 units at the size faces are set to) are
    // kept as the steps from each to the next, most of them short along a
    // contour, in one to three bytes, and added up again into the same
    // floats. Other outlines keep their floats.
    bool narrow = false;
    // Set at the first replay: the face counts the glyphs drawn again.
    mutable std::atomic<bool> replayed{false};
    // An outline of these kinds and points, nothing drawable until marked.
    static std::unique_ptr<Outline> Make(const std::vector<Kind>& kinds, const std::vector<Math::Point>& points);
    static void* operator new(std::size_t size, std::size_t held) { return ::operator new(size + held); }
    static void operator delete(void* block) { ::operator delete(block); }
    // The points and the kinds, unpacked into room where they are packed.
    const Math::Point* Points(std::vector<Math::Point>& room) const;
    const Kind* Kinds(std::vector<Kind>& room) const;
    std::size_t Bytes() const;

   private:
    static std::size_t KindBytes(std::size_t count);
    const unsigned char* Held() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    unsigned char* Held() { return reinterpret_cast<unsigned char*>(this + 1); }
  };
  // Kept outlines by glyph number, in pages made on first use. Slots are
  // written once (null to an outline) and read without a lock; outlines
  // and pages live as long as the face. Pages are small: a subset of a
  // large CJK program keeps its glyphs' original numbers, so the glyphs a
  // book draws lie scattered, most alone on their page, and a page of 256
  // slots cost 2 KiB a glyph, more than most outlines; at 16 slots the
  // table of pages is still half a byte a glyph number.
  static constexpr unsigned kPageBits = 4;
  static constexpr unsigned kPageSize = 1u << kPageBits;
  struct OutlinePage {
    std::atomic<const Outline*> slots[kPageSize] = {};
  };
  const Outline* FindOutline(unsigned glyph) const;
  // Keeps the outline unless the budget is spent or the glyph was kept
  // meanwhile; what is kept for the glyph then, or null.
  const Outline* KeepOutline(unsigned glyph, std::unique_ptr<const Outline>& outline) const;
  std::unique_ptr<const Outline> DecodeOutline(unsigned glyph) const;
  // Marks the glyph as asked for; true the first time, when it is not kept.
  bool FirstAsk(unsigned glyph) const;
  static std::unique_ptr<Outline> Record(FT_FaceRec_* face, unsigned glyph);
  static void Replay(const Outline& outline, float width, IOutlineConverter& converter);
  // The same from its kinds and points, unpacked.
  static void Replay(const Outline& outline, const Outline::Kind* kinds, const Math::Point* points, float width,
                     IOutlineConverter& converter);
  void SetCharmap(int index) const;
  // GetType1Encoding of a Type 1 face whose encoding is StandardEncoding.
  std::map<unsigned char, std::string> StandardType1Encoding() const;
  // The open face, faceLock_ held, opening it again if it was closed.
  FT_FaceRec_* OpenFace() const;
  // Closes it, faceLock_ held, keeping what OpenFace restores.
  void CloseFace() const;
  // Faces that may be closed are listed from the maker's handing them out
  // to their end, so that a page's start can look over them.
  friend class CFree_Type;
  void Enlist();
  FreeTypeFace* prevListed_ = nullptr;
  FreeTypeFace* nextListed_ = nullptr;
  bool listed_ = false;
  // The page count when the face was last needed.
  mutable std::atomic<unsigned> lastNeeded_{0};
  mutable int charmapAtClose_ = -1;  // under faceLock_
  mutable std::atomic<unsigned> reopenCount_{0};
  // Makes the Unicode charmap current (the current one stays when there is
  // none) and calls visit with each glyph its walk reaches, under the lock.
  template <typename Visit>
  void WalkWidthCharmap(Visit&& visit) const;
  // Calls decode with a FreeType face over the program that no other
  // thread is using, and with that face's lock held: the face's own when
  // free, else a free decoder, else a new one, else the face's own, waiting.
  template <typename Decode>
  void WithIdleFace(Decode&& decode) const;
  struct Decoder;
  Decoder* OpenDecoder() const;

  mutable std::recursive_mutex faceLock_;
  Program program_;
  mutable std::atomic<Decoder*> decoders_[kMoreDecoders] = {};
  mutable std::mutex decoderOpening_;
  mutable bool decoderFailed_ = false;  // under decoderOpening_
  std::recursive_mutex& doneLock_;
  std::shared_ptr<FT_LibraryRec_> library_;  // dropped under doneLock_, after the face
  const std::uint64_t serial_;
  unsigned keptGlyphs_ = 0;  // glyph numbers below this may be kept
  std::unique_ptr<std::atomic<OutlinePage*>[]> outlinePages_;
  mutable std::atomic<std::size_t> outlineBytes_{0};
  mutable std::atomic<bool> keepAtFirst_{true};
  mutable std::atomic<unsigned> keptAtFirst_{0};
  mutable std::atomic<unsigned> replayedGlyphs_{0};
  // A bit a glyph number, made at the first ask: glyphs asked for before.
  mutable std::atomic<std::atomic<std::uint32_t>*> asked_{nullptr};
  mutable std::atomic<unsigned> askedOnce_{0};
  mutable std::atomic<unsigned> askedAgain_{0};

  mutable std::shared_ptr<const std::vector<std::string>> glyphNames_;  // under faceLock_

  mutable FT_FaceRec_* face_;  // under faceLock_ once shared; null while closed
  std::unique_ptr<IFontMemory> memory_;
  std::wstring familyName_;
  std::wstring postScriptName_;
  std::wstring fullName_;
  Math::Rectangle bbox_;
};

class CFree_Type {
 public:
  // Core::Exception "FreeType failed initialization", code 74, when FreeType
  // cannot start.
  CFree_Type();
  ~CFree_Type();
  CFree_Type(const CFree_Type&) = delete;
  CFree_Type& operator=(const CFree_Type&) = delete;

  // Each gives an empty pointer when FreeType cannot open the program or its
  // format is not TrueType, Type 1 or CFF. Bytes from memory are not copied:
  // they must outlive the face.
  std::shared_ptr<FreeTypeFace> LoadFaceFromFile(const std::string& path);
  std::shared_ptr<FreeTypeFace> LoadIndexedFaceFromFile(const std::string& path, int index);
  std::shared_ptr<FreeTypeFace> LoadIndexedFaceFromMemory(const void* data, std::size_t length, int index,
                                                          std::unique_ptr<IFontMemory> owner = nullptr);
  std::shared_ptr<FreeTypeFace> LoadFaceFromMemory(const void* data, std::size_t length);
  std::shared_ptr<FreeTypeFace> LoadFaceFromMemory(const ByteString& bytes);
  // The same, the face keeping owner (what holds the bytes) alive for as
  // long as it lives: a face that several fonts share outlives whichever
  // of them opened it.
  std::shared_ptr<FreeTypeFace> LoadFaceFromMemory(const ByteString& bytes, std::shared_ptr<const void> owner);
  static bool IsAllowableFontType(FT_FaceRec_* face);

  // The first library handle.
  FT_LibraryRec_* GetLibrary() const { return libraries_[0]; }
  // How many library handles faces have been made on so far.
  int GetLibraryCount() const;
  // As many as the threads a document is drawn by at most, so that they
  // seldom wait for each other to make a face.
  static constexpr int kLibraries = 8;

 private:
  using Opener = int (*)(FT_LibraryRec_* library, const void* what, FT_FaceRec_** face);
  std::shared_ptr<FreeTypeFace> Open(Opener open, const void* what, std::unique_ptr<IFontMemory> owner,
                                     FreeTypeFace::Program program);
  // Handles past the first are made when a face is wanted while every
  // handle made so far is busy, under the lock of their slot.
  FT_LibraryRec_* libraries_[kLibraries] = {};
  // Each library handle goes when this and the last face made on it are
  // gone: closing a library closes its faces, and a face held by a drawing
  // thread may outlive the document model's hold on FreeType at exit.
  std::shared_ptr<FT_LibraryRec_> holds_[kLibraries];
  void Hold(int slot, FT_LibraryRec_* library);
};

// 0 for "Type 1" and "CFF", 1 for "TrueType"; Core::Exception "Bad font face
// type" (code 73) for any other format.
int _ParseFontType(FT_FaceRec_* face);
bool _GetSfntName(FT_FaceRec_* face, unsigned nameId, int platform, int encoding, FT_SfntName_* out);
bool _GetSfntNameAsString(FT_FaceRec_* face, unsigned nameId, std::wstring& out);

// Installed fonts by name, through the font-source library's memory provider.
std::unique_ptr<IFontMemory> __MemoryByName(const std::string& name);
std::unique_ptr<IFontMemory> __MemoryByName(const std::wstring& name);
std::shared_ptr<FreeTypeFace> _FaceByName(const std::string& name, CFree_Type& freeType, int index);
std::shared_ptr<FreeTypeFace> _FaceByName(const std::string& name, CFree_Type& freeType);
std::shared_ptr<FreeTypeFace> _FaceByName(const std::wstring& name, CFree_Type& freeType);
ByteString _FontFileByName(const std::string& name);
ByteString _FontFileByName(const std::wstring& name);

// Error codes of the font code.
enum FontErrorCode : int { kErrorBadFontFaceType = 73, kErrorFreeTypeInit = 74 };

}  // namespace Core
