#include "content/ContentBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "content/Clipping.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "fonts/resources/FontResource.h"
#include "objects/CountedHere.h"
#include "objects/ObjectPool.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/ColorSpace.h"
#include "resources/PageRepository.h"
#include "resources/Pattern.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "util/Exception.h"

namespace Core {

namespace {

bool IsClipMode(int mode) { return (mode & 4) != 0; }

// The entry of that name in a group of the resources in force (the
// content's own, then those it inherits), as it stands there.
const PDFObject* ResourceEntry(const std::shared_ptr<PageRepository>& pages, const char* group,
                               const std::string& name) {
  if (!pages || !pages->GetPdfFile() || !group) return nullptr;
  for (const PageRepository* p = pages.get(); p; p = p->GetParent().get()) {
    const PDFObjectDict* resources = p->GetResourcesDictionary();
    if (!resources) continue;
    const auto* entries = resources->FindDirectP<PDFObjectDict>(*pages->GetPdfFile(), group);
    if (const PDFObject* entry = entries ? entries->Find(name.c_str()) : nullptr) return entry;
  }
  return nullptr;
}

}  // namespace

constexpr const char* kType3KeepsContent =
    "a Type 3 font's glyphs draw with the page's own resources or with Type 3 text of their own";

// A resource the content names that is there but does not load would be
// lost when the tree is written over the content, so the tree is marked
// incomplete and the owner keeps the content and resources as read.
void PageElementSequenceBuilder::NoteUncarried(const std::string& name, int type, bool found) {
  // Properties that load as no optional content are kept as they stand.
  if (m_Incomplete || found || type == Resource::kProperties) return;
  if (ResourceEntry(m_Repository, PageRepository::GroupKey(type), name))
    MarkIncomplete("the resource /" + name + " is there but does not load");
}

PageElementSequenceBuilder::PageElementSequenceBuilder(std::shared_ptr<PageElementSequence> target,
                                                       std::shared_ptr<PageRepository> repository)
    : m_Target(std::move(target)), m_Repository(std::move(repository)) {}

PageElementSequenceBuilder::~PageElementSequenceBuilder() = default;

std::shared_ptr<Resource> PageElementSequenceBuilder::Find(const std::string& name, int type) {
  if (!m_Repository) return nullptr;
  m_NamesResources = true;
  try {
    std::shared_ptr<Resource> found = m_Repository->GetResource(name, Resource::Type(type));
    NoteUncarried(name, type, found != nullptr);
    return found;
  } catch (const std::exception&) {
    // A resource that is there but cannot be read: what uses it is lost, so
    // the tree is not the whole content.
    MarkIncomplete("the resource /" + name + " cannot be read");
    return nullptr;
  }
}

// ------------------------------------------------------------------ graphics state

void PageElementSequenceBuilder::PushState() {
  ParamsStack::Item item;
  item.graphics = std::make_unique<GraphicsParams>(m_CurrentGraphics);
  item.text = std::make_unique<TextParams>(m_CurrentText);
  m_StateStack.Push(std::move(item));
  m_OperandMatrix = Math::Matrix();
}

void PageElementSequenceBuilder::PopState() {
  if (m_StateStack.Empty()) return;
  ParamsStack::Item item = m_StateStack.Pop();
  if (item.graphics) m_CurrentGraphics = *item.graphics;
  if (item.text) {
    // The text matrices are no part of the saved state.
    const Math::Matrix tm = m_CurrentText.textMatrix;
    m_CurrentText = *item.text;
    m_CurrentText.textMatrix = tm;
  }
}

void PageElementSequenceBuilder::MultiplyTransform(float a, float b, float c, float d, float e, float f) {
  m_OperandMatrix = Math::Matrix(a, b, c, d, e, f);
  m_CurrentGraphics.ctm = m_OperandMatrix * m_CurrentGraphics.ctm;
}

void PageElementSequenceBuilder::SetLineWidth(float width) {
  m_CurrentGraphics.lineWidth = width;
  m_CurrentGraphics.inherited &= ~kInheritsLineWidth;
}
void PageElementSequenceBuilder::SetLineCap(int cap) {
  m_CurrentGraphics.lineCap = LineCap(cap);
  m_CurrentGraphics.inherited &= ~kInheritsLineCap;
}
void PageElementSequenceBuilder::SetLineJoin(int join) {
  m_CurrentGraphics.lineJoin = LineJoin(join);
  m_CurrentGraphics.inherited &= ~kInheritsLineJoin;
}
void PageElementSequenceBuilder::SetMiterLimit(float limit) {
  m_CurrentGraphics.miterLimit = limit;
  m_CurrentGraphics.inherited &= ~kInheritsMiterLimit;
}
void PageElementSequenceBuilder::SetFlatness(float flatness) { m_CurrentGraphics.flatness = flatness; }

void PageElementSequenceBuilder::SetDashPattern(PDFObjectArray* array, float phase) {
  // An entry that is no number makes the whole pattern unreadable: the
  // operator is refused rather than drawing another pattern.
  std::vector<float> pattern;
  if (array)
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* e = array->Get(i);
      if (!e || !PDFObjectNumber::Accepts(e->GetType())) return;
      pattern.push_back(static_cast<const PDFObjectNumber*>(e)->GetReal());
    }
  m_CurrentGraphics.dashPattern = std::move(pattern);
  m_CurrentGraphics.dashPhase = phase;
  m_CurrentGraphics.inherited &= ~kInheritsDash;
}

