#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "io/OutputBuffer.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "util/Exception.h"
#include "util/Geometry.h"

using namespace Core;

namespace {

// With flag true the text comes out as it would after a delimiter. With false, an object that
// starts with a regular character puts a space first, so 5 becomes " 5", while "/N" needs none.
// The position argument may be null.
std::string Saved(const PDFObject& o, bool flag = true) {
  CMemory_Output_Buffer b;
  o.Save(&b, flag, nullptr);
  return b.String();
}

// Builds the string byte by byte so that zero bytes survive; a string made from a plain literal
// would end at the first one. The ints allow values such as 0xE9 without a narrowing error.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

// A file that knows a few objects by number.
struct TestFile : PDFFile {
  // Owns the objects; GetObjByRef lends out plain pointers, which stay valid only while the entry
  // is in the map.
  std::map<unsigned, std::unique_ptr<PDFObject>> objects;
  PDFObject* GetObjByRef(const PDFObjectReference& r) override {
    // The lookup goes by number alone and ignores the generation. An unknown number gives the
    // file's null object, not a null pointer, so callers can use the result without a check.
    auto it = objects.find(r.GetNumber());
    return it == objects.end() ? GetNullObject() : it->second.get();
  }
};

}  // namespace

TEST(PDFObjectSave, ScalarsAndSeparators) {
  struct Case {
    std::unique_ptr<PDFObject> object;
    bool flag;
    std::string text;
  };
  // Filled by push_back because an initializer list would have to copy its elements, and a
  // unique_ptr cannot be copied.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<PDFObjectBool>(true), true, "true"});
  cases.push_back({std::make_unique<PDFObjectBool>(false), false, " false"});
  cases.push_back({std::make_unique<PDFObjectInt>(-42), true, "-42"});
  cases.push_back({std::make_unique<PDFObjectInt>(5), false, " 5"});
  cases.push_back({std::make_unique<PDFObjectReal>(-0.5f), true, "-.5"});
  cases.push_back({std::make_unique<PDFObjectReal>(2.0f), true, "2"});
  cases.push_back({std::make_unique<PDFObjectNull>(), false, " null"});
  cases.push_back({std::make_unique<PDFObjectReference>(), true, "0 65535 R"});
  // The number is above the signed 32-bit maximum, so it has to stay unsigned all the way to the
  // output.
  cases.push_back({std::make_unique<PDFObjectReference>(3000000000u, 2), false, " 3000000000 2 R"});
  cases.push_back({std::make_unique<PDFObjectName>("N"), false, "/N"});
  // In a name, a space, a delimiter, the number sign or a byte outside printable ASCII is written
  // as # and two hex digits: the space becomes #20 and the # itself #23.
  cases.push_back({std::make_unique<PDFObjectName>(Bytes({'A', ' ', 'B', '#'})), true, "/A#20B#23"});
  cases.push_back({std::make_unique<PDFObjectName>(Bytes({0xE9})), true, "/#E9"});
  cases.push_back({std::make_unique<PDFObjectName>(Bytes({'a', 0, '%', '/', '(', ')', '<', '>', '{', '}', '[', ']', 0x7F})),
                   true, "/a#00#25#2F#28#29#3C#3E#7B#7D#5B#5D#7F"});
  // An empty name is a lone slash, so a space has to follow; otherwise the next regular characters
  // would be read as the name.
  cases.push_back({std::make_unique<PDFObjectName>(""), true, "/ "});
  // Parentheses and the backslash get a backslash. Carriage return and line feed become \r and \n,
  // because a reader turns a raw carriage return in a string into a line feed. The tab goes out as
  // it is.
  cases.push_back({std::make_unique<PDFObjectLiteral>(Bytes({'a', '(', 'b', ')', '\\', '\r', '\n', '\t'})), false,
                   "(a\\(b\\)\\\\\\r\\n\t)"});
  cases.push_back({std::make_unique<PDFObjectLiteral>(Bytes({0, 0xFF, ')', '('})), true,
                   Bytes({'(', 0, 0xFF, '\\', ')', '\\', '(', ')'})});
  cases.push_back({std::make_unique<PDFObjectHexString>(std::string()), true, "<>"});
  cases.push_back({std::make_unique<PDFObjectHexString>(Bytes({0x0A, 0xFF})), false, "<0AFF>"});
  for (const auto& c : cases) EXPECT_EQ(Saved(*c.object, c.flag), c.text);
}

