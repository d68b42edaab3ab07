// Action kinds: their keys, required entries and error codes, destination
// lookups through the catalogue, the form actions and writing back.
#include <gtest/gtest.h>

#include <functional>

#include "document-structure/Destination.h"
#include "document-structure/FileReference.h"
#include "document-structure/PDFAction.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

// A catalogue with both kinds of named destinations; the action under test
// is object 10.
Fixture Destinations(const std::string& action) {
  Fixture f;
  // The string keys cover the shapes a lookup can meet: s1 wraps its array in a dictionary with D,
  // s2 is the array itself, s3 is reached by reference, s4 is a dictionary without D, and s5 is an
  // array whose type is unknown.
  f.objects[1] =
      "<< /Type /Catalog /Pages 2 0 R /Dests 20 0 R /Names << /Dests << /Names [(s1) << /D [3 0 R /Fit] >> "
      "(s2) [3 0 R /FitH 5] (s3) 21 0 R (s4) << /X 1 >> (s5) [3 0 R /Bad]] >> >> >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
  f.objects[10] = action;
  // The older dictionary, searched when D is a name: n1 is wrapped in D, n2 is a plain array, and
  // n3 is a dictionary without D. Under a string key (s4) that last shape gives code 91, but under
  // a name (n3) it gives code 40.
  f.objects[20] = "<< /n1 << /D [3 0 R /XYZ 1 2 3] >> /n2 [3 0 R /Fit] /n3 << /X 1 >> >>";
  f.objects[21] = "[3 0 R /FitV 7]";
  return f;
}

using Make = std::function<std::shared_ptr<PDFAction>(CPDF_Root&, const PDFObject&)>;
// Turns a class into a value with one common signature, so that a table row can say which
// constructor to run.
template <class T>
Make Maker() {
  return [](CPDF_Root& root, const PDFObject& o) { return std::make_shared<T>(root, o); };
}

// Builds each row's action twice from object 10: first through its own constructor, where the
// error code is seen, then through the action tree, which must not throw for the same input.
TEST(Actions, RequiredKeysAndErrors) {
  struct Case {
    const char* action;
    Make make;
    int code;  // 0: loads
    // Null where the row checks the code alone.
    const char* message;
  } cases[] = {
      {"<< /S /GoTo >>", Maker<PDFActionGoTo>(), 41, "Required Action.D (GoTo Action)"},
      {"<< /S /GoTo /D /none >>", Maker<PDFActionGoTo>(), 91, "Cant find destination"},
      {"<< /S /GoTo /D (none) >>", Maker<PDFActionGoTo>(), 91, "Cant find destination"},
      {"<< /S /GoTo /D 5 >>", Maker<PDFActionGoTo>(), 91, "Cant find destination"},
      {"<< /S /GoTo /D [1 2 3] >>", Maker<PDFActionGoTo>(), 40, "Destination type is not a Name"},
      {"<< /S /GoTo /D /n3 >>", Maker<PDFActionGoTo>(), 40, "Destination Wrong Structure"},
      {"<< /S /GoTo /D (s5) >>", Maker<PDFActionGoTo>(), 40, "Wrong Destination Type"},
      {"<< /S /GoTo /D (s4) >>", Maker<PDFActionGoTo>(), 91, "Cant find destination"},
      {"<< /S /GoToR /F (a.pdf) >>", Maker<PDFActionGoToR>(), 41, "Required Action.D (GoToR Action)"},
      {"<< /S /GoToR /D [0 /Fit] >>", Maker<PDFActionGoToR>(), 41, nullptr},
      {"<< /S /GoToR /D /elsewhere /F (a.pdf) >>", Maker<PDFActionGoToR>(), 0, nullptr},
      {"<< /S /GoToE /T << /R /C >> >>", Maker<PDFActionGoToE>(), 41, nullptr},
      {"<< /S /Launch >>", Maker<PDFActionLaunch>(), 41, nullptr},
      {"<< /S /Launch /Win << /F (a.exe) >> >>", Maker<PDFActionLaunch>(), 0, nullptr},
      {"<< /S /Hide >>", Maker<PDFActionHide>(), 41, "Required Action.T (Hide Action)"},
      {"<< /S /Named >>", Maker<PDFActionNamed>(), 41, "Required Action.N (Named Action)"},
      {"<< /S /URI >>", Maker<PDFActionURI>(), 0, nullptr},
      {"<< /S /JavaScript >>", Maker<PDFActionJavaScript>(), 0, nullptr},
      {"[/S /URI]", Maker<PDFActionURI>(), 23, "Invalid Action object"},
      {"(text)", Maker<PDFActionResetForm>(), 23, "Invalid Action object"},
  };
  for (const auto& c : cases) {
    auto file = Destinations(c.action).Load();
    auto root = Catalog(*file);
    const PDFObjectReference ref(10, 0);
    try {
      auto action = c.make(*root, ref);
      // Reached when the constructor returned, so a row that names an error code fails here. A row
      // with code 0 that throws fails in the handler instead, where the thrown code is compared
      // with 0.
      EXPECT_EQ(c.code, 0) << c.action;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.action;
      if (c.message) {
        EXPECT_EQ(e.GetMessage(), c.message) << c.action;
      }
    }
    // The chain keeps whatever did not load as an action of its own.
    auto tree = PDFActionTree::CreateTree(*root, &ref);
    const auto* first = tree->GetTree().GetRoot()->first;
    // The last two rows, an array and a string, are no dictionaries; for them the test asks only
    // that building the tree does not throw.
    if (std::string(c.action)[0] == '<') {
      ASSERT_TRUE(first) << c.action;
      // Both sides must agree: a GoTo without D (code 41) stands in the chain as Other, while a
      // URI action without its URI (code 0) must keep a kind of its own.
      EXPECT_EQ(first->value->GetType() == PDFAction::Other, c.code != 0) << c.action;
    }
  }
}

