// The predefined appearances (note icon, seal, business stamps and their
// loader thread), notes and stamps: what they load from sound and damaged
// dictionaries, the dynamic stamp's layout, and what a save writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "AnnotationTestSupport.h"
#include "annotations/PredefinedAppStreamsMan.h"
#include "annotations/StampAnnotation.h"
#include "annotations/TextAnnotation.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/PageElement.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "core/PDFCore.h"
#include "resources/Color.h"
#include "resources/XObject.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

using namespace Core;
using namespace annottest;

namespace {

// The text of a page's annotation array, passed to OnePage. Empty brackets give a page with no
// annotations, where other tests pass "[4 0 R]".
const char kBlankPage[] = "[]";
// Keeps the low 24 bits of a colour, so comparisons ignore whatever ToRgb puts in the top byte.
constexpr unsigned kRgbMask = 0xFFFFFF;

// A failed open is recorded with EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used
// in a function that returns a value. The document comes back either way. Callers declare the
// folder before the document, so the document is destroyed first.
std::unique_ptr<TestDocument> OpenBytes(const TempFolder& dir, const std::string& name, const std::string& bytes) {
  auto doc = std::make_unique<TestDocument>();
  EXPECT_TRUE(doc->Open(dir.Write(name, bytes)));
  return doc;
}

std::unique_ptr<TestDocument> Blank(const TempFolder& dir) { return OpenBytes(dir, "blank.pdf", OnePage(kBlankPage, {})); }

// Gives null both for a null image and for an image whose XObject is not a form. Calls can
// therefore be nested, and one ASSERT_TRUE on the result covers both failures.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<RasterImage>& image) {
  return image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
}

// The cast yields exactly a RasterImage pointer, so the inner call picks the overload above and
// does not recurse. An element of another kind becomes null.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<PageElement>& element) {
  return FormOf(std::dynamic_pointer_cast<RasterImage>(element));
}

std::string StagedStamps() { return WideCharToUtf8(PDFCore::GetResourcesDirectory()) + "/BusinessStamp"; }

// The first phrase a form draws (directly or in its first text object).
std::shared_ptr<CPhrase> FirstPhrase(const std::shared_ptr<XObjectForm>& form) {
  // A null form or a form without a sequence counts as "no text", so tests can pass the result of
  // a failed FormOf straight in.
  if (!form || !form->GetSequence()) return nullptr;
  // Looks only at the form's own elements and does not descend into nested forms. A text object
  // without phrases is skipped, not taken as the end of the search.
  for (const auto& e : form->GetSequence()->m_Elements)
    if (auto text = std::dynamic_pointer_cast<TextObject>(e); text && !text->m_Phrases.empty())
      return text->m_Phrases.front();
  return nullptr;
}

// A matrix is usable here if its six entries are finite and its determinant is not zero. A scale
// of 0, for example, gives A*D - B*C = 0 and fails, although every entry is finite.
bool Finite(const Math::Matrix& m) {
  for (float v : {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()})
    if (!std::isfinite(v)) return false;
  return std::fabs(m.A() * m.D() - m.B() * m.C()) > 0;
}

}  // namespace

// Sameness is checked by comparing pointers. The sticker looks must be the same objects on each
// request and in each note, while a seal must be a fresh object per call.
TEST(StampsNotes, StickerLooksAreSharedAndSealsAreNew) {
  TempFolder dir;
  auto doc = Blank(dir);
  PredefinedAppStreamsMan& store = doc->GetPredefinedAppStreamsMan();
  auto normal = store.GetStickerNormal();
  ASSERT_TRUE(FormOf(normal));
  EXPECT_EQ(normal, store.GetStickerNormal());
  EXPECT_NE(normal, store.GetStickerPressed());
  // The drawing, then two empty forms painted over it.
  auto form = FormOf(normal);
  EXPECT_TRUE(form->GetGroup());
  ASSERT_GE(form->GetSequence()->m_Elements.size(), 3u);
  EXPECT_EQ(form->GetBBox().Width(), 24.0f);

  Repository& repo = *doc->GetRepository();
  // The order is left, top, right, bottom, so this is a box 24 wide and 24 high, matching the
  // width of the sticker's form.
  const Math::Rectangle rect(10, 40, 34, 16);
  TextAnnotation a(rect, L"one", L"n1", PDFDate(), L"me", repo, store);
  TextAnnotation b(rect, L"two", L"n2", PDFDate(), L"me", repo, store);
  EXPECT_EQ(a.GetAppearance().GetNormalAppearance(), b.GetAppearance().GetNormalAppearance());
  EXPECT_EQ(a.GetAppearance().GetDownAppearance(""), b.GetAppearance().GetDownAppearance(""));
  EXPECT_EQ(a.GetAppearanceStream(), store.GetStickerNormal());

  // Two calls in a row must give separate objects, so that one signature's appearance can be
  // altered without showing in another's.
  auto first = store.GetSignatureAppearance();
  auto second = store.GetSignatureAppearance();
  EXPECT_NE(first, second);
  ASSERT_TRUE(FormOf(first));
  EXPECT_EQ(FormOf(first)->GetBBox().Width(), 226.0f);
  EXPECT_FALSE(FormOf(first)->GetSequence()->m_Elements.empty());
}

