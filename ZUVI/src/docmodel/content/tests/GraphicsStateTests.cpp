// Graphics-state dictionaries: what their readers take, what new ones are
// written with, what an inline one keeps when it is written anew, and gs
// applying them to the elements of loaded content. Runs in the builder's
// test binary, whose environment starts the document model for fonts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/ContentBuilder.h"
#include "content/Images.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/TextFont.h"
#include "functions/Function.h"
#include "resources/GraphicsState.h"
#include "resources/Repository.h"

namespace Core::testing {
namespace {

using GS = CGraphics_State;

// The generation is written as 0 whatever the reference holds, so this suits only objects of
// generation 0, such as those the fixtures add here. The result is spliced into dictionary text
// before that text is parsed.
std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

// Passes the parsed dictionary itself and no reference, which is what makes the state an inline
// one. The dictionary is freed on return, so each later check or save on the state runs without
// it.
std::shared_ptr<GS> LoadInline(ContentFixture& fx, const std::string& text) {
  std::unique_ptr<PDFObject> dict = fx.f.Parse(text);
  return fx.f.Repo().LoadGraphicsStateResource(dict.get(), nullptr);
}

// Builds the mask that GetEntrySet is compared with: entry e stands for the bit 1 << e. Because
// the whole mask is compared, an entry set by mistake fails a test just as a missing one does.
uint32_t Bits(std::initializer_list<GS::Entry> entries) {
  uint32_t bits = 0;
  for (GS::Entry e : entries) bits |= 1u << e;
  return bits;
}

// A type 2 function gives C0 + x^N * (C1 - C0), so with these values it returns x unchanged. It
// has the keys a function needs to load, and is short enough to stand inline wherever an entry
// takes a function.
const char* const kFunction = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

// Each row loads one inline dictionary and compares the full set of marked entries, then the
// values if the row has a check. The rows tell three outcomes apart: an entry left unmarked, an
// entry marked with its default, and an entry marked with the value read.
TEST(GraphicsStateDictionary, ReadersTakeWhatTheyAccept) {
  struct Case {
    std::string dict;
    // With 0 the dictionary must still load as a state, one that marks nothing.
    uint32_t bits;
    // Null where the entry set says all there is to say; the loop tests for that before calling
    // it.
    std::function<void(const GS&)> check;
  } cases[] = {
      // A number entry of another type is marked and applies the default.
      {"<< /LW /Thick /ML 4 >>", Bits({GS::kLineWidth, GS::kMiterLimit}),
       [](const GS& s) { EXPECT_EQ(s.GetLineWidth(), 1.0f); EXPECT_EQ(s.GetMiterLimit(), 4.0f); }},
      {"<< /LC 1.7 /LJ 2 >>", Bits({GS::kLineCap, GS::kLineJoin}),
       [](const GS& s) { EXPECT_EQ(s.GetLineCap(), LineCap_Round); EXPECT_EQ(s.GetLineJoin(), LineJoin_Bevel); }},
      {"<< /D [[3 2] 1] >>", Bits({GS::kDashPattern}),
       [](const GS& s) { EXPECT_EQ(s.GetDashPattern(), (std::vector<float>{3, 2})); EXPECT_EQ(s.GetDashPhase(), 1); }},
      {"<< /D [[3 /x 2] 1] >>", Bits({GS::kDashPattern}),
       [](const GS& s) { EXPECT_EQ(s.GetDashPattern(), (std::vector<float>{3, 2})); EXPECT_EQ(s.GetDashPhase(), 1); }},
      {"<< /D [[3 2]] >>", 0, nullptr},
      {"<< /D [5 1] >>", 0, nullptr},
      {"<< /RI /Foo >>", Bits({GS::kRenderingIntent}),
       [](const GS& s) { EXPECT_EQ(s.GetRenderingIntent(), RenderingIntent_RelativeColorimetric); }},
      {"<< /RI /Perceptual >>", Bits({GS::kRenderingIntent}),
       [](const GS& s) { EXPECT_EQ(s.GetRenderingIntent(), RenderingIntent_Perceptual); }},
      {"<< /OP true /op 1 /OPM 2 >>", Bits({GS::kOverPrintStroking, GS::kOverPrintMode}),
       [](const GS& s) { EXPECT_TRUE(s.GetOverPrintStroking()); EXPECT_EQ(s.GetOverPrintMode(), 2); }},
      {"<< /BM /ColorBurn >>", Bits({GS::kBlendMode}),
       [](const GS& s) { EXPECT_EQ(s.GetBlendMode(), 6); }},
      {"<< /BM [/ColorDodge /Multiply] >>", Bits({GS::kBlendMode}),
       [](const GS& s) { EXPECT_EQ(s.GetBlendMode(), 7); }},
      {"<< /BM [/Foo /Multiply] >>", Bits({GS::kBlendMode}),
       [](const GS& s) { EXPECT_EQ(s.GetBlendMode(), BlendMode_Normal); }},
      {"<< /BM [] >>", 0, nullptr},
      {"<< /SMask /None >>", Bits({GS::kSoftMask}), [](const GS& s) { EXPECT_FALSE(s.GetSoftMask()); }},
      {"<< /CA 1.5 /ca (x) >>", Bits({GS::kAlphaStroking}),
       [](const GS& s) { EXPECT_EQ(s.GetAlphaConstantStroking(), 1.5f); }},
      {"<< /FL 3 /SM 0.5 /SA true /AIS true /TK false >>",
       Bits({GS::kFlatness, GS::kSmoothness, GS::kStrokeAdjustment, GS::kAlphaSource, GS::kTextKnockout}),
       [](const GS& s) {
         // FL, SM, SA and AIS each have a field in GraphicsParams. TK has none, so it is the entry
         // that makes HoldsUnappliedEntries true at the end of this check.
         EXPECT_EQ(s.GetFlatness(), 3);
         EXPECT_EQ(s.GetSmoothness(), 0.5f);
         EXPECT_TRUE(s.GetStrokeAdjustment() && s.GetAlphaSource());
         EXPECT_FALSE(s.GetTextKnockout());
         EXPECT_TRUE(s.HoldsUnappliedEntries());
       }},
      // The transfer name Identity is no function and nothing left unapplied.
      {"<< /TR /Identity /TR2 /Default >>", 0,
       [](const GS& s) { EXPECT_FALSE(s.GetTransfer()); EXPECT_FALSE(s.HoldsUnappliedEntries()); }},
      // BG2 wins: a BG that would fail to load is never read.
      {std::string("<< /BG2 ") + kFunction + " /BG << /FunctionType 2 >> >>", Bits({GS::kBlackGeneration}),
       [](const GS& s) { EXPECT_TRUE(s.GetBlackGeneration()); EXPECT_TRUE(s.HoldsUnappliedEntries()); }},
      {std::string("<< /UCR ") + kFunction + " /TR " + kFunction + " >>", Bits({GS::kUnderColorRemoval, GS::kTransfer}),
       [](const GS& s) { EXPECT_TRUE(s.GetUnderColorRemoval() && s.GetTransfer()); }},
      // Every entry of a wrong type: only the number entries that mark
      // anyway and the soft mask are set.
      {"<< /LW (a) /ML [1] /LC /x /LJ true /D 5 /RI 3 /OP 1 /op /x /OPM /x /Font 5 /BG2 /Default /UCR 1 /TR 3 "
       "/FL /x /SM true /SA 0 /BM 5 /SMask 3 /CA /x /ca true /AIS 1 /TK 0 >>",
       Bits({GS::kLineWidth, GS::kMiterLimit, GS::kLineCap, GS::kLineJoin, GS::kSoftMask}),
       [](const GS& s) {
         // A string gives no width and a name gives no cap, so both marked entries read as their
         // defaults, 1 and butt. The number given for SMask marks the entry and leaves the mask
         // null, the same result as /None.
         EXPECT_EQ(s.GetLineWidth(), 1);
         EXPECT_EQ(s.GetLineCap(), LineCap_Butt);
         EXPECT_FALSE(s.GetSoftMask());
       }},
  };
  for (const Case& c : cases) {
    // A fixture for each row keeps the objects and resources of one dictionary from reaching the
    // next.
    ContentFixture fx;
    auto state = LoadInline(fx, c.dict);
    // A failure here ends the whole test, since the checks below need a state. Wrong entry types
    // alone must never make loading return null.
    ASSERT_TRUE(state) << c.dict;
    EXPECT_EQ(state->GetEntrySet(), c.bits) << c.dict;
    if (c.check) {
      // The checks run inside lambdas, so the trace adds the dictionary text to whatever they
      // report.
      SCOPED_TRACE(c.dict);
      c.check(*state);
    }
  }
}

// These entries need a font and a form as indirect objects of the file, which the table of plain
// dictionaries above cannot provide.
TEST(GraphicsStateDictionary, FontEntryAndSoftMask) {
  ContentFixture fx;
  const PDFObjectReference helvetica = fx.f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The Font array needs both a font and a size; with the font alone the entry stays unmarked.
  auto one = LoadInline(fx, "<< /Font [" + Ref(helvetica) + "] >>");
  EXPECT_FALSE(one->IsSet(GS::kFont));

  auto font = LoadInline(fx, "<< /Font [" + Ref(helvetica) + " 9] >>");
  ASSERT_TRUE(font->IsSet(GS::kFont));
  const CCore_Font f = font->GetFont();
  ASSERT_TRUE(f.GetFontResource());
  ASSERT_TRUE(f.GetFontResource()->GetReference());
  EXPECT_EQ(f.GetFontResource()->GetReference()->GetNumber(), helvetica.GetNumber());
  EXPECT_EQ(f.GetSize(), 9);
  // The font was reached through the state's dictionary and not through a name in a page's Font
  // resources, so there is no name to report.
  EXPECT_EQ(f.GetResourceName(), "");

  // A font that does not load leaves the entry set but changes no text state.
  auto missing = LoadInline(fx, "<< /Font [99 0 R 9] >>");
  ASSERT_TRUE(missing->IsSet(GS::kFont));
  // Both updates below work on this one object, and their order matters. The state with the
  // missing font goes first, while the text parameters still have no font, so that a font
  // appearing too early would show.
  TextParams text;
  missing->UpdateTextParams(text);
  EXPECT_FALSE(text.font.GetFontResource());
  font->UpdateTextParams(text);
  EXPECT_EQ(text.font.GetFontResource(), f.GetFontResource());
  EXPECT_EQ(text.font.GetSize(), 9);

  // A dictionary soft mask loads as the content layer's mask.
  const PDFObjectReference group = fx.f.AddStream("<< /Subtype /Form /BBox [0 0 1 1] >>", "0 g 0 0 1 1 re f");
  auto masked = LoadInline(fx, "<< /SMask << /S /Alpha /G " + Ref(group) + " >> >>");
  // GetSoftMask hands back a base type. The cast gives null for a missing mask as well as for one
  // of another class, and the assertion covers both.
  auto mask = std::dynamic_pointer_cast<SoftMask>(masked->GetSoftMask());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->m_Subtype, SoftMask::kAlpha);
  EXPECT_TRUE(mask->m_Source);
}

// Each row applies setters to a new state, saves it, and compares the dictionary found in the file
// with the expected text once parsed. Two rows set what cannot be written as given: blend mode 99
// comes out as Normal, and a font without a resource leaves no Font entry.
TEST(GraphicsStateDictionary, NewStatesWriteExactlyTheirSetEntries) {
  struct Case {
    const char* name;
    std::function<void(GS&)> set;
    const char* expected;
  } cases[] = {
      {"nothing", [](GS&) {}, "<< >>"},
      {"perceptual", [](GS& s) { s.SetRenderingIntent(RenderingIntent_Perceptual); }, "<< /RI /Perceptual >>"},
      {"absolute", [](GS& s) { s.SetRenderingIntent(RenderingIntent_AbsoluteColorimetric); },
       "<< /RI /AbsoluteColorimetric >>"},
      {"no mask", [](GS& s) { s.SetSoftMask(nullptr); }, "<< /SMask /None >>"},
      {"colour burn", [](GS& s) { s.SetBlendMode(BlendMode(6)); }, "<< /BM /ColorBurn >>"},
      {"mode outside the table", [](GS& s) { s.SetBlendMode(BlendMode(99)); }, "<< /BM /Normal >>"},
      {"font", [](GS& s) { s.SetFont(CCore_Font()); }, "<< >>"},
      {"all the rest",
       [](GS& s) {
         s.SetLineWidth(2);
         s.SetMiterLimit(3);
         s.SetLineCap(LineCap_Square);
         s.SetLineJoin(LineJoin_Round);
         s.SetDashPattern({3, 2}, 1);
         s.SetOverPrintStroking(true);
         // An entry set to false is still a set entry, so /op false has to appear in the output.
         // Leaving it out would hand the choice to whatever state was in force before.
         s.SetOverPrintNonStroking(false);
         s.SetOverPrintMode(1);
         s.SetFlatness(5);
         s.SetSmoothness(0.25f);
         s.SetStrokeAdjustment(true);
         s.SetAlphaConstantStroking(0.5f);
         // An alpha above 1 is written as given and not clamped, matching the reader, which takes
         // /CA 1.5 as 1.5.
         s.SetAlphaConstantNonStroking(1.5f);
         s.SetAlphaSource(false);
         s.SetTextKnockout(false);
       },
       "<< /LW 2.0 /ML 3.0 /LC 2 /LJ 1 /D [[3.0 2.0] 1.0] /OP true /op false /OPM 1 /FL 5.0 /SM 0.25 /SA true "
       "/CA 0.5 /ca 1.5 /AIS false /TK false >>"},
  };
  for (const Case& c : cases) {
    ContentFixture fx;
    GS state;
    c.set(state);
    // Save returns an object the caller must free, hence the unique_ptr. What it returns is a
    // reference, and the dictionary itself is then looked up in the file.
    std::unique_ptr<PDFObject> ref(state.Save(fx.f.Repo(), nullptr));
    ASSERT_TRUE(ref && ref->GetType() == PDF_Obj_Reference) << c.name;
    std::unique_ptr<PDFObject> expected = fx.f.Parse(c.expected);
    const PDFObject* written = ref->GetDirectObj(fx.f.File());
    EXPECT_TRUE(written && written->IsEqual(expected.get())) << c.name;
    // Written once: a second save names the same object.
    std::unique_ptr<PDFObject> again(state.Save(fx.f.Repo(), nullptr));
    // Equal references name the same object number, so saving twice does not add a second copy of
    // the dictionary.
    EXPECT_TRUE(again && again->IsEqual(ref.get())) << c.name;
  }
}

// Covers the two ways a loaded state is saved. An inline one becomes a new object holding all its
// entries, while one loaded through a reference gives back that reference and leaves the object
// alone.
TEST(GraphicsStateDictionary, SavingKeepsWhatTheWritersDoNotWrite) {
  ContentFixture fx;
  // An inline state is written anew, with the entries no writer writes.
  const std::string kept = std::string("/Font [999 0 R 9] /TR ") + kFunction;
  auto inlined = LoadInline(fx, "<< " + kept + " /CA 0.5 /SMask /None >>");
  std::unique_ptr<PDFObject> ref(inlined->Save(fx.f.Repo(), nullptr));
  ASSERT_TRUE(ref && ref->GetType() == PDF_Obj_Reference);
  std::unique_ptr<PDFObject> expected = fx.f.Parse("<< " + kept + " /CA 0.5 /SMask /None >>");
  // Comparing whole dictionaries catches a dropped entry and also an extra one.
  EXPECT_TRUE(ref->GetDirectObj(fx.f.File())->IsEqual(expected.get()));

  // An indirect one is its reference, unchanged by later setters.
  const PDFObjectReference gs = fx.f.Add("<< /LW 2 /D [[1 1] 0] >>");
  // Passing the reference in place of a parsed dictionary is what makes this state an indirect
  // one.
  auto indirect = fx.f.Repo().LoadGraphicsStateResource(&gs, nullptr);
  // Were the setter to reach the file, the object compared below would hold /LW 7 in place of /LW
  // 2.
  indirect->SetLineWidth(7);
  ref.reset(indirect->Save(fx.f.Repo(), nullptr));
  ASSERT_TRUE(ref && ref->IsEqual(&gs));
  std::unique_ptr<PDFObject> original = fx.f.Parse("<< /LW 2 /D [[1 1] 0] >>");
  EXPECT_TRUE(fx.f.File().GetObjByID(gs.GetNumber())->IsEqual(original.get()));

  // Reloading reads the dash array again rather than adding to it.
  indirect->Unload();
  // Unload has to come first, so that Reload reads the object afresh. Appending to the old array
  // would give 1 1 1 1, and keeping the setter's value would leave the width at 7.
  indirect->Reload(fx.f.Repo());
  EXPECT_EQ(indirect->GetDashPattern(), (std::vector<float>{1, 1}));
  EXPECT_EQ(indirect->GetLineWidth(), 2);
}

// A page whose resources name graphics states and a font.
struct GsPage : ContentFixture {
  // $F names the font, $G a form, $S an indirect state holding `shared`.
  explicit GsPage(const std::string& states, const std::string& shared = "<< >>")
      : helvetica(f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")) {
    // The objects are added before the text is put together, because the placeholders are replaced
    // by object numbers that exist only once the objects do.
    const PDFObjectReference group = f.AddStream("<< /Subtype /Form /BBox [0 0 1 1] >>", "0 g 0 0 1 1 re f");
    const PDFObjectReference state = f.Add(shared);
    std::string s = states;
    // Replaces every occurrence of each placeholder: if the font is object 5, "[$F 9]" becomes "[5
    // 0 R 9]". The inner loop ends because a replacement holds no dollar sign. Only `states` is
    // treated this way; `shared` is parsed as it was passed.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"$F", Ref(helvetica)}, {"$G", Ref(group)},
                                   {"$S", Ref(state)}})
      for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
    // Kept in a member, so the dictionary outlives the constructor and is still there when a test
    // loads content.
    resources = f.Parse("<< /Font << /F1 " + Ref(helvetica) + " >> /ExtGState << " + s + " >> >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }
  // Stores the content as a stream of the file and loads it against the page, whose resources give
  // meaning to the names that gs uses.
  std::shared_ptr<PageElementSequence> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    return PageElementSequence::Load(&ref, page);
  }
  PDFObjectReference helvetica;
  std::unique_ptr<PDFObject> resources;
};

