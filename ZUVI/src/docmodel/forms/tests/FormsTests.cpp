// The field tree, the field kinds, widgets and the form, on small files the
// tests write, read back after saving at the object level.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AnnotationTestSupport.h"
#include "document/Annotations.h"
#include "forms/AcroForm.h"
#include "forms/CommandInterface.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/SignatureFormField.h"
#include "forms/WidgetAnnotation.h"
#include "objects/PDFObject.h"

namespace {

using namespace Core;
using annottest::NameOf;
using annottest::OnePage;
using annottest::RawFile;
using annottest::StringOf;
using annottest::TempFolder;
using annottest::TestDocument;

// Members are destroyed in reverse order, so the document goes away before the folder that holds
// its file.
struct Opened {
  TempFolder folder;
  TestDocument doc;
  std::string path;
};

// A one-page file whose catalog's AcroForm is the given text; objects 4, 5 ...
// follow.
std::unique_ptr<Opened> Open(const std::string& annots, const std::vector<std::string>& objects,
                             const std::string& acroForm) {
  // A failed open is recorded by EXPECT_TRUE but does not end the test, so the caller gets the
  // struct either way.
  auto o = std::make_unique<Opened>();
  // The text is spliced into the catalog right after the key, so it has to be one complete PDF
  // value. The page is object 3, which is why the first entry of objects becomes 4 and why tests
  // write /P 3 0 R.
  o->path = o->folder.Write("in.pdf", OnePage(annots, objects, "/AcroForm " + acroForm));
  EXPECT_TRUE(o->doc.Open(o->path));
  return o;
}

// Tests that look at a field's widgets call Annots() on the document after this, and read
// GetWidgets() only then.
std::shared_ptr<AcroForm> FormOf(Opened& o) {
  auto form = o.doc.GetAcroForm();
  EXPECT_TRUE(form);
  return form;
}

// The two kinds of save go to different names, so a test can save in full and then incrementally
// without overwriting the first result. A second save of the same kind replaces the earlier file.
std::string Save(Opened& o, bool incremental = false) {
  const std::string out = o.folder.Path(incremental ? "inc.pdf" : "out.pdf");
  EXPECT_EQ(o.doc.SaveAs(out, incremental), kSaveOK);
  return out;
}

// Here index is a position in the saved /Fields array, not an object number; raw.Dict() is the way
// in by number. The result is null when the catalog, the form or the array is missing. A negative
// index turns into a huge size_t and fails the same bound check as one past the end.
const PDFObjectDict* FieldDict(RawFile& raw, int index) {
  const PDFObjectDict* catalog = raw.File().GetCatalog();
  const auto* form = catalog ? catalog->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm") : nullptr;
  const auto* fields = form ? form->FindDirectP<PDFObjectArray>(raw.File(), "Fields") : nullptr;
  if (!fields || size_t(index) >= fields->Count()) return nullptr;
  return fields->Get(size_t(index))->GetDirect<PDFObjectDict>(raw.File());
}

const PDFObjectDict* FormDict(RawFile& raw) {
  const PDFObjectDict* catalog = raw.File().GetCatalog();
  return catalog ? catalog->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm") : nullptr;
}

// The odd fallback stands for a null dictionary, a missing key or a value that is no number. Zero
// could not serve, since a written 0 is a result that tests expect, as with the MaxLen of a newly
// created field.
long long IntOf(const PDFObjectDict* dict, const char* key) {
  const PDFObject* v = dict ? dict->Find(key) : nullptr;
  return v && PDFObjectNumber::Accepts(v->GetType()) ? static_cast<const PDFObjectNumber*>(v)->GetInt() : -12345;
}

TEST(FieldTree, LoopsAndDepthEndLoading) {
  // 4 lists itself; 5 and 6 list each other.
  auto o = Open("[]",
                {"<< /T (Self) /Kids [4 0 R] >>", "<< /T (A) /Kids [6 0 R] >>", "<< /T (B) /Kids [5 0 R] /FT /Tx >>"},
                "<< /Fields [4 0 R 5 0 R] >>");
  auto form = FormOf(*o);
  ASSERT_EQ(form->GetFieldsCount(), 2);
  // The self-reference in 4 is dropped rather than loaded once as its own kid.
  EXPECT_TRUE(form->GetField(0)->GetKids().empty());
  ASSERT_EQ(form->GetField(1)->GetKids().size(), 1u);
  // Loading goes 5, then 6, and stops where 6 lists 5 again, so A keeps B as a kid and B has none.
  EXPECT_TRUE(form->GetField(1)->GetKids()[0]->GetKids().empty());
  EXPECT_EQ(form->GetField(1)->GetKids()[0]->GetFullName(), L"A.B");
  // A /Parent chain that loops finds nothing and ends.
  PDFObjectReference missing(6, 0);
  // Object 6 is B, already loaded under A, so the lookup by reference succeeds here whatever the
  // variable's name suggests.
  EXPECT_TRUE(form->FindField(&missing));
}

// A file can nest fields far deeper than the loader follows. The chain is cut at
// FormField::kMaxDepth, and a later save must not lose what lies below the cut.
TEST(FieldTree, DeepChainIsCutAndKeptOnSave) {
  constexpr int kDepth = 100000;
  std::vector<std::string> objects;
  // Entry i becomes object i + 4, so its kid, the next entry, is object i + 5: object 4 lists 5,
  // object 5 lists 6, and the last one lists nothing.
  for (int i = 0; i < kDepth; ++i)
    objects.push_back("<< /T (n) " + (i + 1 < kDepth ? "/Kids [" + std::to_string(i + 5) + " 0 R]" : "") + " >>");
  auto o = Open("[]", objects, "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  ASSERT_EQ(form->GetFieldsCount(), 1);
  int depth = 0;
  std::shared_ptr<FormField> field = form->GetField(0);
  // The walk is a loop because each field has a single kid; depth counts the steps taken from the
  // top field, not the fields met.
  while (field->FirstChild()) {
    field = field->FirstChild();
    ++depth;
  }
  // The top field is itself the first level, so kMaxDepth loaded levels are kMaxDepth - 1 steps
  // apart.
  EXPECT_EQ(depth, FormField::kMaxDepth - 1);
  // Renaming the deepest field marks it changed, so the save has to write the very dictionary
  // whose kid was not loaded.
  field->SetName(L"deepest");
  RawFile raw(Save(*o));
  // The levels below the cut stay listed in the deepest loaded field.
  const PDFObjectDict* deepest = raw.Dict(unsigned(4 + depth));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(StringOf(deepest, "T"), "deepest");
  const auto* kids = deepest->FindDirectP<PDFObjectArray>(raw.File(), "Kids");
  ASSERT_TRUE(kids);
  EXPECT_EQ(kids->Count(), 1u);
}

TEST(FieldTree, FieldsOfNoKnownKindStayInTheTreeAndTheFile) {
  // FT a string, an unknown name, a number (on a kid).
  auto o = Open("[]",
                {"<< /T (s) /FT (Tx) /V (x) >>", "<< /T (n) /FT /Foo >>", "<< /T (p) /Kids [7 0 R] >>",
                 "<< /T (k) /FT 3 /Parent 6 0 R >>", "<< /T (t) /FT /Tx >>"},
                "<< /Fields [4 0 R 5 0 R 6 0 R 8 0 R] >>");
  auto form = FormOf(*o);
  ASSERT_EQ(form->GetFieldsCount(), 4);
  // The kid is found by its full name, the partial names joined with a dot. None is the type for
  // all three: a string that spells a real kind counts as little as an unknown name or a number.
  for (const wchar_t* name : {L"s", L"n", L"p.k"}) {
    auto field = form->FindField(std::wstring(name));
    ASSERT_TRUE(field) << name;
    EXPECT_EQ(field->GetType(), FormField::None);
  }
  // Two edits give the save something to write: t gets a new value, and p is changed so that its
  // own dictionary is written while its kid k is of no known kind. Objects 4, 5 and 7 are not
  // touched.
  form->FindField(std::wstring(L"t"))->SetValue(L"new");
  form->FindField(std::wstring(L"p"))->SetUIName(L"tip");
  RawFile raw(Save(*o));
  const auto* fields = FormDict(raw)->FindDirectP<PDFObjectArray>(raw.File(), "Fields");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->Count(), 4u);
  // FT is still the string it was, not turned into the name /Tx, which would make it a text field
  // on the next load.
  EXPECT_EQ(StringOf(raw.Dict(4), "FT"), "Tx");
  EXPECT_EQ(StringOf(raw.Dict(4), "V"), "x");
  EXPECT_EQ(NameOf(raw.Dict(5), "FT"), "Foo");
  EXPECT_EQ(IntOf(raw.Dict(7), "FT"), 3);
  const auto* kids = raw.Dict(6)->FindDirectP<PDFObjectArray>(raw.File(), "Kids");
  ASSERT_TRUE(kids);
  ASSERT_EQ(kids->Count(), 1u);
  // The kid stays a reference to object 7 and is not copied into the parent.
  EXPECT_EQ(kids->Get(0)->AsReference()->GetNumber(), 7u);
}

// The tree is A (4), a field with no T (5), then B (6), whose two kids are widgets.
TEST(FieldTree, NamesChangedMarksAndKinds) {
  auto o = Open("[]",
                {"<< /T (A) /Kids [5 0 R] >>", "<< /Kids [6 0 R] >>", "<< /T (B) /FT /Tx /Kids [7 0 R 8 0 R] >>",
                 "<< /T (W1) /Subtype /Widget /Rect [0 0 1 1] >>", "<< /Subtype /Widget /Rect [0 0 1 1] >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  auto top = form->GetField(0);
  auto middle = top->FirstChild();
  ASSERT_TRUE(middle);
  auto b = middle->FirstChild();
  ASSERT_TRUE(b);
  // The nameless level still adds its empty part, so A, nothing and B join to "A..B". Lookup uses
  // the same form, and leaving the empty part out finds nothing.
  EXPECT_EQ(b->GetFullName(), L"A..B");
  // An element with T only is a widget, not a field.
  EXPECT_TRUE(b->GetKids().empty());
  EXPECT_EQ(form->FindField(std::wstring(L"A..B")), b);
  EXPECT_EQ(form->FindField(std::wstring(L"A.B")), nullptr);

  EXPECT_FALSE(top->IsChanged());
  // Setting an empty name does not count as a change, so the mark stays off for the next check.
  b->SetName(L"");
  EXPECT_FALSE(b->IsChanged());
  // The mark climbs from the edited field through its parent to the top, so one edit deep in the
  // tree shows on all three levels.
  b->SetUIName(L"tip");
  EXPECT_TRUE(b->IsChanged() && middle->IsChanged() && top->IsChanged());

  TextFormField t1(nullptr, nullptr);
  auto radio = std::make_shared<ButtonFormField>(nullptr, L"r", FormField::kRadio, nullptr);
  auto check = std::make_shared<ButtonFormField>(nullptr, L"c", 0, nullptr);
  auto text = std::make_shared<TextFormField>(nullptr, nullptr);
  auto sig = std::make_shared<SignatureFormField>(nullptr, nullptr);
  // Both are button fields, but the radio flag makes one a different kind from the other, so
  // comparing the class alone would not be enough.
  EXPECT_FALSE(radio->IsTypeEqual(check));
  EXPECT_TRUE(t1.IsTypeEqual(text));
  // Signature fields do not compare equal even when both are built from the same arguments.
  EXPECT_FALSE(sig->IsTypeEqual(std::make_shared<SignatureFormField>(nullptr, nullptr)));
}

TEST(FieldTree, RemoveChildByNameRemovesAll) {
  auto parent = std::make_shared<FormField>(nullptr, nullptr);
  for (const wchar_t* name : {L"x", L"y", L"x"})
    parent->AddChild(std::make_shared<TextFormField>(parent.get(), name, 0, nullptr));
  // One call takes out both fields named x and returns a non-null field; y is left as the only
  // kid.
  auto removed = parent->RemoveChild(std::wstring(L"x"));
  ASSERT_TRUE(removed);
  ASSERT_EQ(parent->GetKids().size(), 1u);
  EXPECT_EQ(parent->GetKids()[0]->GetName(), L"y");
}

TEST(FieldKinds, TextValuesPasswordAndMaxLen) {
  // Flag 8192 is the password bit of a text field. The MaxLen of pw is one more than an int can
  // hold, while hex has values of the wrong form: hexadecimal strings for DS and RV, and an array
  // for V.
  auto o = Open("[]",
                {"<< /T (pw) /FT /Tx /Ff 8192 /V (secret) /DV (d) /RV (r) /Q 2 /DS (font: x) /MaxLen 2147483648 "
                 "/Custom 7 >>",
                 "<< /T (hex) /FT /Tx /DS <41> /RV <42> /MaxLen -1 /V [1 2] >>"},
                "<< /Fields [4 0 R 5 0 R] >>");
  auto form = FormOf(*o);
  auto* pw = dynamic_cast<TextFormField*>(form->GetField(0).get());
  auto* hex = dynamic_cast<TextFormField*>(form->GetField(1).get());
  ASSERT_TRUE(pw && hex);
  EXPECT_EQ(pw->GetValue(), L"secret");
  EXPECT_EQ(pw->GetQuadding(), VariableText::Right);
  // The limit is clamped to the largest int, 2147483647, instead of wrapping round to a negative
  // number.
  EXPECT_EQ(pw->GetMaxLen(), 2147483647);
  EXPECT_TRUE(hex->GetDefaultStyle().empty());
  EXPECT_TRUE(hex->GetRichValue().empty());
  EXPECT_TRUE(hex->GetValue().empty());
  pw->SetValue(L"other");
  // A limit of -1 means no entry: the save also drops the MaxLen -1 that the file had.
  hex->SetMaxLen(-1);
  // With no parent the new field joins the top level after the two that were read, so it is found
  // at index 2 of the saved /Fields.
  auto fresh = form->CreateTextField(nullptr, 0);
  RawFile raw(Save(*o));
  const PDFObjectDict* p = FieldDict(raw, 0);
  ASSERT_TRUE(p);
  // A password field must not leave its text in the file, so V, DV and RV all go, including the
  // ones that were there when it was read. Q and DS hold no text of the user's and stay.
  EXPECT_FALSE(p->Find("V"));
  EXPECT_FALSE(p->Find("DV"));
  EXPECT_FALSE(p->Find("RV"));
  EXPECT_EQ(IntOf(p, "Q"), 2);
  EXPECT_EQ(StringOf(p, "DS"), "font: x");
  // An entry the field does not read stays.
  EXPECT_EQ(IntOf(p, "Custom"), 7);
  const PDFObjectDict* h = FieldDict(raw, 1);
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->Find("MaxLen"));
  // The V the field could not read is kept as read.
  EXPECT_TRUE(h->Find("V"));
  const PDFObjectDict* n = FieldDict(raw, 2);
  ASSERT_TRUE(n);
  EXPECT_EQ(StringOf(n, "T"), "Text1");
  // A field created here writes a MaxLen of 0, unlike one read without a limit, which gains no
  // entry when saved.
  EXPECT_EQ(IntOf(n, "MaxLen"), 0);
  EXPECT_EQ(NameOf(n, "FT"), "Tx");
}

TEST(FieldKinds, ATextFieldReadWithoutALimitGainsNoneWhenItsValueChanges) {
  auto o = Open("[]", {"<< /T (plain) /FT /Tx /V (a) >>"}, "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  auto* plain = dynamic_cast<TextFormField*>(form->GetField(0).get());
  ASSERT_TRUE(plain);
  // A missing MaxLen is held as a marker value of its own. The save has to recognise it, or
  // changing the value would add a limit that the file never had.
  EXPECT_EQ(plain->GetMaxLen(), TextFormField::kNoMaxLen);
  plain->SetValue(L"b");
  RawFile raw(Save(*o));
  const PDFObjectDict* d = FieldDict(raw, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(StringOf(d, "V"), "b");
  EXPECT_FALSE(d->Find("MaxLen"));
}

// An empty text value or default is written back when the file had one, and
// only then: a value set and cleared again leaves the field as it was read.
TEST(FieldKinds, EmptyTextValuesKeepTheirKeys) {
  // One row: the text of object 4, the value set last, the key looked up after saving, and whether
  // that key must be there.
  struct Case {
    const char* field;
    const wchar_t* value;
    const char* key;
    bool written;
  };
  // What the file had decides, not what is set in between. Without a V, setting "set" and then ""
  // writes none; with /V (a), the same steps write an empty V. The DV rows change V to "b" and
  // check that an empty DV is kept and a missing one is not added. The last row holds a choice
  // field to the same rule, though the empty text is none of its options.
  const Case cases[] = {
      {"<< /T (e) /FT /Tx /V () >>", L"", "V", true},
      {"<< /T (e) /FT /Tx >>", L"", "V", false},
      {"<< /T (e) /FT /Tx /V (a) >>", L"", "V", true},
      {"<< /T (e) /FT /Tx /V (a) /DV () >>", L"b", "DV", true},
      {"<< /T (e) /FT /Tx /V (a) >>", L"b", "DV", false},
      {"<< /T (e) /FT /Ch /Opt [(x) (y)] /V () >>", L"", "V", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto o = Open("[]", {c.field}, "<< /Fields [4 0 R] >>");
    auto form = FormOf(*o);
    auto field = form->GetField(0);
    ASSERT_TRUE(field);
    // Setting another value first makes sure the field was really edited, even in rows that end
    // with the value they were read with.
    field->SetValue(L"set");
    field->SetValue(c.value);
    RawFile raw(Save(*o));
    const PDFObjectDict* d = FieldDict(raw, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Find(c.key) != nullptr, c.written);
    // Presence was checked above; here the written V must also be empty and not a leftover "a" or
    // "set". The DV rows check presence alone.
    if (c.written && std::string(c.key) == "V") {
      EXPECT_EQ(StringOf(d, "V"), "");
    }
  }
}

TEST(FieldKinds, ChoiceOptionsAndSelection) {
  auto o = Open("[]", {"<< /T (c) /FT /Ch /Opt [[(a) (Apple)] (Pear) null 7 (Plum)] /V (Plum) /I [0] >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  auto* choice = dynamic_cast<ChoiceFormField*>(form->GetField(0).get());
  ASSERT_TRUE(choice);
  // The two unusable entries keep their places as options. Dropping them would shift Plum from 4
  // to 2 and break any index stored in the file.
  ASSERT_EQ(choice->GetOptionsCount(), 5u);
  EXPECT_EQ(choice->GetOption(0ul).exportValue, L"a");
  EXPECT_EQ(choice->GetOption(0ul).value, L"Apple");
  EXPECT_EQ(choice->GetOption(2ul).value, L"");
  EXPECT_EQ(choice->GetSelection(), 4u);
  // Asking by text for an option that is not in the list gives a made-up one, with the text as
  // both value and export value and marked selected. The list itself keeps its five entries, as
  // the save shows.
  const auto madeUp = choice->GetOption(std::wstring(L"Kiwi"));
  EXPECT_EQ(madeUp.value, L"Kiwi");
  EXPECT_EQ(madeUp.exportValue, L"Kiwi");
  EXPECT_TRUE(madeUp.selected);
  // A value that matches no option leaves nothing selected, and kNoSelection says so.
  choice->SetValue(L"none");
  EXPECT_EQ(choice->GetSelection(), ChoiceFormField::kNoSelection);
  // Selecting by index works the other way round too: it sets the value to that option's text and
  // moves the selected mark.
  choice->SetSelection(1);
  EXPECT_EQ(choice->GetValue(), L"Pear");
  EXPECT_TRUE(choice->GetOption(1ul).selected);
  EXPECT_FALSE(choice->GetOption(0ul).selected);
  RawFile raw(Save(*o));
  const PDFObjectDict* c = FieldDict(raw, 0);
  ASSERT_TRUE(c);
  const auto* opt = c->FindDirectP<PDFObjectArray>(raw.File(), "Opt");
  ASSERT_TRUE(opt);
  ASSERT_EQ(opt->Count(), 5u);
  // Each entry keeps its shape: the pair of export value and text is still an array, the plain one
  // still a string.
  EXPECT_EQ(opt->Get(0)->GetType(), PDF_Obj_Array);
  EXPECT_TRUE(PDFObjectString::Accepts(opt->Get(1)->GetType()));
  const auto* selection = c->FindDirectP<PDFObjectArray>(raw.File(), "I");
  ASSERT_TRUE(selection);
  ASSERT_EQ(selection->Count(), 1u);
  EXPECT_EQ(static_cast<const PDFObjectNumber*>(selection->Get(0))->GetInt(), 1);
  EXPECT_EQ(StringOf(c, "V"), "Pear");
}

TEST(FieldKinds, ButtonStateNamesRoundTripByteForByte) {
  // #E9 is a Latin-1 byte, no UTF-8.
  auto o = Open("[4 0 R]",
                {"<< /T (cb) /FT /Btn /DV /Caf#E9 /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R "
                 "/AP << /N << /Caf#E9 6 0 R /Off 6 0 R >> >> /AS /Caf#E9 /MK << /BC [0] /Foo 1 >> /H /N >>",
                 "<< /T (other) /FT /Tx >>",
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
                "<< /Fields [4 0 R 5 0 R] /XFA 5 0 R /DR << /Font << /Helv 5 0 R >> >> /Extra (kept) >>");
  auto form = FormOf(*o);
  // Loading the page's annotations is the step that gives the fields their widgets.
  o->doc.Annots();
  auto* button = dynamic_cast<ButtonFormField*>(form->GetField(0).get());
  ASSERT_TRUE(button);
  // The file has no V: the value is the name that AS and DV both carry. It is compared as raw
  // bytes, since passing it through UTF-8 would turn the single byte E9 into two and the name
  // would no longer match its appearance state.
  EXPECT_EQ(button->GetValueName(), "Caf\xE9");
  ASSERT_EQ(button->GetWidgets().size(), 1u);
  EXPECT_EQ(button->GetWidgets()[0]->GetHighlightMode(), WidgetAnnotation::HighlightNone);
  // A tip is no change of value, so this save must keep XFA; the value change further down is what
  // removes it.
  button->SetUIName(L"tip");
  {
    RawFile raw(Save(*o));
    const PDFObjectDict* field = FieldDict(raw, 0);
    ASSERT_TRUE(field);
    EXPECT_EQ(NameOf(field, "V"), "Caf\xE9");
    EXPECT_EQ(NameOf(field, "DV"), "Caf\xE9");
    EXPECT_EQ(NameOf(field, "AS"), "Caf\xE9");
    // Field and widget share the dictionary: no Parent, no Kids.
    EXPECT_EQ(NameOf(field, "Subtype"), "Widget");
    EXPECT_FALSE(field->Find("Parent"));
    EXPECT_FALSE(field->Find("Kids"));
    EXPECT_EQ(NameOf(field, "H"), "N");
    const auto* mk = field->FindDirectP<PDFObjectDict>(raw.File(), "MK");
    ASSERT_TRUE(mk);
    // An MK entry the widget does not know survives beside the ones it does.
    EXPECT_EQ(IntOf(mk, "Foo"), 1);
    const PDFObjectDict* acro = FormDict(raw);
    EXPECT_TRUE(acro->Find("XFA"));
    EXPECT_EQ(StringOf(acro, "Extra"), "kept");
    const auto* dr = acro->FindDirectP<PDFObjectDict>(raw.File(), "DR");
    ASSERT_TRUE(dr);
    const auto* fonts = dr->FindDirectP<PDFObjectDict>(raw.File(), "Font");
    // The form's default resources are kept too, since default appearance strings refer to fonts
    // by these names.
    ASSERT_TRUE(fonts && fonts->Find("Helv"));
  }
  button->SetValue(L"Off");
  RawFile raw(Save(*o, true));
  EXPECT_EQ(NameOf(FieldDict(raw, 0), "V"), "Off");
  // A value changed: the XFA part no longer describes the form.
  EXPECT_FALSE(FormDict(raw)->Find("XFA"));
}

// Radio buttons as common writers emit them: each widget repeats the
// field's type but has no name; it is a widget of the field, which keeps
// its flags, and saving keeps the widgets as they were.
TEST(FieldKinds, TypedNamelessWidgetsBelongToTheirField) {
  // The flags 49152 are 32768 (radio) plus 16384 (no toggle to off). They stand on the parent
  // alone; the widgets have no Ff.
  auto o = Open("[5 0 R 6 0 R]",
                {"<< /T (plan) /FT /Btn /Ff 49152 /V /a /Kids [5 0 R 6 0 R] >>",
                 "<< /FT /Btn /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R /AS /a >>",
                 "<< /FT /Btn /Subtype /Widget /Rect [0 20 10 30] /Parent 4 0 R /AS /Off >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  o->doc.Annots();
  auto field = form->GetField(0);
  // FT without T does not make a kid a field, just as T without FT does not in
  // NamesChangedMarksAndKinds. Taken as fields, the two would show up here and the parent would
  // have no widgets.
  EXPECT_TRUE(field->GetKids().empty());
  ASSERT_EQ(field->GetWidgets().size(), 2u);
  EXPECT_EQ(field->GetFlags(), 49152u);
  RawFile raw(Save(*o));
  const PDFObjectDict* dict = FieldDict(raw, 0);
  ASSERT_TRUE(dict);
  const auto* kids = dict->FindDirectP<PDFObjectArray>(raw.File(), "Kids");
  ASSERT_TRUE(kids);
  EXPECT_EQ(kids->Count(), 2u);
}

TEST(FieldKinds, TwoWidgetsGetTheirOwnObjects) {
  auto o = Open("[5 0 R 6 0 R]",
                {"<< /T (t) /FT /Tx /V (x) /Kids [5 0 R 6 0 R] >>",
                 "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R >>",
                 "<< /Subtype /Widget /Rect [0 20 10 30] /Parent 4 0 R >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  o->doc.Annots();
  auto field = form->GetField(0);
  ASSERT_EQ(field->GetWidgets().size(), 2u);
  field->SetValue(L"new");
  // A new value marks the field, not its widgets, so the turn below is the one change that a
  // widget itself carries.
  EXPECT_FALSE(field->GetWidgets()[0]->IsChanged());
  field->GetWidgets()[1]->SetRotate(90);
  RawFile raw(Save(*o));
  const PDFObjectDict* dict = FieldDict(raw, 0);
  ASSERT_TRUE(dict);
  EXPECT_EQ(StringOf(dict, "V"), "new");
  const auto* kids = dict->FindDirectP<PDFObjectArray>(raw.File(), "Kids");
  ASSERT_TRUE(kids);
  ASSERT_EQ(kids->Count(), 2u);
  const auto* second = kids->Get(1)->GetDirect<PDFObjectDict>(raw.File());
  ASSERT_TRUE(second);
  // With two widgets the field's dictionary cannot double as a widget's: each widget keeps its own
  // object and points back to 4, and V is written in the field alone.
  EXPECT_EQ(second->Find("Parent")->AsReference()->GetNumber(), 4u);
  EXPECT_EQ(IntOf(second->FindDirectP<PDFObjectDict>(raw.File(), "MK"), "R"), 90);
  EXPECT_FALSE(second->Find("V"));
}

TEST(Form, GeneratedNamesFindAndReset) {
  auto o = Open("[]", {"<< /T (Text1) /FT /Tx /V (a) /DV (d) >>", "<< /T (P) /Kids [6 0 R] >>",
                       "<< /T (Text2) /FT /Tx /V (b) /DV (e) /Parent 5 0 R >>"},
                "<< /Fields [4 0 R 5 0 R] /NeedAppearances true /SigFlags 1 >>");
  auto form = FormOf(*o);
  EXPECT_TRUE(form->GetNeedAppearances());
  // Text1 is taken at the top level, while the nested field's full name is P.Text2, so plain Text2
  // is still free.
  auto t2 = form->CreateTextField(nullptr, 0);
  EXPECT_EQ(t2->GetName(), L"Text2");
  ASSERT_TRUE(form->RemoveField(t2));
  // Removing the field does not give its number back: the counter moves on to 3.
  EXPECT_EQ(form->GetNameForNewText(nullptr), L"Text3");
  // Under P the name P.Text4 is free; the counter is shared.
  EXPECT_EQ(form->GetNameForNewText(form->GetField(1).get()), L"Text4");
  // The other kinds start at 1 even though the text counter has moved on.
  EXPECT_EQ(form->GetNameForNewButton(nullptr), L"Button1");
  EXPECT_EQ(form->GetNameForNewPrintButton(nullptr), L"Print1");
  EXPECT_EQ(form->GetNameForNewSubmitButton(nullptr), L"Submit1");
  EXPECT_EQ(form->GetNameForNewEmailButton(nullptr), L"Email1");
  EXPECT_EQ(form->GetNameForNewSignature(nullptr), L"Signature1");

  auto nested = form->FindField(std::wstring(L"P.Text2"));
  ASSERT_TRUE(nested);
  struct Case {
    std::vector<AcroForm::FieldDesc> list;
    bool include;
    const wchar_t* top;
    const wchar_t* inner;
  };
  // The values set are a and b, the defaults d and e. With include true the list names what to
  // reset: P resets the kid below it, so b becomes e, while P.Text2 and an empty list change
  // nothing. With include false an empty list resets everything, giving d and e.
  const std::vector<Case> cases = {
      {{}, true, L"a", L"b"},
      {{{nullptr, L"P.Text2", true}}, true, L"a", L"b"},
      {{{nullptr, L"P", true}}, true, L"a", L"e"},
      {{}, false, L"d", L"e"},
  };
  for (const auto& c : cases) {
    // Both values are set again for each case, because the reset before may have replaced them
    // with the defaults.
    form->GetField(0)->SetValue(L"a");
    nested->SetValue(L"b");
    form->Reset(c.list, c.include);
    EXPECT_EQ(form->GetField(0)->GetValue(), c.top);
    EXPECT_EQ(nested->GetValue(), c.inner);
  }
  // A required empty field fails the export check.
  form->GetField(0)->SetFlags(FormField::kRequired);
  form->GetField(0)->SetValue(L"");
  // The whole export comes back empty when a required field has no value, not just that field's
  // part.
  EXPECT_EQ(form->ExportHTML({}, false), "");

  const std::string first = Save(*o);
  RawFile raw(first);
  const PDFObjectDict* acro = FormDict(raw);
  ASSERT_TRUE(acro);
  const PDFObject* na = acro->Find("NeedAppearances");
  ASSERT_TRUE(na && na->GetType() == PDF_Obj_Bool);
  EXPECT_EQ(IntOf(acro, "SigFlags"), 1);
}

TEST(Form, SaveAddsANewFormEachTimeAndKeepsAnEmptyOne) {
  auto o = Open("[]", {"<< /T (only) /FT /Tx >>"}, "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  // Calling Save on the form itself writes another form object each time. The caller owns the
  // returned reference, hence the deletes below.
  PDFObjectReference* a = form->Save(nullptr);
  PDFObjectReference* b = form->Save(nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetNumber(), b->GetNumber());
  delete a;
  delete b;
  // Removing the last field must not remove the form: AcroForm stays in the catalog, with Fields
  // as an empty array.
  form->RemoveField(form->GetField(0));
  RawFile raw(Save(*o));
  const PDFObjectDict* acro = FormDict(raw);
  ASSERT_TRUE(acro);
  const auto* fields = acro->FindDirectP<PDFObjectArray>(raw.File(), "Fields");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->Count(), 0u);
}

TEST(FieldTree, TriggersTheFieldDoesNotReadAllOfStayAsRead) {
  // a: an empty AA; b: a trigger the field reads beside one it does not; c:
  // only what the field reads.
  auto o = Open("[]",
                {"<< /T (a) /FT /Tx /AA << >> >>", "<< /T (b) /FT /Tx /AA << /K 6 0 R /Zz 1 >> >>",
                 "<< /S /JavaScript /JS (1) >>", "<< /T (c) /FT /Tx /AA << /K 6 0 R >> >>"},
                "<< /Fields [4 0 R 5 0 R 7 0 R] >>");
  auto form = FormOf(*o);
  // The tip marks every field as changed, so each dictionary is written and the AA entries are
  // really put to the test.
  for (int i = 0; i < form->GetFieldsCount(); ++i) form->GetField(i)->SetUIName(L"tip");
  RawFile raw(Save(*o));
  const auto* a = raw.Dict(4)->FindDirectP<PDFObjectDict>(raw.File(), "AA");
  ASSERT_TRUE(a);
  // An empty AA is written back empty instead of being dropped as having nothing in it.
  EXPECT_EQ(a->Count(), 0u);
  const auto* b = raw.Dict(5)->FindDirectP<PDFObjectDict>(raw.File(), "AA");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->Find("K"));
  // Writing back only the triggers the field knows would keep K and lose Zz.
  EXPECT_EQ(IntOf(b, "Zz"), 1);
  const auto* c = raw.Dict(7)->FindDirectP<PDFObjectDict>(raw.File(), "AA");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->FindDirectP<PDFObjectDict>(raw.File(), "K"));
  EXPECT_EQ(StringOf(raw.Dict(7), "TU"), "tip");
}

TEST(Widgets, LoadAndSaveOwnKeys) {
  auto o = Open("[5 0 R 6 0 R 7 0 R]",
                {"<< /T (t) /FT /Tx /Kids [5 0 R 6 0 R 7 0 R] >>",
                 "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R /Border [0 0 3] /BS << /W 2 >> /MK << >> "
                 "/H /Q >>",
                 "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R /MK << /IF << /SW /A /A [0.5 0.5] >> >> >>",
                 "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R /MK 5 /H /I >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  o->doc.Annots();
  auto field = form->GetField(0);
  ASSERT_EQ(field->GetWidgets().size(), 3u);
  auto w0 = field->GetWidgets()[0], w1 = field->GetWidgets()[1], w2 = field->GetWidgets()[2];
  // No BC and no C: no border, though BS keeps its own width.
  EXPECT_FALSE(w0->HasBorder());
  // BS takes precedence over the older Border entry: 2 and not 3. The width is known even though
  // no colour means no border is shown.
  EXPECT_EQ(std::as_const(*w0).GetBorderWidth(), 2.0f);
  // /Q is no highlight name, so the widget behaves as with the standard's default, Invert.
  EXPECT_EQ(w0->GetHighlightMode(), WidgetAnnotation::Invert);
  EXPECT_EQ(w1->GetIconScaleWhen(), WidgetAnnotation::Always);
  // Setting a width also gives the widget a border colour, without which HasBorder() would stay
  // false. It is saved as a BC of one number, a grey.
  w0->SetBorderWidth(2.5f);
  EXPECT_TRUE(w0->HasBorder());
  // Marking the other two widgets without altering their entries makes the save write them out
  // from what was loaded.
  w1->SetChanged(true);
  w2->SetChanged(true);
  w2->SetHighlightMode(WidgetAnnotation::HighlightMode(9));
  RawFile raw(Save(*o));
  const auto* d1 = raw.Dict(w1->GetSelfRef()->GetNumber());
  ASSERT_TRUE(d1);
  const auto* fit = d1->FindDirectP<PDFObjectDict>(raw.File(), "MK")->FindDirectP<PDFObjectDict>(raw.File(), "IF");
  ASSERT_TRUE(fit);
  EXPECT_EQ(NameOf(fit, "SW"), "A");
  // The placement [0.5 0.5] is the standard's default and is left out, while SW is written
  // although Always is the default as well.
  EXPECT_FALSE(fit->Find("A"));
  const auto* d0 = raw.Dict(w0->GetSelfRef()->GetNumber());
  ASSERT_TRUE(d0);
  const auto* bc = d0->FindDirectP<PDFObjectDict>(raw.File(), "MK")->FindDirectP<PDFObjectArray>(raw.File(), "BC");
  ASSERT_TRUE(bc);
  EXPECT_EQ(bc->Count(), 1u);
  // A highlight mode outside the five writes none; an unreadable one stays.
  EXPECT_EQ(NameOf(d0, "H"), "Q");
  const auto* d2 = raw.Dict(w2->GetSelfRef()->GetNumber());
  ASSERT_TRUE(d2);
  EXPECT_FALSE(d2->Find("H"));
  // An MK that is no dictionary is written as an empty one.
  const auto* mk2 = d2->FindDirectP<PDFObjectDict>(raw.File(), "MK");
  ASSERT_TRUE(mk2);
  EXPECT_EQ(mk2->Count(), 0u);
}

TEST(Widgets, SameNamedFieldsOutsideFieldsStayApartAndKeepTheirAppearances) {
  // 4 and 5 are widgets carrying their own fields, both named as the listed
  // field 6, and no /Fields entry reaches them. 4's appearance has a state
  // that is no stream and an empty AA; 5's appearance dictionary is an object
  // of its own.
  const std::string radio = "/Type /Annot /Subtype /Widget /FT /Btn /Ff 32768 /T (r) /F 4 /P 3 0 R "
                            "/BS << /S /S /W 1 >> /MK << /BC [0 0 0] /CA (4) >> /AS /Off ";
  auto o = Open("[4 0 R 5 0 R]",
                {"<< " + radio + "/Rect [0 0 10 10] /AA << >> /AP << /N << /Male << >> >> >> >>",
                 "<< " + radio + "/Rect [20 0 30 10] /AP 8 0 R >>", "<< /T (r) /FT /Btn /Ff 32768 >>",
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",
                 "<< /N << /Female 7 0 R /Off 7 0 R >> /D << /Female 7 0 R /Off 7 0 R >> >>"},
                "<< /Fields [6 0 R] >>");
  auto form = FormOf(*o);
  o->doc.Annots();
  // Loading the page's annotations added the two fields that no /Fields entry reached. The listed
  // one, object 6, stays first.
  ASSERT_EQ(form->GetFieldsCount(), 3);
  std::shared_ptr<WidgetAnnotation> widgets[2];
  for (unsigned number : {4u, 5u}) {
    // All three fields are named r, so a lookup by name could not tell them apart; the reference
    // can.
    PDFObjectReference reference(number, 0);
    auto field = form->FindField(&reference);
    ASSERT_TRUE(field) << number;
    ASSERT_TRUE(field->PeekReference());
    EXPECT_EQ(field->PeekReference()->GetNumber(), number);
    ASSERT_EQ(field->GetWidgets().size(), 1u) << number;
    ASSERT_TRUE(field->GetWidgets()[0]->GetSelfRef());
    EXPECT_EQ(field->GetWidgets()[0]->GetSelfRef()->GetNumber(), number);
    widgets[number - 4] = field->GetWidgets()[0];
  }
  // The listed field does not take over the widgets just because the name is the same.
  EXPECT_TRUE(form->GetField(0)->GetWidgets().empty());
  // The first widget is marked but not altered, so its appearance must come back as read. The
  // second is turned, which makes it draw its states anew.
  widgets[0]->SetChanged(true);
  widgets[1]->SetRotate(90);
  // The full and the incremental save must give the same result, the second one working on a
  // document that has been saved already.
  for (bool incremental : {false, true}) {
    RawFile raw(Save(*o, incremental));
    // The page still lists the same two objects, so nothing was split off under a new number.
    EXPECT_EQ(raw.AnnotsText(), (std::vector<std::string>{"4 R", "5 R"}));
    const auto* fields = FormDict(raw)->FindDirectP<PDFObjectArray>(raw.File(), "Fields");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->Count(), 3u);
    for (unsigned number : {4u, 5u}) {
      const PDFObjectDict* d = raw.Dict(number);
      ASSERT_TRUE(d) << number;
      for (const char* key : {"Rect", "F", "BS", "MK", "AP", "AS", "T", "FT", "Ff"})
        EXPECT_TRUE(d->Find(key)) << number << " lost /" << key;
      // Field and widget stay one dictionary, so there is nobody to point to as parent or kid,
      // although the field is now listed in /Fields.
      EXPECT_FALSE(d->Find("Parent")) << number;
      EXPECT_FALSE(d->Find("Kids")) << number;
    }
    const PDFObjectDict* d4 = raw.Dict(4);
    // The appearance and the empty AA as read.
    const auto* aa = d4->FindDirectP<PDFObjectDict>(raw.File(), "AA");
    ASSERT_TRUE(aa);
    EXPECT_EQ(aa->Count(), 0u);
    const auto* normal = d4->FindDirectP<PDFObjectDict>(raw.File(), "AP")->FindDirectP<PDFObjectDict>(raw.File(), "N");
    ASSERT_TRUE(normal);
    EXPECT_TRUE(normal->FindDirectP<PDFObjectDict>(raw.File(), "Male"));
    // A turned widget draws its states anew.
    const PDFObjectDict* d5 = raw.Dict(5);
    const auto* normal5 = d5->FindDirectP<PDFObjectDict>(raw.File(), "AP")->FindDirectP<PDFObjectDict>(raw.File(), "N");
    ASSERT_TRUE(normal5);
    EXPECT_TRUE(normal5->Find("Female"));
    EXPECT_TRUE(normal5->Find("Off"));
    const auto* mk = d5->FindDirectP<PDFObjectDict>(raw.File(), "MK");
    EXPECT_EQ(IntOf(mk, "R"), 90);
    EXPECT_EQ(StringOf(mk, "CA"), "4");
    // Marked again so that the incremental round has both widgets to write as well.
    widgets[0]->SetChanged(true);
    widgets[1]->SetChanged(true);
  }
}

TEST(Widgets, ReadOnlyWithoutFieldAndFlagSetters) {
  auto o = Open("[5 0 R]", {"<< /T (t) /FT /Tx /Kids [5 0 R] >>",
                           "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R >>"},
                "<< /Fields [4 0 R] >>");
  auto form = FormOf(*o);
  o->doc.Annots();
  auto field = form->GetField(0);
  ASSERT_EQ(field->GetWidgets().size(), 1u);
  auto widget = field->GetWidgets()[0];
  EXPECT_FALSE(widget->IsReadOnly());
  // The flag belongs to the field: the widget's setter passes it on, and the getter reads it from
  // there.
  widget->SetRequired(true);
  EXPECT_EQ(field->GetFlags(), FormField::kRequired);
  EXPECT_TRUE(widget->IsRequired());
  // The local shared pointer keeps the widget alive after the field lets go of it. Without a field
  // it counts as read-only, the other flags read as false, and setting one has no effect.
  field->RemoveWidget(widget);
  EXPECT_TRUE(widget->IsReadOnly());
  EXPECT_FALSE(widget->IsRequired());
  widget->SetNoExport(true);
  EXPECT_FALSE(widget->IsNoExport());
}

// A command that does nothing but log its calls. It holds the log by reference, so the log has to
// outlive the history that keeps the commands; the test declares it first for that.
class Recorded final : public CommandInterface::Command {
 public:
  Recorded(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Redo() override { log_.push_back("redo " + name_); }
  void Undo() override { log_.push_back("undo " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(UndoHistory, StacksMoveAndRedoIsDroppedByANewEdit) {
  std::vector<std::string> log;
  CommandInterface history;
  // Undo and redo on an empty history do nothing.
  history.Undo();
  history.Redo();
  EXPECT_FALSE(history.CanUndo() || history.CanRedo());
  // Adding a command does not run it: the log below has no redo from this step, so an edit is
  // expected to be done already when it is added.
  for (const char* name : {"1", "2", "3"}) history.AddCommand(std::make_shared<Recorded>(log, name));
  history.Undo();
  history.Undo();
  history.Redo();
  // The latest command is undone first, and redo takes back the last undo. After this 1 and 2 can
  // be undone and 3 redone.
  EXPECT_EQ(log, (std::vector<std::string>{"undo 3", "undo 2", "redo 2"}));
  EXPECT_TRUE(history.CanRedo());
  // Adding 4 drops the undone 3, which was made on a state that no longer comes back, but leaves
  // the commands that can still be undone.
  history.AddCommand(std::make_shared<Recorded>(log, "4"));
  EXPECT_FALSE(history.CanRedo());
  EXPECT_TRUE(history.CanUndo());
}

}  // namespace
