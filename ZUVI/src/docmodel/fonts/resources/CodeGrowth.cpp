#include "fonts/resources/CodeGrowth.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/FontSubset.h"
#include "fonts/resources/SubsetGrowth.h"
#include "fonts/resources/TrueTypeFontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "fonts/resources/Type1FontResource.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

using Codes = FontResource::Codes;

constexpr unsigned kByteCodes = 256;
// Word spacing applies to the byte 32 wherever it is drawn, so it never
// stands for another character.
constexpr unsigned kSpaceCode = 32;
constexpr unsigned kLastBasicPlane = 0xFFFF;
constexpr std::size_t kBlockLines = 100;
constexpr float kThousand = 1000.0f;
constexpr const char* kNotDef = ".notdef";

std::string HexOf(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string HexOfBytes(const std::string& bytes) {
  std::string out;
  for (char b : bytes) out += HexOf(static_cast<std::uint8_t>(b), 2);
  return out;
}

// The UTF-16 units of a map's text, as the map holds them (a character past
// the basic plane as its surrogate pair).
std::string HexOfUnits(const std::wstring& units) {
  std::string out;
  for (wchar_t u : units) out += HexOf(static_cast<unsigned>(u) & kLastBasicPlane, 4);
  return out;
}

// The text of a ToUnicode CMap holding every entry of the map, in code
// order, over a codespace of its codes' length.
std::string ToUnicodeText(const FontCMap& map) {
  std::map<std::string, std::wstring> sorted;
  map.ForEachUnicode([&](const auto& code, const std::wstring& units) { sorted.emplace(code, units); });
  const std::size_t length = sorted.empty() ? 1 : sorted.begin()->first.size();
  std::string text =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo\n<< /Registry (Adobe)\n/Ordering (UCS)\n/Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<" +
      std::string(2 * length, '0') + "> <" + std::string(2 * length, 'F') + ">\nendcodespacerange\n";
  std::size_t inBlock = 0;
  std::string block;
  const auto flush = [&] {
    if (inBlock == 0) return;
    text += std::to_string(inBlock) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    inBlock = 0;
  };
  for (const auto& [code, units] : sorted) {
    if (units.empty()) continue;
    block += "<" + HexOfBytes(code) + "> <" + HexOfUnits(units) + ">\n";
    if (++inBlock == kBlockLines) flush();
  }
  flush();
  return text + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// The glyph's advance in thousandths of the em.
float Thousandths(const FreeTypeFace& face, unsigned glyph) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  FT_Face ft = face.GetFace();
  if (!ft || ft->units_per_EM == 0 || FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE) != 0 || !ft->glyph) return 0;
  return static_cast<float>(ft->glyph->advance.x) * kThousand / static_cast<float>(ft->units_per_EM);
}

// Whether the glyph list reads the name as the character: the encoding's
// names are turned into characters through it, here as in other readers.
bool NamesCharacter(const std::string& name, std::uint32_t character) {
  std::uint16_t value = 0;
  return name != kNotDef && GlyphListValue(name, value) && value == character;
}

bool DrawsWithItsWholeProgram(const FontResource& font) {
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  return font.GetSubstitution() == FontResource::kOwnProgram && !font.IsEmbeddedSubset() && !font.IsType3Font() &&
         description && description->fontFile.kind != FontFileInfo::kNone;
}

// Whether the dictionary's descriptor (a composite font's descendant's)
// holds the program: a standard font the file leaves out is drawn with a
// program of the reader's own, whatever this one's store supplied.
bool EmbedsItsProgram(PDFFile& file, const PDFObjectDict& dict) {
  const PDFObjectDict* holder = &dict;
  if (const PDFObjectArray* descendants = dict.FindDirectP<PDFObjectArray>(file, "DescendantFonts")) {
    const PDFObject* first = descendants->Count() > 0 ? descendants->Get(0) : nullptr;
    holder = first ? first->GetDirect<PDFObjectDict>(file) : nullptr;
  }
  const PDFObjectDict* descriptor = holder ? holder->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  return descriptor && (descriptor->Find("FontFile") || descriptor->Find("FontFile2") || descriptor->Find("FontFile3"));
}

