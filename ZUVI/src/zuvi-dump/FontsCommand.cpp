/*
 * Lists the fonts in a PDF's page resources and the glyphs its text shows, one line per item. Both
 * commands start the library, open the file, take the pages from its page tree and share one
 * Repository across them, with a fresh walker or lister for each page. The font listing descends
 * through resource dictionaries, while the glyph listing is driven by the content parser's
 * callbacks and loads a font when the content selects it. The start-up object must outlive the
 * document, and the document the repository. A font, form or glyph page that fails becomes a line
 * in the listing; a file that can't be opened ends the command with 1.
 */
#include "FontsCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/PDFCore.h"
#include "document-structure/PDFPageTree.h"
#include "file/ContentParser.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/TrueTypeFontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "fonts/resources/Type1FontResource.h"
#include "fonts/resources/Type3FontResource.h"
#include "document/Document.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#include "support-proxy/conv.h"

namespace {

using namespace Core;

// The document model's start-up over the bundle's Resources folder next to
// this program's (FreeType, the installed fonts, the glyph list).
struct Startup {
  Startup() {
    std::error_code ec;
    // With the program at /opt/zuvi/bin/zuvi-dump the folder is /opt/zuvi/Resources/Core: the
    // first parent step drops the file name, the second its folder. The error_code form doesn't
    // throw; a link that can't be read leaves the path empty and the folder relative to the
    // working directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    PDFCoreInitData data;
    data.resourcesDirectory = conv::PathToWide(exe.parent_path().parent_path() / "Resources" / "Core");
    PDFCore::Init(data);
  }
  // Runs on an exception too, so whatever uses the library has to be declared after the Startup
  // object and is then destroyed before this.
  ~Startup() { PDFCore::DeInit(); }
};

// The document whose file the font commands read; never opened as a whole,
// so that files whose page tree the document refuses still list.
class FontDumpDocument : public Document {
 public:
  // Answers the base class without asking anyone. The password that counts is the one
  // OpenDocument::Open hands to PDFFile::Open.
  bool AuthenticateUserPassword() override { return true; }
};

// The order of the members matters. The file is a reference into the document, the tree is built
// on the file, and the pages are plain pointers got from the tree; destruction in reverse order
// drops each before what it depends on.
struct OpenDocument {
  FontDumpDocument document;
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<PDFPageTree> tree;
  std::vector<PDFPage*> pages;