// All calls share one buffer, so each position counts the bytes written before it. False is
// returned after a name or number, whose last character could run into the next token, and true
// after a string, array or dictionary, which ends in a delimiter.
TEST(PDFObjectSave, ResultsAndPositions) {
  CMemory_Output_Buffer b;
  long long pos = -1;
  EXPECT_FALSE(PDFObjectName("N").Save(&b, true, &pos));
  EXPECT_EQ(pos, 0);
  EXPECT_FALSE(PDFObjectInt(5).Save(&b, false, &pos));
  // "/N" fills bytes 0 and 1 and the space byte 2, so the number itself starts at 3. The reported
  // position is that of the object, not of its separator.
  EXPECT_EQ(pos, 3);  // after the space
  EXPECT_FALSE(PDFObjectName("N").Save(&b, false, &pos));
  EXPECT_TRUE(PDFObjectLiteral("x").Save(&b, false, &pos));
  EXPECT_EQ(pos, 6);
  EXPECT_TRUE(PDFObjectHexString(std::string("x")).Save(&b, true, nullptr));
  EXPECT_TRUE(PDFObjectArray().Save(&b, false, nullptr));
  EXPECT_TRUE(PDFObjectDict().Save(&b, false, &pos));
  EXPECT_EQ(pos, 15);
  EXPECT_EQ(b.String(), "/N 5/N(x)<78>[]<<>>");
}

TEST(PDFObjectSave, ContainersPutSpacesOnlyBetweenRegularNeighbours) {
  PDFObjectArray a;
  a.Add(PDFObjectInt(1));
  a.Add(PDFObjectInt(2));
  a.Add(PDFObjectName("N"));
  a.Add(PDFObjectLiteral("x"));
  a.Add(PDFObjectReference(3, 0));
  a.Add(PDFObjectBool(true));
  // Each element's result decides the next one's space: 2 follows 1 with a space, /N and (x) bring
  // their own delimiters, 3 can follow ")" directly, and true needs a space after R.
  EXPECT_EQ(Saved(a), "[1 2/N(x)3 0 R true]");

  PDFObjectDict d;
  d.Put("Type", PDFObjectName("Page"));
  d.Put("Count", PDFObjectInt(3));
  const std::string text = Saved(d, false);
  // The order in which a dictionary writes its keys is not part of the contract, so both orders
  // pass.
  EXPECT_TRUE(text == "<</Type/Page/Count 3>>" || text == "<</Count 3/Type/Page>>") << text;

  PDFObjectDict page;
  PDFObjectArray kids;
  kids.Add(PDFObjectReference(4, 0));
  page.Put("Kids", kids);
  // The corners are given as 0, 792 and 612.5, 0 but come out as left, bottom, right, top: 0 0
  // 612.5 792.
  page.Put("A", PDFObjectArray(Math::Rectangle(0, 792, 612.5f, 0)));
  PDFObjectArray nested;
  nested.Add(page);
  nested.Add(PDFObjectReal(0.25f));
  nested.Add(PDFObjectArray());
  nested.Add(PDFObjectNull());
  const std::string n = Saved(nested);
  EXPECT_TRUE(n == "[<</Kids[4 0 R]/A[0 0 612.5 792]>>.25[]null]" ||
              n == "[<</A[0 0 612.5 792]/Kids[4 0 R]>>.25[]null]") << n;
  EXPECT_EQ(Saved(PDFObjectArray(Math::Matrix(1, 0, 0, -1, 0.5f, 100))), "[1 0 0 -1 .5 100]");
}

TEST(PDFObjectSave, IndirectObject) {
  CMemory_Output_Buffer b;
  PDFObjectIndirect(12, 0, std::make_shared<PDFObjectInt>(7)).Save(&b);
  EXPECT_EQ(b.String(), "12 0 obj\n7\nendobj\n");
  CMemory_Output_Buffer d;
  auto dict = std::make_shared<PDFObjectDict>();
  dict->Put("K", PDFObjectBool(false));
  PDFObjectIndirect(1, 2, dict).Save(&d);
  EXPECT_EQ(d.String(), "1 2 obj\n<</K false>>\nendobj\n");
  // Cloning an indirect object does not copy its body: the clone writes itself as the reference 9
  // 1 R.
  std::unique_ptr<PDFObject> c(PDFObjectIndirect(9, 1, dict).Clone());
  EXPECT_EQ(Saved(*c), "9 1 R");
}