// A copy of the font's dictionary to change and put back.
std::unique_ptr<PDFObjectDict> DictionaryCopy(PDFFile& file, const PDFObjectReference& reference) {
  PDFObject* object = file.GetObjByRef(reference);
  const PDFObjectDict* dict = object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
  return std::unique_ptr<PDFObjectDict>(dict ? static_cast<PDFObjectDict*>(dict->Clone()) : nullptr);
}

void PutToUnicode(PDFFile& file, PDFObjectDict& dict, const FontCMap& map) {
  const std::string text = ToUnicodeText(map);
  const std::shared_ptr<PDFObjectReference> stream = file.AddIndirectObject(NewDecodedStream(text.data(), text.size()));
  dict.Put("ToUnicode", *stream);
}

// A copy of an array entry (followed when indirect); empty when absent.
std::unique_ptr<PDFObjectArray> ArrayCopy(PDFFile& file, const PDFObjectDict& dict, const char* key) {
  auto copy = std::make_unique<PDFObjectArray>();
  if (const PDFObjectArray* array = dict.FindDirectP<PDFObjectArray>(file, key))
    for (const PDFObject* element : array->Elements()) {
      const PDFObject* direct = element ? element->GetDirectObj(file) : nullptr;
      if (direct) copy->Add(*direct);
    }
  return copy;
}

}  // namespace

void PutEncodingDifference(PDFFile& file, PDFObjectDict& dict, const SimpleFontResource& font, unsigned code,
                           const std::string& name) {
  const PDFObject* entry = dict.Find("Encoding");
  const PDFObject* direct = entry ? entry->GetDirectObj(file) : nullptr;
  PDFObjectDict encoding;
  std::unique_ptr<PDFObjectArray> differences = std::make_unique<PDFObjectArray>();
  if (direct && direct->GetType() == PDF_Obj_Dict) {
    const auto* old = static_cast<const PDFObjectDict*>(direct);
    for (const auto& [key, value] : old->Entries())
      if (key != "Differences" && value) encoding.Put(std::string(key), *value);
    differences = ArrayCopy(file, *old, "Differences");
  } else {
    encoding.Put("Type", PDFObjectName("Encoding"));
    if (direct && direct->GetType() == PDF_Obj_Name) {
      encoding.Put("BaseEncoding", *direct);
    } else {
      for (const auto& [listed, glyph] : font.GetEncoding()) {
        if (glyph == kNotDef) continue;
        differences->Add_Opt(new PDFObjectInt(listed));
        differences->Add_Opt(new PDFObjectName(glyph));
      }
    }
  }
  differences->Add_Opt(new PDFObjectInt(code));
  differences->Add_Opt(new PDFObjectName(name));
  encoding.Put("Differences", *differences);
  dict.Put("Encoding", encoding);
}