// The cast is unchecked, so element i must be a path; only the index is checked, by at(). The
// result refers into the sequence, which has to stay alive while it is used.
const GraphicsParams& PathParams(const PageElementSequence& s, size_t i) {
  return static_cast<const VectorImage&>(*s.m_Elements.at(i)).m_Params;
}

TEST(GraphicsStateDictionary, GsAppliesItsEntriesToTheElements) {
  // /A holds entries that have a field in GraphicsParams, /K a width of the wrong type, and /T a
  // font and its size.
  GsPage p("/A << /LW 3 /LC 1 /D [[2 1] 4] /RI /Saturation /CA 0.25 /ca 0.5 /BM /Multiply /OP true /OPM 1 "
           "/SA true /AIS true /FL 2 /SM 0.1 >> /K << /LW /Thick >> /T << /Font [$F 9] /TK true >>");
  // Makes three elements: a filled box, a stroked box and a text. The q and Q confine /K to the
  // stroked box. The text has no Tf of its own, so its font can only come from /T.
  auto s = p.Load("/A gs 0 0 1 1 re f q /K gs 0 0 1 1 re S Q BT /T gs (x) Tj ET");
  EXPECT_FALSE(s->IsIncomplete());
  ASSERT_EQ(s->m_Elements.size(), 3u);
  const GraphicsParams& a = PathParams(*s, 0);
  EXPECT_EQ(a.lineWidth, 3);
  EXPECT_EQ(a.lineCap, LineCap_Round);
  EXPECT_EQ(a.dashPattern, (std::vector<float>{2, 1}));
  EXPECT_EQ(a.dashPhase, 4);
  EXPECT_EQ(a.renderingIntent, RenderingIntent_Saturation);
  EXPECT_EQ(a.alphaConstantStroking, 0.25f);
  EXPECT_EQ(a.alphaConstantNonStroking, 0.5f);
  EXPECT_EQ(a.blendMode, BlendMode_Multiply);
  EXPECT_TRUE(a.overPrintStroking && a.strokeAdjustment && a.alphaSource);
  EXPECT_EQ(a.overPrintMode, 1);
  EXPECT_EQ(a.flatness, 2);
  // 0.1 has no exact binary form, so this comparison allows for rounding; 0.25 and 0.5 above are
  // exact and need no such allowance.
  EXPECT_FLOAT_EQ(a.smoothness, 0.1f);
  // /Thick marks the width, which then applies its default.
  EXPECT_EQ(PathParams(*s, 1).lineWidth, 1);
  // The Font entry selects the font at its size.
  const auto& text = static_cast<TextObject&>(*s->m_Elements[2]);
  ASSERT_EQ(text.m_Phrases.size(), 1u);
  const CCore_Font& font = text.m_Phrases[0]->m_TextParams.font;
  ASSERT_TRUE(font.GetFontResource());
  ASSERT_TRUE(font.GetFontResource()->GetReference());
  EXPECT_EQ(font.GetFontResource()->GetReference()->GetNumber(), p.helvetica.GetNumber());
  EXPECT_EQ(font.GetSize(), 9);

  // What gs set is written back.
  ParamsStack fresh;
  CMemory_Output_Buffer out;
  // The writer starts from a default stack, so what /A changed has to be written out and cannot be
  // taken as already in force.
  s->Save(out, p.page, fresh, p.f.File());
  const std::string written = out.String();
  EXPECT_NE(written.find("3 w\n"), std::string::npos) << written;
  // The writer puts a space after each dash length, the last one included, hence the gap before
  // the bracket.
  EXPECT_NE(written.find("[2 1 ]4 d\n"), std::string::npos) << written;
  // Alpha and blend mode have no operator of their own in content, so they can be written only
  // through a graphics state.
  EXPECT_NE(written.find(" gs\n"), std::string::npos) << written;
  EXPECT_NE(written.find(" 9 Tf"), std::string::npos) << written;
}