  // Throws Core::Exception or std::runtime_error with the reason.
  void Open(const std::string& path) {
    // The password comes from the environment, as the commands take the file name as their one
    // argument. An unset variable counts as the empty password.
    const char* pw = std::getenv("ZUVI_PASSWORD");
    if (file.Open(MultiByteToWideCharWrapper(path), MultiByteToWideCharWrapper(pw ? pw : ""), nullptr) !=
        PDFFile::OpenResult::Opened)
      throw std::runtime_error("Invalid password");
    const PDFObjectDict* catalog = file.GetCatalog();
    // The page tree is built from an object reference, so a Pages entry that is missing or written
    // directly in the catalog is refused here rather than passed on.
    const PDFObjectReference* pagesRef = catalog ? ReferenceOf(catalog->Find("Pages")) : nullptr;
    if (!pagesRef) throw std::runtime_error("the catalog has no Pages reference");
    tree = std::make_unique<PDFPageTree>(file, *pagesRef);
    pages = tree->GetRootNode()->GetPages();
  }
};

// Null for null resources, for resources that are no dictionary and for a dictionary without a
// Font entry. Both steps follow references, so either dictionary may be an indirect object.
const PDFObjectDict* FontGroup(PDFFile& file, const PDFObject* resources) {
  const PDFObjectDict* dict = resources ? resources->GetDirect<PDFObjectDict>(file) : nullptr;
  return dict ? dict->FindDirectP<PDFObjectDict>(file, "Font") : nullptr;
}

// The length of the well-formed UTF-8 sequence at text[at] and its code
// point; 0 where the bytes form no character.
size_t Utf8Sequence(const std::string& text, size_t at, char32_t& code) {
  // The cast matters where char is signed: the byte 0xC3 would otherwise be negative and fall
  // outside every lead range below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t least = 0;
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start an overlong form, and
  // leads past 0xF4 lie beyond the last code point; all of them fall through to 0. For E2 82 AC
  // the lead gives 0x2, the next byte makes it 0x82 and the last 0x20AC, length 3.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  // Keeps the loop below inside the string when a name ends in the middle of a character.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  constexpr char32_t kLastCodePoint = 0x10FFFF;
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // Refuses what has the right bit pattern but is no character: E0 80 AF decodes to 0x2F, below
  // the least value 0x800 for three bytes; ED A0 80 is the surrogate 0xD800; F4 90 80 80 is
  // 0x110000. The code has already been written by then, so a caller may use it only when the
  // length isn't 0.
  if (code < least || surrogate || code > kLastCodePoint) return 0;
  return length;
}

// Characters past ASCII that read as a blank or are controls: a name holding
// one would split or hide in the listing.
bool BlankOrControl(char32_t c) {
  // In turn: the C1 controls with the no-break space, the Ogham space, the typographic spaces with
  // the zero-width and direction marks, the line and paragraph separators with the embedding
  // controls and the narrow no-break space, the medium mathematical space, the ideographic space
  // and the byte order mark.
  return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A name as text: UTF-8 characters as they are; blanks, controls, "#", "/"
// (which separates the names of a resource path) and bytes that form no
// character as #XX.
std::string Escape(const std::string& name) {
  std::string out;
  const auto hex = [&out](unsigned char c) {
    char text[4];
    // Four chars hold "#", two digits and the closing zero. The unsigned parameter keeps it at two
    // digits; a negative char would be widened to eight.
    std::snprintf(text, sizeof text, "#%02X", c);
    out += text;
  };
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      // "A B#1" becomes "A#20B#231". The "#" has to be escaped as well, or a name that really
      // holds "#20" would read like one with a blank.
      if (c <= ' ' || c == 0x7F || c == '#' || c == '/')
        hex(c);
      else
        out += char(c);
      ++i;
      continue;
    }
    char32_t code = 0;
    const size_t length = Utf8Sequence(name, i, code);
    // Only one byte is consumed, so the scan picks up again at the next byte and a good character
    // right after a stray byte still comes out as text.
    if (length == 0) {
      hex(c);
      ++i;
      continue;
    }
    // The choice is made for the whole character and applied to each of its bytes: the no-break
    // space U+00A0, stored as C2 A0, is written "#C2#A0".
    for (size_t k = 0; k < length; ++k) {
      if (BlankOrControl(code))
        hex(static_cast<unsigned char>(name[i + k]));
      else
        out += name[i + k];
    }
    i += length;
  }
  // An empty name still fills its place, so the fields of a line that is split at blanks keep
  // their positions.
  return out.empty() ? "-" : out;
}

// A null font fails every cast and gives "none". PrintFont asks only after GlyphPart has found
// something, so a composite font named here has a descendant.
const char* ClassName(const FontResource* font) {
  if (const auto* type0 = dynamic_cast<const Type0FontResource*>(font)) {
    if (dynamic_cast<const Type2CIDFontResource*>(type0->GetDescendant().get())) return "Type0/CIDFontType2";
    return "Type0/CIDFontType0";
  }
  if (dynamic_cast<const TrueTypeFontResource*>(font)) return "TrueType";
  if (dynamic_cast<const Type1FontResource*>(font)) return "Type1";
  if (dynamic_cast<const Type3FontResource*>(font)) return "Type3";
  return "none";
}

// The glyph-bearing part of a font: the font itself, or a composite font's
// descendant.
const GlyphableFontResource* GlyphPart(const FontResource* font) {
  // The result is null for a null font, for a composite font without a descendant and for a font
  // that isn't glyphable. It is a plain pointer that owns nothing, so the caller has to keep the
  // font alive while using it.
  if (const auto* type0 = dynamic_cast<const Type0FontResource*>(font)) return type0->GetDescendant().get();
  return dynamic_cast<const GlyphableFontResource*>(font);
}