// Each row writes the same kind of target another way: by name, by string, as a direct array and
// by reference. Whatever the way, the loaded destination must have the expected type and point at
// page object 3.
TEST(Actions, GoToFindsNamedAndStringDestinations) {
  struct Case {
    const char* d;
    int type;
    float number;  // the fit's first number
  } cases[] = {
      {"/n1", XYZ, 1}, {"/n2", Fit, 0}, {"(s1)", Fit, 0}, {"(s2)", FitH, 5},
      {"(s3)", FitV, 7}, {"[3 0 R /FitB]", FitB, 0}, {"22 0 R", FitBH, 9},
  };
  for (const auto& c : cases) {
    Fixture f = Destinations(std::string("<< /S /GoTo /D ") + c.d + " >>");
    // Serves the row whose D is itself a reference; the other rows never mention object 22.
    f.objects[22] = "[3 0 R /FitBH 9]";
    auto file = f.Load();
    auto root = Catalog(*file);
    PDFActionGoTo go(*root, PDFObjectReference(10, 0));
    ASSERT_TRUE(go.GetDestination()) << c.d;
    EXPECT_EQ(go.GetDestination()->GetType(), c.type) << c.d;
    EXPECT_EQ(RefNumber(go.GetDestination()->GetPageRef()), 3u) << c.d;
    const auto* elements = go.GetDestination()->SaveAsArray();
    // Index 0 is the page and index 1 the type, so numbers start at 2. A Fit array has two
    // elements and nothing to compare, which leaves the 0 in those rows unused; /XYZ 1 2 3 gives 1
    // here.
    if (elements->Count() > 2) {
      const PDFObject* n = elements->Get(2);
      // A number that was left open may be written as null, which is taken as 0 before the
      // comparison.
      EXPECT_EQ(n->GetType() == PDF_Obj_Null ? 0.0f : static_cast<const PDFObjectNumber*>(n)->GetReal(), c.number)
          << c.d;
    }
    // The array came as a plain pointer that the caller owns.
    delete elements;
    // Written back, the destination is an explicit array.
    std::unique_ptr<PDFObjectDict> saved(go.SaveToDictionary(nullptr));
    // The name or string is resolved at load and not kept: an action read with /D /n1 is saved
    // with the array for page 3 in its place.
    const PDFObject* d = saved->Find("D");
    ASSERT_TRUE(d && d->GetType() == PDF_Obj_Array) << c.d;
    EXPECT_EQ(RefNumber(static_cast<const PDFObjectArray*>(d)->Get(0)), 3u);
  }
  // Without a Dests dictionary a name finds nothing.
  Fixture f = Destinations("<< /S /GoTo /D /n1 >>");
  // Replaces the whole catalogue, so both Dests and Names are gone. Object 20 is still in the
  // file, but nothing leads to it.
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  auto file = f.Load();
  auto root = Catalog(*file);
  try {
    PDFActionGoTo go(*root, PDFObjectReference(10, 0));
    ADD_FAILURE() << "a name without Dests loaded";
  } catch (const Exception& e) {
    // The same code as for a name that the dictionary does not hold: a caller cannot tell the two
    // cases apart by it.
    EXPECT_EQ(e.GetCode(), 91);
  }
}