namespace {

// The code's width put into /FirstChar, /LastChar and /Widths; false (and
// nothing changed) when the dictionary lists no widths. A code the list
// grows over keeps the width readers gave it before (the descriptor's
// missing width), or the width typing gave it, which the model lays it out
// with.
bool PutWidth(PDFFile& file, PDFObjectDict& dict, const SimpleFontResource& font, unsigned code,
              float thousandths) {
  const PDFObjectNumber* firstEntry = dict.FindDirectP<PDFObjectNumber>(file, "FirstChar");
  if (!firstEntry || !dict.FindDirectP<PDFObjectArray>(file, "Widths")) return false;
  const long long first = firstEntry->GetInt();
  const std::unique_ptr<PDFObjectArray> old = ArrayCopy(file, dict, "Widths");
  const long long count = static_cast<long long>(old->Count());
  const long long from = std::min<long long>(first, code);
  const long long to = std::max<long long>(first + count - 1, code);
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  const float missing = description ? description->missingWidth : 0;
  PDFObjectArray widths;
  for (long long c = from; c <= to; ++c) {
    if (c == static_cast<long long>(code))
      widths.Add_Opt(new PDFObjectReal(thousandths));
    else if (c >= first && c < first + count)
      widths.Add(*old->Get(static_cast<std::size_t>(c - first)));
    else if (const float typed = font.GetTypedWidth(static_cast<std::uint32_t>(c)); typed > 0)
      widths.Add_Opt(new PDFObjectReal(std::round(typed * kThousand)));
    else
      widths.Add_Opt(new PDFObjectReal(missing));
  }
  dict.Put("FirstChar", PDFObjectInt(from));
  dict.Put("LastChar", PDFObjectInt(to));
  dict.Put("Widths", widths);
  return true;
}

// The glyph of a simple font's program that draws the character and the
// name the program gives it: a TrueType font's glyph of the character in its
// Unicode cmap, a Type 1 font's glyph of that name. Glyph 0 for none.
unsigned NamedGlyph(FreeTypeFace& face, const std::vector<std::string>& names, bool trueType, std::uint32_t c,
                    std::string& name) {
  name.clear();
  unsigned glyph = 0;
  if (trueType) {
    {
      std::lock_guard<std::recursive_mutex> lock(face.GetLock());
      face.SetMicrosoftUnicodeEncoding();
      glyph = FT_Get_Char_Index(face.GetFace(), c);
    }
    if (glyph < names.size() && NamesCharacter(names[glyph], c)) name = names[glyph];
  } else {
    for (std::size_t i = 1; i < names.size() && name.empty(); ++i)
      if (NamesCharacter(names[i], c)) {
        name = names[i];
        glyph = static_cast<unsigned>(i);
      }
  }
  return name.empty() ? 0 : glyph;
}

// A symbolic TrueType font embedded whole, drawn by code through its
// program's (3,0) or (1,0) cmap, whose program has a glyph for a character
// (through its Unicode cmap or the glyph's name) that no code reaches: a
// free code (never 0 or the space's, none its cmaps or /Encoding draw,
// used or read by its ToUnicode map; the lowest among the codes its widths
// list first) put at the glyph in those cmaps, its width and ToUnicode
// entry. The font must have a ToUnicode map, which alone says what its
// codes read. Whether any character took a code.
bool GrowSymbolicTrueType(PDFFile& file, const TrueTypeFontResource& font, const std::vector<wchar_t>& characters) {
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  const std::shared_ptr<FreeTypeFace>& face = font.GetFace();
  const std::shared_ptr<FontCMap> oldMap = font.GetToUnicodeCMap();
  if (!description || description->fontFile.kind != FontFileInfo::kFontFile2 || !face || !oldMap) return false;
  const ByteString& program = description->fontFile.program;
  SymbolicCmaps cmaps;
  if (!ReadSymbolicCmaps(program, cmaps)) return false;
  const std::shared_ptr<const std::vector<std::string>> names = face->GetGlyphNameList();
  const PDFObjectReference* reference = font.GetReference();
  std::unique_ptr<PDFObjectDict> dict = reference ? DictionaryCopy(file, *reference) : nullptr;
  const PDFObjectDict* descriptor = dict ? dict->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile2")) return false;
  // Some readers draw a code an /Encoding entry names by that name, even in
  // a symbolic font.
  const bool encoded = dict->Find("Encoding") != nullptr;
  const std::set<Codes> used = font.GetUsedCodes();
  FontCMap map(*oldMap);
  std::map<unsigned, std::uint32_t> placed;
  const auto isFree = [&](unsigned k) {
    const Codes code(1, static_cast<char>(k));
    const auto listed = font.GetEncoding().find(static_cast<std::uint8_t>(k));
    return k != 0 && k != kSpaceCode && k < kByteCodes && !placed.count(k) && !cmaps.Draws(k) &&
           font.GetGlyphIndex(code) == 0 && !used.count(code) && map.CidToUnicode(code).empty() &&
           !(encoded && listed != font.GetEncoding().end() && listed->second != kNotDef);
  };
  const unsigned first = font.GetFirstChar();
  const unsigned last = first + static_cast<unsigned>(font.GetWidths().size());
  std::set<std::uint32_t> reached;  // glyphs a code draws already
  for (const auto& [k, g] : cmaps.symbols) reached.insert(g);
  for (const auto& [k, g] : cmaps.roman) reached.insert(g);
  for (const wchar_t character : characters) {
    const auto c = static_cast<std::uint32_t>(character);
    if (c > kLastBasicPlane) continue;
    std::uint32_t glyph = 0;
    if (const auto it = cmaps.unicode.find(c); it != cmaps.unicode.end()) glyph = it->second;
    for (std::size_t g = 1; names && glyph == 0 && g < names->size(); ++g)
      if (NamesCharacter((*names)[g], c)) glyph = static_cast<std::uint32_t>(g);
    // A glyph some code draws is the map's to name, not a second code's.
    if (glyph == 0 || reached.count(glyph)) continue;
    unsigned code = 0;
    for (unsigned k = first; k < last && code == 0; ++k)
      if (isFree(k)) code = k;
    for (unsigned k = 1; k < kByteCodes && code == 0; ++k)
      if (isFree(k)) code = k;
    if (code == 0) continue;
    placed[code] = glyph;
    reached.insert(glyph);
    PutWidth(file, *dict, font, code, Thousandths(*face, glyph));
    map.AddUnicodeChar(Codes(1, static_cast<char>(code)), CharacterUnits(character));
  }
  if (placed.empty()) return false;
  const ByteString grown = WithSymbolicCodes(program, placed);
  if (grown.empty()) return false;
  PDFObjectStream* stream = NewDecodedStream(grown.data(), grown.size());
  stream->GetDict()->Put_Opt("Length1", new PDFObjectInt(static_cast<long long>(grown.size())));
  std::unique_ptr<PDFObjectDict> newDescriptor(static_cast<PDFObjectDict*>(descriptor->Clone()));
  newDescriptor->Put("FontFile2", *file.AddIndirectObject(stream));
  dict->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  PutToUnicode(file, *dict, map);
  file.ChangeIndirectObject(reference->GetNumber(), dict.release());
  return true;
}

// A simple font: a free code named in /Differences for each character (or,
// where the encoding gives the character a code the map lacks, that code
// added to the map), all written into the dictionary at once. Whether any
// character took a code.
bool GrowSimple(PDFFile& file, const SymbolFontResource& font, const std::vector<wchar_t>& characters) {
  const std::shared_ptr<FreeTypeFace>& face = font.GetFace();
  if (!face) return false;
  const bool trueType = dynamic_cast<const TrueTypeFontResource*>(&font) != nullptr;
  const bool symbolic = (font.GetFontDescriptor()->flags & FontDescription::kSymbolic) != 0;
  // A symbolic TrueType font draws by code through its own cmap, which no
  // /Differences entry reaches: the cmap itself gains the code.
  if (trueType && symbolic)
    return GrowSymbolicTrueType(file, static_cast<const TrueTypeFontResource&>(font), characters);
  if (trueType && !face->IsHaveMicrosoftUnicodeEncoding()) return false;
  const std::shared_ptr<const std::vector<std::string>> names = face->GetGlyphNameList();
  if (!names) return false;
  const PDFObjectReference* reference = font.GetReference();
  std::unique_ptr<PDFObjectDict> dict = reference ? DictionaryCopy(file, *reference) : nullptr;
  if (!dict) return false;

  const std::shared_ptr<FontCMap> oldMap = font.GetToUnicodeCMap();
  std::unique_ptr<FontCMap> map = oldMap ? std::make_unique<FontCMap>(*oldMap) : nullptr;
  std::set<unsigned> taken;  // codes given here
  const auto isFree = [&](unsigned k) {
    const auto listed = font.GetEncoding().find(static_cast<std::uint8_t>(k));
    return k != 0 && k != kSpaceCode && k < kByteCodes && !taken.count(k) &&
           (listed == font.GetEncoding().end() || listed->second == kNotDef) &&
           (!map || map->CidToUnicode(Codes(1, static_cast<char>(k))).empty());
  };
  // A code among those the widths already list first: the font's list of
  // widths then keeps its length while pages that share it are drawn.
  const unsigned first = font.GetFirstChar();
  const unsigned last = first + static_cast<unsigned>(font.GetWidths().size());
  for (const wchar_t character : characters) {
    const auto c = static_cast<std::uint32_t>(character);
    std::string name;
    const unsigned glyph = c > kLastBasicPlane ? 0 : NamedGlyph(*face, *names, trueType, c, name);
    if (glyph == 0) continue;
    const Codes encoded = font.ToCharCodeFromEncoding(character);
    const bool hasCode = !encoded.empty() && font.GetGlyphIndex(encoded) != 0;
    if (hasCode && !map) continue;
    unsigned code = hasCode ? static_cast<std::uint8_t>(encoded[0]) : 0;
    for (unsigned k = first; !hasCode && k < last && code == 0; ++k)
      if (isFree(k)) code = k;
    for (unsigned k = 1; !hasCode && k < kByteCodes && code == 0; ++k)
      if (isFree(k)) code = k;
    if (code == 0) continue;
    const Codes bytes(1, static_cast<char>(code));
    if (map && !map->CidToUnicode(bytes).empty()) continue;
    if (!hasCode) {
      PutEncodingDifference(file, *dict, font, code, name);
      PutWidth(file, *dict, font, code, Thousandths(*face, glyph));
    }
    if (map) map->AddUnicodeChar(bytes, CharacterUnits(character));
    taken.insert(code);
  }
  if (taken.empty()) return false;
  if (map) PutToUnicode(file, *dict, *map);
  file.ChangeIndirectObject(reference->GetNumber(), dict.release());
  return true;
}

// A composite font over Identity whose CIDs are glyph indexes: each
// character's glyph's own code, read back through the ToUnicode map, written
// at once. Whether any character took a code.
bool GrowComposite(PDFFile& file, const FontResource& font, const Type0FontResource& composite,
                   const std::vector<wchar_t>& characters) {
  if (!composite.GetEncodingCMap().IsIdentity() || composite.GetCollectionCMap()) return false;
  const auto* cid = dynamic_cast<const Type2CIDFontResource*>(composite.GetDescendant().get());
  if (!cid || cid->GetCidToGidMap() || !cid->GetFace()) return false;
  const FreeTypeFace& face = *cid->GetFace();
  std::unique_ptr<FontCMap> map;
  const std::shared_ptr<FontCMap> old = font.GetToUnicodeCMap();
  if (old) {
    map = std::make_unique<FontCMap>(*old);
  } else {
    // Without a map readers guess each glyph's character; the map says it
    // for every glyph of the program, the page's own text among them.
    map = std::make_unique<FontCMap>();
    map->AddCodeSpace(Codes(2, '\0'), Codes(2, '\xFF'));
    for (const auto& [g, unicode] : face.GetCIDToUnicodeMap(false))
      map->AddUnicodeChar(Codes{static_cast<char>(g >> 8), static_cast<char>(g & 0xFF)}, CharacterUnits(unicode));
  }
  std::set<Codes> given;
  for (const wchar_t character : characters) {
    FT_UInt glyph = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(face.GetLock());
      if (FT_Select_Charmap(face.GetFace(), FT_ENCODING_UNICODE) != 0) return false;
      glyph = FT_Get_Char_Index(face.GetFace(), static_cast<FT_ULong>(character));
    }
    if (glyph == 0 || glyph > kLastBasicPlane || !face.HasGlyph(glyph)) continue;
    const Codes code{static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xFF)};
    // A code the map reads as another character keeps its reading (the map
    // adds no code it holds), one given here among them.
    if (old && !old->CidToUnicode(code).empty()) continue;
    const std::wstring units = CharacterUnits(character);
    map->AddUnicodeChar(code, units);
    if (map->CidToUnicode(code) != units) continue;
    given.insert(code);
  }
  if (given.empty()) return false;
  const PDFObjectReference* reference = font.GetReference();
  std::unique_ptr<PDFObjectDict> dict = reference ? DictionaryCopy(file, *reference) : nullptr;
  if (!dict) return false;
  PutToUnicode(file, *dict, *map);
  file.ChangeIndirectObject(reference->GetNumber(), dict.release());
  return true;
}

}  // namespace