TEST(PDFObjectString, TextStrings) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  // The leading bytes choose the decoding: FE FF and FF FE mean UTF-16 in either byte order, EF BB
  // BF means UTF-8, and without a mark each byte is looked up as a single-byte code. A leftover
  // odd byte in UTF-16 is dropped, and single bytes with no character read as zero. Characters
  // beyond U+FFFF become two surrogate units, even where wchar_t could hold them in one.
  const Case reading[] = {{Bytes({0xFE, 0xFF, 0x00, 0x41}), L"A"},
                          {Bytes({0xFE, 0xFF}), L""},
                          {Bytes({0xFE, 0xFF, 0x00, 0x41, 0x42}), L"A"},
                          {Bytes({0xFF, 0xFE, 0x41, 0x00}), L"A"},
                          {Bytes({0x80}), L"\u2022"},
                          {Bytes({0xAD}), std::wstring(1, L'\0')},
                          {Bytes({0x16, 0x17, 0x18, 0x7F, 0x9F, 0xA0, 0xE9}),
                           std::wstring({0x17, 0x17, 0x02D8, 0, 0, 0x20AC, 0xE9})},
                          {Bytes({'a', 0x00, 0x15}), std::wstring({'a', 0, 0x15})},
                          // UTF-8 after its byte order mark; a broken sequence is U+FFFD.
                          {Bytes({0xEF, 0xBB, 0xBF, 'P', 0xC3, 0xA9}), L"P\u00E9"},
                          {Bytes({0xEF, 0xBB, 0xBF}), L""},
                          {Bytes({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x8C, 0x88}), std::wstring({0xD83C, 0xDF08})},
                          {Bytes({0xEF, 0xBB, 0xBF, 0xC3, 'a', 0xC0, 0x80}), L"\uFFFDa\uFFFD\uFFFD"}};
  for (const auto& c : reading) EXPECT_EQ(PDFObjectLiteral(c.bytes).GetTextString(), c.text);

  PDFObjectLiteral s("");
  // Text is stored one byte per character when every character has a single-byte code. One that
  // has none, such as U+4E2D, switches the whole string to big-endian UTF-16 with its mark, so
  // even the A then takes two bytes.
  s.SetValue(std::wstring(L"A\u00E9"));
  EXPECT_EQ(s.GetAsciiString(), Bytes({'A', 0xE9}));
  s.SetValue(std::wstring(L"A\u20AC"));  // the euro sign has a single-byte code
  EXPECT_EQ(s.GetAsciiString(), Bytes({'A', 0xA0}));
  s.SetValue(std::wstring(L"A\u4E2D"));
  EXPECT_EQ(s.GetAsciiString(), Bytes({0xFE, 0xFF, 0x00, 0x41, 0x4E, 0x2D}));
  // One wide character becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten
  // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
  s.SetValue(std::wstring(1, wchar_t(0x1F600)));
  EXPECT_EQ(s.GetAsciiString(), Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}));
  // Empty text stores no bytes at all, not even a byte order mark.
  s.SetValue(std::wstring());
  EXPECT_TRUE(s.GetValue().empty());
  for (const std::wstring text : {L"Bullet \u2022 fi\uFB01", L"\u0141\u017D\u0017", L"\u4E2D\u6587"}) {
    EXPECT_EQ(PDFObjectHexString(std::string()).GetTextString(), L"");
    PDFObjectLiteral t(text);
    EXPECT_EQ(t.GetTextString(), text);
  }

  PDFObjectHexString h(nullptr, 0);
  h.SetValue("abc", 2);
  EXPECT_EQ(h.GetAsciiString(), "ab");
  // A null pointer counts as empty whatever length comes with it.
  h.SetValue(nullptr, 5);
  EXPECT_TRUE(h.GetValue().empty());
  // The cast picks the constructor that copies from another literal; given null, it makes an empty
  // string.
  EXPECT_EQ(PDFObjectLiteral(static_cast<const PDFObjectLiteral*>(nullptr)).GetValue().size(), 0u);
  PDFObjectLiteral original(std::string("x\0y", 3));
  EXPECT_EQ(PDFObjectLiteral(&original).GetByteString().size(), 3u);
}

