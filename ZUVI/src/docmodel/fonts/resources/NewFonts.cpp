// New composite fonts made from installed font files, and the CMap texts they
// carry.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/PDFCore.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/FontSubset.h"
#include "fonts/faces/FreeTypeFace.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// Characters all below U+0100 become one byte each; anything else is written
// as UTF-16BE behind its byte-order mark.
std::string NarrowName(const std::wstring& text) {
  std::string out;
  bool narrow = true;
  // The cast to an unsigned type matters where wchar_t is signed: a negative value becomes large
  // and fails the test instead of passing as below 0x100.
  for (wchar_t c : text) narrow = narrow && static_cast<std::uint32_t>(c) < 0x100;
  if (narrow) {
    for (wchar_t c : text) out.push_back(static_cast<char>(c));
    return out;
  }
  out = "\xFE\xFF";
  for (wchar_t c : text) {
    std::uint32_t u = static_cast<std::uint32_t>(c);
    auto unit = [&out](std::uint32_t v) {
      out.push_back(static_cast<char>(v >> 8));
      out.push_back(static_cast<char>(v & 0xFF));
    };
    // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00. Where wchar_t has 16
    // bits, the text already holds the two halves and each passes through the other branch
    // unchanged.
    if (u > 0xFFFF) {
      u -= 0x10000;
      unit(0xD800 + (u >> 10));
      unit(0xDC00 + (u & 0x3FF));
    } else {
      unit(u);
    }
  }
  return out;
}

}  // namespace

PDFObjectStream* NewDecodedStream(const void* data, std::size_t length) {
  auto* stream = new PDFObjectStream();
  // One byte is allocated even for empty data, and the copy is skipped then, so data may be null
  // when length is 0.
  char* buffer = new char[length ? length : 1];
  if (length) std::memcpy(buffer, data, length);
  // The buffer length is an int, so length has to fit in one.
  stream->SetBuffer(buffer, static_cast<int>(length));
  stream->SetBufferState(Stream_Buffer_Decoded);
  stream->SetCanFree(false);
  // Put destroys the placeholder length the new stream carries.
  stream->GetDict()->Put("Length", PDFObjectInt(static_cast<long long>(length)));
  return stream;
}