// The /BaseFont the font dictionary gives, for a composite font its own.
std::string BaseNameOf(Repository& repository, const FontResource* font) {
  const GlyphableFontResource* glyphable = GlyphPart(font);
  std::string name = glyphable ? glyphable->GetBaseFontName() : std::string();
  // For a composite font the name read so far is the descendant's. ReadFontName is handed the same
  // string to put the composite font's own /BaseFont there.
  if (dynamic_cast<const Type0FontResource*>(font) && font->GetFontDictionary()) {
    PDFFile& file = *repository.GetPdfFile();
    if (const PDFObjectDict* dict = font->GetFontDictionary()->GetDirect<PDFObjectDict>(file))
      ReadFontName(dict->Find("BaseFont"), file, name);
  }
  // A Type 3 font seldom has a /BaseFont; its /Name is what readers show.
  if (name.empty() && dynamic_cast<const Type3FontResource*>(font) && font->GetFontDictionary()) {
    PDFFile& file = *repository.GetPdfFile();
    if (const PDFObjectDict* dict = font->GetFontDictionary()->GetDirect<PDFObjectDict>(file))
      ReadFontName(dict->Find("Name"), file, name);
  }
  return name;
}

// Completes the line that FontWalker::Walk has begun with the font's path and object number, and
// ends it on either way out. When something here throws, the handler in Walk ends the line
// instead.
void PrintFont(Repository& repository, std::ostream& out, const std::shared_ptr<FontResource>& font) {
  const GlyphableFontResource* glyphable = GlyphPart(font.get());
  if (!glyphable) {
    out << " none\n";
    return;
  }
  // The shared pointer has to stay in scope to the end of the function, because the program below
  // is a reference into the description. A font without a descriptor uses the empty record, so its
  // line has the same fields as any other.
  const std::shared_ptr<const FontDescription> description = glyphable->GetFontDescriptor();
  const FontFileInfo none;
  const FontFileInfo& program = description ? description->fontFile : none;
  out << " " << ClassName(font.get()) << " base " << Escape(BaseNameOf(repository, font.get())) << " file "
      << program.kind << " emb " << (program.embedded ? "yes" : "no") << " sub "
      << (glyphable->IsEmbeddedSubset() ? "yes" : "no") << " uni " << (font->GetToUnicodeCMap() ? "yes" : "no")
      << " substitution " << font->GetSubstitution() << " flags " << (description ? description->flags : 0) << "\n";
}

// Follows the text state through a content stream and its form XObjects.
class GlyphLister : public ContentStreamAdaptor {
 public:
  GlyphLister(Repository& repository, std::ostream& out, int page) : repository_(repository), out_(out), page_(page) {}

  // The tops of the two stacks are the resources and the nesting level of the stream being parsed;
  // LoadFont and PaintXObject read them. The call is re-entrant: PaintXObject runs a form from
  // inside the ParseContent of the stream that paints it.
  void Run(const ByteString& content, const PDFObject* resources, int depth) {
    resources_.push_back(resources);
    depth_.push_back(depth);
    ParseContent(std::make_shared<MemoryInputStream>(content), this);
    resources_.pop_back();
    depth_.pop_back();
  }