// Comparing two different kinds mostly throws instead of answering false. References and null
// objects are the exceptions: they answer false for another kind. A null pointer also gives false.
TEST(PDFObjectEqual, KindsAndValues) {
  PDFObjectInt one(1), otherOne(1);
  EXPECT_TRUE(one.IsEqual(&otherOne));
  PDFObjectReal realOne(1.0f);
  try {
    one.IsEqual(&realOne);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 17);
    EXPECT_EQ(e.GetMessage(), "Object type isn't Int");
  }
  struct Throwing {
    std::unique_ptr<PDFObject> a, b;
    const char* message;
  };
  std::vector<Throwing> throwing;
  throwing.push_back({std::make_unique<PDFObjectBool>(true), std::make_unique<PDFObjectInt>(1), "Object type isn't Bool"});
  throwing.push_back({std::make_unique<PDFObjectReal>(1), std::make_unique<PDFObjectInt>(1), "Object type isn't Real"});
  throwing.push_back({std::make_unique<PDFObjectLiteral>("a"), std::make_unique<PDFObjectHexString>(std::string("a")),
                      "Object type isn't Literal"});
  // A hex string reports a mismatch with the same message as a literal, and the two kinds do not
  // compare as equal even when their bytes match.
  throwing.push_back({std::make_unique<PDFObjectHexString>(std::string("a")), std::make_unique<PDFObjectLiteral>("a"),
                      "Object type isn't Literal"});
  throwing.push_back({std::make_unique<PDFObjectName>("a"), std::make_unique<PDFObjectLiteral>("a"), "Object type isn't Name"});
  throwing.push_back({std::make_unique<PDFObjectArray>(), std::make_unique<PDFObjectDict>(), "Object type isn't Array"});
  throwing.push_back({std::make_unique<PDFObjectDict>(), std::make_unique<PDFObjectArray>(), "Object type isn't Dictionary"});
  for (const auto& t : throwing) {
    try {
      t.a->IsEqual(t.b.get());
      // A non-fatal failure, so the remaining pairs are still checked; FAIL would leave the test
      // here.
      ADD_FAILURE() << t.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 17);
      EXPECT_EQ(e.GetMessage(), t.message);
    }
  }

  PDFObjectReference r1(3, 0), r2(3, 0), r3(3, 1);
  PDFObjectNull n1, n2;
  EXPECT_TRUE(r1.IsEqual(&r2));
  EXPECT_FALSE(r1.IsEqual(&r3));
  EXPECT_FALSE(r1.IsEqual(&one));
  EXPECT_FALSE(r1.IsEqual(nullptr));
  EXPECT_TRUE(n1.IsEqual(&n2));
  EXPECT_FALSE(n1.IsEqual(&one));
  EXPECT_FALSE(one.IsEqual(nullptr));
  EXPECT_TRUE(one.IsEqual(&one));
  // Only number and generation count here, so an indirect object without a body still equals the
  // reference to it.
  EXPECT_TRUE(PDFObjectIndirect(3, 0, nullptr).IsEqual(&r1));
  EXPECT_FALSE(PDFObjectName("a").IsEqual(std::make_unique<PDFObjectName>("b").get()));
  EXPECT_TRUE(PDFObjectLiteral(std::string("a\0b", 3)).IsEqual(std::make_unique<PDFObjectLiteral>(std::string("a\0b", 3)).get()));
  EXPECT_FALSE(PDFObjectLiteral(std::string("a\0b", 3)).IsEqual(std::make_unique<PDFObjectLiteral>("a").get()));

  PDFObjectDict d1, d2;
  d1.Put("A", one);
  d1.Put("B", PDFObjectName("x"));
  d2.Put("B", PDFObjectName("x"));
  d2.Put("A", one);
  EXPECT_TRUE(d1.IsEqual(&d2));
  d2.Put("A", PDFObjectInt(2));
  EXPECT_FALSE(d1.IsEqual(&d2));
  // Keys are matched whatever their order, but the values under a key are compared by their own
  // rules, so an Int against a Real throws out of the dictionary's comparison too.
  d2.Put("A", PDFObjectReal(1));
  EXPECT_THROW(d1.IsEqual(&d2), Exception);
  delete d2.Remove("A");
  delete d2.Remove("B");
  EXPECT_FALSE(d1.IsEqual(&d2));

  // The first differing element decides before a later kind mismatch is seen.
  PDFObjectArray a1, a2;
  a1.Add(PDFObjectInt(2));
  a1.Add(PDFObjectInt(1));
  a2.Add(PDFObjectInt(3));
  a2.Add(PDFObjectReal(1));
  EXPECT_FALSE(a1.IsEqual(&a2));
  // This leaves a Real facing the Int at index 0, which would throw if compared. The false below
  // therefore shows that the counts are checked before the elements.
  delete a2.Remove(0);
  EXPECT_FALSE(a1.IsEqual(&a2));  // counts differ
}

