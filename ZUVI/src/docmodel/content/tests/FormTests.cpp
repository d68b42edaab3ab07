// Form XObjects: their content loaded into an element tree with their own or
// inherited resources, and written anew from it when changed or when a save
// discards metadata. Runs in the builder's test binary, whose environment
// starts the document model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/ImageResolution.h"
#include "content/Images.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "resources/Color.h"
#include "resources/Image.h"
#include "content/VectorImage.h"
#include "file/SaveContext.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core::testing {
namespace {

std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

class DiscardMetadata : public ISaveContext {
 public:
  bool IsCancelled() override { return false; }
  bool GetOptSaveSettings(SOptSaveSettings* settings) override {
    settings->removalFlags = SOptSaveSettings::RemoveMetadata;
    return true;
  }
};

// A page whose resources hold a graphics state A, a font and one form Fm0.
struct FormPage : ContentFixture {
  // form: the form's dictionary without its braces; its content.
  FormPage(const std::string& form, const std::string& content) {
    const PDFObjectReference gs = f.Add("<< /CA 0.5 >>");
    const PDFObjectReference font = f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const PDFObjectReference formRef = f.AddStream("<< /Subtype /Form " + form + " >>", content);
    formNumber = formRef.GetNumber();
    resources = f.Parse("<< /ExtGState << /A " + Ref(gs) + " >> /Font << /F1 " + Ref(font) +
                        " >> /XObject << /Fm0 " + Ref(formRef) + " >> >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }
  std::shared_ptr<PageElementSequence> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    return PageElementSequence::Load(&ref, page);
  }
  std::shared_ptr<XObjectForm> Form() {
    return std::dynamic_pointer_cast<XObjectForm>(page->GetResource("Fm0", Resource::kXObject));
  }
  // The stream a save of the form names.
  const PDFObjectStream* Saved(XObjectForm& form, ISaveContext* context = nullptr) {
    std::unique_ptr<PDFObject> ref(form.Save(f.Repo(), context));
    saved = ref ? ReferenceOf(ref.get())->GetNumber() : 0;
    const PDFObject* o = ref ? ref->GetDirectObj(f.File()) : nullptr;
    return o && o->GetType() == PDF_Obj_Stream ? static_cast<const PDFObjectStream*>(o) : nullptr;
  }
  uint32_t formNumber = 0;
  uint32_t saved = 0;
  std::unique_ptr<PDFObject> resources;
};

TEST(FormXObject, WithoutResourcesDrawsWithTheParentsAndGetsItsOwn) {
  FormPage p("/BBox [0 0 10 10]", "/A gs 0 0 5 5 re f");
  auto form = p.Form();
  ASSERT_TRUE(form && form->GetSequence());
  EXPECT_TRUE(form->IsModified());
  const auto& path = static_cast<VectorImage&>(*form->GetSequence()->m_Elements.at(0));
  EXPECT_EQ(path.m_Params.alphaConstantStroking, 0.5f);

  const PDFObjectStream* written = p.Saved(*form);
  ASSERT_TRUE(written);
  EXPECT_NE(p.saved, p.formNumber);
  const auto* res = written->GetDict()->FindDirectP<PDFObjectDict>(p.f.File(), "Resources");
  ASSERT_TRUE(res);
  // Only what the content uses: a graphics state, no font, no XObject.
  EXPECT_TRUE(res->Find("ExtGState"));
  EXPECT_FALSE(res->Find("Font"));
  EXPECT_FALSE(res->Find("XObject"));
  EXPECT_FALSE(written->GetDict()->Find("Matrix"));
  EXPECT_FALSE(form->IsModified());
  // Written: the next save names that object.
  p.Saved(*form);
  EXPECT_EQ(p.saved, uint32_t(form->GetReference()->GetNumber()));
}

// A form's content is drawn in the state of its Do: its colours stay unset
// until it sets them, and a rewrite writes every colour it set, black
// included, so that the form draws as before. A page's content starts black.
TEST(FormXObject, ColoursUnsetUntilSetAndWrittenAgain) {
  const auto black = Color::CreateGray(0), red = Color::CreateRgb(1, 0, 0);
  struct Case {
    const char* content;
    std::vector<std::pair<std::shared_ptr<Color>, std::shared_ptr<Color>>> paths;  // fill, stroke
  };
  const Case cases[] = {
      {"0 0 5 5 re f 0 g 1 1 2 2 re f 1 0 0 RG 0 0 1 1 re S", {{nullptr, nullptr}, {black, nullptr}, {black, red}}},
      {"0 g 1 1 2 2 re f 1 0 0 RG 0 0 1 1 re S", {{black, nullptr}, {black, red}}},
  };
  auto same = [](const std::shared_ptr<Color>& got, const std::shared_ptr<Color>& want) {
    return want ? got && got->IsEqual(want) : !got;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    FormPage p("/BBox [0 0 10 10] /Resources << >>", c.content);
    auto check = [&](const PageElementSequence& sequence, const char* what) {
      ASSERT_EQ(sequence.m_Elements.size(), c.paths.size()) << what;
      for (size_t k = 0; k < c.paths.size(); ++k) {
        const auto& params = static_cast<const VectorImage&>(*sequence.m_Elements[k]).m_Params;
        EXPECT_TRUE(same(params.fillColor, c.paths[k].first)) << what << ": fill of path " << k;
        EXPECT_TRUE(same(params.strokeColor, c.paths[k].second)) << what << ": stroke of path " << k;
      }
    };
    auto form = p.Form();
    ASSERT_TRUE(form && form->GetSequence());
    check(*form->GetSequence(), "read");
    form->SetModified(true);
    const PDFObjectStream* written = p.Saved(*form);
    ASSERT_TRUE(written);
    check(*PageElementSequence::Load(written, p.page, true), "written and read again");
    const auto page = p.Load(c.content);
    ASSERT_FALSE(page->m_Elements.empty());
    EXPECT_TRUE(same(static_cast<const VectorImage&>(*page->m_Elements[0]).m_Params.fillColor, black));
  }
}

// The line state of a form's content is unset until the content sets it,
// through its operators or a graphics state, and a q/Q level gives back what
// it found; a rewrite writes every parameter the content set, a default
// included. The writing reopens no q/Q level, so what was unset again after
// one is written as the default it reads as. A page's content sets them all.
TEST(FormXObject, LineStateUnsetUntilSetAndWrittenAgain) {
  const uint32_t all = kInheritsLineState;
  const char* content =
      "0 0 5 5 re S 1 w 0 J 0 0 5 5 re S q [2 1] 0 d 10 M 0 0 5 5 re S Q 0 j 0 0 5 5 re S /A gs 0 0 5 5 re S";
  const uint32_t read[] = {all, all & ~(kInheritsLineWidth | kInheritsLineCap), kInheritsLineJoin,
                           kInheritsMiterLimit | kInheritsDash, kInheritsMiterLimit | kInheritsDash};
  const uint32_t rewritten[] = {read[0], read[1], read[2], 0, 0};
  const size_t dashes[] = {0, 0, 2, 0, 0};
  FormPage p("/BBox [0 0 10 10] /Resources << /ExtGState << /A << /LW 1 >> >> >>", content);
  auto check = [&](const PageElementSequence& sequence, const uint32_t* paths, const char* what) {
    ASSERT_EQ(sequence.m_Elements.size(), std::size(read)) << what;
    for (size_t k = 0; k < std::size(read); ++k) {
      const auto& params = static_cast<const VectorImage&>(*sequence.m_Elements[k]).m_Params;
      EXPECT_EQ(params.inherited & all, paths[k]) << what << ": path " << k;
      EXPECT_EQ(params.lineWidth, 1.0f) << what << ": path " << k;
      EXPECT_EQ(params.dashPattern.size(), dashes[k]) << what << ": path " << k;
    }
  };
  auto form = p.Form();
  ASSERT_TRUE(form && form->GetSequence());
  check(*form->GetSequence(), read, "read");
  form->SetModified(true);
  const PDFObjectStream* written = p.Saved(*form);
  ASSERT_TRUE(written);
  check(*PageElementSequence::Load(written, p.page, true), rewritten, "written and read again");
  const auto page = p.Load(content);
  ASSERT_FALSE(page->m_Elements.empty());
  for (const auto& element : page->m_Elements)
    EXPECT_EQ(static_cast<const VectorImage&>(*element).m_Params.inherited, 0u);
}

// A form's text takes the text parameters it has not set from its Do. The
// form notes which ones its text takes (a q/Q level gives back what it
// found, TD sets the leading); a Do where one of them differs from its
// default reads the content again in the state there, for drawing, while
// the form's own tree stays as read.
TEST(FormXObject, TextTakesTheTextStateOfItsDo) {
  const std::string page = "q BT /F1 12 Tf ET 3 Tc 14 TL 2 Tr /Fm0 Do Q /Fm0 Do";
  struct Case {
    const char* content;
    uint32_t takes;
    bool readAtDo;
  };
  const Case cases[] = {
      {"BT 2 5 Td (a b) Tj T* (c) Tj ET", kInheritsTextState, true},
      {"q 2 Tc 4 Tr Q BT /F1 9 Tf 2 5 Td (a) Tj ET", kTextShowingParams & ~kInheritsFont, true},
      {"BT /F1 9 Tf 0 Tc 2 Tr 2 5 TD (a) Tj T* (b) Tj ET", kTextShowingParams & ~(kInheritsFont | kInheritsCharSpacing |
                                                                                  kInheritsRenderMode), false},
      {"0 0 5 5 re f", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    FormPage p("/BBox [0 0 10 10]", c.content);
    auto form = p.Form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetTextInherited(), c.takes);
    const auto sequence = p.Load(page);
    ASSERT_EQ(sequence->m_Elements.size(), 2u);
    const auto& atDo = static_cast<const RasterImage&>(*sequence->m_Elements[0]);
    const auto& atDefaults = static_cast<const RasterImage&>(*sequence->m_Elements[1]);
    EXPECT_FALSE(atDefaults.m_ContentAtDo);
    ASSERT_EQ(atDo.m_ContentAtDo != nullptr, c.readAtDo);
    if (!c.readAtDo) continue;
    ASSERT_EQ(atDo.m_ContentAtDo->m_Elements.size(), 1u);
    const auto& text = static_cast<const TextObject&>(*atDo.m_ContentAtDo->m_Elements[0]);
    ASSERT_FALSE(text.m_Phrases.empty());
    const TextParams& first = text.m_Phrases.front()->m_TextParams;
    EXPECT_EQ(first.charSpacing, 3.0f);
    EXPECT_EQ(first.renderMode, 2);
    EXPECT_EQ(first.leading, 14.0f);
    EXPECT_EQ(first.font.GetSize(), c.takes & kInheritsFont ? 12.0f : 9.0f);
    if (c.takes & kInheritsLeading) {
      // The second line lies one inherited leading below the first.
      ASSERT_EQ(text.m_Phrases.size(), 2u);
      EXPECT_EQ(text.m_Phrases.back()->GetTextStateMatrix().F() - first.textMatrix.F(), -14.0f);
    }
  }
}

// The content read at each Do of the page, in order, and the first phrase's
// character spacing there.
std::vector<std::shared_ptr<PageElementSequence>> ContentsAtDo(const PageElementSequence& page) {
  std::vector<std::shared_ptr<PageElementSequence>> contents;
  for (const auto& element : page.m_Elements)
    if (const auto* placed = dynamic_cast<const RasterImage*>(element.get())) contents.push_back(placed->m_ContentAtDo);
  return contents;
}
float FirstCharSpacing(const PageElementSequence& content) {
  for (const auto& element : content.m_Elements)
    if (const auto* text = dynamic_cast<const TextObject*>(element.get()); text && !text->m_Phrases.empty())
      return text->m_Phrases.front()->m_TextParams.charSpacing;
  ADD_FAILURE() << "no text in the content";
  return -1;
}

// Do's in one text state share the content read there, whatever lies
// between them; any difference in the state, the font's size included,
// reads it again. The form keeps a few states: one placed in 10,000 reads
// the oldest again, while the newest is still shared.
TEST(FormXObject, DosInOneTextStateShareTheContentReadThere) {
  FormPage p("/BBox [0 0 10 10]", "BT (a) Tj ET");
  const auto contents = ContentsAtDo(*p.Load(
      "BT /F1 12 Tf ET 3 Tc /Fm0 Do /Fm0 Do 4 Tc /Fm0 Do 3 Tc q 0 0 1 1 re f /Fm0 Do Q "
      "BT /F1 9 Tf ET /Fm0 Do BT /F1 12 Tf ET 3 Tc 14 TL /Fm0 Do"));
  ASSERT_EQ(contents.size(), 6u);
  for (const auto& content : contents) ASSERT_TRUE(content);
  EXPECT_EQ(contents[1], contents[0]);
  EXPECT_EQ(contents[3], contents[0]);
  EXPECT_NE(contents[2], contents[0]);
  EXPECT_NE(contents[4], contents[0]);
  EXPECT_NE(contents[5], contents[0]);
  const float spacing[] = {3, 3, 4, 3, 3, 3};
  for (size_t k = 0; k < contents.size(); ++k) EXPECT_EQ(FirstCharSpacing(*contents[k]), spacing[k]) << "Do " << k;

  constexpr int kStates = 10000;
  std::string page = "BT /F1 12 Tf ET";
  for (int k = 1; k <= kStates; ++k) page += " " + std::to_string(k) + " Tc /Fm0 Do";
  page += " 1 Tc /Fm0 Do " + std::to_string(kStates) + " Tc /Fm0 Do";
  const auto many = ContentsAtDo(*p.Load(page));
  ASSERT_EQ(many.size(), size_t(kStates) + 2);
  for (int k = 0; k < kStates; ++k) {
    ASSERT_TRUE(many[size_t(k)]);
    ASSERT_EQ(FirstCharSpacing(*many[size_t(k)]), float(k + 1)) << "Do " << k;
  }
  ASSERT_TRUE(many[kStates] && many[kStates + 1]);
  EXPECT_NE(many[kStates], many[0]);
  EXPECT_EQ(FirstCharSpacing(*many[kStates]), 1.0f);
  EXPECT_EQ(many[kStates + 1], many[kStates - 1]);
}

// Reads of contents that draw a form in one text state, in the same font,
// share what the form's content read there while it is held, though the read
// that made it, and the hold on the font it read in, went with its content.
TEST(FormXObject, ReadsInOneTextStateShareTheContentAtDoAcrossContents) {
  FormPage p("/BBox [0 0 10 10]", "BT /F1 9 Tf (a) Tj ET");
  const std::string page = "BT /F1 12 Tf ET 3 Tc /Fm0 Do";
  auto first = ContentsAtDo(*p.Load(page));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(first[0]);
  const auto second = ContentsAtDo(*p.Load("q 0 0 1 1 re f Q " + page));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].get(), first[0].get());
  const std::shared_ptr<PageElementSequence> held = first[0];
  first.clear();
  const auto third = ContentsAtDo(*p.Load(page));
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].get(), held.get());
  EXPECT_EQ(FirstCharSpacing(*third[0]), 3.0f);
}