TEST(Actions, RemoteDestinationsAndFiles) {
  {
    // A name of the other file is kept as written; a reference is no
    // destination; a string F gives no specification but is written back.
    auto file = Destinations("<< /S /GoToR /D /elsewhere /F (b.pdf) /NewWindow true >>").Load();
    auto root = Catalog(*file);
    PDFActionGoToR remote(*root, PDFObjectReference(10, 0));
    EXPECT_FALSE(remote.GetDestination());
    EXPECT_FALSE(remote.GetFileSpec());
    std::unique_ptr<PDFObjectDict> saved(remote.SaveToDictionary(nullptr));
    // Unlike GoTo, which saves an explicit array, the name goes back as a name, since only the
    // other file could resolve it.
    EXPECT_EQ(static_cast<PDFObjectName*>(saved->Find("D"))->GetName(), "elsewhere");
    EXPECT_EQ(static_cast<PDFObjectString*>(saved->Find("F"))->GetAsciiString(), "b.pdf");
    EXPECT_TRUE(saved->Find("NewWindow"));
  }
  {
    auto file = Destinations("<< /S /GoToR /D 21 0 R /F << /F (c.pdf) >> >>").Load();
    auto root = Catalog(*file);
    PDFActionGoToR remote(*root, PDFObjectReference(10, 0));
    // Object 21 does hold a valid array, [3 0 R /FitV 7], so the null result shows that GoToR does
    // not follow a reference in D.
    EXPECT_FALSE(remote.GetDestination());
    // F as a dictionary gives a specification, where the plain string in the block above gave
    // none.
    ASSERT_TRUE(remote.GetFileSpec());
    EXPECT_EQ(remote.GetFileSpec()->GetPath(), L"c.pdf");
  }
  {
    auto file = Destinations("<< /S /GoToE /D [0 /Fit] /T << /R /C /N (inner.pdf) >> >>").Load();
    auto root = Catalog(*file);
    PDFActionGoToE embedded(*root, PDFObjectReference(10, 0));
    ASSERT_TRUE(embedded.GetDestination());
    // The page is given as the number 0 and not as a reference, which makes the destination a
    // remote one.
    EXPECT_TRUE(embedded.GetDestination()->IsRemote());
    EXPECT_EQ(embedded.GetRelation(), PDFActionGoToE::Child);
    ASSERT_TRUE(embedded.GetFileName());
    EXPECT_EQ(embedded.GetFileName()->GetAsciiString(), "inner.pdf");
  }
  {
    auto file = Destinations("<< /S /GoToE /D (s1) /T << /R /P /N (x.pdf) >> >>").Load();
    auto root = Catalog(*file);
    PDFActionGoToE embedded(*root, PDFObjectReference(10, 0));
    EXPECT_TRUE(embedded.GetDestination());
    EXPECT_EQ(embedded.GetRelation(), PDFActionGoToE::Parent);
    // N is present in T, yet with the relation P no file name is reported; the block above shows
    // it read for C.
    EXPECT_FALSE(embedded.GetFileName());
  }
  {
    auto file = Destinations("<< /S /Launch /F (run.sh) >>").Load();
    auto root = Catalog(*file);
    PDFActionLaunch launch(*root, PDFObjectReference(10, 0));
    // Here a plain string F is enough for a specification, in contrast to GoToR.
    ASSERT_TRUE(launch.GetFileSpec());
    EXPECT_EQ(launch.GetFileSpec()->GetPath(), L"run.sh");
  }
}

