#include <Graphics/Font.h>

#include "MacRoman.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "FaceCatalog.h"
#include "FontSourceGetters.h"
#include "support/FontSource.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace Graphics {

namespace {

// One FreeType library for the process. Faces are made and released on it
// under its mutex (FreeType's rule for a library shared between threads); it
// is never released, so that faces that outlive static destruction can still
// be released.
struct SharedLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
};

SharedLibrary& FreeTypeLibrary() {
    static SharedLibrary* shared = [] {
        auto* s = new SharedLibrary();
        if (FT_Init_FreeType(&s->library) != 0)
            s->library = nullptr;
        return s;
    }();
    return *shared;
}

}  // namespace

// The FreeType face and the readers of its Mac Roman (1, 0) and symbol
// (3, 0) character maps. FreeType faces are not safe to share between
// threads, and copies of a Font share this record: every use of the face
// holds its mutex.
struct FontBase::Face {
    ~Face() {
        macRoman.reset();
        symbol.reset();
        if (face) {
            SharedLibrary& shared = FreeTypeLibrary();
            std::lock_guard<std::mutex> lock(shared.mutex);
            FT_Done_Face(face);
        }
    }

    FT_Face face = nullptr;
    bool hasUnicodeMap = false;
    std::unique_ptr<IFontCMapTable> macRoman;
    std::unique_ptr<IFontCMapTable> symbol;
    std::string path;
    int index = 0;
    mutable std::mutex mutex;
};