void PageElementSequenceBuilder::SetRenderingIntent(const std::string& intent) {
  if (intent == "Perceptual") m_CurrentGraphics.renderingIntent = RenderingIntent_Perceptual;
  else if (intent == "RelativeColorimetric") m_CurrentGraphics.renderingIntent = RenderingIntent_RelativeColorimetric;
  else if (intent == "Saturation") m_CurrentGraphics.renderingIntent = RenderingIntent_Saturation;
  else if (intent == "AbsoluteColorimetric") m_CurrentGraphics.renderingIntent = RenderingIntent_AbsoluteColorimetric;
}

void PageElementSequenceBuilder::ApplyGraphicsState(const std::string& name) {
  auto state = std::dynamic_pointer_cast<CGraphics_State>(Find(name, Resource::kExtGState));
  if (!state) return;
  // Transfer functions, halftones and the like travel with the elements in
  // their parameters' carried entries and are written back with them.
  state->UpdateGraphicsParams(m_CurrentGraphics);
  state->UpdateTextParams(m_CurrentText);
  if (state->IsSet(CGraphics_State::kFont)) m_CurrentText.inherited &= ~kInheritsFont;
  const std::shared_ptr<FontResource>& font = m_CurrentText.font.GetFontResource();
  if (state->IsSet(CGraphics_State::kFont) && font) m_FontMissing = false;
  if (state->IsSet(CGraphics_State::kFont) && font && font->IsType3Font()) {
    try {
      font->LoadGlyphs(m_Repository);
    } catch (const std::exception&) {
    }
    if (font->MustKeepPageContent()) MarkIncomplete(kType3KeepsContent);
  }
}

// ------------------------------------------------------------------ paths

#define ORLO_PATH(call)                                                          \
  do {                                                                           \
    if (!m_Path) m_Path = MakePooled<VectorImage>(m_CurrentGraphics);            \
    m_Path->call;                                                                \
  } while (0)

// A segment with no path begun (its m lost to damage) has no start: it is
// passed over, and so is each one after it until a path begins.
void PageElementSequenceBuilder::PathMoveTo(float x, float y) { ORLO_PATH(AddMoveElement(x, y)); }
void PageElementSequenceBuilder::PathLineTo(float x, float y) {
  if (!m_Path) return;
  ORLO_PATH(AddLineElement(x, y));
}
void PageElementSequenceBuilder::PathCCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!m_Path) return;
  ORLO_PATH(AddCCurveElement(x1, y1, x2, y2, x3, y3));
}
void PageElementSequenceBuilder::PathVCurveTo(float x2, float y2, float x3, float y3) {
  if (!m_Path) return;
  ORLO_PATH(AddVCurveElement(x2, y2, x3, y3));
}
void PageElementSequenceBuilder::PathYCurveTo(float x1, float y1, float x3, float y3) {
  if (!m_Path) return;
  ORLO_PATH(AddYCurveElement(x1, y1, x3, y3));
}
void PageElementSequenceBuilder::PathRectangle(float x, float y, float width, float height) {
  ORLO_PATH(AddRectElement(x, y, width, height));
}
void PageElementSequenceBuilder::PathClose() { ORLO_PATH(AddCloseElement()); }

#undef ORLO_PATH

void PageElementSequenceBuilder::BreakPath() {
  if (m_Path) m_PathBroken = true;
}

// A path that damage cut short is dropped at its painting operator or the
// next BT, as other readers leave it undrawn; the content it came from stays
// as read.
bool PageElementSequenceBuilder::DropBrokenPath() {
  if (!m_PathBroken) return false;
  m_PathBroken = false;
  m_Path.reset();
  MarkIncomplete("a path cut short by damage is not drawn");
  return true;
}

void PageElementSequenceBuilder::SetPaintMode(int mode) {
  if (DropBrokenPath() || !m_Path) return;
  m_Path->m_PaintMode = mode;
  EndPath();
}