  // Only the font is saved, as it is the one part of the graphics state the listing prints.
  void PushState() override { states_.push_back(current_); }
  void PopState() override {
    // A restore without a matching save is ignored and the current font stays.
    if (states_.empty()) return;
    current_ = states_.back();
    states_.pop_back();
  }
  void SetTextFont(const std::string& name, float) override {
    // A font that is missing or fails to load leaves a null pointer, and Show then lists nothing
    // until another font is selected. The base name is looked up once here rather than for every
    // code shown.
    current_.name = name;
    current_.font = LoadFont(name);
    current_.base = current_.font ? BaseNameOf(repository_, current_.font.get()) : std::string();
  }
  void ShowTextString(PDFObjectString* text) override { Show(text); }
  void MoveNextLineAndShowTextString(PDFObjectString* text) override { Show(text); }
  void MoveNextLineAndShowTextStringEx(float, float, PDFObjectString* text) override { Show(text); }
  void ShowTextStringArray(PDFObjectArray* array) override {
    if (!array) return;
    // The array mixes strings with numbers that shift the position. The type is tested before the
    // static_cast, and the numbers are passed over.
    for (const PDFObject* element : array->Elements())
      if (element && PDFObjectString::Accepts(element->GetType()))
        Show(static_cast<const PDFObjectString*>(element));
  }
  void PaintXObject(const std::string& name) override {
    PDFFile& file = *repository_.GetPdfFile();
    const PDFObjectDict* resources = resources_.back() ? resources_.back()->GetDirect<PDFObjectDict>(file) : nullptr;
    const PDFObjectDict* group = resources ? resources->FindDirectP<PDFObjectDict>(file, "XObject") : nullptr;
    PDFObjectStream* form = group ? group->FindDirectP<PDFObjectStream>(file, name) : nullptr;
    // The insertion comes last, so it happens only when the other tests have passed. The set holds
    // the forms being run now, not all those seen: a form painted twice in a row is listed twice,
    // one that paints itself stops here, and returning without an erase leaves the outer run's
    // entry in place. The page is level 0; a form at level 12 is still read, the forms it paints
    // aren't.
    if (!form || !form->GetDict() || depth_.back() >= 12 || !active_.insert(form).second) return;
    const PDFObjectName* subtype = form->GetDict()->FindDirectP<PDFObjectName>(file, "Subtype");
    if (subtype && subtype->GetName() == "Form") {
      // A form without resources of its own looks its names up in those of the content that paints
      // it.
      const PDFObject* own = form->GetDict()->Find("Resources");
      // The form starts with the painter's font but must leave no trace of its own. The whole
      // stack is copied, since a surplus restore inside the form could pop entries that belong to
      // the painter.
      const State saved = current_;
      const auto savedStates = states_;
      try {
        Run(form->GetData(file), own ? own : resources_.back(), depth_.back() + 1);
      } catch (const std::exception& e) {
        out_ << "page " << page_ << " form /" << name << " error " << e.what() << "\n";
      }
      // Placed after the handler, so the painter's state comes back whether the form ran to its
      // end or failed.
      current_ = saved;
      states_ = savedStates;
    }
    // Reached for images as well, which were inserted above before their subtype was known.
    active_.erase(form);
  }