TEST(GraphicsStateDictionary, SoftMaskTakesTheMatrixOfEachApplication) {
  GsPage p("/M << /SMask << /S /Luminosity /G $G >> >> /N << /SMask /None >>");
  // The second cm moves by 5 inside a space already scaled by 2, so the second mask sits at 5 * 2
  // = 10. Both applications use the same state, /M, and differ only in the matrix current at the
  // time.
  auto s = p.Load("2 0 0 2 0 0 cm /M gs 0 0 1 1 re f 1 0 0 1 5 0 cm /M gs 0 0 1 1 re f /N gs 0 0 1 1 re f");
  ASSERT_EQ(s->m_Elements.size(), 3u);
  const auto& first = PathParams(*s, 0).softMask;
  const auto& second = PathParams(*s, 1).softMask;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->m_Matrix, Math::Matrix(2, 0, 0, 2, 0, 0));
  EXPECT_EQ(second->m_Matrix, Math::Matrix(2, 0, 0, 2, 10, 0));
  // The state's own mask is left as loaded.
  auto state = std::dynamic_pointer_cast<GS>(p.page->GetResource("M", Resource::kExtGState));
  ASSERT_TRUE(state);
  // Each application must give the element a mask of its own. If gs stored the matrix in the
  // state's mask, the second use of /M would also move the mask of the first element.
  EXPECT_TRUE(std::dynamic_pointer_cast<SoftMask>(state->GetSoftMask())->m_Matrix.IsIdentity());
  // SMask /None turns the mask off.
  EXPECT_FALSE(PathParams(*s, 2).softMask);
}