void PageElementSequenceBuilder::PathNone() { SetPaintMode(PaintMode_None); }
void PageElementSequenceBuilder::PathStroke() { SetPaintMode(PaintMode_Stroke); }
void PageElementSequenceBuilder::PathCloseAndStroke() { SetPaintMode(PaintMode_CloseStroke); }
void PageElementSequenceBuilder::PathFillNonzero() { SetPaintMode(PaintMode_Fill); }
void PageElementSequenceBuilder::PathFillEvenOdd() { SetPaintMode(PaintMode_FillEvenOdd); }
void PageElementSequenceBuilder::PathFillAndStrokeNonzero() { SetPaintMode(PaintMode_FillStroke); }
void PageElementSequenceBuilder::PathFillAndStrokeEvenOdd() { SetPaintMode(PaintMode_FillStrokeEvenOdd); }
void PageElementSequenceBuilder::PathCloseFillAndStrokeNonzero() { SetPaintMode(PaintMode_CloseFillStroke); }
void PageElementSequenceBuilder::PathCloseFillAndStrokeEvenOdd() { SetPaintMode(PaintMode_CloseFillStrokeEvenOdd); }

void PageElementSequenceBuilder::PathClipNonzero() {
  if (!m_Path) return;
  m_Path->m_IsClip = true;
  m_Path->m_EvenOddClip = false;
}

void PageElementSequenceBuilder::PathClipEvenOdd() {
  if (!m_Path) return;
  m_Path->m_IsClip = true;
  m_Path->m_EvenOddClip = true;
}

void PageElementSequenceBuilder::AddClip(std::shared_ptr<CClip_Object> clip) {
  const auto& old = m_CurrentGraphics.clipping;
  auto renewed = std::shared_ptr<CClipping>(old ? old->Clone() : new CClipping());
  renewed->Add_Clip(std::move(clip));
  m_CurrentGraphics.clipping = std::move(renewed);
}

void PageElementSequenceBuilder::EndPath() {
  std::shared_ptr<VectorImage> path = std::move(m_Path);
  m_Path.reset();
  m_PathBroken = false;
  if (!path) return;
  const bool drawn = path->m_PaintMode != PaintMode_None;
  if (!drawn && !path->m_IsClip) return;
  // Painted or clipped inside BT: the text so far lies below the path, and
  // the clip holds for the text that follows.
  const bool textOpen = m_TextObject != nullptr;
  if (textOpen) EndText();
  path->m_Params = m_CurrentGraphics;
  if (path->m_IsClip) {
    std::shared_ptr<VectorImage> copy = path->Clone();
    copy->m_Params.clipping.reset();
    AddClip(MakePooled<CVector_Clip_Object>(copy));
  }
  // The clip is its copy's: the drawn path keeps only its painting, so that
  // "W S" strokes (a path with the clip flag reads as a fill by its clip
  // rule) and "W* f" fills by the non-zero rule.
  if (drawn) {
    path->m_IsClip = false;
    m_Target->m_Elements.push_back(path);
  }
  if (textOpen) TextWorkaround();
}

// ------------------------------------------------------------------ text

void PageElementSequenceBuilder::OpenTextObject(bool keepMatrices) {
  if (!keepMatrices) {
    m_TextMatrix = Math::Matrix();
    m_LineMatrix = Math::Matrix();
  }
  m_TextObject = MakePooled<TextObject>(m_CurrentGraphics.clipping);
  m_TextObject->m_TextClip = IsClipMode(m_CurrentText.renderMode);
}

void PageElementSequenceBuilder::BeginText() {
  DropBrokenPath();
  if (m_TextObject) EndText();
  OpenTextObject(false);
}

void PageElementSequenceBuilder::TextWorkaround() { OpenTextObject(true); }

void PageElementSequenceBuilder::EndText() {
  std::shared_ptr<TextObject> text = std::move(m_TextObject);
  m_TextObject.reset();
  if (!text || text->m_Phrases.empty()) return;
  m_Target->m_Elements.push_back(text);
  if (text->m_TextClip) {
    auto clip = MakePooled<CPhrase_Clip_Object>(text);
    text->m_ClipObject = clip;
    AddClip(std::move(clip));
    text->m_EndClipping = m_CurrentGraphics.clipping;
  }
}

void PageElementSequenceBuilder::SetTextRenderingMode(int mode) {
  m_CurrentText.renderMode = mode;
  m_CurrentText.inherited &= ~kInheritsRenderMode;
  if (!m_TextObject) return;
  if (!m_TextObject->m_TextClip && IsClipMode(mode) && !m_TextObject->m_Phrases.empty()) {
    EndText();
    OpenTextObject(true);
  }
  if (m_TextObject->m_Phrases.empty()) m_TextObject->m_TextClip = IsClipMode(mode);
}