// LoadStamp only asks and returns what is ready, null at first. GetStampByIconName asks and then
// waits for the answer. The parse count shows that repeated requests cost nothing more.
TEST(StampLoaderThread, ParsesOnceAndWaits) {
  TempFolder dir;
  auto doc = Blank(dir);
  PredefinedAppStreamsMan& store = doc->GetPredefinedAppStreamsMan();
  EXPECT_EQ(store.LoadStamp(BusinessStampIcon::Draft), nullptr);
  // A stamp already asked for must not be queued again. These five calls and the one before them
  // may add only one to the parse count checked below.
  for (int i = 0; i < 5; ++i) store.LoadStamp(BusinessStampIcon::Draft);
  // The rectangles are not waited for: while stamps are still absent the call throws.
  EXPECT_THROW(store.GetBusinessStampsRects(), std::out_of_range);
  // Void was never passed to LoadStamp, so this call has to queue the request itself before it
  // waits.
  auto voided = store.GetStampByIconName(BusinessStampIcon::Void);
  ASSERT_TRUE(FormOf(voided));
  // The queue was worked through in order: Draft was parsed before Void.
  auto draft = store.LoadStamp(BusinessStampIcon::Draft);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft, store.LoadStamp(BusinessStampIcon::Draft));
  // Several requests for Draft and one for Void make two parses.
  EXPECT_EQ(store.GetParseCount(), 2u);
  EXPECT_GT(FormOf(draft)->GetBBox().Width(), 0.0f);

  for (int i = 0; i < kBusinessStampCount; ++i) store.LoadStamp(static_cast<BusinessStampIcon>(i));
  // Wait before asking for the rectangles, since that call throws instead of waiting when stamps
  // are absent.
  ASSERT_TRUE(store.GetStampByIconName(BusinessStampIcon::PreliminaryResults));
  const auto rects = store.GetBusinessStampsRects();
  ASSERT_EQ(rects.size(), size_t(kBusinessStampCount));
  // The rectangles are indexed by the icon's enum value, so entry i must have the width of the
  // stamp got for icon i.
  for (int i = 0; i < kBusinessStampCount; ++i) {
    const auto stamp = store.GetStampByIconName(static_cast<BusinessStampIcon>(i));
    ASSERT_TRUE(stamp) << i;
    EXPECT_EQ(rects[size_t(i)].Width(), stamp->GetRect().Width()) << i;
    EXPECT_GT(rects[size_t(i)].Width(), 0.0f) << i;
  }
  // Draft and Void were parsed earlier and must not be parsed again, so the total equals the
  // number of icons.
  EXPECT_EQ(store.GetParseCount(), size_t(kBusinessStampCount));
  // Widths follow the captions: "NOT FOR PUBLIC RELEASE" is wider than "VOID".
  EXPECT_GT(rects[size_t(BusinessStampIcon::NotForPublicRelease)].Width(),
            rects[size_t(BusinessStampIcon::Void)].Width());
}