  // The operators from here on write nothing and keep nothing: a line holds no position, size,
  // spacing or colour, and its width is the font's own for the code, before any of those apply.
  void FinishSequence() override {}
  void MultiplyTransform(float, float, float, float, float, float) override {}
  void SetLineWidth(float) override {}
  void SetLineCap(int) override {}
  void SetLineJoin(int) override {}
  void SetMiterLimit(float) override {}
  void SetDashPattern(PDFObjectArray*, float) override {}
  void SetRenderingIntent(const std::string&) override {}
  void SetFlatness(float) override {}
  void ApplyGraphicsState(const std::string&) override {}
  void PathMoveTo(float, float) override {}
  void PathLineTo(float, float) override {}
  void PathCCurveTo(float, float, float, float, float, float) override {}
  void PathVCurveTo(float, float, float, float) override {}
  void PathYCurveTo(float, float, float, float) override {}
  void PathRectangle(float, float, float, float) override {}
  void PathClose() override {}
  void PathStroke() override {}
  void PathCloseAndStroke() override {}
  void PathFillNonzero() override {}
  void PathFillEvenOdd() override {}
  void PathFillAndStrokeNonzero() override {}
  void PathFillAndStrokeEvenOdd() override {}
  void PathCloseFillAndStrokeNonzero() override {}
  void PathCloseFillAndStrokeEvenOdd() override {}
  void PathNone() override {}
  void PathClipNonzero() override {}
  void PathClipEvenOdd() override {}
  void BeginText() override {}
  void EndText() override {}
  void SetTextCharSpacing(float) override {}
  void SetTextWordSpacing(float) override {}
  void SetTextHorzScaling(float) override {}
  void SetTextLeading(float) override {}
  void SetTextRenderingMode(int) override {}
  void SetTextRise(float) override {}
  void MoveTextMatrix(float, float) override {}
  void MoveTextMatrixAndLead(float, float) override {}
  void SetTextMatrix(float, float, float, float, float, float) override {}
  void MoveTextNextLine() override {}
  void DeclareType3Glyph0(float, float) override {}
  void DeclareType3Glyph1(float, float, float, float, float, float) override {}
  void SetStrokeColorSpace(const std::string&) override {}
  void SetFillColorSpace(const std::string&) override {}
  void SetStrokeColor(const std::vector<float>&) override {}
  void SetStrokeColorN(const std::vector<float>&) override {}
  void SetStrokeColorN(const std::vector<float>&, const std::string&) override {}
  void SetFillColor(const std::vector<float>&) override {}
  void SetFillColorN(const std::vector<float>&) override {}
  void SetFillColorN(const std::vector<float>&, const std::string&) override {}
  void SetStrokeColorGray(float) override {}
  void SetFillColorGray(float) override {}
  void SetStrokeColorRgb(float, float, float) override {}
  void SetFillColorRgb(float, float, float) override {}
  void SetStrokeColorCmyk(float, float, float, float) override {}
  void SetFillColorCmyk(float, float, float, float) override {}
  void PaintShading(const std::string&) override {}
  void PaintInlineImage(PDFObjectDict*, std::shared_ptr<InputStream>) override {}
  void MarkPoint(const std::string&) override {}
  void MarkPointWithProperties(const std::string&, PDFObjectDict*) override {}
  void MarkPointWithProperties(const std::string&, const std::string&) override {}
  void BeginMarkedContent(const std::string&) override {}
  void BeginMarkedContentWithProperties(const std::string&, PDFObjectDict*) override {}
  void BeginMarkedContentWithProperties(const std::string&, const std::string&) override {}
  void EndMarkedContent() override {}
  void BeginCompatibilitySection() override {}
  void EndCompatibilitySection() override {}
 private:
  // The name is kept as the content gives it and escaped when printed. The shared pointer keeps a
  // font alive while a saved state still refers to it.
  struct State {
    std::string name;
    std::string base;
    std::shared_ptr<FontResource> font;
  };

  // Where a code's character comes from: the ToUnicode map, the glyph list
  // through the encoding's glyph name, a composite font's collection or CID,
  // or the code byte itself.
  const char* UnicodeSource(const FontResource::Codes& code) const {
    // Needs a current font, which Show has made sure of.
    if (current_.font->GetToUnicodeCMap()) return "cmap";
    // A composite font: its collection's UCS2 map, or the CID itself.
    if (const auto* type0 = dynamic_cast<const Type0FontResource*>(current_.font.get()))
      return type0->GetCollectionCMap() ? "collection" : "cid";
    const auto* simple = dynamic_cast<const SimpleFontResource*>(current_.font.get());
    if (!simple || code.empty()) return "byte";
    // A simple font's encoding maps the byte to a glyph name. The answer is "list" only when the
    // byte has a name there and the glyph list knows that name; the value found serves only as
    // that test.
    auto it = simple->GetEncoding().find(std::uint8_t(code[0]));
    std::uint16_t value = 0;
    return it != simple->GetEncoding().end() && GlyphListValue(it->second, value) ? "list" : "byte";
  }

  // Looks in the innermost resources. Null means no Font dictionary, no such name or a font that
  // failed to load, and only the last of these writes a line.
  std::shared_ptr<FontResource> LoadFont(const std::string& name) {
    PDFFile& file = *repository_.GetPdfFile();
    const PDFObjectDict* group = FontGroup(file, resources_.back());
    const PDFObject* value = group ? group->Find(name) : nullptr;
    if (!value) return nullptr;
    try {
      return repository_.LoadFontResource(value, nullptr);
    } catch (const std::exception& e) {
      out_ << "page " << page_ << " font /" << name << " error " << e.what() << "\n";
      return nullptr;
    }
  }