void PageElementSequenceBuilder::SetTextCharSpacing(float spacing) {
  m_CurrentText.charSpacing = spacing;
  m_CurrentText.inherited &= ~kInheritsCharSpacing;
}
void PageElementSequenceBuilder::SetTextWordSpacing(float spacing) {
  m_CurrentText.wordSpacing = spacing;
  m_CurrentText.inherited &= ~kInheritsWordSpacing;
}
void PageElementSequenceBuilder::SetTextHorzScaling(float scaling) {
  m_CurrentText.horizScaling = scaling;
  m_CurrentText.inherited &= ~kInheritsHorizScaling;
}
void PageElementSequenceBuilder::SetTextLeading(float leading) {
  m_CurrentText.leading = leading;
  m_CurrentText.inherited &= ~kInheritsLeading;
}
void PageElementSequenceBuilder::SetTextRise(float rise) {
  m_CurrentText.rise = rise;
  m_CurrentText.inherited &= ~kInheritsRise;
}

namespace {

// The page repository does not load fonts itself (the font classes sit above
// it): a font its resources name is loaded here and entered under its name.
// unreadable: the resources name the font, but it does not load (a Type 3
// font, a damaged dictionary).
std::shared_ptr<FontResource> FindFont(const std::shared_ptr<PageRepository>& pages, const std::string& name,
                                       bool& unreadable) {
  if (!pages) return nullptr;
  for (const PageRepository* p = pages.get(); p; p = p->GetParent().get())
    if (std::shared_ptr<Resource> held = p->Held(name, Resource::kFont))
      return std::dynamic_pointer_cast<FontResource>(std::move(held));
  PDFFile* file = pages->GetPdfFile();
  if (!file) return nullptr;
  for (const PageRepository* p = pages.get(); p; p = p->GetParent().get()) {
    const PDFObjectDict* resources = p->GetResourcesDictionary();
    const auto* fonts = resources ? resources->FindDirectP<PDFObjectDict>(*file, "Font") : nullptr;
    const PDFObject* entry = fonts ? fonts->Find(name.c_str()) : nullptr;
    if (!entry) continue;
    std::shared_ptr<FontResource> font;
    try {
      font = pages->GetDocumentRepository().LoadFontResource(entry, pages);
    } catch (const std::exception&) {
    }
    if (font) pages->SetResource(name, font);
    else unreadable = true;
    return font;
  }
  return nullptr;
}

}  // namespace

void PageElementSequenceBuilder::SetTextFont(const std::string& name, float size) {
  m_CurrentText.font.SetSize(size);
  m_CurrentText.inherited &= ~kInheritsFont;
  std::shared_ptr<FontResource> font;
  try {
    bool unreadable = false;
    m_NamesResources = true;
    auto found = std::find_if(m_FoundFonts.begin(), m_FoundFonts.end(),
                              [&](const FoundFont& f) { return f.name == name; });
    if (found != m_FoundFonts.end()) {
      font = found->font;
      unreadable = found->unreadable;
    } else {
      // The phrases and text states of this read hold the font through a
      // count of their own: the document's is the one every thread drawing
      // a page in it would write.
      font = CountedHere(FindFont(m_Repository, name, unreadable));
      m_FoundFonts.push_back({name, font, unreadable});
    }
    // Text in a font that is there but cannot be read would be written in
    // another one.
    if (unreadable) MarkIncomplete("the font /" + name + " cannot be read");
    m_FontMissing = !font;
    m_MissingFontName = font || unreadable ? std::string() : name;
    if (font) {
      m_CurrentText.font = CCore_Font(font, name);
      m_CurrentText.font.SetSize(size);
      if (font->IsType3Font()) {
        // Glyphs that fail to parse stay as read in the font, which is
        // written back as it was.
        try {
          font->LoadGlyphs(m_Repository);
        } catch (const std::exception&) {
        }
        if (font->MustKeepPageContent()) MarkIncomplete(kType3KeepsContent);
      }
    }
  } catch (const std::exception&) {
    // What changed before the failure stays.
  }
}

void PageElementSequenceBuilder::EnsureFont() {
  // Text in a font the page has not got shows in the font before it or in
  // Times, but its codes mean nothing in either: it carries the name it was
  // shown with and is written back under it, codes unchanged.
  const bool hadFont = m_CurrentText.font.GetFontResource() != nullptr;
  if (!hadFont) EnsureFontResource();
  if (m_FontMissing) {
    if (m_CurrentText.font.GetFontResource() && !m_MissingFontName.empty())
      m_CurrentText.font.SetMissingName(m_MissingFontName);
    else
      MarkIncomplete("text is shown in a font the page has not got");
    return;
  }
  if (!hadFont) MarkIncomplete("text is shown before any font is set");
}

void PageElementSequenceBuilder::EnsureFontResource() {
  if (!m_Repository) return;
  const float size = m_CurrentText.font.GetSize();
  try {
    m_CurrentText.font = CCore_Font(m_Repository->GetDocumentRepository().GetTimesFont(), "");
  } catch (const std::exception&) {
    return;
  }
  // The size of an earlier Tf stays: at size 0 the text would vanish.
  m_CurrentText.font.SetSize(size);
}

void PageElementSequenceBuilder::MoveTextMatrix(float tx, float ty) {
  m_LineMatrix = Math::Matrix(1, 0, 0, 1, tx, ty) * m_LineMatrix;
  m_TextMatrix = m_LineMatrix;
}