// Four icons cover four ways to fail: Approved has no file, Draft is not a real PDF, Void has no
// pages and Final needs a password. Sold is the one sound file. Each failure must end as null and
// must not block the loader or leave a caller waiting.
TEST(StampLoaderThread, BadFilesStayAbsent) {
  TempFolder dir;
  std::filesystem::create_directories(dir.Path("stamps"));
  const std::string stamps = dir.Path("stamps");
  std::filesystem::copy_file(StagedStamps() + "/sold.pdf", stamps + "/sold.pdf");
  // The header line is right but no objects follow, so a check of the first bytes alone would
  // accept this file.
  dir.Write("stamps/draft.pdf", "%PDF-1.4\nthis is no PDF at all\n");
  // Well formed, but the page tree is empty, so there is no page to take a stamp from.
  dir.Write("stamps/void.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  const std::string encrypt = "qpdf --encrypt user owner 256 -- '" + StagedStamps() + "/final.pdf' '" + stamps +
                              "/final.pdf'";
  // Stop here if the command fails. Without the encrypted file, Final would merely be missing and
  // would repeat the Approved case.
  ASSERT_EQ(std::system(encrypt.c_str()), 0) << "qpdf is needed to encrypt a stamp";

  auto doc = Blank(dir);
  PredefinedAppStreamsMan& store = doc->GetPredefinedAppStreamsMan();
  // The folder is set before the first request, so that no stamp is looked for in the usual place.
  store.SetStampFolder(Utf8ToWideChar(stamps));
  // All at once, the bad ones among them.
  for (int i = 0; i < kBusinessStampCount; ++i) store.LoadStamp(static_cast<BusinessStampIcon>(i));
  for (auto icon : {BusinessStampIcon::Approved, BusinessStampIcon::Draft, BusinessStampIcon::Void,
                    BusinessStampIcon::Final})
    EXPECT_EQ(store.GetStampByIconName(icon), nullptr) << int(icon);
  // Sold was queued among the bad files, so getting it shows that the loader carries on after a
  // failure.
  EXPECT_TRUE(store.GetStampByIconName(BusinessStampIcon::Sold));
  // Earlier null meant "not ready yet". Here the wait for Draft is over, so null means the failure
  // is remembered.
  EXPECT_EQ(store.LoadStamp(BusinessStampIcon::Draft), nullptr);
  EXPECT_THROW(store.GetBusinessStampsRects(), std::out_of_range);
}

// Passes if nothing crashes or hangs. The document owns the store, so destroying it while stamps
// are still queued must first bring the loader to a stop.
TEST(StampLoaderThread, DocumentDestroyedDuringBuildsWaits) {
  TempFolder dir;
  // How far the loader has got at the reset differs from run to run, so several rounds give more
  // chances to hit it in mid-build.
  for (int round = 0; round < 3; ++round) {
    auto doc = Blank(dir);
    for (int i = 0; i < kBusinessStampCount; ++i)
      doc->GetPredefinedAppStreamsMan().LoadStamp(static_cast<BusinessStampIcon>(i));
    doc.reset();
  }
  // A document destroyed before anything was asked of its store.
  auto idle = Blank(dir);
  // No stamp was requested here, so destruction must also cope with a loader that was given no
  // work.
  idle.reset();
  SUCCEED();
}

// Loads one note per case and checks the rectangle, the open flag and which appearance it ends up
// with. A note is cut to at most 20 by 20, keeping its left and bottom edges.
TEST(StampsNotes, NotesLoad) {
  struct Case {
    const char* what;
    std::string keys;
    Math::Rectangle rect;
    bool open;
    bool ownAppearance;
  };
  // OnePage's extra objects are numbered from 4: the note is 4, its pop-up 5 and this form 6.
  const std::string ap = "/AP << /N 6 0 R >>";
  // Rectangles in /Rect are left, bottom, right, top, but Math::Rectangle takes left, top, right,
  // bottom. The reversed case is first put in order as 10..60 by 10..70, then cut to 10..30 by
  // 10..30. /Open counts only as a real boolean, so the integer 1 leaves the note closed.
  const Case cases[] = {
      {"30 x 10 is cut to 20 wide", "/Rect [10 10 40 20]", Math::Rectangle(10, 20, 30, 10), false, false},
      {"20 x 20 stays", "/Rect [10 10 30 30]", Math::Rectangle(10, 30, 30, 10), false, false},
      {"10^9 wide", "/Rect [5 5 1000000000 15]", Math::Rectangle(5, 15, 25, 5), false, false},
      {"reversed", "/Rect [60 70 10 10]", Math::Rectangle(10, 30, 30, 10), false, false},
      {"open", "/Rect [0 0 20 20] /Open true", Math::Rectangle(0, 20, 20, 0), true, false},
      {"open as an integer", "/Rect [0 0 20 20] /Open 1", Math::Rectangle(0, 20, 20, 0), false, false},
      {"own appearance", "/Rect [0 0 20 20] " + ap, Math::Rectangle(0, 20, 20, 0), false, true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    auto doc = OpenBytes(dir, "note.pdf",
                         OnePage("[4 0 R]", {"<< /Type /Annot /Subtype /Text " + c.keys + " /Popup 5 0 R >>",
                                             "<< /Type /Annot /Subtype /Popup /Rect [50 50 150 100] /Parent 4 0 R >>",
                                             "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\n"
                                             "stream\n\nendstream"}));
    auto& markups = doc->Annots().GetMarkups();
    // The page's array lists only the note. The pop-up is reached through /Popup and must not be
    // counted as a markup.
    ASSERT_EQ(markups.size(), 1u) << c.what;
    auto note = std::dynamic_pointer_cast<TextAnnotation>(markups[0]);
    ASSERT_TRUE(note) << c.what;
    const Math::Rectangle r = note->GetRect();
    EXPECT_EQ(r.Left(), c.rect.Left()) << c.what;
    EXPECT_EQ(r.Bottom(), c.rect.Bottom()) << c.what;
    EXPECT_EQ(r.Right(), c.rect.Right()) << c.what;
    EXPECT_EQ(r.Top(), c.rect.Top()) << c.what;
    EXPECT_EQ(note->Get_Open(), c.open) << c.what;
    // Cutting the rectangle or filling in the standard look while loading must not mark the note
    // as changed, or merely opening a file would cause it to be rewritten.
    EXPECT_FALSE(note->IsChanged()) << c.what;
    PredefinedAppStreamsMan& store = doc->GetPredefinedAppStreamsMan();
    // A note with its own normal appearance keeps it and is not given the standard pressed look,
    // so the two styles are never mixed.
    if (c.ownAppearance) {
      EXPECT_NE(note->GetAppearanceStream(), store.GetStickerNormal()) << c.what;
      EXPECT_EQ(note->GetAppearance().GetDownAppearance(""), nullptr) << c.what;
    } else {
      EXPECT_EQ(note->GetAppearanceStream(), store.GetStickerNormal()) << c.what;
      EXPECT_EQ(note->GetAppearance().GetDownAppearance(""), store.GetStickerPressed()) << c.what;
    }
  }
}

TEST(StampsNotes, NotesSave) {
  TempFolder dir;
  auto doc = Blank(dir);
  Repository& repo = *doc->GetRepository();
  const PDFDate given(std::string("D:20000101000000"));
  auto note = std::make_shared<TextAnnotation>(Math::Rectangle(10, 40, 34, 16), L"hello", L"note-1", given, L"me",
                                               repo, doc->GetPredefinedAppStreamsMan());
  // The colour change stamps the current time over the date given.
  EXPECT_NE(note->GetModificationDate()->ToPDString(), given.ToPDString());
  ASSERT_TRUE(note->GetColor());
  EXPECT_EQ(note->GetColor()->ToRgb(RenderingIntent(0)) & kRgbMask, TextAnnotation::kNewNoteColor);

  PDFFile& file = doc->GetPDFFile();
  // The 4 is room reserved, not a count: after the save the array holds two entries.
  PDFObjectArray array(4);
  // Save returns null here even though it succeeds. The outcome is read from the array and from
  // the note's own reference.
  EXPECT_EQ(note->Save(&array, nullptr, nullptr), nullptr);
  ASSERT_TRUE(note->GetSelfRef());
  ASSERT_EQ(array.Count(), 2u);  // the pop-up, then the note
  const auto* dict = file.GetObjByRef(*note->GetSelfRef())->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(dict);
  EXPECT_EQ(NameOf(dict, "Subtype"), "Text");
  EXPECT_EQ(StringOf(dict, "Subj"), "Sticky Note");
  ASSERT_TRUE(dict->Find("Popup"));
  // The note's /Popup must point to the very object under which its pop-up was saved, so object
  // numbers are compared.
  EXPECT_EQ(dict->Find("Popup")->AsReference()->GetNumber(), note->GetOwnPopup()->GetSelfRef()->GetNumber());
  // A closed note leaves the key out instead of writing false.
  EXPECT_EQ(dict->Find("Open"), nullptr);

  // Unchanged: only the reference is listed again.
  PDFObjectArray again(4);
  note->Save(&again, nullptr, nullptr);
  EXPECT_EQ(again.Count(), 2u);
  EXPECT_FALSE(note->IsChanged());
  note->Set_Open(true);
  EXPECT_TRUE(note->IsChanged());
  // An open note says so in its object.
  PDFObjectArray opened(4);
  note->Save(&opened, nullptr, nullptr);
  // The object is looked up again by reference, not read through the earlier pointer, since the
  // save may have replaced it.
  const auto* rewritten = file.GetObjByRef(*note->GetSelfRef())->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(rewritten);
  const PDFObject* open = rewritten->Find("Open");
  ASSERT_NE(open, nullptr);
  // The type must be settled before the static_cast below, which does not check it.
  ASSERT_EQ(open->GetType(), PDF_Obj_Bool);
  EXPECT_TRUE(static_cast<const PDFObjectBool*>(open)->GetValue());

  // This constructor takes no rectangle or text and leaves the note without a pop-up, which Save
  // refuses.
  auto orphan = std::make_shared<TextAnnotation>(repo, doc->GetPredefinedAppStreamsMan());
  // A try block is used because both the code and the message of the exception are checked.
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    orphan->Save(nullptr, nullptr, nullptr);
    ADD_FAILURE() << "a note without a pop-up was saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), TextAnnotation::kMissingPopupCode);
    EXPECT_STREQ(e.what(), "Missing text annotation Popup");
  }
  // The refusal must come before a reference is assigned, so a failed save leaves the note
  // unsaved.
  EXPECT_EQ(orphan->GetSelfRef(), nullptr);
}

TEST(StampsNotes, StampsLoadNameAndSubtype) {
  struct Case {
    const char* what;
    std::string keys;
    bool loads;
    std::string icon;
    std::wstring nm;
  };
  // A missing /Name, or one that is a string and not a name, falls back to Draft. In a PDF name
  // #FC stands for the byte 0xFC. The C++ literal is split after \xFC because the following f is
  // also a hex digit and would be read into the escape.
  const Case cases[] = {
      {"no /Name", "/Subtype /Stamp", true, "Draft", L""},
      {"own /NM", "/Subtype /Stamp /Name /Approved /NM (stamp-7)", true, "Approved", L"stamp-7"},
      {"/Name a string", "/Subtype /Stamp /Name (Approved)", true, "Draft", L""},
      {"Latin-1 name", "/Subtype /Stamp /Name /Gepr#FCft", true, "Gepr\xFC" "ft", L""},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    auto doc = OpenBytes(dir, "stamp.pdf",
                         OnePage("[4 0 R]", {"<< /Type /Annot " + c.keys + " /Rect [10 10 110 60] /C [1 0 0] >>"}));
    auto& markups = doc->Annots().GetMarkups();
    ASSERT_EQ(markups.size(), 1u) << c.what;
    auto stamp = std::dynamic_pointer_cast<StampAnnotation>(markups[0]);
    ASSERT_TRUE(stamp) << c.what;
    // GetIconName gives the /Name key, while GetName gives the annotation's /NM. The two are
    // easily confused.
    EXPECT_EQ(stamp->GetIconName(), c.icon) << c.what;
    EXPECT_EQ(stamp->GetName(), c.nm) << c.what;
    EXPECT_FALSE(stamp->IsChanged()) << c.what;
    ASSERT_TRUE(stamp->GetGraphicsParams().strokeColor) << c.what;
    // /C [1 0 0] is pure red, which gives 0xFF0000 once the top byte is masked off.
    EXPECT_EQ(stamp->GetGraphicsParams().strokeColor->ToRgb(RenderingIntent(0)) & kRgbMask, 0xFF0000u) << c.what;
  }

  // A stamp class given another subtype does not load.
  TempFolder dir;
  auto doc = Blank(dir);
  StampAnnotation stamp(*doc->GetRepository(), doc->GetPredefinedAppStreamsMan());
  PDFObjectDict text;
  text.Put("Subtype", PDFObjectName("Text"));
  text.Put("Rect", PDFObjectArray(Math::Rectangle(0, 10, 10, 0)));
  EXPECT_FALSE(stamp.Load(text, nullptr));
}

TEST(StampsNotes, StampSavesNameApartFromNM) {
  TempFolder dir;
  const std::string path = dir.Write(
      "stamps.pdf", OnePage("[4 0 R 5 0 R]", {"<< /Type /Annot /Subtype /Stamp /Name /Gepr#FCft /NM (a) "
                                              "/Rect [10 10 110 60] >>",
                                              "<< /Type /Annot /Subtype /Stamp /Rect [10 70 110 120] /NM (b) >>"}));
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    // Both the annotations and the page are marked as changed, so that the stamps are written anew
    // and not just carried over as they were read.
    for (const auto& m : doc.Annots().GetMarkups()) m->SetChanged(true);
    doc.GetPage(0)->SetChanged(true);
    ASSERT_EQ(doc.SaveAs(dir.Path("out.pdf"), false), 0);
  }
  RawFile out(dir.Path("out.pdf"));
  const auto* annots = out.Annots();
  ASSERT_TRUE(annots);
  std::vector<std::pair<std::string, std::string>> written;
  for (size_t i = 0; i < annots->Count(); ++i) {
    const auto* d = annots->Get(i)->GetDirect<PDFObjectDict>(out.File());
    // Entries of other subtypes are passed over, so the comparison covers the stamps alone, in the
    // order of the page's array.
    if (NameOf(d, "Subtype") == "Stamp") written.emplace_back(NameOf(d, "Name"), StringOf(d, "NM"));
  }
  // The byte 0xFC must survive the round trip, and the stamp that came without /Name is written
  // with the default Draft. Neither /NM may leak into /Name.
  const std::vector<std::pair<std::string, std::string>> expected = {{"Gepr\xFC" "ft", "a"}, {"Draft", "b"}};
  EXPECT_EQ(written, expected);
}