namespace {

// The numbers of the objects the dictionary reaches, through arrays,
// dictionaries and streams' dictionaries: a composite font's descendant,
// descriptor and program as well as its own maps.
std::set<std::uint32_t> ReachedObjects(PDFFile& file, const PDFObjectDict& dict) {
  std::set<std::uint32_t> numbers;
  std::vector<const PDFObject*> open{&dict};
  while (!open.empty()) {
    const PDFObject* object = open.back();
    open.pop_back();
    if (!object) continue;
    switch (object->GetType()) {
      case PDF_Obj_Reference: {
        const std::uint32_t n = static_cast<const PDFObjectReference*>(object)->GetNumber();
        if (!numbers.insert(n).second) break;
        PDFObject* named = file.GetObjByID(n);
        open.push_back(named ? named->GetDirectObj(file) : nullptr);
        break;
      }
      case PDF_Obj_Dict:
        for (const auto& [key, value] : static_cast<const PDFObjectDict*>(object)->Entries()) open.push_back(value);
        break;
      case PDF_Obj_Array:
        for (const PDFObject* element : static_cast<const PDFObjectArray*>(object)->Elements()) open.push_back(element);
        break;
      case PDF_Obj_Stream:
        open.push_back(static_cast<const PDFObjectStream*>(object)->GetDict());
        break;
      default:
        break;
    }
  }
  return numbers;
}

// A copy in memory of each object one dictionary reaches and the other does
// not: a stream by its decoded bytes with its own entries, since the file it
// was read from is replaced when a save reopens the document, and a save
// writes only what the page then reaches.
}  // namespace