void PageElementSequenceBuilder::MoveTextMatrixAndLead(float tx, float ty) {
  m_CurrentText.leading = -ty;
  m_CurrentText.inherited &= ~kInheritsLeading;
  MoveTextMatrix(tx, ty);
}

void PageElementSequenceBuilder::SetTextMatrix(float a, float b, float c, float d, float e, float f) {
  m_TextMatrix = Math::Matrix(a, b, c, d, e, f);
  m_LineMatrix = m_TextMatrix;
}

void PageElementSequenceBuilder::MoveTextNextLine() {
  m_TextInherited |= m_CurrentText.inherited & kInheritsLeading;
  MoveTextMatrix(0, -m_CurrentText.leading);
}

void PageElementSequenceBuilder::ShowTextString(PDFObjectString* text) {
  // Text shown outside BT still shows in viewers: it gets a text object.
  if (!m_TextObject) TextWorkaround();
  m_TextInherited |= m_CurrentText.inherited & kTextShowingParams;
  EnsureFont();
  m_CurrentText.textMatrix = m_TextMatrix;
  auto phrase =
      MakePooled<CPhrase>(m_TextObject.get(), text, m_TextMatrix, m_CurrentText, m_CurrentGraphics, &m_Glyphs);
  m_TextObject->AppendPhrase(std::move(phrase));
}

void PageElementSequenceBuilder::MoveNextLineAndShowTextString(PDFObjectString* text) {
  MoveTextNextLine();
  ShowTextString(text);
}

void PageElementSequenceBuilder::MoveNextLineAndShowTextStringEx(float wordSpacing, float charSpacing,
                                                                 PDFObjectString* text) {
  m_CurrentText.wordSpacing = wordSpacing;
  m_CurrentText.charSpacing = charSpacing;
  m_CurrentText.inherited &= ~(kInheritsWordSpacing | kInheritsCharSpacing);
  MoveNextLineAndShowTextString(text);
}

void PageElementSequenceBuilder::ShowTextStringArray(PDFObjectArray* array) {
  if (!array) return;
  if (!m_TextObject) TextWorkaround();
  m_TextInherited |= m_CurrentText.inherited & kTextShowingParams;
  EnsureFont();
  m_CurrentText.textMatrix = m_TextMatrix;
  Math::Matrix tm = m_TextMatrix;
  // The phrases wait in a list kept from one operator to the next, so that
  // a damaged array adds none of them.
  std::vector<std::shared_ptr<CPhrase>>& phrases = m_ShownPhrases;
  phrases.clear();
  try {
    CPhrase::GetPhrases(m_TextObject.get(), *array, tm, m_CurrentText, m_CurrentGraphics, phrases, &m_Glyphs);
  } catch (const Exception&) {
    phrases.clear();
    // The operator is dropped whole; the content it came from must stay.
    MarkIncomplete("a text-showing operator could not be read");
    throw;
  }
  m_TextMatrix = tm;
  auto& into = m_TextObject->m_Phrases;
  into.insert(into.end(), std::make_move_iterator(phrases.begin()), std::make_move_iterator(phrases.end()));
  phrases.clear();
}

// A glyph paints in the colours of the text that shows it until it sets its
// own: its elements start with no colour, which the renderer reads as the
// text's. An uncoloured glyph (d1) is only a shape, so its colour operators
// are ignored (ISO 32000-1, 9.6.5).
// Both kinds stroke with the line state of their text. A coloured glyph's
// unset stroke colour is the text's stroke colour; an uncoloured glyph is
// painted whole in the text's fill colour, so its colours are no-colour,
// not inherited.
void PageElementSequenceBuilder::DeclareType3Glyph0(float wx, float wy) {
  m_Target->SetGlyphMetrics(wx, wy);
  m_CurrentGraphics.fillColor = m_CurrentGraphics.strokeColor = nullptr;
  m_CurrentGraphics.inherited |= kInheritsColours | kInheritsLineState | kInheritsBlendMode;
}
void PageElementSequenceBuilder::DeclareType3Glyph1(float wx, float wy, float llx, float lly, float urx, float ury) {
  m_Target->SetGlyphMetrics(wx, wy, Math::Rectangle(std::vector<Math::Point>{{llx, lly}, {urx, ury}}));
  m_CurrentGraphics.fillColor = m_CurrentGraphics.strokeColor = nullptr;
  m_CurrentGraphics.inherited = (m_CurrentGraphics.inherited & ~kInheritsColours) | kInheritsLineState | kInheritsBlendMode;
  m_ColoursIgnored = true;
}

// ------------------------------------------------------------------ colours

void PageElementSequenceBuilder::SetStrokeColorSpace(const std::string& name) {
  if (m_ColoursIgnored) return;
  if (auto space = std::dynamic_pointer_cast<ColorSpace>(Find(name, Resource::kColorSpace)))
    m_CurrentGraphics.strokeColor = MakePooled<Color>(space);
}