namespace {

// Pads to four digits but does not cut: a value above 0xFFFF prints longer, so callers pass 16-bit
// values. The buffer has room for all eight digits of a 32-bit value.
std::string Hex4(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// A ToUnicode destination is UTF-16BE: a character past the basic plane is
// its surrogate pair.
std::string Utf16Hex(std::uint32_t code) {
  // U+0041 gives "0041", and U+1F600 gives "d83dde00".
  if (code <= 0xFFFF) return Hex4(code);
  const std::uint32_t offset = code - 0x10000;
  return Hex4(0xD800 + (offset >> 10)) + Hex4(0xDC00 + (offset & 0x3FF));
}

// Shared by the ToUnicode and the encoding CMap. The codespace range declares two-byte codes,
// which fits the four digits Hex4 writes for each code.
const char kCMapHeader[] =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo\n"
    "<< /Registry (Adobe)\n"
    "/Ordering (UCS)\n"
    "/Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";
// The two closing end operators match the two begin operators of the header, one for the procedure
// set and one for the dictionary.
const char kCMapTrailer[] = "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Blocks of at most 100 lines, the last one holding the rest; no block when
// there is no line (an empty block would say nothing).
std::string CMapText(const std::vector<std::string>& lines, const char* operatorName) {
  // A CMap operator takes no more than 100 entries, so 250 lines come out as blocks of 100, 100
  // and 50. Each line must bring its own newline.
  constexpr std::size_t kBlockLines = 100;
  std::string text = kCMapHeader;
  for (std::size_t at = 0; at < lines.size(); at += kBlockLines) {
    const std::size_t count = std::min(kBlockLines, lines.size() - at);
    text += std::to_string(count) + " begin" + operatorName + "\n";
    for (std::size_t i = 0; i < count; ++i) text += lines[at + i];
    text += std::string("end") + operatorName + "\n";
  }
  return text + kCMapTrailer;
}

int Thousandths(long value, unsigned unitsPerEm) {
  // FreeType gives 0 units per em for a face that does not scale; the test avoids dividing by it.
  if (unitsPerEm == 0) return 0;
  // The fraction is cut toward zero: with 2048 units per em, 1900 becomes 927 and -483 becomes
  // -235.
  return static_cast<int>(static_cast<float>(value) * 1000.0f / static_cast<float>(unitsPerEm));
}

PDFObjectDict* DescriptorDictionary(const std::shared_ptr<FreeTypeFace>& face, const std::string& baseFont,
                                    const PDFObjectReference& fontFile, bool trueType) {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("FontDescriptor"));
  dict->Put_Opt("FontName", new PDFObjectName(baseFont));
  dict->Put_Opt("FontFamily", new PDFObjectLiteral(NarrowName(face->GetFamilyName())));
  // Starts from 4, the Symbolic flag of a PDF font descriptor. A TrueType face that has serifs and
  // only capitals ends with 65542; for other faces the capitals bit is not asked for.
  long long flags = 4;
  if (face->HasSerifs()) flags += 2;
  if (trueType && face->IsAllCap()) flags += 65536;
  dict->Put_Opt("Flags", new PDFObjectInt(flags));
  dict->Put_Opt("FontBBox", new PDFObjectArray(face->GetBBox()));
  dict->Put_Opt("ItalicAngle", new PDFObjectInt(0));
  int ascent = 0, descent = 0;
  {
    // The face record is shared state of FreeType, so it is read under the face's lock, which is
    // released before the dictionary is written further.
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    const FT_FaceRec_* ft = face->GetFace();
    ascent = Thousandths(ft->ascender, ft->units_per_EM);
    descent = Thousandths(ft->descender, ft->units_per_EM);
  }
  dict->Put_Opt("Ascent", new PDFObjectInt(ascent));
  dict->Put_Opt("Descent", new PDFObjectInt(descent));
  // Repeats the ascent; no separate cap height is taken from the face.
  dict->Put_Opt("CapHeight", new PDFObjectInt(ascent));
  dict->Put_Opt("StemV", new PDFObjectInt(1000));
  // The key tells a reader the kind of program, so it has to agree with the /Subtype that
  // DescendantDictionary picks from the same flag. LoadFontFile reads these keys back.
  dict->Put(trueType ? "FontFile2" : "FontFile3", fontFile);
  return dict;
}

// The program and the widths become indirect objects of the file here, while the returned
// dictionary is not yet one; MakeCompositeFont adds it.
PDFObjectDict* DescendantDictionary(PDFFile& file, const std::shared_ptr<FreeTypeFace>& face,
                                    const std::string& baseFont, const ByteString& bytes, bool trueType) {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("Font"));
  dict->Put_Opt("Subtype", new PDFObjectName(trueType ? "CIDFontType2" : "CIDFontType0"));
  dict->Put_Opt("BaseFont", new PDFObjectName(baseFont));
  dict->Put_Opt("CIDSystemInfo", FontRepository::CreateAdobeIdentityCidSystemInfoDictionary());
  PDFObjectStream* program = NewDecodedStream(bytes.data(), bytes.size());
  // The size of the program before compression, as the PDF format asks of an embedded TrueType
  // program.
  program->GetDict()->Put_Opt("Length1", new PDFObjectInt(static_cast<long long>(bytes.size())));
  // The installed PostScript-outline fonts come as OpenType files ("OTTO"),
  // not the bare CFF that /CIDFontType0C declares.
  if (!trueType) program->GetDict()->Put_Opt("Subtype", new PDFObjectName("OpenType"));
  // Added before the descriptor is built, because the descriptor needs the reference.
  const std::shared_ptr<PDFObjectReference> programRef = file.AddIndirectObject(program);
  dict->Put_Opt("FontDescriptor",
                trueType ? FontRepository::CreateTrueTypeFontDescriptorDictionary(face, baseFont, *programRef)
                         : FontRepository::CreateType1FontDescriptorDictionary(face, baseFont, *programRef));
  const std::shared_ptr<PDFObjectReference> widths = file.AddIndirectObject(FontRepository::CreateWidthsArray(face));
  dict->Put("W", *widths);
  return dict;
}

bool IsOpenTypeFile(const ByteString& bytes) {
  // The size test comes first so that memcmp does not read past a shorter file.
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "OTTO", 4) == 0;
}

}  // namespace

// Maps codes to text: glyph 36 standing for "A" gives the line "<0024> <0041>". The map is sorted,
// so the codes come out in rising order.
std::string FontRepository::MakeUnicodeCMap(const std::map<std::uint16_t, wchar_t>& map) {
  std::vector<std::string> lines;
  lines.reserve(map.size());
  for (const auto& [glyph, unicode] : map)
    lines.push_back("<" + Hex4(glyph) + "> <" + Utf16Hex(static_cast<std::uint32_t>(unicode)) + ">\n");
  return CMapText(lines, "bfchar");
}