TEST(PDFObjectContainers, OwnershipOfAddPutAndRemove) {
  PDFObjectDict d;
  EXPECT_EQ(d.Find("K"), nullptr);
  PDFObjectNull null;
  // Put_Opt would adopt the pointer, but it ignores null objects and null pointers. This one lives
  // on the stack, so storing it would end in deleting memory that was never allocated.
  d.Put_Opt("K", &null);
  EXPECT_EQ(d.Find("K"), nullptr);
  d.Put_Opt("K", nullptr);
  EXPECT_EQ(d.Count(), 0u);

  auto* first = new PDFObjectInt(1);
  d.Put_Opt("K", first);
  EXPECT_EQ(d.Find("K"), first);
  // Put_Opt replaces without destroying: the caller's pool keeps the old value.
  std::unique_ptr<PDFObjectInt> pooled(first);
  d.Put_Opt("K", new PDFObjectInt(2));
  EXPECT_EQ(static_cast<PDFObjectNumber*>(d.Find(std::string("K")))->GetInt(), 2);

  // The argument is the very object stored under the key, so Put has to copy it before it lets the
  // stored one go.
  d.Put("K", *d.Find("K"));  // a value put back under its own key
  EXPECT_EQ(static_cast<PDFObjectNumber*>(d.Find("K"))->GetInt(), 2);
  // Unlike Put_Opt, Put stores a copy of a null object, so the key is present afterwards.
  d.Put("N", null);
  ASSERT_NE(d.Find("N"), nullptr);
  EXPECT_EQ(d.Find("N")->GetType(), PDF_Obj_Null);

  EXPECT_EQ(d.Remove("absent"), nullptr);
  const size_t before = d.Count();
  // Remove hands the value over to the caller, who must delete it.
  std::unique_ptr<PDFObject> removed(d.Remove("K"));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(d.Count(), before - 1);

  PDFObjectArray a;
  PDFObjectInt value(9);
  a.Add(value);
  // Add stores a copy, whereas Add_Opt takes over the pointer itself and skips a null one.
  EXPECT_NE(a.Get(0), &value);
  a.Add_Opt(new PDFObjectName("x"));
  a.Add_Opt(nullptr);
  EXPECT_EQ(a.Count(), 2u);
  std::unique_ptr<PDFObject> taken(a.Remove(0));
  EXPECT_EQ(taken->GetType(), PDF_Obj_Int);
  EXPECT_EQ(a.Count(), 1u);
  EXPECT_EQ(a.Get(0)->GetType(), PDF_Obj_Name);
  EXPECT_EQ(a.Remove(5), nullptr);

  // A clone is deep and independent; references stay references.
  PDFObjectDict src;
  PDFObjectArray inner;
  inner.Add(PDFObjectReference(7, 0));
  inner.Add(PDFObjectNull());
  src.Put("Inner", inner);
  std::unique_ptr<PDFObject> c(src.Clone());
  EXPECT_TRUE(src.IsEqual(c.get()));
  auto* cin = static_cast<PDFObjectArray*>(static_cast<PDFObjectDict*>(c.get())->Find("Inner"));
  EXPECT_NE(cin, src.Find("Inner"));
  EXPECT_EQ(cin->Get(0)->GetType(), PDF_Obj_Reference);
  EXPECT_EQ(cin->Count(), 2u);
  delete cin->Remove(0);
  EXPECT_EQ(static_cast<PDFObjectArray*>(src.Find("Inner"))->Count(), 2u);
}