  void Show(const PDFObjectString* text) {
    if (!text || !current_.font) return;
    const auto* type1 = dynamic_cast<const Type1FontResource*>(current_.font.get());
    const auto* type0 = dynamic_cast<const Type0FontResource*>(current_.font.get());
    std::vector<FontResource::Codes> codes;
    const std::string bytes(text->GetValue().begin(), text->GetValue().end());
    if (type0) {
      // The encoding's CMap decides how many bytes make a code, so the bytes 41 42 are one code
      // 4142 under a two-byte CMap but two codes, 41 and 42, in a simple font. The CID is left
      // aside, as the glyph is asked of the font by code below.
      for (const auto& [code, cid] : type0->GetEncodingCMap().CidToGid(bytes)) codes.push_back(code);
    } else {
      for (char byte : bytes) codes.emplace_back(1, byte);
    }
    for (const FontResource::Codes& code : codes) {
      // A scratch buffer used in turn for the hex digits, the width and the character; snprintf
      // bounds every use.
      char line[96];
      std::string hex;
      for (unsigned char byte : code) {
        std::snprintf(line, sizeof line, "%02X", byte);
        hex += line;
      }
      out_ << "page " << page_ << " font /" << Escape(current_.name) << " " << Escape(current_.base) << " code "
           << hex << " glyph ";
      const auto* type3 = dynamic_cast<const Type3FontResource*>(current_.font.get());
      if (type1) {
        out_ << Escape(type1->GlyphNameOf(code));
      } else if (type3) {
        // The glyph's index is the rank of its name among the CharProcs (one
        // past the last for a name it lacks), which the font gives once its
        // procedures are parsed; this listing parses none.
        const auto& encoding = type3->GetEncoding();
        // An empty code and a byte the encoding doesn't name both stand for ".notdef".
        const auto named = code.empty() ? encoding.end() : encoding.find(std::uint8_t(code[0]));
        const std::string name = named != encoding.end() ? named->second : ".notdef";
        const auto& procs = type3->GetGlyphsDescription().charProcs;
        const auto at = procs.find(name);
        // With the procedures a, b and c the name b prints as "1/b", and a name d that has no
        // procedure as "3/d".
        out_ << (at == procs.end() ? procs.size() : std::size_t(std::distance(procs.begin(), at))) << "/" << Escape(name);
      } else {
        const unsigned glyph = current_.font->GetGlyphIndex(code);
        out_ << glyph;
        // The program's name of the glyph, where it has names.
        const auto* symbol = dynamic_cast<const SymbolFontResource*>(current_.font.get());
        // A simple font has its face itself, a composite font in its descendant. Without a face,
        // or with an empty glyph name, the line has the index alone.
        const std::shared_ptr<FreeTypeFace> face =
            symbol ? symbol->GetFace() : type0 && type0->GetDescendant() ? type0->GetDescendant()->GetFace() : nullptr;
        const std::string name = face ? face->GetGlyphName(glyph) : "";
        if (!name.empty()) out_ << "/" << Escape(name);
      }
      const wchar_t unicode = current_.font->ToUnicode(code);
      std::snprintf(line, sizeof line, " width %.4f unicode ", double(current_.font->GetGlyphWidth(code)));
      out_ << line;
      // Zero means that the font knows no character for the code; the line then ends in "none" and
      // names no source. Otherwise at least four digits are printed, as in U+0041.
      if (unicode) {
        std::snprintf(line, sizeof line, "U+%04X", unsigned(unicode));
        out_ << line << " via " << UnicodeSource(code) << "\n";
      } else {
        out_ << "none\n";
      }
    }
  }

  // The repository and the stream are held by reference, so both must outlive the lister.
  Repository& repository_;
  std::ostream& out_;
  int page_;
  State current_;
  std::vector<State> states_;
  std::vector<const PDFObject*> resources_;
  std::vector<int> depth_;
  std::set<const PDFObject*> active_;
};

// The fonts a page uses, as poppler's font scan finds them: those of its
// resources, then of the resources below them (form XObjects, tiling
// patterns, Type 3 glyph procedures) and of its annotations' appearance
// streams. A font below the page's resources is named by the resource path
// to it (/Fm0/F2), an appearance's font follows "annot N".
class FontWalker {
 public:
  FontWalker(PDFFile& file, Repository& repository, std::ostream& out)
      : file_(file), repository_(repository), out_(out) {}