// An object of the fixture's file whose number is known before its stream is
// written, so that streams can name each other.
struct ObjectSlot {
  explicit ObjectSlot(ResourceFile& file) : f(file), ref(file.Add("null")) {}
  void Fill(const std::string& dict, const std::string& data) {
    auto* stream = new PDFObjectStream(ToByteString(data));
    std::unique_ptr<PDFObject> d = f.Parse(dict);
    for (const auto& [key, value] : static_cast<PDFObjectDict*>(d.get())->Entries()) stream->GetDict()->Put(key, *value);
    f.File().ChangeIndirectObject(ref.GetNumber(), stream);
  }
  std::string Ref() const { return std::to_string(ref.GetNumber()) + " 0 R"; }
  ResourceFile& f;
  PDFObjectReference ref;
};

// Forms that draw each other, or themselves through a pattern's cell, in a
// text state: the loads end, and what a load built while a caller's load of
// the same form was running (which leaves that inner Do without its content)
// is not handed to a later Do in the same state, which reads it whole.
TEST(FormXObject, FormsDrawingEachOtherInATextStateReadWhole) {
  ContentFixture c;
  ObjectSlot a(c.f), b(c.f), pattern(c.f), self(c.f);
  const std::string font = "/Font << /F1 " + Ref(c.f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")) + " >>";
  a.Fill("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /B " + b.Ref() + " >> >> >>",
         "BT (a) Tj ET /B Do");
  b.Fill("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /A " + a.Ref() + " >> >> >>",
         "BT (b) Tj ET /A Do");
  pattern.Fill("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
               "/Resources << /XObject << /S " + self.Ref() + " >> >> >>",
               "2 Tc /S Do");
  self.Fill("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Pattern << /P " + pattern.Ref() + " >> >> >>",
            "/Pattern cs /P scn 0 0 10 10 re f BT (s) Tj ET");
  std::unique_ptr<PDFObject> resources = c.f.Parse("<< " + font + " /XObject << /A " + a.Ref() + " /B " + b.Ref() +
                                                   " /S " + self.Ref() + " >> >>");
  c.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  const PDFObjectReference content = c.f.AddStream("<< >>", "BT /F1 12 Tf ET 3 Tc /B Do /A Do /S Do /S Do");
  const auto contents = ContentsAtDo(*PageElementSequence::Load(&content, c.page));
  ASSERT_EQ(contents.size(), 4u);
  for (const auto& at : contents) ASSERT_TRUE(at);
  // A at 3 Tc, read inside B's read at 3 Tc, met B loading: its B has no
  // content of its own there. The page's own Do of A reads B in it.
  const auto inner = ContentsAtDo(*contents[0]);
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_TRUE(inner[0]);
  EXPECT_EQ(FirstCharSpacing(*inner[0]), 3.0f);
  EXPECT_FALSE(ContentsAtDo(*inner[0]).at(0));
  const auto outer = ContentsAtDo(*contents[1]);
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_TRUE(outer[0]) << "the page's A took the content A got inside B";
  EXPECT_EQ(FirstCharSpacing(*outer[0]), 3.0f);
  for (size_t k = 0; k < contents.size(); ++k) EXPECT_EQ(FirstCharSpacing(*contents[k]), 3.0f) << "Do " << k;
}

TEST(FormXObject, DictionaryEntriesOnRewrite) {
  struct Case {
    const char* dict;
    const char* expectGroup;  // the written Group, or null for none
    const char* expectMatrix;
  } cases[] = {
      {"/BBox [0 0 10 10] /Matrix [1 0 0 1 0 0] /Resources << >>", nullptr, nullptr},
      {"/BBox [0 0 10 10] /Matrix [0 1 -1 0 0 0] /Resources << >>", nullptr, "[0.0 1.0 -1.0 0.0 0.0 0.0]"},
      {"/BBox [0 0 10 10] /Group << /S /Transparency /I false /K true >> /Resources << >>",
       "<< /S /Transparency /K true >>", nullptr},
      {"/BBox [0 0 10 10] /Group << /I true >> /Resources << >>", "<< /S /Transparency /I true >>", nullptr},
  };
  for (const Case& c : cases) {
    FormPage p(c.dict, "0 0 1 1 re f");
    auto form = p.Form();
    ASSERT_TRUE(form) << c.dict;
    form->SetModified(true);
    const PDFObjectStream* written = p.Saved(*form);
    ASSERT_TRUE(written) << c.dict;
    const PDFObject* group = written->GetDict()->Find("Group");
    if (c.expectGroup) {
      std::unique_ptr<PDFObject> expected = p.f.Parse(c.expectGroup);
      EXPECT_TRUE(group && group->IsEqual(expected.get())) << c.dict;
    } else {
      EXPECT_FALSE(group) << c.dict;
    }
    const PDFObject* matrix = written->GetDict()->Find("Matrix");
    if (c.expectMatrix) {
      std::unique_ptr<PDFObject> expected = p.f.Parse(c.expectMatrix);
      EXPECT_TRUE(matrix && matrix->IsEqual(expected.get())) << c.dict;
    } else {
      EXPECT_FALSE(matrix) << c.dict;
    }
    EXPECT_FALSE(written->GetDict()->Find("FormType")) << c.dict;
  }
}

TEST(FormXObject, UnchangedFormsKeepTheirObjectUnlessMetadataIsDiscarded) {
  FormPage p("/BBox [0 0 10 10] /Resources << >> /Metadata 99 0 R /StructParents 4 /FormType 1 "
             "/PieceInfo << /App << /Private 1 >> >>",
             "0 0 1 1 re f");
  auto form = p.Form();
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->IsModified());
  p.Saved(*form);
  EXPECT_EQ(p.saved, p.formNumber);

  // Changed: written anew, keeping its metadata and what it does not read.
  form->SetModified(true);
  const PDFObjectStream* written = p.Saved(*form);
  ASSERT_TRUE(written);
  EXPECT_NE(p.saved, p.formNumber);
  EXPECT_TRUE(written->GetDict()->Find("Metadata"));
  EXPECT_TRUE(written->GetDict()->Find("PieceInfo"));
  const auto* sp = written->GetDict()->FindDirectP<PDFObjectNumber>(p.f.File(), "StructParents");
  ASSERT_TRUE(sp);
  EXPECT_EQ(sp->GetInt(), 4);

  // Discarding metadata rewrites even an unchanged form, without it.
  DiscardMetadata discard;
  written = p.Saved(*form, &discard);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->GetDict()->Find("Metadata"));
  EXPECT_TRUE(written->GetDict()->Find("StructParents"));
}