void HoldObjectsReachedAlone(PDFFile& file, const PDFObjectDict& dict, const PDFObjectDict& other,
                             HeldObjects& held) {
  const std::set<std::uint32_t> others = ReachedObjects(file, other);
  for (const std::uint32_t n : ReachedObjects(file, dict)) {
    if (others.count(n)) continue;
    PDFObject* object = file.GetObjByID(n);
    PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
    if (!direct || direct->GetType() == PDF_Obj_Null) continue;
    if (direct->GetType() == PDF_Obj_Stream) {
      try {
        auto* stream = static_cast<PDFObjectStream*>(direct);
        const std::string data = stream->GetDataAsString(file);
        std::unique_ptr<PDFObjectStream> copy(NewDecodedStream(data.data(), data.size()));
        if (const PDFObjectDict* entries = stream->GetDict())
          for (const auto& [key, value] : entries->Entries())
            if (value && key != "Length" && key != "Filter" && key != "DecodeParms" && key != "F" &&
                key != "DL" && !copy->GetDict()->Find(key.c_str()))
              copy->GetDict()->Put(key.c_str(), *value);
        held.emplace(n, std::move(copy));
      } catch (const std::exception&) {
        // Unreadable, it stays as the file has it.
      }
    } else {
      held.emplace(n, std::unique_ptr<PDFObject>(direct->Clone()));
    }
  }
}