// Checks the layout in numbers for a stamp 200 wide and 60 high, then changes the author, date,
// font size and caption in turn and checks what is redrawn. The steps build on one stamp, so their
// order matters.
TEST(StampsNotes, DynamicStampLayout) {
  TempFolder dir;
  auto doc = Blank(dir);
  auto page = doc->GetPage(0);
  auto stamp = std::make_shared<StampAnnotation>(*doc->GetRepository(), doc->GetPredefinedAppStreamsMan());
  stamp->SetRect(Math::Rectangle(100, 160, 300, 100));
  stamp->SetColor(0x0000FF);
  // With false the caption is only stored. The appearance is built once, by the explicit call
  // below, after the label is set too.
  stamp->SetCaption(L"APPROVED", false);
  stamp->SetTextLabel(L"Author");
  stamp->RebuildDynamicAppearance();

  auto outer = FormOf(stamp->GetAppearanceStream());
  ASSERT_TRUE(outer);
  // The form has its own coordinates starting at 0, so the stamp's place on the page, 100 and 100,
  // does not appear in the figures below.
  EXPECT_EQ(outer->GetBBox().Width(), 200.0f);
  EXPECT_EQ(outer->GetBBox().Height(), 60.0f);
  const auto& elements = outer->GetSequence()->m_Elements;
  // The order is fixed: background, caption, author, date. The code below relies on these
  // positions.
  ASSERT_EQ(elements.size(), 4u);
  auto background = FormOf(elements[0]);
  auto caption = FormOf(elements[1]);
  ASSERT_TRUE(background && caption);
  // The caption's box is the stamp less 10 on each side: 10 to 190 across and 10 to 50 up, thus
  // 180 by 40.
  const Math::Rectangle box = caption->GetBBox();
  EXPECT_EQ(box.Left(), 10.0f);
  EXPECT_EQ(box.Bottom(), 10.0f);
  EXPECT_EQ(box.Right(), 190.0f);
  EXPECT_EQ(box.Top(), 50.0f);
  auto author = std::dynamic_pointer_cast<BMCElement>(elements[2]);
  auto date = std::dynamic_pointer_cast<BMCElement>(elements[3]);
  ASSERT_TRUE(author && date);
  EXPECT_EQ(author->m_MCTag, StampAnnotation::kAuthorTag);
  EXPECT_EQ(date->m_MCTag, StampAnnotation::kDateTag);

  // The frame: 5 inside the box, corners of 0.125 of its height (6.25).
  auto marked = std::dynamic_pointer_cast<BMCElement>(background->GetSequence()->m_Elements.at(0));
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->m_MCTag, StampAnnotation::kBackgroundTag);
  auto path = std::dynamic_pointer_cast<VectorImage>(marked->m_Elements.at(0));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->m_PaintMode, PaintMode_Stroke);
  // The path runs 5 inside the stamp and the line is 10 wide, so half of it, 5, reaches out
  // exactly to the edge.
  EXPECT_EQ(path->m_Params.lineWidth, 10.0f);
  // Its stroke's outer edge touches the stamp box.
  const Math::Rectangle frame = path->GetRect();
  EXPECT_NEAR(frame.Left(), 0.0f, 1e-4);
  EXPECT_NEAR(frame.Bottom(), 0.0f, 1e-4);
  EXPECT_NEAR(frame.Right(), 200.0f, 1e-4);
  EXPECT_NEAR(frame.Top(), 60.0f, 1e-4);
  const auto& first = path->m_Path->GetElements();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first[0]->m_Kind, kPathMove);
  EXPECT_NEAR(static_cast<const CPE_Move*>(first[0])->v[0], 5.0f, 1e-4);
  // The frame is 60 - 2*5 = 50 high, so a corner is 0.125*50 = 6.25 and the path starts at 55 -
  // 6.25 = 48.75 on the left side, just below the top corner.
  EXPECT_NEAR(static_cast<const CPE_Move*>(first[0])->v[1], 55.0f - 6.25f, 1e-4);

  // The caption, lifted by 0.15 of the box for the author line.
  auto phrase = FirstPhrase(caption);
  ASSERT_TRUE(phrase);
  const Math::Rectangle q = phrase->GetRect();
  EXPECT_NEAR((q.Left() + q.Right()) / 2, 100.0f, 0.01);
  EXPECT_LE(q.Width(), 180.01f);
  // With an author line the caption may use 0.85 of the box height, 34 of 40. The small extra
  // allows for rounding.
  EXPECT_LE(q.Height(), 0.85f * 40.0f + 0.01f);
  // The box's middle is at 30 and the lift is 0.15*40 = 6, so the text is centred at 36.
  EXPECT_NEAR((q.Bottom() + q.Top()) / 2, 30.0f + 0.15f * 40.0f, 0.01);
  auto authorPhrase = FirstPhrase(FormOf(author->m_Elements.at(0)));
  ASSERT_TRUE(authorPhrase);
  // The author line starts 10 in from the caption box's left edge, with its baseline 5 above the
  // bottom.
  EXPECT_NEAR(authorPhrase->GetBaselinePos().x, 20.0f, 1e-3);
  EXPECT_NEAR(authorPhrase->GetBaselinePos().y, 15.0f, 1e-3);
  auto datePhrase = FirstPhrase(FormOf(date->m_Elements.at(0)));
  ASSERT_TRUE(datePhrase);
  // The date is aligned by its right edge, 10 in from the box's right side at 190.
  EXPECT_NEAR(datePhrase->GetRect().Right(), 180.0f, 0.01);
  EXPECT_EQ(datePhrase->Get_Text(), Utf8ToWideChar(stamp->GetCreationDate()->FormatDateGMT()));

  // Without an author: the date at position 2, the caption not lifted.
  stamp->SetTextLabel(L"");
  stamp->RebuildDynamicAppearance();
  auto plain = FormOf(stamp->GetAppearanceStream());
  ASSERT_EQ(plain->GetSequence()->m_Elements.size(), 3u);
  EXPECT_EQ(std::dynamic_pointer_cast<BMCElement>(plain->GetSequence()->m_Elements[2])->m_MCTag,
            StampAnnotation::kDateTag);
  const Math::Rectangle centred = FirstPhrase(FormOf(plain->GetSequence()->m_Elements[1]))->GetRect();
  EXPECT_NEAR((centred.Bottom() + centred.Top()) / 2, 30.0f, 0.01);

  // Neither author nor date when not asked; an explicit small size stays.
  stamp->SetTextLabel(L"Author");
  stamp->SetNeedShowAuthorAndDate(false);
  stamp->SetFontSize(8, true);
  // No explicit rebuild comes before this, so the setters above must have redrawn the stamp
  // themselves.
  auto small = FormOf(stamp->GetAppearanceStream());
  ASSERT_EQ(small->GetSequence()->m_Elements.size(), 2u);
  const Math::Rectangle eight = FirstPhrase(FormOf(small->GetSequence()->m_Elements[1]))->GetRect();
  // Text of size 8 stays under 12 high although the box offers 40, which shows that an explicit
  // size is not stretched to fit.
  EXPECT_LT(eight.Height(), 12.0f);
  EXPECT_NEAR((eight.Left() + eight.Right()) / 2, 100.0f, 0.01);

  // Setting what is already set neither rebuilds nor marks.
  stamp->SetChanged(false);
  const auto shown = stamp->GetAppearanceStream();
  stamp->SetFontSize(8, true);
  stamp->SetFont(stamp->GetFont(), true);
  EXPECT_FALSE(stamp->IsChanged());
  // The same pointer as before proves that no new appearance was built, even one that looks alike.
  EXPECT_EQ(stamp->GetAppearanceStream(), shown);

  // An empty caption draws no text.
  stamp->SetCaption(L"", true);
  EXPECT_EQ(FirstPhrase(FormOf(FormOf(stamp->GetAppearanceStream())->GetSequence()->m_Elements[1])), nullptr);
}