  void Walk(const PDFObject* resources, const std::string& prefix, const std::string& path, int depth) {
    const PDFObjectDict* dict = resources ? resources->GetDirect<PDFObjectDict>(file_) : nullptr;
    // A dictionary reached by two paths is listed under the first one only, which also ends loops.
    // The depth is tested before the insertion, so a dictionary refused for its depth isn't marked
    // and can still be listed when a shorter path leads to it.
    if (!dict || depth > kMaxDepth || !visited_.insert(dict).second) return;
    if (const PDFObjectDict* fonts = dict->FindDirectP<PDFObjectDict>(file_, "Font")) {
      for (const auto& [name, value] : fonts->Entries()) {
        const std::string here = path + "/" + Escape(name);
        const PDFObjectReference* ref = ReferenceOf(value);
        // Begins the line with the path and "obj 12" for a reference to object 12, or "inline".
        // PrintFont or the handler below must end it before the walk goes deeper.
        out_ << "  " << prefix << here << " " << (ref ? "obj " + std::to_string(ref->GetNumber()) : "inline");
        try {
          PrintFont(repository_, out_, repository_.LoadFontResource(value, nullptr));
        } catch (const std::exception& e) {
          out_ << " error " << e.what() << "\n";
        }
        // A Type 3 font's glyph procedures draw with resources of their own.
        const PDFObjectDict* font = value ? value->GetDirect<PDFObjectDict>(file_) : nullptr;
        const PDFObjectName* subtype = font ? font->FindDirectP<PDFObjectName>(file_, "Subtype") : nullptr;
        // The font's own path is passed on, so a font F1 used by the procedures of /T3 is named
        // /T3/F1.
        if (subtype && subtype->GetName() == "Type3") Walk(font->Find("Resources"), prefix, here, depth + 1);
      }
    }
    // Form XObjects and tiling patterns are streams with resources; images
    // and shading patterns have none.
    for (const char* group : {"XObject", "Pattern"}) {
      const PDFObjectDict* entries = dict->FindDirectP<PDFObjectDict>(file_, group);
      if (!entries) continue;
      for (const auto& [name, value] : entries->Entries()) {
        const PDFObjectStream* stream = value ? value->GetDirect<PDFObjectStream>(file_) : nullptr;
        if (stream && stream->GetDict())
          Walk(stream->GetDict()->Find("Resources"), prefix, path + "/" + Escape(name), depth + 1);
      }
    }
  }

  // Every appearance stream of every annotation, the states of /N, /R and
  // /D alike (poppler's scan reads only the one shown).
  void WalkAnnotations(const PDFObject* annots) {
    const PDFObjectArray* array = annots ? annots->GetDirect<PDFObjectArray>(file_) : nullptr;
    if (!array) return;
    size_t index = 0;
    for (const PDFObject* element : array->Elements()) {
      // Counted before anything is skipped, so the number is the annotation's place in the array
      // from 1: when only the third has an appearance, its fonts follow "annot 3".
      ++index;
      const PDFObjectDict* annot = element ? element->GetDirect<PDFObjectDict>(file_) : nullptr;
      const PDFObjectDict* ap = annot ? annot->FindDirectP<PDFObjectDict>(file_, "AP") : nullptr;
      if (!ap) continue;
      const std::string prefix = "annot " + std::to_string(index) + " ";
      for (const char* kind : {"N", "R", "D"}) {
        const PDFObject* entry = ap->Find(kind);
        const PDFObject* direct = entry ? entry->GetDirectObj(file_) : nullptr;
        if (!direct) continue;
        // An entry is either one stream or a dictionary with a stream for each state; the type is
        // tested before the cast, and anything else is passed over.
        if (direct->GetType() == PDF_Obj_Stream) {
          WalkAppearance(static_cast<const PDFObjectStream*>(direct), prefix);
        } else if (direct->GetType() == PDF_Obj_Dict) {
          for (const auto& [state, value] : static_cast<const PDFObjectDict*>(direct)->Entries())
            WalkAppearance(value ? value->GetDirect<PDFObjectStream>(file_) : nullptr, prefix);
        }
      }
    }
  }