TEST(Actions, KindsReadTheirValues) {
  {
    // URI bytes as they are, NUL and control bytes too.
    auto file = Destinations("<< /S /URI /URI <68740001ff0a> >>").Load();
    auto root = Catalog(*file);
    PDFActionURI uri(*root, PDFObjectReference(10, 0));
    // The length 6 is needed because the text holds a NUL: without it the expected string would
    // end after "ht". The bytes 68 74 00 01 ff 0a must come through with no decoding.
    EXPECT_EQ(uri.Get_URI(), std::string("ht\0\1\xff\n", 6));
    std::unique_ptr<PDFObjectDict> saved(uri.SaveToDictionary(nullptr));
    EXPECT_EQ(static_cast<PDFObjectString*>(saved->Find("URI"))->GetAsciiString(), std::string("ht\0\1\xff\n", 6));
  }
  {
    auto file = Destinations("<< /S /URI >>").Load();
    auto root = Catalog(*file);
    PDFActionURI uri(*root, PDFObjectReference(10, 0));
    std::unique_ptr<PDFObjectDict> saved(uri.SaveToDictionary(nullptr));
    // URI is not required at load, and saving writes the key all the same, with an empty string.
    EXPECT_EQ(static_cast<PDFObjectString*>(saved->Find("URI"))->GetAsciiString(), "");
  }
  {
    // H counts only as a direct boolean; T strings and array elements.
    Fixture f = Destinations("<< /S /Hide /T [(a) 30 0 R << /X 1 >> <FEFF0062>] /H 31 0 R >>");
    // Reached through the reference in T: array elements are followed to their object, unlike the
    // value of H.
    f.objects[30] = "(c)";
    f.objects[31] = "false";
    auto file = f.Load();
    auto root = Catalog(*file);
    PDFActionHide hide(*root, PDFObjectReference(10, 0));
    // Object 31 says false, but H refers to it instead of holding the boolean, so the default of
    // true stays.
    EXPECT_TRUE(hide.IsHide());
    // Four elements give three names, in array order: the dictionary is passed over, and
    // <FEFF0062> is read as UTF-16BE after its mark, which gives b.
    EXPECT_EQ(hide.GetAnnotationsNames(), (std::vector<std::wstring>{L"a", L"c", L"b"}));
    auto file2 = Destinations("<< /S /Hide /T (x) /H false >>").Load();
    auto root2 = Catalog(*file2);
    EXPECT_FALSE(PDFActionHide(*root2, PDFObjectReference(10, 0)).IsHide());
  }
  {
    auto file = Destinations("<< /S /Named /N (NextPage) >>").Load();
    auto root = Catalog(*file);
    PDFActionNamed named(*root, PDFObjectReference(10, 0));
    // N is there but is a string, not a name. That is no error, unlike an absent N (code 41); the
    // action loads with an empty name.
    EXPECT_EQ(named.GetActionName(), "");
  }
  struct Script {
    const char* js;
    std::wstring text;
  } scripts[] = {
      {"(app.alert\\(1\\))", L"app.alert(1)"},
      {"<6170702e>", L""},  // a hex string is no script
      {"30 0 R", L"ab"},     // a stream of UTF-16BE after its mark
      {"31 0 R", L"a"},      // odd length: the last byte alone is dropped
  };
  for (const auto& s : scripts) {
    Fixture f = Destinations(std::string("<< /S /JavaScript /JS ") + s.js + " >>");
    // The explicit length keeps the NUL bytes: fe ff is the mark, then 00 61 and 00 62 give "ab".
    // It must agree with the stream's Length.
    f.objects[30] = "<< /Length 6 >>\nstream\n" + std::string("\xfe\xff\0a\0b", 6) + "\nendstream";
    // Five bytes: the mark, 00 61 for "a", and a single 00 that has no partner.
    f.objects[31] = "<< /Length 5 >>\nstream\n" + std::string("\xfe\xff\0a\0", 5) + "\nendstream";
    auto file = f.Load();
    auto root = Catalog(*file);
    PDFActionJavaScript js(*root, PDFObjectReference(10, 0));
    EXPECT_EQ(js.GetScript(), s.text) << s.js;
    // Unchanged, the script is written back as it was read.
    std::unique_ptr<PDFObjectDict> saved(js.SaveToDictionary(nullptr));
    // Compared with the entry in object 10 itself, so a script given as 30 0 R must go back as
    // that reference and not as its text. The hex string, which yields no script, must survive as
    // well.
    EXPECT_TRUE(saved->Find("JS")->IsEqual(Dict(*file, 10).Find("JS"))) << s.js;
  }
}