void PageElementSequenceBuilder::SetFillColorSpace(const std::string& name) {
  if (m_ColoursIgnored) return;
  if (auto space = std::dynamic_pointer_cast<ColorSpace>(Find(name, Resource::kColorSpace)))
    m_CurrentGraphics.fillColor = MakePooled<Color>(space);
}

// A form's components set before it sets a space of its own are in the
// space of its Do, known only when it is read at one.
std::shared_ptr<ColorSpace> PageElementSequenceBuilder::SpaceForComponents(const std::shared_ptr<Color>& color,
                                                                      const std::shared_ptr<ColorSpace>& inherited,
                                                                      uint32_t bit) {
  if (color) return color->GetColorSpace();
  m_SpacesInherited |= bit;
  return inherited;
}

void PageElementSequenceBuilder::SetStrokeColor(const std::vector<float>& components) {
  if (m_ColoursIgnored) return;
  auto& color = m_CurrentGraphics.strokeColor;
  if (auto space = SpaceForComponents(color, m_InheritedStrokeSpace, XObjectForm::kInheritsStrokeSpace))
    color = MakePooled<Color>(space, components);
}

void PageElementSequenceBuilder::SetFillColor(const std::vector<float>& components) {
  if (m_ColoursIgnored) return;
  auto& color = m_CurrentGraphics.fillColor;
  if (auto space = SpaceForComponents(color, m_InheritedFillSpace, XObjectForm::kInheritsFillSpace))
    color = MakePooled<Color>(space, components);
}

void PageElementSequenceBuilder::SetStrokeColorN(const std::vector<float>& components) { SetStrokeColor(components); }
void PageElementSequenceBuilder::SetFillColorN(const std::vector<float>& components) { SetFillColor(components); }

void PageElementSequenceBuilder::SetStrokeColorN(const std::vector<float>& components, const std::string& pattern) {
  if (m_ColoursIgnored) return;
  auto& color = m_CurrentGraphics.strokeColor;
  auto space = SpaceForComponents(color, m_InheritedStrokeSpace, XObjectForm::kInheritsStrokeSpace);
  if (!space) return;
  if (space->GetFamily() == ColorSpaceFamily_Pattern)
    color = MakePooled<Color>(space, std::dynamic_pointer_cast<Pattern>(Find(pattern, Resource::kPattern)),
                                    components);
  else color = MakePooled<Color>(space, components);
}

void PageElementSequenceBuilder::SetFillColorN(const std::vector<float>& components, const std::string& pattern) {
  if (m_ColoursIgnored) return;
  auto& color = m_CurrentGraphics.fillColor;
  auto space = SpaceForComponents(color, m_InheritedFillSpace, XObjectForm::kInheritsFillSpace);
  if (!space) return;
  if (space->GetFamily() == ColorSpaceFamily_Pattern)
    color = MakePooled<Color>(space, std::dynamic_pointer_cast<Pattern>(Find(pattern, Resource::kPattern)),
                                    components);
  else color = MakePooled<Color>(space, components);
}

namespace {

template <size_t N>
bool IsDeviceColor(const std::shared_ptr<Color>& color, const std::shared_ptr<ColorSpace>& space,
                   const std::array<float, N>& components) {
  if (!color || color->GetColorSpace() != space || color->GetPattern()) return false;
  const std::vector<float>& held = color->GetComponents();
  return held.size() == N && std::memcmp(held.data(), components.data(), sizeof(float) * N) == 0;
}

}  // namespace

// A colour equal to the bit to the one the slot holds, or to one made
// lately, is that colour: the elements share it as they share any colour
// left unchanged.
template <size_t N>
void PageElementSequenceBuilder::SetDeviceColor(std::shared_ptr<Color>& color, const std::shared_ptr<ColorSpace>& space,
                                                const std::array<float, N>& components) {
  if (IsDeviceColor(color, space, components)) return;
  for (const std::shared_ptr<Color>& kept : m_DeviceColors)
    if (IsDeviceColor(kept, space, components)) {
      color = kept;
      return;
    }
  color = MakePooled<Color>(space, std::vector<float>(components.begin(), components.end()));
  m_DeviceColors[m_NextDeviceColor] = color;
  m_NextDeviceColor = (m_NextDeviceColor + 1) % kKeptDeviceColors;
}