// Entries no parameter holds (functions, halftones, text knockout, newer
// keys, in inline and shared states alike) no longer keep the page as read:
// the elements carry them, and the content written anew applies them again
// in a state of its own, the later of two states winning a key.
TEST(GraphicsStateDictionary, EntriesTheParametersCannotHoldTravelWithTheElementsAndAreWrittenBack) {
  const struct Case {
    const char* states;
    // The text of the object that $S refers to; rows that use no $S leave it empty.
    const char* shared;
    const char* content;
    std::vector<std::string> keys;  // the carried keys written back
  } cases[] = {
      {"/G << /TR << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /LW 2 >>", "<< >>", "/G gs",
       {"TR"}},
      {"/G << /HT << /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >> >>", "<< >>", "/G gs", {"HT"}},
      {"/G << /TK false >>", "<< >>", "/G gs", {"TK"}},
      {"/G $S", "<< /Type /ExtGState /RI /Perceptual /UseBlackPtComp /ON >>", "/G gs", {"UseBlackPtComp"}},
      {"/G << /TR2 /Default >> /H $S", "<< /Type /ExtGState /Name /R4 /BG /Default >>", "/G gs /H gs",
       {"TR2", "BG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.states);
    GsPage p(c.states, c.shared);
    auto s = p.Load(std::string(c.content) + " 0 0 1 1 re f");
    EXPECT_FALSE(s->IsIncomplete());
    ASSERT_EQ(s->m_Elements.size(), 1u);
    const GraphicsParams& params = PathParams(*s, 0);
    ASSERT_TRUE(params.carried);
    // The count is exact, so entries that a parameter does hold must not be carried as well: /LW 2
    // in the first row and /RI in the fourth add nothing to it.
    EXPECT_EQ(params.carried->Count(), c.keys.size());
    ParamsStack fresh;
    CMemory_Output_Buffer out;
    s->Save(out, p.page, fresh, p.f.File());
    const std::string written = out.String();
    // Cuts the state's name out of the written content, between the last slash before the operator
    // and the operator itself. For "/Gs1 gs" the slash is at 0 and the space at 4, which gives 4 -
    // 0 - 1 = 3 characters, "Gs1".
    const size_t gs = written.find(" gs\n");
    ASSERT_NE(gs, std::string::npos) << written;
    const size_t slash = written.rfind('/', gs);
    ASSERT_NE(slash, std::string::npos) << written;
    // Saving the content registers the new state with the page, so the name written must lead back
    // to it there.
    auto state = p.page->GetResource(written.substr(slash + 1, gs - slash - 1), Resource::kExtGState);
    ASSERT_TRUE(state) << written;
    std::unique_ptr<PDFObject> ref(state->Save(p.f.Repo(), nullptr));
    ASSERT_TRUE(ref);
    const PDFObjectDict* dict = ref->GetDirect<PDFObjectDict>(p.f.File());
    ASSERT_TRUE(dict);
    for (const std::string& key : c.keys) EXPECT_TRUE(dict->Find(key.c_str())) << key << " in " << written;
    // Type and Name describe the dictionary they were read from and set nothing, so they are
    // neither counted nor copied into the new state.
    EXPECT_FALSE(dict->Find("Type"));
    EXPECT_FALSE(dict->Find("Name"));
  }
  // The later state's value wins, and a second element under the same
  // states shares the carried entries: no second state is written.
  GsPage p("/G << /TR /Identity >> /H << /TR /Default >>");
  // Both states set TR with no q or Q between them, so the entries carried by the boxes have to be
  // merged in the order of the gs operators.
  auto s = p.Load("/G gs /H gs 0 0 1 1 re f 0 0 2 2 re f");
  ASSERT_EQ(s->m_Elements.size(), 2u);
  const GraphicsParams& first = PathParams(*s, 0);
  ASSERT_TRUE(first.carried);
  const auto* tr = first.carried->FindDirectP<PDFObjectName>(p.f.File(), "TR");
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->GetName(), "Default");
  // Compares the pointers and not the contents: both boxes hold the very same object.
  EXPECT_EQ(PathParams(*s, 1).carried, first.carried);
  ParamsStack fresh;
  CMemory_Output_Buffer out;
  s->Save(out, p.page, fresh, p.f.File());
  const std::string written = out.String();
  // Equal first and last positions rule out a second gs; the second box is drawn under the state
  // already set for the first.
  EXPECT_EQ(written.find(" gs\n"), written.rfind(" gs\n")) << written;
}

}  // namespace
}  // namespace Core::testing