// A form that records what it was asked to reset.
struct RecordingForm : IActionForm {
  std::vector<FieldDesc> fields;
  bool include = false;
  int resets = 0;
  void Reset(const std::vector<FieldDesc>& f, bool inc) override {
    fields = f;
    include = inc;
    // Counted so that a test can also prove that an action left the form alone.
    ++resets;
  }
};

TEST(Actions, ResetAndSubmitFieldLists) {
  {
    auto file = Destinations("<< /S /ResetForm >>").Load();
    auto root = Catalog(*file);
    PDFActionResetForm reset(*root, PDFObjectReference(10, 0));
    EXPECT_EQ(reset.GetFlags(), 1);
    std::unique_ptr<PDFObjectDict> saved(reset.SaveToDictionary(nullptr));
    // The default of 1 is written out although the source had no Flags, while the absent Fields
    // below stays absent.
    EXPECT_EQ(static_cast<PDFObjectNumber*>(saved->Find("Flags"))->GetInt(), 1);
    EXPECT_FALSE(saved->Find("Fields"));
    RecordingForm form;
    reset.Execute(form);
    EXPECT_EQ(form.resets, 1);
    EXPECT_TRUE(form.fields.empty());
    EXPECT_FALSE(form.include);  // all but none: every field
  }
  {
    auto file = Destinations("<< /S /ResetForm /Fields [5 0 R (name.sub) <6869> 7] /Flags 0 >>").Load();
    auto root = Catalog(*file);
    PDFActionResetForm reset(*root, PDFObjectReference(10, 0));
    // Of the four elements, the reference and the literal string become descriptions; the hex
    // string and the number do not. The assertion stops the test before the indexed reads that
    // follow.
    ASSERT_EQ(reset.GetFieldDesc().size(), 2u);
    EXPECT_FALSE(reset.GetFieldDesc()[0].byName);
    EXPECT_EQ(RefNumber(reset.GetFieldDesc()[0].reference), 5u);
    EXPECT_TRUE(reset.GetFieldDesc()[1].byName);
    EXPECT_EQ(reset.GetFieldDesc()[1].name, L"name.sub");
    RecordingForm form;
    reset.Execute(form);
    // With Flags 0 the list names the fields to reset. With the default 1 in the block above, it
    // names those to leave out.
    EXPECT_TRUE(form.include);
    EXPECT_EQ(form.fields.size(), 2u);
    // The list read is written back whole, the hex string too.
    std::unique_ptr<PDFObjectDict> saved(reset.SaveToDictionary(nullptr));
    EXPECT_EQ(static_cast<PDFObjectArray*>(saved->Find("Fields"))->Count(), 4u);
  }
  {
    PDFActionResetForm made(*Catalog(*Destinations("<< >>").Load()));
    // An action made in memory starts with the same flags as one read without a Flags entry.
    EXPECT_EQ(made.GetFlags(), 1);
  }
  struct Format {
    int flags;
    int format;
  } formats[] = {{0x104, 3}, {0x24, 2}, {4, 0}, {0, 1}};
  // 0x4 alone gives 0 and no flag at all gives 1. Added to 0x4, 0x20 gives 2 (0x24) and 0x100
  // gives 3 (0x104), so these two bits win over 0x4.
  for (const auto& c : formats) {
    auto file = Destinations("<< /S /SubmitForm /Fields [] /Flags " + std::to_string(c.flags) + " >>").Load();
    auto root = Catalog(*file);
    PDFActionSubmitForm submit(*root, PDFObjectReference(10, 0));
    EXPECT_EQ(submit.GetFormat(), c.format) << c.flags;
    RecordingForm form;
    EXPECT_EQ(submit.Execute(form), 0);
    // Submitting reports 0 and must not go through the form's Reset.
    EXPECT_EQ(form.resets, 0);
  }
}