// The other direction, from character code to CID, with the CID in decimal: "A" mapped to 36 gives
// "<0041> 36". Characters have to fit the two-byte codespace of the header.
std::string FontRepository::MakeEncodingCMap(const std::map<wchar_t, std::uint32_t>& map) {
  std::vector<std::string> lines;
  lines.reserve(map.size());
  for (const auto& [unicode, cid] : map)
    lines.push_back("<" + Hex4(static_cast<std::uint32_t>(unicode)) + "> " + std::to_string(cid) + "\n");
  return CMapText(lines, "cidchar");
}

// Goes with the Identity-H encoding of the composite font, where the code itself is the CID. Each
// call makes a new object for the caller to place.
PDFObjectDict* FontRepository::CreateAdobeIdentityCidSystemInfoDictionary() {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Registry", new PDFObjectLiteral("Adobe"));
  dict->Put_Opt("Ordering", new PDFObjectLiteral("Identity"));
  dict->Put_Opt("Supplement", new PDFObjectInt(0));
  return dict;
}

// Builds the /W form in which a first CID is followed by the widths of the CIDs from there on.
// Widths of 500, 600 and 250 for glyphs 3, 4 and 7 give 3 [500 600] 7 [250].
PDFObjectArray* FontRepository::CreateWidthsArray(const std::map<std::uint16_t, float>& widths) {
  auto* array = new PDFObjectArray();
  PDFObjectArray* run = nullptr;
  long last = -2;
  for (const auto& [glyph, width] : widths) {
    // A gap in the glyph indices starts a new run, since the widths within a run carry no index of
    // their own.
    if (!run || glyph != last + 1) {
      array->Add_Opt(new PDFObjectInt(glyph));
      run = new PDFObjectArray();
      // The run goes in while still empty; its widths follow through the pointer kept in run.
      array->Add_Opt(run);
    }
    // The fraction is dropped, so 556.7 is written as 556.
    run->Add_Opt(new PDFObjectInt(static_cast<long long>(width)));
    last = glyph;
  }
  return array;
}

PDFObjectArray* FontRepository::CreateWidthsArray(const std::shared_ptr<FreeTypeFace>& face) {
  return CreateWidthsArray(face->GetGlyphWidths());
}

PDFObjectDict* FontRepository::CreateType1FontDescriptorDictionary(const std::shared_ptr<FreeTypeFace>& face,
                                                                   const std::string& baseFont,
                                                                   const PDFObjectReference& fontFile) {
  return DescriptorDictionary(face, baseFont, fontFile, false);
}

PDFObjectDict* FontRepository::CreateTrueTypeFontDescriptorDictionary(const std::shared_ptr<FreeTypeFace>& face,
                                                                      const std::string& baseFont,
                                                                      const PDFObjectReference& fontFile) {
  return DescriptorDictionary(face, baseFont, fontFile, true);
}

PDFObjectDict* FontRepository::CreateType1DescendantFontDictionary(PDFFile& file,
                                                                   const std::shared_ptr<FreeTypeFace>& face,
                                                                   const std::string& baseFont,
                                                                   const ByteString& bytes) {
  return DescendantDictionary(file, face, baseFont, bytes, false);
}

PDFObjectDict* FontRepository::CreateTrueTypeDescendantFontDictionary(PDFFile& file,
                                                                      const std::shared_ptr<FreeTypeFace>& face,
                                                                      const std::string& baseFont,
                                                                      const ByteString& bytes) {
  return DescendantDictionary(file, face, baseFont, bytes, true);
}

