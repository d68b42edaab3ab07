#pragma once

#include <Graphics/Export.h>
#include <Graphics/Geometry.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Graphics {

struct FontStyle {
    enum Enum : int32_t {
        Regular = 0,
        Bold = 1,
        Italic = 2,
        BoldItalic = 3,
    };
};

// One installed font face at one size, found through fontconfig and read
// with FreeType. A name that no installed face answers leaves the object
// without a face: it then maps no text and has no outlines.
class GRAPHICS_API FontBase : public GraphicsBase {
public:
    FontBase(const std::wstring& name, FontStyle::Enum style, float size);
    ~FontBase();
    FontBase(const FontBase&) = delete;
    FontBase& operator=(const FontBase&) = delete;

    bool HasFace() const { return m_face != nullptr; }
    // The file and face index fontconfig chose; empty without a face.
    std::string GetFilePath() const;
    int GetFaceIndex() const;
    float GetSize() const { return m_size; }

    // One glyph per character, in text order; empty when the text cannot be
    // mapped at all (or without a face).
    std::vector<uint16_t> GetGlyphIndexes(const std::wstring& text) const;

    // Sends the glyph's outline, origin at (0, 0), y down, in pixels at the
    // font's size, each contour closed, followed by one EndFigure; adds the
    // glyph's advance to *pen. A glyph without an outline (past the glyph
    // count, bitmap only, failing to load) sends nothing and adds nothing.
    void ProcessOutline(uint16_t glyph, const std::shared_ptr<GeometrySink>& sink, Point<float>* pen) const;

    // The face name looked up first: the family followed by the style's
    // suffix (" Bold", " Italic", " Bold Italic"; none for other styles).
    static std::wstring FaceName(const std::wstring& family, FontStyle::Enum style);

    struct Face;

private:
    float m_size = 0.0f;
    std::shared_ptr<Face> m_face;
};

// What the renderer's text drawing holds: copies share the face.
class GRAPHICS_API Font : public GraphicsBase {
public:
    explicit Font(std::shared_ptr<FontBase> base);
    Font(const std::wstring& name, FontStyle::Enum style, float size);
    ~Font();

    const std::shared_ptr<FontBase>& GetFontBase() const { return m_base; }
    std::vector<uint16_t> GetGlyphIndexes(const std::wstring& text) const;
    void ProcessOutline(uint16_t glyph, const std::shared_ptr<GeometrySink>& sink, Point<float>* pen) const;

private:
    std::shared_ptr<FontBase> m_base;
};

}  // namespace Graphics