void PutBackHeldObjects(PDFFile& file, const HeldObjects& held) {
  for (const auto& [n, object] : held) {
    const PDFObject* current = file.GetObjByID(n);
    if (!current || current->GetType() == PDF_Obj_Null) file.ChangeIndirectObject(n, object->Clone());
  }
}

FontGrowth::FontGrowth(PDFFile& file, std::uint32_t number, std::unique_ptr<PDFObjectDict> before,
                       std::unique_ptr<PDFObjectDict> after, std::shared_ptr<FontResource> earlier,
                       std::shared_ptr<FontResource> grown)
    : number_(number),
      before_(std::move(before)),
      after_(std::move(after)),
      earlier_(std::move(earlier)),
      grown_(std::move(grown)) {
  HoldObjectsReachedAlone(file, *before_, *after_, namedBefore_);
  HoldObjectsReachedAlone(file, *after_, *before_, namedAfter_);
}

FontGrowth::~FontGrowth() = default;

void FontGrowth::Put(Repository& repository, const PDFObjectDict& dict, const Held& named,
                     const std::shared_ptr<FontResource>& font) const {
  if (PDFFile* file = repository.GetPdfFile()) {
    // A save since may have left them out of the file the document reads.
    PutBackHeldObjects(*file, named);
    file->ChangeIndirectObject(number_, dict.Clone());
  }
  repository.GetFontRepository().SetResource(number_, font);
  repository.InsertFontIntoDocFontList(font);
}