namespace {

constexpr uint16_t kNoCode = 0xFFFF;  // mapped by no subtable: glyph 0

bool IsCharacter(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// UTF-8 of the name; false for a text holding something that is no character.
bool ToUtf8(const std::wstring& text, std::string* out) {
    out->clear();
    for (const wchar_t ch : text) {
        const uint32_t c = static_cast<uint32_t>(ch);
        if (!IsCharacter(c) || c == 0)
            return false;
        if (c < 0x80) {
            out->push_back(char(c));
        } else if (c < 0x800) {
            out->push_back(char(0xC0 | (c >> 6)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(char(0xE0 | (c >> 12)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else {
            out->push_back(char(0xF0 | (c >> 18)));
            out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// One outline element in font units.
struct Element {
    enum Kind { Move, Line, Conic, Cubic } kind;
    FT_Vector p[3];
};

int OnMove(const FT_Vector* to, void* user) {
    static_cast<std::vector<Element>*>(user)->push_back({Element::Move, {*to, {}, {}}});
    return 0;
}
int OnLine(const FT_Vector* to, void* user) {
    static_cast<std::vector<Element>*>(user)->push_back({Element::Line, {*to, {}, {}}});
    return 0;
}
int OnConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<std::vector<Element>*>(user)->push_back({Element::Conic, {*control, *to, {}}});
    return 0;
}
int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<std::vector<Element>*>(user)->push_back({Element::Cubic, {*c1, *c2, *to}});
    return 0;
}

}  // namespace

std::wstring FontBase::FaceName(const std::wstring& family, FontStyle::Enum style) {
    switch (style) {
    case FontStyle::Bold:
        return family + L" Bold";
    case FontStyle::Italic:
        return family + L" Italic";
    case FontStyle::BoldItalic:
        return family + L" Bold Italic";
    default:
        return family;
    }
}

FontBase::FontBase(const std::wstring& name, FontStyle::Enum style, float size) : m_size(size) {
    // A size that is not a positive number gives nothing to draw.
    if (name.empty() || !std::isfinite(size) || !(size > 0.0f))
        return;
    std::string family, faceName;
    if (!ToUtf8(name, &family) || !ToUtf8(FaceName(name, style), &faceName))
        return;
    // The face whose full name is the face name, else the family's face with
    // the style's slant and the nearest weight and width.
    const bool bold = style == FontStyle::Bold || style == FontStyle::BoldItalic;
    const bool italic = style == FontStyle::Italic || style == FontStyle::BoldItalic;
    std::optional<AppleFontApi::FaceRecord> chosen;
    {
        // The process's fontconfig configuration is loaded by the first lookup.
        static std::mutex catalogMutex;
        std::lock_guard<std::mutex> lock(catalogMutex);
        chosen = AppleFontApi::FindFaceByFullName(nullptr, faceName, true);
        if (!chosen)
            chosen = AppleFontApi::FindStyledFace(nullptr, family, bold, italic);
    }
    if (!chosen)
        return;
    auto face = std::make_shared<Face>();
    {
        SharedLibrary& shared = FreeTypeLibrary();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.library || FT_New_Face(shared.library, chosen->file.c_str(), chosen->index, &face->face) != 0) {
            face->face = nullptr;
            return;
        }
    }
    if (face->face->units_per_EM == 0)
        return;
    face->path = chosen->file;
    face->index = chosen->index;
    face->hasUnicodeMap = FT_Select_Charmap(face->face, FT_ENCODING_UNICODE) == 0;
    if (const IFontCMapTableFactory* factory = Apple::GetFontCMapTableFactory()) {
        face->macRoman = factory->Create(face->face, 1, 0);
        face->symbol = factory->Create(face->face, 3, 0);
    }
    m_face = std::move(face);
}

FontBase::~FontBase() = default;

std::string FontBase::GetFilePath() const { return m_face ? m_face->path : std::string(); }
int FontBase::GetFaceIndex() const { return m_face ? m_face->index : 0; }

std::vector<uint16_t> FontBase::GetGlyphIndexes(const std::wstring& text) const {
    if (!m_face || text.empty())
        return {};
    std::lock_guard<std::mutex> lock(m_face->mutex);
    // The face's Unicode map first, when it maps every character.
    if (m_face->hasUnicodeMap) {
        std::vector<uint16_t> glyphs;
        glyphs.reserve(text.size());
        for (const wchar_t ch : text) {
            const uint32_t c = static_cast<uint32_t>(ch);
            const FT_UInt g = IsCharacter(c) ? FT_Get_Char_Index(m_face->face, c) : 0;
            if (g == 0 || g > 0xFFFF)
                break;
            glyphs.push_back(static_cast<uint16_t>(g));
        }
        if (glyphs.size() == text.size())
            return glyphs;
    }
    // Then the Mac Roman subtable, then the symbol one, with 16-bit codes of
    // their own; a code neither can mean gives glyph 0.
    auto mapWith = [&](const IFontCMapTable& reader, bool macRoman) {
        std::vector<uint16_t> codes;
        codes.reserve(text.size());
        for (const wchar_t ch : text) {
            const uint32_t c = static_cast<uint32_t>(ch);
            if (c < 0x80) {
                codes.push_back(static_cast<uint16_t>(c));
            } else if (macRoman) {
                const int code = MacRomanCode(c);
                codes.push_back(code >= 0 ? static_cast<uint16_t>(code) : kNoCode);
            } else {
                codes.push_back(c < 0x10000 && IsCharacter(c) ? static_cast<uint16_t>(c) : kNoCode);
            }
        }
        std::vector<uint16_t> glyphs = reader.MapCharactersToGlyphsInFont(codes.data(), codes.size());
        for (size_t i = 0; i < glyphs.size() && i < codes.size(); ++i)
            if (codes[i] == kNoCode)
                glyphs[i] = 0;
        return glyphs;
    };
    if (m_face->macRoman) {
        std::vector<uint16_t> glyphs = mapWith(*m_face->macRoman, true);
        if (!glyphs.empty())
            return glyphs;
    }
    if (m_face->symbol) {
        std::vector<uint16_t> glyphs = mapWith(*m_face->symbol, false);
        if (!glyphs.empty())
            return glyphs;
    }
    // The last resort is the face's own lookup, which must map every
    // character: the Unicode map above already could not.
    return {};
}

void FontBase::ProcessOutline(uint16_t glyph, const std::shared_ptr<GeometrySink>& sink, Point<float>* pen) const {
    if (!m_face)
        return;
    std::vector<Element> elements;
    double advanceX = 0.0, advanceY = 0.0;
    double scale = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_face->mutex);
        FT_Face face = m_face->face;
        if (glyph >= face->num_glyphs)
            return;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return;
        FT_Outline_Funcs funcs{};
        funcs.move_to = OnMove;
        funcs.line_to = OnLine;
        funcs.conic_to = OnConic;
        funcs.cubic_to = OnCubic;
        if (face->glyph->outline.n_contours > 0 && FT_Outline_Decompose(&face->glyph->outline, &funcs, &elements) != 0)
            return;
        scale = static_cast<double>(m_size) / face->units_per_EM;
        advanceX = static_cast<double>(face->glyph->advance.x) * scale;
        advanceY = static_cast<double>(face->glyph->advance.y) * scale;
    }
    if (sink) {
        // Font units, y up, to pixels at the size, y down.
        auto point = [scale](double x, double y) { return Point<float>(float(x * scale), float(-y * scale)); };
        bool open = false;
        FT_Vector current{0, 0};
        for (const Element& e : elements) {
            switch (e.kind) {
            case Element::Move:
                if (open)
                    sink->EndFigureClose();
                sink->BeginFigure(point(e.p[0].x, e.p[0].y));
                open = true;
                current = e.p[0];
                break;
            case Element::Line:
                sink->LineTo(point(e.p[0].x, e.p[0].y));
                current = e.p[0];
                break;
            case Element::Conic: {
                // The quadratic segment as the cubic that draws the same curve.
                const double qx = e.p[0].x, qy = e.p[0].y, ex = e.p[1].x, ey = e.p[1].y;
                const double px = current.x, py = current.y;
                sink->CurveTo(point(px + 2.0 / 3.0 * (qx - px), py + 2.0 / 3.0 * (qy - py)),
                              point(ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey)), point(ex, ey));
                current = e.p[1];
                break;
            }
            case Element::Cubic:
                sink->CurveTo(point(e.p[0].x, e.p[0].y), point(e.p[1].x, e.p[1].y), point(e.p[2].x, e.p[2].y));
                current = e.p[2];
                break;
            }
        }
        if (open)
            sink->EndFigureClose();
        sink->EndFigure();
    }
    if (pen) {
        pen->x += static_cast<float>(advanceX);
        pen->y += static_cast<float>(advanceY);
    }
}

Font::Font(std::shared_ptr<FontBase> base) : m_base(std::move(base)) {}

Font::Font(const std::wstring& name, FontStyle::Enum style, float size)
    : m_base(std::make_shared<FontBase>(name, style, size)) {}

Font::~Font() = default;

std::vector<uint16_t> Font::GetGlyphIndexes(const std::wstring& text) const {
    return m_base ? m_base->GetGlyphIndexes(text) : std::vector<uint16_t>();
}

void Font::ProcessOutline(uint16_t glyph, const std::shared_ptr<GeometrySink>& sink, Point<float>* pen) const {
    if (m_base)
        m_base->ProcessOutline(glyph, sink, pen);
}

}  // namespace Graphics