TEST(FormXObject, BadFormsLoadAsNothingOrAsRead) {
  // Five numbers: no form, and the page, which would lose the Do, is
  // incomplete.
  {
    FormPage p("/BBox [0 0 10 10] /Matrix [1 0 0 1 0] /Resources << >>", "0 0 1 1 re f");
    EXPECT_FALSE(p.Form());
    EXPECT_TRUE(p.Load("/Fm0 Do")->IsIncomplete());
  }
  // A form drawing itself loads without its tree and is written as read.
  {
    FormPage p("/BBox [0 0 10 10]", "0 0 1 1 re f /Fm0 Do");
    auto form = p.Form();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->GetSequence());
    EXPECT_FALSE(p.Load("/Fm0 Do")->IsIncomplete());
    p.Saved(*form);
    EXPECT_EQ(p.saved, p.formNumber);
  }
}

TEST(FormXObject, ASoftMaskWhoseGroupAppliesItsOwnStateEnds) {
  ContentFixture fx;
  // The state masks with a form whose content applies the state again.
  const PDFObjectReference gs = fx.f.Add("<< >>");
  const PDFObjectReference form = fx.f.AddStream(
      "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /ExtGState << /A " + Ref(gs) + " >> >> >>",
      "/A gs 0 0 1 1 re f");
  fx.f.File().ChangeIndirectObject(gs.GetNumber(),
                                   fx.f.Parse("<< /SMask << /S /Alpha /G " + Ref(form) + " >> >>").release());
  auto resources = fx.f.Parse("<< /ExtGState << /A " + Ref(gs) + " >> >>");
  fx.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  const PDFObjectReference content = fx.f.AddStream("<< >>", "/A gs 0 0 1 1 re f");
  auto sequence = PageElementSequence::Load(&content, fx.page);
  ASSERT_EQ(sequence->m_Elements.size(), 1u);
  EXPECT_TRUE(static_cast<VectorImage&>(*sequence->m_Elements[0]).m_Params.softMask);
}