TEST(PDFObjectResolve, ThroughTheFile) {
  TestFile file;
  file.objects[5] = std::make_unique<PDFObjectInt>(42);
  file.objects[6] = std::make_unique<PDFObjectReference>(5, 0);
  PDFObjectReference r5(5, 0), r6(6, 0), r9(9, 0);
  EXPECT_EQ(r5.GetDirectObj(file), file.objects[5].get());
  EXPECT_EQ(r6.GetDirectObj(file)->GetType(), PDF_Obj_Reference);  // one lookup only
  EXPECT_EQ(r9.GetDirectObj(file), file.GetNullObject());
  // A mismatch in kind gives a null pointer from GetDirect but an exception from AsDirectObject.
  // An Int passes as PDFObjectNumber, the base that also serves for reals.
  EXPECT_EQ(r5.GetDirect<PDFObjectNumber>(file)->GetInt(), 42);
  EXPECT_EQ(r5.GetDirect<PDFObjectName>(file), nullptr);
  EXPECT_EQ(r5.AsDirectObject<PDFObjectInt>(file)->GetInt(), 42);
  EXPECT_THROW(r5.AsDirectObject<PDFObjectReal>(file), std::runtime_error);
  PDFObjectInt seven(7);
  EXPECT_EQ(seven.GetDirectObj(file), &seven);
  try {
    seven.AsReference();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Bad object type.");
  }
  EXPECT_EQ(r5.AsReference(), &r5);

  PDFObjectDict d;
  d.Put("R", r5);
  d.Put("Missing", r9);
  d.Put("Name", PDFObjectName("x"));
  EXPECT_EQ(d.FindDirectP<PDFObjectNumber>(file, "R")->GetInt(), 42);
  EXPECT_EQ(d.FindDirectP<PDFObjectNumber>(file, "Name"), nullptr);
  EXPECT_EQ(d.FindDirectP<PDFObjectNumber>(file, "Absent"), nullptr);
  // A key whose reference leads nowhere yields the null object, while an absent key yields a null
  // pointer. FindDirect throws for an absent key, and also when the resolved object is of another
  // kind.
  EXPECT_EQ(d.FindDirectP<PDFObject>(file, "Missing"), file.GetNullObject());
  EXPECT_EQ(d.FindDirect<PDFObjectName>(file, "Name")->GetName(), "x");
  try {
    d.FindDirect<PDFObject>(file, "Absent");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Dictionary have not entry: Absent");
  }
  EXPECT_THROW(d.FindDirect<PDFObjectNumber>(file, "Missing"), std::runtime_error);
}

TEST(PDFObjectArray, Conversions) {
  TestFile file;
  file.objects[1] = std::make_unique<PDFObjectReal>(20.5f);
  auto make = [](std::initializer_list<PDFObject*> items) {
    auto a = std::make_unique<PDFObjectArray>();
    for (PDFObject* o : items) a->Add_Opt(o);
    return a;
  };
  auto rect = [&](const PDFObjectArray& a) {
    const Math::Rectangle r = a.AsRectangle(file);
    return std::vector<float>{r.Left(), r.Bottom(), r.Right(), r.Top()};
  };
  using V = std::vector<float>;
  EXPECT_EQ(rect(*make({new PDFObjectInt(10), new PDFObjectInt(20), new PDFObjectInt(0), new PDFObjectInt(5)})),
            (V{0, 5, 10, 20}));
  // The name is skipped, not read as zero, so the later numbers move up: 0, 10, 20 and a missing
  // fourth value of 0. Ordering the corners then gives 0, 0, 20, 10.
  EXPECT_EQ(rect(*make({new PDFObjectInt(0), new PDFObjectName("x"), new PDFObjectInt(10), new PDFObjectInt(20)})),
            (V{0, 0, 20, 10}));
  EXPECT_EQ(rect(*make({})), (V{0, 0, 0, 0}));
  // The reference resolves to 20.5 and the fifth element is ignored; the corners 1, 20.5 and 3, 4
  // are then put in order.
  EXPECT_EQ(rect(*make({new PDFObjectInt(1), new PDFObjectReference(1, 0), new PDFObjectInt(3), new PDFObjectInt(4),
                        new PDFObjectInt(99)})),
            (V{1, 4, 3, 20.5f}));

  auto five = make({new PDFObjectInt(1), new PDFObjectInt(0), new PDFObjectInt(0), new PDFObjectInt(1), new PDFObjectInt(0)});
  try {
    five->AsMatrix(file);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Array not matrix");
  }
  five->Add(PDFObjectReference(1, 0));
  const Math::Matrix m = five->AsMatrix(file);
  EXPECT_EQ(m.F(), 20.5f);
  EXPECT_EQ(m.A(), 1.0f);
  EXPECT_EQ(five->AsFloatArray(file), (V{1, 0, 0, 1, 0, 20.5f}));
  // AsFloatArray refuses an element that is not a number, where AsRectangle passes over it.
  five->Add(PDFObjectName("x"));
  EXPECT_THROW(five->AsFloatArray(file), std::runtime_error);
  five->Add(PDFObjectReference(2, 0));
  EXPECT_THROW(five->AsMatrix(file), std::runtime_error);
}