void PageElementSequenceBuilder::SetStrokeColorGray(float gray) {
  if (!m_ColoursIgnored) SetDeviceColor<1>(m_CurrentGraphics.strokeColor, ColorSpaceRepository::defaultGray, {gray});
}
void PageElementSequenceBuilder::SetFillColorGray(float gray) {
  if (!m_ColoursIgnored) SetDeviceColor<1>(m_CurrentGraphics.fillColor, ColorSpaceRepository::defaultGray, {gray});
}
void PageElementSequenceBuilder::SetStrokeColorRgb(float r, float g, float b) {
  if (!m_ColoursIgnored) SetDeviceColor<3>(m_CurrentGraphics.strokeColor, ColorSpaceRepository::defaultRgb, {r, g, b});
}
void PageElementSequenceBuilder::SetFillColorRgb(float r, float g, float b) {
  if (!m_ColoursIgnored) SetDeviceColor<3>(m_CurrentGraphics.fillColor, ColorSpaceRepository::defaultRgb, {r, g, b});
}
void PageElementSequenceBuilder::SetStrokeColorCmyk(float c, float m, float y, float k) {
  if (!m_ColoursIgnored)
    SetDeviceColor<4>(m_CurrentGraphics.strokeColor, ColorSpaceRepository::defaultCmyk, {c, m, y, k});
}
void PageElementSequenceBuilder::SetFillColorCmyk(float c, float m, float y, float k) {
  if (!m_ColoursIgnored)
    SetDeviceColor<4>(m_CurrentGraphics.fillColor, ColorSpaceRepository::defaultCmyk, {c, m, y, k});
}

// ------------------------------------------------------------------ images, shadings, XObjects

void PageElementSequenceBuilder::AppendDrawn(std::shared_ptr<PageElement> element) {
  const bool textOpen = m_TextObject != nullptr;
  if (textOpen) EndText();
  m_Target->m_Elements.push_back(std::move(element));
  if (textOpen) TextWorkaround();
}

void PageElementSequenceBuilder::PaintShading(const std::string& name) {
  if (auto shading = std::dynamic_pointer_cast<Shading>(Find(name, Resource::kShading)))
    AppendDrawn(std::make_shared<ShadingImage>(name, shading, m_CurrentGraphics));
}

namespace {
bool IsDeviceSpaceName(const PDFObject* o) {
  if (!o || o->GetType() != PDF_Obj_Name) return false;
  const std::string& n = static_cast<const PDFObjectName*>(o)->GetName();
  return n == "G" || n == "RGB" || n == "CMYK" || n == "DeviceGray" || n == "DeviceRGB" || n == "DeviceCMYK";
}

// An inline image's colour space by a resource name: itself, or the base of
// an inline Indexed space.
bool InlineImageNamesSpace(const PDFObjectDict& image) {
  const PDFObject* cs = image.Find("CS");
  if (!cs) cs = image.Find("ColorSpace");
  if (!cs) return false;
  if (cs->GetType() == PDF_Obj_Name) return !IsDeviceSpaceName(cs);
  if (cs->GetType() != PDF_Obj_Array) return true;
  const auto* array = static_cast<const PDFObjectArray*>(cs);
  const PDFObject* base = array->Count() > 1 ? array->Get(1) : nullptr;
  return base && base->GetType() == PDF_Obj_Name && !IsDeviceSpaceName(base);
}
}  // namespace

void PageElementSequenceBuilder::PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) {
  if (!image || !m_Repository || !m_Repository->GetPdfFile()) return;
  if (InlineImageNamesSpace(*image)) m_NamesResources = true;
  AppendDrawn(std::make_shared<InlineImage>(*image, std::move(data), m_Repository, m_CurrentGraphics,
                                            *m_Repository->GetPdfFile()));
}

void PageElementSequenceBuilder::PaintXObject(const std::string& name) {
  if (auto xobject = std::dynamic_pointer_cast<XObject>(Find(name, Resource::kXObject))) {
    auto placed = std::make_shared<RasterImage>(name, xobject, m_CurrentGraphics);
    if (auto* form = dynamic_cast<XObjectForm*>(xobject.get())) {
      // A form shows its text in the text state of its Do where it sets
      // none of its own: one whose text takes a parameter this content has
      // changed from its default is read again from there, for drawing.
      const uint32_t takes = form->GetTextInherited();
      m_TextInherited |= m_CurrentText.inherited & takes;
      // So does one that sets colour components in the spaces of its Do,
      // where those are known here.
      const uint32_t spacesTaken = form->GetSpacesInherited();
      XObjectForm::InheritedSpaces spaces;
      const auto& fill = m_CurrentGraphics.fillColor;
      const auto& stroke = m_CurrentGraphics.strokeColor;
      if (spacesTaken & XObjectForm::kInheritsFillSpace) {
        spaces.fill = fill ? fill->GetColorSpace() : m_InheritedFillSpace;
        if (!fill) m_SpacesInherited |= XObjectForm::kInheritsFillSpace;
      }
      if (spacesTaken & XObjectForm::kInheritsStrokeSpace) {
        spaces.stroke = stroke ? stroke->GetColorSpace() : m_InheritedStrokeSpace;
        if (!stroke) m_SpacesInherited |= XObjectForm::kInheritsStrokeSpace;
      }
      if ((takes & m_CurrentText.NonDefault()) || spaces.fill || spaces.stroke)
        placed->m_ContentAtDo = form->LoadContentWithText(m_CurrentText, spaces);
    }
    AppendDrawn(std::move(placed));
    return;
  }
  // An XObject that is named but does not load (a form drawing itself, a
  // damaged one) would be dropped from the written content.
  if (!m_Repository || !m_Repository->GetPdfFile()) return;
  PDFFile& file = *m_Repository->GetPdfFile();
  for (const PageRepository* p = m_Repository.get(); p; p = p->GetParent().get()) {
    const PDFObjectDict* resources = p->GetResourcesDictionary();
    const auto* group = resources ? resources->FindDirectP<PDFObjectDict>(file, "XObject") : nullptr;
    if (group && group->Find(name.c_str())) {
      MarkIncomplete("the XObject /" + name + " is there but does not load");
      return;
    }
  }
}