TEST(FormXObject, BoundThroughTheMatrix) {
  FormPage p("/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0] /Resources << >>", "");
  auto form = p.Form();
  ASSERT_TRUE(form);
  const Math::Rectangle bound = form->GetBound();
  EXPECT_FLOAT_EQ(bound.Width(), 50);
  EXPECT_FLOAT_EQ(bound.Height(), 100);
}

TEST(FormXObject, ImagesAFormDrawsTakeTheResolutionOfTheirLargestDrawing) {
  ContentFixture fx;
  const PDFObjectReference image = fx.f.AddStream(
      "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "abcd");
  // Drawn 1 and 2 inches wide inside the form, which the page draws at its
  // own scale: the form matrix doubles, the page halves.
  const PDFObjectReference form = fx.f.AddStream("<< /Subtype /Form /BBox [0 0 200 200] /Matrix [2 0 0 2 0 0] >>",
                                                 "q 72 0 0 72 0 0 cm /Im0 Do Q q 0 144 -144 0 0 0 cm /Im0 Do Q");
  auto resources = fx.f.Parse("<< /XObject << /Im0 " + Ref(image) + " /Fm0 " + Ref(form) + " >> >>");
  fx.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  const PDFObjectReference content = fx.f.AddStream("<< >>", "q .5 0 0 .5 0 0 cm /Fm0 Do Q");
  auto sequence = PageElementSequence::Load(&content, fx.page);
  ImageResolutionUpdater(Math::Matrix()).Update(sequence);
  auto xobject = std::dynamic_pointer_cast<XObjectImage>(fx.page->GetResource("Im0", Resource::kXObject));
  ASSERT_TRUE(xobject && xobject->GetImage());
  EXPECT_FLOAT_EQ(xobject->GetImage()->GetResolutionX(), 1);
  EXPECT_FLOAT_EQ(xobject->GetImage()->GetResolutionY(), 1);
}

}  // namespace
}  // namespace Core::testing