TEST(Actions, ServerURLsAndImportPaths) {
  struct Case {
    const char* f;
    std::wstring url;  // "*" followed by a tail: a path made absolute
  } cases[] = {
      {"<< /FS /URL /F (http://example.com/submit) >>", L"http://example.com/submit"},
      {"(https://example.com/x?a=1)", L"https://example.com/x?a=1"},
      {"(mailto:a@b.c)", L"mailto:a@b.c"},
      {"(data.fdf)", L"*/data.fdf"},
      {"(/abs/data.fdf)", L"/abs/data.fdf"},
  };
  for (const auto& c : cases) {
    auto file = Destinations(std::string("<< /S /SubmitForm /F ") + c.f + " >>").Load();
    auto root = Catalog(*file);
    PDFActionSubmitForm submit(*root, PDFObjectReference(10, 0));
    const std::wstring got = submit.GetServerURL();
    if (c.url[0] == L'*') {
      EXPECT_EQ(got.substr(got.size() - (c.url.size() - 1)), c.url.substr(1)) << c.f;
      EXPECT_EQ(got[0], L'/') << c.f;
    } else {
      EXPECT_EQ(got, c.url) << c.f;
    }
  }
  auto file = Destinations("<< >>").Load();
  auto root = Catalog(*file);
  PDFActionSubmitForm submit(*root, std::string("http://example.com/s"));
  EXPECT_EQ(submit.GetServerURL(), L"http://example.com/s");
  std::unique_ptr<PDFObjectDict> saved(submit.SaveToDictionary(nullptr));
  // An action made from a plain address saves F as a reference to an object in the file, so the
  // specification has to be looked up there by its number.
  PDFObjectDict& spec = Dict(*file, RefNumber(saved->Find("F")));
  EXPECT_EQ(static_cast<PDFObjectName*>(spec.Find("FS"))->GetName(), "URL");
  PDFActionImportData import(*root, std::string("/data/in.fdf"));
  EXPECT_EQ(import.GetFilePath(), L"/data/in.fdf");
  RecordingForm form;
  // Importing returns 0 here, as submitting does.
  EXPECT_EQ(import.Execute(form), 0);
}

TEST(Destination, FitRKeepsItsZeros) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // The array under test takes the number that the catalogue gives for its page tree; the
  // destination is built from the array and the file alone.
  f.objects[2] = "[3 0 R /FitR 0 0 300 null]";
  f.objects[3] = "[3 0 R /FitR 0.0 0.0 300.0 0.0]";
  auto file = f.Load();
  CPDF_Destination d(*file, *file->GetObjByID(2));
  std::unique_ptr<PDFObjectArray> back(d.SaveAsArray());
  // The two zeros must not turn into null, and the null at the end comes back as 0.0: all four
  // numbers of the rectangle are written.
  EXPECT_TRUE(back->IsEqual(file->GetObjByID(3)));
}

}  // namespace
}  // namespace Core::testing