// The two small stamps have no room left once 10 is taken off each side: 15 wide gives 15 - 20 =
// -5. They must still get a form, but no text. The long caption must be shrunk to fit, and no
// matrix may become infinite or collapse.
TEST(StampsNotes, DynamicStampsOfNoSizeAndLongCaptions) {
  TempFolder dir;
  auto doc = Blank(dir);
  struct Case {
    const char* what;
    Math::Rectangle rect;
    std::wstring caption;
    bool drawn;
  };
  const Case cases[] = {
      {"15 wide", Math::Rectangle(0, 60, 15, 0), L"VOID", false},
      {"no size", Math::Rectangle(10, 10, 10, 10), L"VOID", false},
      {"10^4 characters", Math::Rectangle(0, 60, 200, 0), std::wstring(10000, L'W'), true},
  };
  for (const Case& c : cases) {
    auto stamp = std::make_shared<StampAnnotation>(*doc->GetRepository(), doc->GetPredefinedAppStreamsMan());
    stamp->SetRect(c.rect);
    stamp->SetTextLabel(L"Author");
    stamp->SetCaption(c.caption, true);
    auto outer = FormOf(stamp->GetAppearanceStream());
    ASSERT_TRUE(outer) << c.what;
    for (const auto& e : outer->GetSequence()->m_Elements) {
      auto form = FormOf(e);
      // The background and caption are forms themselves, while the author and date are wrapped in
      // marked content, so their form is one level down.
      if (!form)
        if (auto marked = std::dynamic_pointer_cast<BMCElement>(e)) form = FormOf(marked->m_Elements.at(0));
      ASSERT_TRUE(form) << c.what;
      if (auto phrase = FirstPhrase(form)) {
        EXPECT_TRUE(c.drawn) << c.what;
        EXPECT_TRUE(Finite(phrase->GetPhraseMatrix())) << c.what;
        const Math::Rectangle r = phrase->GetRect();
        EXPECT_TRUE(std::isfinite(r.Width()) && std::isfinite(r.Height())) << c.what;
      }
    }
    // The loop above also passes when no text is found, so the long caption must be shown to be
    // there, and within 200 - 20 = 180.
    if (c.drawn) {
      auto phrase = FirstPhrase(FormOf(outer->GetSequence()->m_Elements[1]));
      ASSERT_TRUE(phrase) << c.what;
      EXPECT_LE(phrase->GetRect().Width(), 180.01f) << c.what;
    }
  }
}

