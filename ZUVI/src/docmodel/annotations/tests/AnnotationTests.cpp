// The common annotation, appearance streams, border styles, markup
// annotations with their replies and pop-ups, and carets, on small files the
// tests write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "AnnotationTestSupport.h"
#include "annotations/AnnotationDates.h"
#include "annotations/BorderStyle.h"
#include "annotations/CaretAnnotation.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "resources/Color.h"
#include "resources/XObject.h"
#include "util/Exception.h"

using namespace Core;
using namespace annottest;

namespace {

// Null for an index past the end and for an annotation that is not a caret, so a test can assert
// on it before use.
std::shared_ptr<CaretAnnotation> CaretAt(AnnotationsManager& list, size_t index) {
  const auto& elements = list.GetElements();
  if (index >= elements.size()) return nullptr;
  return std::dynamic_pointer_cast<CaretAnnotation>(elements[index].annotation);
}

// Sets the time zone of the whole process for the life of the object, then puts the former one
// back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The value is copied because a later setenv may invalidate the pointer from getenv. The comma
    // keeps both assignments under the if, and had_ tells an unset variable from an empty one.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    // The C library keeps the zone it has parsed; tzset makes it read TZ again.
    tzset();
  }
  ~ZoneScope() {
    // An unset variable must be removed again, since an empty TZ does not select the system's
    // default zone.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace

// Checks how a border style pairs its kind with its dash: the defaults, the ready-made patterns,
// and what Load keeps or ignores.
TEST(BorderStyle, DefaultsPatternsAndLoading) {
  BorderStyle solid;
  std::unique_ptr<PDFObjectDict> saved(solid.SaveAsDictionary());
  EXPECT_EQ(NameOf(saved.get(), "S"), "S");
  ASSERT_NE(saved->Find("D"), nullptr);
  // Even a solid style writes its dash array, here the single default number 3, which survives the
  // round trip below.
  EXPECT_EQ(static_cast<PDFObjectArray*>(saved->Find("D"))->Count(), 1u);
  BorderStyle back;
  back.Load(*saved);
  EXPECT_EQ(back.GetDashPattern(), std::vector<float>{3});

  BorderStyle dashed(BorderStyle::Pattern2_2);
  std::unique_ptr<PDFObjectDict> d(dashed.SaveAsDictionary());
  EXPECT_EQ(NameOf(d.get(), "S"), "D");
  EXPECT_EQ(dashed.GetPatternType(), BorderStyle::Pattern2_2);
  // CreateStandart turns the solid id into a truly solid style that keeps the default dash of 3.
  EXPECT_EQ(BorderStyle::CreateStandart(BorderStyle::PatternSolid)->GetDashPattern(), std::vector<float>{3});
  EXPECT_EQ(BorderStyle::CreateStandart(BorderStyle::PatternSolid)->GetStyle(), Solid);
  // The constructor treats the same id differently from CreateStandart: the style becomes Dashed
  // and its pattern is empty.
  BorderStyle fromSolidId(BorderStyle::PatternSolid);
  EXPECT_EQ(fromSolidId.GetStyle(), Dashed);
  EXPECT_TRUE(fromSolidId.GetDashPattern().empty());
  // An id without a pattern of its own gives an empty dash.
  EXPECT_TRUE(BorderStyle::GetDashPattern(BorderStyle::DashPatterns(7)).empty());

  // One row per dictionary: fill writes the keys, and the other fields are what a default style
  // must hold after loading them.
  struct Case {
    const char* what;
    std::function<void(PDFObjectDict&)> fill;
    float width;
    EBorderStyle style;
    std::vector<float> dash;
  };
  auto array = [](std::initializer_list<float> values) {
    auto* a = new PDFObjectArray();
    for (float v : values) a->Add_Opt(new PDFObjectReal(v));
    return a;
  };
  // What a row does not set, or sets to something unusable, stays at its default: width 1, solid,
  // dash 3. Load receives no file here, so a width given as a reference cannot be followed and
  // stays 1. An empty D under a dashed style does replace the default dash.
  const Case cases[] = {
      {"S /D D []", [&](PDFObjectDict& b) { b.Put_Opt("S", new PDFObjectName("D")); b.Put_Opt("D", array({})); }, 1,
       Dashed, {}},
      {"nested D", [&](PDFObjectDict& b) {
         // The array [[4 3] 2 [3] /x] is flattened in reading order to 4, 3, 2, 3; the name adds
         // nothing.
         b.Put_Opt("S", new PDFObjectName("D"));
         auto* outer = new PDFObjectArray();
         outer->Add_Opt(array({4, 3}));
         outer->Add_Opt(new PDFObjectInt(2));
         outer->Add_Opt(array({3}));
         outer->Add_Opt(new PDFObjectName("x"));
         b.Put_Opt("D", outer);
       }, 1, Dashed, {4, 3, 2, 3}},
      {"S /X keeps the kind", [&](PDFObjectDict& b) { b.Put_Opt("S", new PDFObjectName("X")); }, 1, Solid, {3}},
      {"W as a reference", [&](PDFObjectDict& b) { b.Put_Opt("W", new PDFObjectReference(9, 0)); }, 1, Solid, {3}},
      {"W 0", [&](PDFObjectDict& b) { b.Put_Opt("W", new PDFObjectInt(0)); }, 0, Solid, {3}},
      {"D ignored when solid", [&](PDFObjectDict& b) { b.Put_Opt("D", array({5})); }, 1, Solid, {3}},
  };
  for (const auto& c : cases) {
    PDFObjectDict bs;
    c.fill(bs);
    BorderStyle style;
    // Load reports success even for the rows whose values it ignores.
    EXPECT_TRUE(style.Load(bs)) << c.what;
    EXPECT_EQ(style.GetWidth(), c.width) << c.what;
    EXPECT_EQ(style.GetStyle(), c.style) << c.what;
    EXPECT_EQ(style.GetDashPattern(), c.dash) << c.what;
  }
  BorderStyle w;
  // A negative width is refused and leaves 1 in place, while 0 is a valid width and is stored.
  w.SetWidth(-1);
  EXPECT_EQ(w.GetWidth(), 1);
  w.SetWidth(0);
  EXPECT_EQ(w.GetWidth(), 0);
}

TEST(BorderEffect, IntensityAndCloudyRoundTrip) {
  BorderEffect e;
  // The setter clamps to the range 0 to 2, so 5 becomes 2 and -1 becomes 0.
  e.SetIntensity(5);
  EXPECT_EQ(e.GetIntensity(), 2);
  e.SetIntensity(-1);
  EXPECT_EQ(e.GetIntensity(), 0);
  // With the default style and intensity 0 there is nothing to say, and the dictionary stays
  // empty.
  std::unique_ptr<PDFObjectDict> none(e.SaveAsDictionary());
  EXPECT_EQ(none->Count(), 0u);

  e.SetStyle(BorderEffect::Cloudy);
  e.SetIntensity(1);
  std::unique_ptr<PDFObjectDict> cloudy(e.SaveAsDictionary());
  EXPECT_EQ(NameOf(cloudy.get(), "S"), "C");
  // An unopened file is enough, as the dictionary holds its values directly and no reference has
  // to be resolved.
  PDFFile file;
  BorderEffect back;
  back.Load(*cloudy, file);
  EXPECT_EQ(back.GetStyle(), BorderEffect::Cloudy);
  EXPECT_EQ(back.GetIntensity(), 1);

  // Loading differs from the setter: an intensity of 3 is ignored rather than clamped to 2, so the
  // 1 from the previous load remains.
  PDFObjectDict tooStrong;
  tooStrong.Put_Opt("I", new PDFObjectInt(3));
  back.Load(tooStrong, file);
  EXPECT_EQ(back.GetIntensity(), 1);
}

// Each caret of one page exercises one common key.
TEST(Annotation, CommonKeysAsRead) {
  // The entry at index i becomes object 4 + i, and the cases and the checks on the saved file
  // below rely on that order.
  const std::vector<std::string> annots = {
      "<< /Type /Annot /Subtype /Caret /Rect [10 20 5 8] /Border [0 0 2] /P 3 0 R /StructParent 7 >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Border [0 0 1 [3 2]] /F 4 >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Border [1 2 3 [3] 5] /F 13 0 R >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Border [1 2] /AP /Bad /M (garbage) >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Border [/a 0 3] /Contents (note) /NM <FEFF00E9> >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /M (D:20230115103045+05'30') /C [1 0 0] /AS /On "
      "/AP << /N << /On 14 0 R /Off 15 0 R >> /D << /On 16 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /AP << /N 14 0 R >> /Border [0 0 1 [2.7]] >>",
      "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Border 2 /C [] >>",
  };
  // Objects 4 to 11 the carets, 12 an empty array, 13 the integer 4, 14 to
  // 16 appearance forms.
  std::vector<std::string> objects(annots);
  // These two objects follow the eight carets as 12 and 13. The third caret reads its flags
  // through the reference to 13.
  objects.push_back("[]");
  objects.push_back("4");
  for (int i = 0; i < 3; ++i)
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >> /Length 8 >>\nstream\n0 0 m S\n\nendstream");
  // The forms take numbers 14 to 16. Their Length of 8 covers "0 0 m S" and its line break.
  TempFolder folder;
  const std::string path =
      folder.Write("common.pdf", OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]", objects));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  AnnotationsManager& list = doc.Annots();
  ASSERT_EQ(list.GetMarkups().size(), 8u);
  // The expected box, flags, horizontal corner radius, border width and dash of the caret at the
  // same index.
  struct Case {
    float left, bottom, right, top;
    int flags;
    float h, width;
    std::vector<float> dash;
  };
  // The box [10 20 5 8] is put in order as left 5, bottom 8, right 10, top 20. In the third row
  // the border has five entries: radius 1 and width 3 are read, but its dash is not. A border of
  // two entries, or one that is no array, leaves radius 0 and width 1. In [/a 0 3] the name counts
  // as radius 0 and the width 3 still applies.
  const Case cases[] = {
      {5, 8, 10, 20, 0, 0, 2, {}}, {0, 0, 10, 10, 4, 0, 1, {3, 2}}, {0, 0, 10, 10, 4, 1, 3, {}},
      {0, 0, 10, 10, 0, 0, 1, {}}, {0, 0, 10, 10, 0, 0, 3, {}},     {0, 0, 10, 10, 0, 0, 1, {}},
      {0, 0, 10, 10, 0, 0, 1, {2.7f}}, {0, 0, 10, 10, 0, 0, 1, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto caret = CaretAt(list, i);
    ASSERT_TRUE(caret) << i;
    const Case& c = cases[i];
    // Naming the base class reads the value held by Annotation itself, whatever a derived class
    // does under the same name.
    const Math::Rectangle& r = caret->Annotation::GetRect();
    EXPECT_EQ(r.Left(), c.left) << i;
    EXPECT_EQ(r.Bottom(), c.bottom) << i;
    EXPECT_EQ(r.Right(), c.right) << i;
    EXPECT_EQ(r.Top(), c.top) << i;
    EXPECT_EQ(caret->GetFlags(), c.flags) << i;
    EXPECT_EQ(caret->GetBorderProps()->horizontalRadius, c.h) << i;
    EXPECT_EQ(caret->GetBorderProps()->width, c.width) << i;
    EXPECT_EQ(caret->GetBorderProps()->dash, c.dash) << i;
  }
  EXPECT_EQ(CaretAt(list, 4)->Annotation::GetContents(), L"note");
  // The bytes FE FF mark the string as big-endian UTF-16, so 00E9 is one accented letter.
  EXPECT_EQ(CaretAt(list, 4)->GetName(), L"\u00e9");
  // Minutes in the offset: the date moves to UTC.
  EXPECT_EQ(CaretAt(list, 5)->Annotation::GetModificationDate()->ToPDString(), "D:20230115050045Z");
  auto states = CaretAt(list, 5);
  // The names are gathered from all looks without repeats: On has a normal and a down form, Off
  // only a normal one.
  EXPECT_EQ(states->GetAppearance().GetNames(), (std::set<std::string>{"Off", "On"}));
  EXPECT_TRUE(states->HasAppearance(Annotation::Down, "On"));
  EXPECT_FALSE(states->HasAppearance(Annotation::Down, "Off"));
  // A state number outside the known ones is answered with false.
  EXPECT_FALSE(states->HasAppearance(Annotation::State(7), "On"));
  ASSERT_TRUE(states->GetAppearanceStream());
  // The /AS entry of the file selects On among the normal forms.
  EXPECT_EQ(states->GetAppearanceStream()->m_ResourceName, "On");
  states->SetAppearanceState("Off");
  // Off has no down form, so the stream shown in the pressed state falls back to the normal form
  // of Off.
  states->SetState(Annotation::Down);
  ASSERT_TRUE(states->GetAppearanceStream());
  EXPECT_EQ(states->GetAppearanceStream()->m_ResourceName, "Off");
  // Choosing a state only affects what is shown and does not mark the caret for saving.
  EXPECT_FALSE(states->IsChanged());
  // A single stream directly under N counts as the normal appearance, while an /AP that is a name
  // gives none.
  EXPECT_TRUE(CaretAt(list, 6)->GetAppearance().GetNormalAppearance());
  EXPECT_FALSE(CaretAt(list, 3)->GetAppearance().GetNormalAppearance());
  ASSERT_TRUE(CaretAt(list, 5)->GetColor());
  // An empty C array means no colour, unlike the three numbers of the caret at index 5.
  EXPECT_FALSE(CaretAt(list, 7)->GetColor());

  // Every caret rewritten.
  for (const auto& m : list.GetMarkups()) m->SetChanged(true);
  const std::string out = folder.Path("common-out.pdf");
  // The save keeps the object numbers, so the caret at index i is read back as object 4 + i.
  ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
  RawFile raw(out);
  const PDFObjectDict* first = raw.Dict(4);
  ASSERT_TRUE(first);
  // This caret had no /F and its flags are 0, so the key is left out.
  EXPECT_EQ(first->Find("F"), nullptr);
  ASSERT_NE(first->Find("P"), nullptr);
  ASSERT_NE(first->Find("StructParent"), nullptr);
  EXPECT_EQ(NameOf(first, "Type"), "Annot");
  EXPECT_EQ(NameOf(first, "Subtype"), "Caret");
  EXPECT_EQ(first->Find("AP"), nullptr);
  // The name /AP was not taken: written back as read.
  EXPECT_EQ(NameOf(raw.Dict(7), "AP"), "Bad");
  // A dash of reals is written as integers.
  const auto* border = raw.Dict(10)->FindDirectP<PDFObjectArray>(raw.File(), "Border");
  ASSERT_TRUE(border);
  ASSERT_EQ(border->Count(), 4u);
  // The first three entries are the two radii and the width; the dash array comes fourth.
  const auto* dash = static_cast<const PDFObjectArray*>(border->Get(3));
  ASSERT_EQ(dash->Count(), 1u);
  EXPECT_EQ(dash->Get(0)->GetType(), PDF_Obj_Int);
  // The fraction is cut, not rounded: 2.7 is written as 2.
  EXPECT_EQ(static_cast<const PDFObjectInt*>(dash->Get(0))->GetInt(), 2);
  // One stream under N is written back as the reference; states as a
  // subdictionary.
  const auto* ap = raw.Dict(10)->FindDirectP<PDFObjectDict>(raw.File(), "AP");
  ASSERT_TRUE(ap);
  ASSERT_NE(ap->Find("N"), nullptr);
  ASSERT_EQ(ap->Find("N")->GetType(), PDF_Obj_Reference);
  // The saved caret points to the form it was read with rather than to a copy.
  EXPECT_EQ(ap->Find("N")->AsReference()->GetNumber(), 14u);
  const auto* stateAp = raw.Dict(9)->FindDirectP<PDFObjectDict>(raw.File(), "AP");
  ASSERT_TRUE(stateAp);
  const auto* n = stateAp->FindDirectP<PDFObjectDict>(raw.File(), "N");
  ASSERT_TRUE(n);
  // Both normal states are written, and the down look keeps a subdictionary of its own.
  EXPECT_EQ(n->Count(), 2u);
  EXPECT_NE(stateAp->FindDirectP<PDFObjectDict>(raw.File(), "D"), nullptr);
  // The state written is the one set through SetAppearanceState above, not the /On of the file.
  EXPECT_EQ(NameOf(raw.Dict(9), "AS"), "Off");
  // An empty C (no colour) stays as read.
  const auto* c = raw.Dict(11)->FindDirectP<PDFObjectArray>(raw.File(), "C");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Count(), 0u);
  // Every caret got a pop-up, listed in the rebuilt Annots.
  EXPECT_EQ(raw.Annots()->Count(), 16u);
}

// Shows which setters stamp the modification date, which only mark the annotation as changed, and
// which do neither.
TEST(Annotation, SettersStampAndMark) {
  TempFolder folder;
  const std::string path = folder.Write("one.pdf", OnePage("[4 0 R]", {"<< /Subtype /Caret /Rect [0 0 10 10] /F 4 "
                                                                       "/M (D:20000101000000Z) /Popup 5 0 R >>",
                                                                       "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  auto caret = CaretAt(doc.Annots(), 0);
  ASSERT_TRUE(caret);
  // The file supplies the pop-up, so loading creates nothing and the whole tree starts unchanged.
  EXPECT_FALSE(caret->IsChangedTree());
  // Setting the value already held is no change: the caret stays unmarked and keeps its date of
  // 2000.
  caret->SetFlags(4);
  EXPECT_FALSE(caret->IsChanged());
  EXPECT_EQ(caret->Annotation::GetModificationDate()->year, 2000);
  // Hiding adds the hidden bit, 2, to the flags, so 4 becomes 6, yet it neither marks the caret
  // nor touches the date.
  caret->SetVisible(false);
  EXPECT_FALSE(caret->IsVisible());
  EXPECT_FALSE(caret->IsChanged());
  EXPECT_EQ(caret->GetFlags(), 6);
  // The flags are 6 by now, so setting 4 is a real change this time: it marks the caret and stamps
  // a new date.
  caret->SetFlags(4);
  EXPECT_TRUE(caret->IsChanged());
  EXPECT_NE(caret->Annotation::GetModificationDate()->year, 2000);

  auto popup = caret->GetPopup();
  ASSERT_TRUE(popup);
  // Both marks are cleared so that the next checks see the effect of the colour alone.
  caret->SetChanged(false);
  popup->SetChanged(false);
  // A markup passes its colour on to its pop-up, and both become due for saving.
  caret->SetColor(0x00FF0000);
  EXPECT_TRUE(caret->IsChanged());
  EXPECT_TRUE(popup->IsChanged());
  ASSERT_TRUE(popup->GetColor());
  // The mask drops the top byte, leaving only red, green and blue to compare.
  EXPECT_EQ(popup->GetColor()->ToRgb(RenderingIntent(0)) & 0xFFFFFF, 0xFF0000u);

  // Opening the window marks the pop-up as changed but, unlike the colour, leaves its date alone.
  const auto before = popup->Annotation::GetModificationDate()->ToPDString();
  popup->SetChanged(false);
  popup->Set_Open(true);
  EXPECT_TRUE(popup->IsChanged());
  EXPECT_EQ(popup->Annotation::GetModificationDate()->ToPDString(), before);
}

TEST(Annotation, BorderBuilders) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("empty.pdf", OnePage("[]", {}))));
  auto form = std::make_shared<XObjectForm>();
  GraphicsParams params;
  // The rectangle takes left, top, right, bottom, so this box is 100 wide and 50 high with its
  // lower left corner at the origin.
  Annotation::CreateRectBorder(form, 2, Math::Rectangle(0.0f, 50.0f, 100.0f, 0.0f), params);
  ASSERT_TRUE(form->GetSequence());
  ASSERT_EQ(form->GetSequence()->m_Elements.size(), 1u);
  auto path = std::static_pointer_cast<VectorImage>(form->GetSequence()->m_Elements[0]);
  EXPECT_EQ(path->m_PaintMode, PaintMode_Stroke);
  EXPECT_EQ(path->m_Params.lineWidth, 2);
  // The path: corner (1, 1), 98 by 48.
  std::vector<Math::Point> points;
  path->m_Path->GetPoints(points);
  // A stroke lies half on each side of its path. For width 2 the path is moved in by 1 on every
  // side, from 1 to 99 across and 1 to 49 up, and the line stays within the box.
  const Math::Rectangle bound(points);
  EXPECT_FLOAT_EQ(bound.Left(), 1);
  EXPECT_FLOAT_EQ(bound.Bottom(), 1);
  EXPECT_FLOAT_EQ(bound.Right(), 99);
  EXPECT_FLOAT_EQ(bound.Top(), 49);

  auto red = Color::CreateRgb(1, 0, 0), blue = Color::CreateRgb(0, 0, 1);
  // Each bevel adds two filled paths to the same form, one per colour, so the sequence grows from
  // 1 to 3 and then to 5 elements.
  Annotation::CreateRectBeveledBorder(form, 2, Math::Rectangle(0.0f, 50.0f, 100.0f, 0.0f), params, red, blue);
  Annotation::CreateCircleBeveledBorder(form, 2, Math::Rectangle(0.0f, 50.0f, 100.0f, 0.0f), params, red, blue);
  ASSERT_EQ(form->GetSequence()->m_Elements.size(), 5u);
  for (size_t i = 1; i < 5; ++i) {
    auto filled = std::static_pointer_cast<VectorImage>(form->GetSequence()->m_Elements[i]);
    EXPECT_EQ(filled->m_PaintMode, PaintMode_Fill) << i;
    // In each pair the first colour comes first: elements 1 and 3 are red, 2 and 4 blue. The
    // pointers are compared, so the very colour objects passed in must be used.
    EXPECT_EQ(filled->m_Params.fillColor, i % 2 ? red : blue) << i;
    // Inside the border of width 2.
    const Math::Rectangle b = filled->GetRect();
    // The small tolerance absorbs float rounding in the computed outlines.
    EXPECT_GE(b.Left(), 2 - 1e-3) << i;
    EXPECT_LE(b.Right(), 98 + 1e-3) << i;
    EXPECT_GE(b.Bottom(), 2 - 1e-3) << i;
    EXPECT_LE(b.Top(), 48 + 1e-3) << i;
  }
}

TEST(AnnotationDates, HalfHourZoneStampsTheRightInstant) {
  {
    // In a POSIX zone string the sign is reversed: -5:30 means five and a half hours east of UTC.
    ZoneScope zone("<+0530>-5:30");
    PDFDate date;
    const time_t before = time(nullptr);
    StampNow(date);
    // A zone with minutes in its offset is stamped in UTC with offset 0, whereas the two-hour zone
    // below keeps its own offset.
    EXPECT_EQ(date.offset, 0);
    tm fields{};
    // The tm structure counts years from 1900 and months from 0.
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = date.hour;
    fields.tm_min = date.minute;
    fields.tm_sec = date.second;
    // timegm reads the fields as UTC whatever TZ says; mktime would apply the zone set above and
    // be off by five and a half hours.
    const long long stamped = (long long)timegm(&fields);
    // Two seconds allow for the clock moving on between the two readings.
    EXPECT_LE(std::llabs(stamped - (long long)before), 2);
  }
  {
    // The block above has ended, so the former zone is back before this one is set. UTC-2 lies two
    // hours east.
    ZoneScope zone("UTC-2");
    PDFDate date;
    StampNow(date);
    EXPECT_EQ(date.offset, 2);
  }
  // An offset with minutes is folded into the time: 10:30:45 at 3:30 west of UTC is 14:00:45 UTC.
  // The next line shows that an offset of whole hours is kept as written.
  EXPECT_EQ(ReadDate("D:20230115103045-03'30'")->ToPDString(), "D:20230115140045Z");
  EXPECT_EQ(ReadDate("D:20230115103045+05'00'")->ToPDString(), "D:20230115103045+05'00'");
  // Unreadable text still yields a date object, recognisable by its year 0.
  EXPECT_EQ(ReadDate("garbage")->year, 0);
}

TEST(MarkupAnnotation, PopupRectOpacityAndReplyType) {
  TempFolder folder;
  // Object 4 answers object 5 as part of a group and has no pop-up; object 5 brings its own,
  // object 6, which is open.
  const std::string path = folder.Write(
      "markup.pdf",
      OnePage("[4 0 R 5 0 R]",
              {"<< /Subtype /Caret /Rect [100 200 150 260] /CA 0.5 /RT /Group /IRT 5 0 R /T (Ann) >>",
               "<< /Subtype /Caret /Rect [0 0 10 10] /Popup 6 0 R >>",
               "<< /Subtype /Popup /Rect [0 0 50 50] /Open true /Parent 5 0 R >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  AnnotationsManager& list = doc.Annots();
  auto first = CaretAt(list, 0), second = CaretAt(list, 1);
  ASSERT_TRUE(first && second);
  // The computed pop-up box has a size of its own, 180 by 120, not that of the caret, which is 50
  // by 60.
  const Math::Rectangle popupRect = first->CalcPopupRect();
  EXPECT_EQ(popupRect.Left(), 200);
  EXPECT_EQ(popupRect.Bottom(), 30);
  EXPECT_EQ(popupRect.Right(), 380);
  EXPECT_EQ(popupRect.Top(), 150);
  EXPECT_FLOAT_EQ(first->GetOpacity(), 0.5f);
  EXPECT_EQ(first->GetReplyType(), L"Group");
  // No /Popup: one on its own rectangle, closed and marked changed.
  ASSERT_EQ(first->GetInReplyTo(), second);
  // The open state comes from the /Open entry of the pop-up object.
  EXPECT_TRUE(second->GetPopup()->Get_Open());

  // This caret is built in memory and has no pop-up yet, a state in which saving must throw.
  auto fresh = std::make_shared<CaretAnnotation>(*doc.GetRepository());
  fresh->SetRect(Math::Rectangle(0.0f, 10.0f, 10.0f, 0.0f));
  EXPECT_THROW(
      {
        PDFObjectArray array;
        fresh->Save(&array, nullptr, nullptr);
      },
      Exception);
  // The missing pop-up has to be created before the caret joins the list, or saving the document
  // would meet the same exception.
  fresh->CreatePopup(false);
  for (const auto& m : list.GetMarkups()) m->SetChanged(true);
  // Appending puts the caret behind those read from the file; the check on the last entry of the
  // saved array depends on it.
  list.AddMarkup(fresh, AnnotationsManager::kAppend);
  const std::string out = folder.Path("markup-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  const PDFObjectDict* group = raw.Dict(4);
  EXPECT_EQ(NameOf(group, "RT"), "Group");
  ASSERT_NE(group->Find("IRT"), nullptr);
  // The reply link is written as a reference to the parent's object number, which this full save
  // keeps too.
  EXPECT_EQ(group->Find("IRT")->AsReference()->GetNumber(), 5u);
  EXPECT_EQ(StringOf(group, "T"), "Ann");
  const PDFObjectDict* popup = raw.Dict(6);
  ASSERT_NE(popup->Find("Open"), nullptr);
  EXPECT_TRUE(static_cast<const PDFObjectBool*>(popup->Find("Open"))->GetValue());
  // The new caret: CA 1, F 4, a pop-up with it as Parent.
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots);
  // The last entry is the new caret itself, not its pop-up. Its number is not known in advance, so
  // it is reached through the array.
  const auto* added = annots->Get(annots->Count() - 1)->GetDirect<PDFObjectDict>(raw.File());
  ASSERT_TRUE(added);
  EXPECT_EQ(NameOf(added, "Subtype"), "Caret");
  ASSERT_NE(added->Find("CA"), nullptr);
  // Casting to the common number type lets the check accept an integer as well as a real.
  EXPECT_FLOAT_EQ(static_cast<const PDFObjectNumber*>(added->Find("CA"))->GetReal(), 1.0f);
  ASSERT_NE(added->Find("F"), nullptr);
  EXPECT_EQ(static_cast<const PDFObjectNumber*>(added->Find("F"))->GetInt(), 4);
  // A caret that answers nothing gets no reply type.
  EXPECT_EQ(added->Find("RT"), nullptr);
  const auto* addedPopup = added->FindDirectP<PDFObjectDict>(raw.File(), "Popup");
  ASSERT_TRUE(addedPopup);
  // The link runs both ways: Popup leads from the caret to its window, and Parent leads back to
  // the number listed in Annots.
  EXPECT_EQ(addedPopup->Find("Parent")->AsReference()->GetNumber(),
            annots->Get(annots->Count() - 1)->AsReference()->GetNumber());
}

TEST(MarkupAnnotation, RepliesReadAndWriteTheirThread) {
  TempFolder folder;
  // The parent carries author, subject, contents and colour; the reply has only an author of its
  // own, which shows whose values are being read.
  const std::string path = folder.Write(
      "thread.pdf",
      OnePage("[4 0 R 5 0 R]",
              {"<< /Subtype /Caret /Rect [0 0 10 10] /T (Parent) /Subj (S) /Contents (C) /C [0 1 0] >>",
               "<< /Subtype /Caret /Rect [0 0 10 10] /IRT 4 0 R /RT /Group /T (Reply) >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  AnnotationsManager& list = doc.Annots();
  auto parent = CaretAt(list, 0), reply = CaretAt(list, 1);
  ASSERT_TRUE(parent && reply);
  ASSERT_EQ(reply->GetInReplyTo(), parent);
  // Without /Popup: a closed one on its own rectangle, marked changed.
  ASSERT_TRUE(parent->GetPopup());
  // Without a reference of its own, the pop-up is known not to come from the file.
  EXPECT_EQ(parent->GetPopup()->GetSelfRef(), nullptr);
  EXPECT_TRUE(parent->GetPopup()->IsChanged());
  EXPECT_FALSE(parent->GetPopup()->Get_Open());
  EXPECT_TRUE(parent->GetPopup()->GetRect() == parent->Annotation::GetRect());
  // The new pop-up makes the tree changed right after loading, unlike a caret whose pop-up is in
  // the file.
  EXPECT_TRUE(parent->IsChangedTree());
  // While its parent is live, the reply answers with the parent's values and its own /T (Reply)
  // stays hidden.
  EXPECT_EQ(reply->GetTextLabel(), L"Parent");
  EXPECT_EQ(reply->GetSubj(), L"S");
  EXPECT_EQ(reply->GetContents(), L"C");
  // Colour and pop-up are compared as pointers: the reply hands out the parent's objects, not
  // equal copies.
  EXPECT_EQ(reply->GetColor(), parent->GetColor());
  EXPECT_EQ(reply->GetPopup(), parent->GetPopup());
  EXPECT_EQ(reply->GetModificationDate(), parent->Annotation::GetModificationDate());
  parent->SetChanged(false);
  reply->SetChanged(false);
  // Setters follow the same path as getters: the new author lands in the parent, which alone is
  // marked as changed.
  reply->SetTextLabel(L"Changed");
  EXPECT_EQ(parent->GetTextLabel(), L"Changed");
  EXPECT_TRUE(parent->IsChanged());
  EXPECT_FALSE(reply->IsChanged());
  reply->SetColor(0x0000FF);
  EXPECT_EQ(parent->GetColor()->ToRgb(RenderingIntent(0)) & 0xFFFFFF, 0x0000FFu);

  // A deleted parent is passed over, so the reply falls back on its own entries: the author it was
  // read with, and empty contents because the file gave none.
  parent->SetMarkedAsDeleted(true);
  EXPECT_EQ(reply->GetTextLabel(), L"Reply");
  EXPECT_EQ(reply->GetContents(), L"");
  // Members naming each other end the walk.
  parent->SetMarkedAsDeleted(false);
  // Each caret now answers the other, which makes a ring.
  parent->SetInReplyTo(reply);
  // Either caret is an acceptable result; what matters is that the walk stops at one of the two.
  // The getter and the tree check after it must return as well.
  EXPECT_TRUE(reply->FirstLive() == parent.get() || reply->FirstLive() == reply.get());
  EXPECT_FALSE(reply->GetTextLabel().empty());
  EXPECT_TRUE(parent->IsChangedTree());
  // The ring is opened again before the document is torn down.
  parent->SetInReplyTo(nullptr);
}