ByteString FontRepository::LoadFile(const std::string& path) {
  std::ifstream in;
  // Set before the open, so that a missing file, a failed seek and a short read all throw
  // std::ios_base::failure, and no partly read font is returned.
  in.exceptions(std::ios::failbit | std::ios::badbit);
  in.open(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  ByteString bytes(static_cast<std::size_t>(size), 0);
  // An empty file skips the read and gives an empty result without throwing.
  if (size > 0) in.read(reinterpret_cast<char*>(bytes.data()), size);
  return bytes;
}

// Replaces whatever bytes held. MakeSystemFont takes an empty result as "no such font".
void FontRepository::_MakeSystemFontFile(const std::string& name, ByteString& bytes) { bytes = _FontFileByName(name); }

// Writes the font into the document as PDF objects, then loads it back through LoadResourceOnce
// like a font the file already had. Objects are added from the inside out, because each one refers
// to those before it by reference.
std::shared_ptr<FontResource> FontRepository::MakeCompositeFont(const ByteString& bytes,
                                                                const std::shared_ptr<FreeTypeFace>& face,
                                                                bool trueType) {
  PDFFile& file = *GetRepository().GetPdfFile();
  const std::string baseFont = NarrowName(face->GetPostSciptName());
  PDFObjectDict* descendant = trueType ? CreateTrueTypeDescendantFontDictionary(file, face, baseFont, bytes)
                                       : CreateType1DescendantFontDictionary(file, face, baseFont, bytes);
  const std::shared_ptr<PDFObjectReference> descendantRef = file.AddIndirectObject(descendant);

  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("Font"));
  dict->Put_Opt("Subtype", new PDFObjectName("Type0"));
  dict->Put_Opt("BaseFont", new PDFObjectName(baseFont));
  auto* descendants = new PDFObjectArray();
  descendants->Add(*descendantRef);
  dict->Put_Opt("DescendantFonts", descendants);
  // Text codes are two-byte CIDs under this encoding, so the /ToUnicode map below is keyed by CID
  // as well.
  dict->Put_Opt("Encoding", new PDFObjectName("Identity-H"));

  // The two Japanese platform fonts map their IPA and Kangxi glyphs too.
  const bool skipAlternates = !trueType || !(baseFont == "MS-Mincho" || baseFont == "MS-Gothic");
  const std::string cmap = MakeUnicodeCMap(face->GetCIDToUnicodeMap(skipAlternates));
  const std::shared_ptr<PDFObjectReference> toUnicode =
      file.AddIndirectObject(NewDecodedStream(cmap.data(), cmap.size()));
  dict->Put("ToUnicode", *toUnicode);
  // Added once all its entries are in place, just before it is loaded.
  const std::shared_ptr<PDFObjectReference> fontRef = file.AddIndirectObject(dict);
  return LoadResourceOnce(fontRef.get(), nullptr);
}

std::shared_ptr<FontResource> FontRepository::MakeType1Font(const ByteString& bytes,
                                                            const std::shared_ptr<FreeTypeFace>& face) {
  return MakeCompositeFont(bytes, face, false);
}

std::shared_ptr<FontResource> FontRepository::MakeTrueTypeFont(const ByteString& bytes,
                                                               const std::shared_ptr<FreeTypeFace>& face) {
  return MakeCompositeFont(bytes, face, true);
}

std::shared_ptr<FontResource> FontRepository::MakeSystemFont(const std::string& name) {
  Repository& repository = GetRepository();
  // A name already made returns the same font, so its program is embedded once. Failures are not
  // entered in the map, and a later call tries again.
  if (std::shared_ptr<FontResource> made = repository.FindInFontSourceMap(name)) return made;
  ByteString bytes;
  _MakeSystemFontFile(name, bytes);
  CFree_Type* freeType = GetFreeType();
  // Both a name without a font file and a missing FreeType library end in null before anything is
  // added to the document.
  if (bytes.empty() || !freeType) return nullptr;
  std::shared_ptr<FontResource> font;
  {
    // The face reads the bytes, which outlive it.
    std::shared_ptr<FreeTypeFace> face = freeType->LoadFaceFromMemory(bytes);
    if (!face) {
      ORLO_LOG(2) << L"Installed font " << Utf8ToWideChar(name) << L" not accepted by FreeType";
      return nullptr;
    }
    // The outline kind decides the descendant: TrueType outlines make a CIDFontType2, PostScript
    // outlines in an OpenType file a CIDFontType0.
    const int type = face->GetFontType();
    if (type == FreeTypeFace::kTrueTypeOutlines) {
      font = MakeTrueTypeFont(bytes, face);
    } else if (type == FreeTypeFace::kPostScriptOutlines && IsOpenTypeFile(bytes)) {
      font = MakeType1Font(bytes, face);
    } else {
      // A bare Type 1 program cannot be the program of a CID font.
      ORLO_LOG(2) << L"Installed font " << Utf8ToWideChar(name) << L" cannot be embedded as a composite font";
      return nullptr;
    }
  }
  if (!font) return nullptr;
  // Only a font that loaded is registered, first in the document's list and then under the name
  // that the lookup at the top uses.
  repository.InsertFontIntoDocFontList(font);
  repository.InsertIntoFontSourceMap(name, font);
  return font;
}

}  // namespace Core