TEST(StampsNotes, InstalledAppearanceTakesItsColour) {
  TempFolder dir;
  auto doc = Blank(dir);
  auto stamp = std::make_shared<StampAnnotation>(*doc->GetRepository(), doc->GetPredefinedAppStreamsMan());
  stamp->SetRect(Math::Rectangle(0, 50, 100, 0));
  stamp->CreatePopup(false);
  // Start from red so that the black expected below can only come from installing the new
  // appearance.
  stamp->SetColor(0xFF0000);
  auto business = doc->GetPredefinedAppStreamsMan().GetStampByIconName(BusinessStampIcon::Approved);
  ASSERT_TRUE(business);
  stamp->_SetApperance(business, Annotation::Normal, "");
  EXPECT_EQ(stamp->GetAppearanceStream(), business);
  EXPECT_EQ(stamp->GetColor()->ToRgb(RenderingIntent(0)) & kRgbMask, 0u);
  // The pop-up follows its stamp's colour, which is why it was created before the appearance was
  // installed.
  EXPECT_EQ(stamp->GetOwnPopup()->GetColor()->ToRgb(RenderingIntent(0)) & kRgbMask, 0u);
  // Another state installs nothing.
  stamp->_SetApperance(doc->GetPredefinedAppStreamsMan().GetStickerNormal(), static_cast<Annotation::State>(7), "");
  EXPECT_EQ(stamp->GetAppearanceStream(), business);
}