 private:
  // Resources nested deeper than this are not read: poppler's scan stops
  // at loops only, this listing at either.
  static constexpr int kMaxDepth = 12;

  // Starts again at level 0 with an empty path, but shares the set of visited dictionaries with
  // the page: resources already listed for the page aren't repeated under the annotation.
  void WalkAppearance(const PDFObjectStream* stream, const std::string& prefix) {
    if (stream && stream->GetDict()) Walk(stream->GetDict()->Find("Resources"), prefix, "", 0);
  }

  PDFFile& file_;
  Repository& repository_;
  std::ostream& out_;
  // Each resource dictionary is listed once a page.
  std::set<const PDFObjectDict*> visited_;
};

// A page's content is one stream or an array of them, and array elements that are no streams are
// skipped. Null or another type gives empty data, which the glyph listing parses as a page that
// shows nothing.
ByteString PageContent(PDFFile& file, const PDFObject* contents) {
  ByteString data;
  const PDFObject* direct = contents ? contents->GetDirectObj(file) : nullptr;
  if (!direct) return data;
  if (direct->GetType() == PDF_Obj_Stream)
    return static_cast<PDFObjectStream*>(const_cast<PDFObject*>(direct))->GetData(file);
  if (direct->GetType() != PDF_Obj_Array) return data;
  for (const PDFObject* element : static_cast<const PDFObjectArray*>(direct)->Elements()) {
    PDFObject* stream = element ? const_cast<PDFObject*>(element)->GetDirectObj(file) : nullptr;
    if (!stream || stream->GetType() != PDF_Obj_Stream) continue;
    const ByteString part = static_cast<PDFObjectStream*>(stream)->GetData(file);
    data.insert(data.end(), part.begin(), part.end());
    // Keeps the last token of one stream apart from the first of the next: "q" followed by "BT"
    // would otherwise read as "qBT".
    data.push_back('\n');
  }
  return data;
}

}  // namespace

int ZuviDumpFonts(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 1) {
    err << "usage: zuvi-dump fonts FILE\n";
    return 2;
  }
  const std::string path = argv[0];
  try {
    // These locals depend on each other in this order: the library, the document, the repository
    // over it. They are destroyed in reverse, also when an exception leaves the block.
    Startup startup;
    OpenDocument document;
    document.Open(path);
    Repository repository(&document.document);
    for (size_t p = 0; p < document.pages.size(); ++p) {
      out << "page " << p + 1 << "\n";
      const PDFPage& page = *document.pages[p];
      // A new walker for each page, since the set of dictionaries already listed must start empty:
      // a font shared by two pages is listed under both.
      FontWalker walker(document.file, repository, out);
      walker.Walk(page.GetResources().get(), "", "", 0);
      walker.WalkAnnotations(page.GetAnnots().get());
    }
  } catch (const std::exception& e) {
    // The pages written before the failure stay in the output, so a caller has to look at the
    // status to know whether the listing is complete.
    err << path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int ZuviDumpGlyphs(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 1) {
    err << "usage: zuvi-dump glyphs FILE\n";
    return 2;
  }
  const std::string path = argv[0];
  try {
    Startup startup;
    OpenDocument document;
    document.Open(path);
    Repository repository(&document.document);
    for (size_t p = 0; p < document.pages.size(); ++p) {
      const PDFPage& page = *document.pages[p];
      // A fresh lister gives each page an empty font state and empty stacks, whatever the page
      // before left behind.
      GlyphLister lister(repository, out, int(p + 1));
      try {
        // The content bytes and anything the getters return by value are temporaries that live
        // until Run has returned, so the plain pointers passed stay valid for the whole parse.
        lister.Run(PageContent(document.file, page.GetContents().get()), page.GetResources().get(), 0);
      } catch (const std::exception& e) {
        // The error goes into the listing and the next page is read; the command still returns 0.
        out << "page " << p + 1 << " error " << e.what() << "\n";
      }
    }
  } catch (const std::exception& e) {
    err << path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