TEST(PDFObjectNumber, Conversions) {
  EXPECT_EQ(PDFObjectReal(-2.9f).GetInt(), -2);
  EXPECT_EQ(PDFObjectReal(2.9f).GetInt(), 2);
  // Values out of range are clamped to the nearest limit and NaN becomes 0; a bare cast would be
  // undefined behaviour for these. Values in range lose their fraction towards zero.
  EXPECT_EQ(PDFObjectReal(1e30f).GetInt(), std::numeric_limits<long long>::max());
  EXPECT_EQ(PDFObjectReal(-1e30f).GetInt(), std::numeric_limits<long long>::min());
  EXPECT_EQ(PDFObjectReal(std::numeric_limits<float>::quiet_NaN()).GetInt(), 0);
  EXPECT_EQ(PDFObjectInt(7).GetReal(), 7.0f);
  // PDF has no way to write infinity, so a 0 takes its place.
  EXPECT_EQ(Saved(PDFObjectReal(std::numeric_limits<float>::infinity())), "0");
}

// Nesting as deep as a hostile file makes it: no operation may recurse per level.
TEST(PDFObjectDeepNesting, CloneCompareSaveAndDestroy) {
  constexpr int kDepth = 200000;
  auto build = [] {
    auto root = std::make_unique<PDFObjectArray>();
    PDFObject* tip = root.get();
    for (int i = 0; i < kDepth; ++i) {
      // Even steps add a dictionary and odd ones an array. The depth is even, so the last
      // container is an array, which the cast after the loop relies on.
      PDFObject* next = i % 2 ? static_cast<PDFObject*>(new PDFObjectArray()) : new PDFObjectDict();
      if (tip->GetType() == PDF_Obj_Array) static_cast<PDFObjectArray*>(tip)->Add_Opt(next);
      else static_cast<PDFObjectDict*>(tip)->Put_Opt("K", next);
      tip = next;
    }
    static_cast<PDFObjectArray*>(tip)->Add_Opt(new PDFObjectInt(1));
    return root;
  };
  auto a = build();
  std::unique_ptr<PDFObject> b(a->Clone());
  EXPECT_TRUE(a->IsEqual(b.get()));
  CMemory_Output_Buffer out(1 << 16);
  a->Save(&out, true, nullptr);
  const std::string text = out.String();
  // "[]" around, "<</K>>" per dictionary, "[]" per array, and the 1.
  EXPECT_EQ(text.size(), size_t(2 + 6 * (kDepth / 2) + 2 * (kDepth / 2) + 1));
  // The root array holds a dictionary whose K holds an array, and so on inwards. With 200000
  // levels the length checked above is 2 + 600000 + 200000 + 1 = 800003.
  EXPECT_EQ(text.substr(0, 11), "[<</K[<</K[");
  EXPECT_EQ(text.substr(text.size() - 7), "]>>]>>]");
  EXPECT_NE(text.find("<</K[1]>>]"), std::string::npos);
  // The extra element makes the root arrays differ in count. Both trees are destroyed when the
  // test ends, which must also work without a stack frame per level.
  static_cast<PDFObjectArray*>(b.get())->Add(PDFObjectNull());
  EXPECT_FALSE(a->IsEqual(b.get()));
}