void FontGrowth::Undo(Repository& repository) const { Put(repository, *before_, namedBefore_, earlier_); }

void FontGrowth::Redo(Repository& repository) const { Put(repository, *after_, namedAfter_, grown_); }

std::shared_ptr<FontResource> GiveCodesToCharacters(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                    const std::wstring& characters,
                                                    std::unique_ptr<FontGrowth>* growth) {
  if (growth) growth->reset();
  PDFFile* file = repository.GetPdfFile();
  if (!file || !font || !font->GetReference()) return nullptr;
  const std::uint32_t number = font->GetReference()->GetNumber();
  FontRepository& fonts = repository.GetFontRepository();
  std::shared_ptr<FontResource> latest = fonts.FindCached(number);
  if (!latest) latest = font;
  if (!DrawsWithItsWholeProgram(*latest)) return nullptr;
  // The dictionary as it was, put back if the grown one does not load.
  std::unique_ptr<PDFObjectDict> before = DictionaryCopy(*file, *latest->GetReference());
  if (!before || !EmbedsItsProgram(*file, *before)) return nullptr;
  // Each character once, in the order typed.
  std::vector<wchar_t> list;
  for (const wchar_t c : characters)
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  bool grown = false;
  if (const Type0FontResource* composite = latest->AsComposite())
    grown = GrowComposite(*file, *latest, *composite, list);
  else if (const auto* simple = dynamic_cast<const SymbolFontResource*>(latest.get()))
    grown = GrowSimple(*file, *simple, list);
  if (!grown) return nullptr;
  // Loaded here and not through the cache, so that it takes over the old
  // font's record of typed codes before any other thread can reach it.
  std::shared_ptr<FontResource> fresh;
  const PDFObjectReference reference = *latest->GetReference();
  try {
    const PDFObject* object = file->GetObjByID(number);
    fresh = object ? fonts.LoadDirectResource(object, &reference, nullptr) : nullptr;
  } catch (const std::exception&) {
    fresh = nullptr;
  }
  if (!fresh) {
    file->ChangeIndirectObject(number, before->Clone());
    return nullptr;
  }
  fresh->LoadedFrom(reference);
  fresh->ShareTypedCodes(*latest);
  fonts.SetResource(number, fresh);
  repository.InsertFontIntoDocFontList(fresh);
  if (growth) {
    std::unique_ptr<PDFObjectDict> after = DictionaryCopy(*file, reference);
    if (after)
      *growth = std::make_unique<FontGrowth>(*file, number, std::move(before), std::move(after), latest, fresh);
  }
  return fresh;
}

std::shared_ptr<FontResource> GiveCodeToCharacter(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                  wchar_t character, std::unique_ptr<FontGrowth>* growth) {
  return GiveCodesToCharacters(repository, font, std::wstring(1, character), growth);
}

}  // namespace Core