// ------------------------------------------------------------------ marked content

namespace {

// The /Properties entry of that name as it stands in the resources, kept so
// that it is written back with the content.
std::shared_ptr<Resource> KeptEntry(const std::shared_ptr<PageRepository>& pages, const std::string& name) {
  const PDFObject* entry = ResourceEntry(pages, "Properties", name);
  return entry ? KeptProperties::Make(*entry, pages->GetDocumentRepository()) : nullptr;
}

}  // namespace

void PageElementSequenceBuilder::MarkPoint(const std::string& tag) {
  m_Target->m_Elements.push_back(std::make_shared<MPElement>(tag));
}

void PageElementSequenceBuilder::MarkPointWithProperties(const std::string& tag, PDFObjectDict* properties) {
  if (properties) m_Target->m_Elements.push_back(std::make_shared<DPElement>(tag, *properties));
  else m_Target->m_Elements.push_back(std::make_shared<DPElement>(tag, std::string()));
}

void PageElementSequenceBuilder::MarkPointWithProperties(const std::string& tag, const std::string& properties) {
  m_Target->m_Elements.push_back(std::make_shared<DPElement>(tag, properties, KeptEntry(m_Repository, properties)));
}

void PageElementSequenceBuilder::BeginMarked(std::shared_ptr<PageElementSequence> element) {
  const bool textOpen = m_TextObject != nullptr;
  if (textOpen) EndText();
  m_MarkedStack.push_back(m_Target);
  m_Target = std::move(element);
  if (textOpen) TextWorkaround();
}

void PageElementSequenceBuilder::BeginMarkedContent(const std::string& tag) {
  if (m_MarkedStack.size() >= kMaxMarkedContentDepth) {
    ++m_SkippedMarked;
    return;
  }
  BeginMarked(std::make_shared<BMCElement>(tag));
}

void PageElementSequenceBuilder::BeginMarkedContentWithProperties(const std::string& tag, PDFObjectDict* properties) {
  if (m_MarkedStack.size() >= kMaxMarkedContentDepth) {
    ++m_SkippedMarked;
    return;
  }
  if (tag == "OC" && properties && m_Repository) {
    std::shared_ptr<Resource> oc;
    try {
      oc = m_Repository->GetDocumentRepository().LoadPropertiesResource(properties, m_Repository);
    } catch (const std::exception&) {
    }
    if (oc) return BeginMarked(std::make_shared<BDCElement>(oc));
  }
  if (properties) BeginMarked(std::make_shared<BDCElement>(tag, *properties));
  else BeginMarked(std::make_shared<BDCElement>(tag, std::string()));
}

void PageElementSequenceBuilder::BeginMarkedContentWithProperties(const std::string& tag,
                                                                  const std::string& properties) {
  if (m_MarkedStack.size() >= kMaxMarkedContentDepth) {
    ++m_SkippedMarked;
    return;
  }
  if (tag == "OC") {
    if (auto oc = Find(properties, Resource::kProperties)) return BeginMarked(std::make_shared<BDCElement>(oc));
  }
  BeginMarked(std::make_shared<BDCElement>(tag, properties, KeptEntry(m_Repository, properties)));
}

void PageElementSequenceBuilder::EndMarkedContent() {
  if (m_SkippedMarked) {
    --m_SkippedMarked;
    return;
  }
  const bool textOpen = m_TextObject != nullptr;
  if (textOpen) EndText();
  if (!m_MarkedStack.empty()) {
    std::shared_ptr<PageElementSequence> parent = m_MarkedStack.back();
    m_MarkedStack.pop_back();
    parent->m_Elements.push_back(m_Target);
    m_Target = std::move(parent);
  }
  if (textOpen) TextWorkaround();
}

void PageElementSequenceBuilder::FinishSequence() {
  // Text without its ET is kept: viewers show it.
  if (m_TextObject) EndText();
  m_SkippedMarked = 0;
  while (!m_MarkedStack.empty()) EndMarkedContent();
}

}  // namespace Core
