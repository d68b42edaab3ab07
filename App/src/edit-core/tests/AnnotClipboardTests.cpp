// The annotation clipboard: the data object, the author name, and the record
// of each subtype written from real annotations, pasted into the same and
// into another document, saved and read back with qpdf and pikepdf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AnnotClipboardData.h"
#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "annot_serialization.h"
#include "service-common/so_result.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

using BL::AnnotWrapper;
using mlt::Ptr;
using ColorRef = ZUVI::_Detail::WrapperBase<_PDEColorRec*, ZUVI::_Detail::PDEColorTraits>;

// Read reports bytes it cannot use with this text. The tests compare the message as well as the
// code, because a missing argument ("Bad param") and a refused creation carry other texts.
constexpr const wchar_t kInvalid[] = L"The data read from clipboard is invalid";
// UnknownUserIsEmpty sets this variable for the child it starts, and the child's first assertion
// looks for it. Running the disabled test by hand therefore stops there instead of comparing the
// names of a known user.
constexpr const char kUnknownUserChild[] = "ORLO_CLIP_UNKNOWN_USER_CHILD";

std::string Narrow(const std::wstring& w) { return conv::details::w2utf_conv(w).str(); }
std::string Tool(const std::string& name) { return std::string(ORLO_STAGE_DIR) + "/bin/" + name; }
std::string Script() { return std::string(ORLO_EDIT_CORE_DATA_DIR) + "/../clip_check.py"; }

// Folds the two ways a call can report its result, a returned code or a thrown
// ServiceObjectException, into one number, so the tests need not know which way an error takes. An
// exception of another type still escapes and fails the test.
int CodeOf(const std::function<int32_t()>& call) {
  try {
    return call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
}

// ------------------------------------------------------------ data object

TEST(AnnotClipboardData, SetAndGetFollowTheirArgumentRules) {
  // The length is given because the literal holds NULs: built from the pointer alone, the string
  // would end after "ab" and the case would store two bytes instead of seven.
  const std::string seven("ab\0cd\0e", 7);
  // A start value that none of the expected sizes equals: finding it after the call shows that Get
  // left the size alone.
  constexpr unsigned long kUnwritten = 12345;
  const std::string fill(10, 'x');
  struct Case {
    const char* name;
    std::string stored;
    bool nullBuffer;
    unsigned long capacity;
    bool nullSize;
    int result;
    unsigned long size;
    std::string buffer;
  };
  // A null buffer with capacity 0 asks for the size: seven stored bytes answer kBufferTooSmall
  // with 7, while empty data is kOk with 0, since nothing is missing. A buffer that is too small
  // gets no partial copy, so "seven into three" still shows ten x's. "seven into ten" overwrites
  // seven of them and leaves three.
  const Case cases[] = {
      {"empty, asked for its size", "", true, 0, false, SOResult::kOk, 0, fill},
      {"seven, asked for the size", seven, true, 0, false, SOResult::kBufferTooSmall, 7, fill},
      {"seven into three", seven, false, 3, false, SOResult::kBufferTooSmall, 7, fill},
      {"seven into ten", seven, false, 10, false, SOResult::kOk, 7, seven + "xxx"},
      {"null buffer with room", seven, true, 5, false, SOResult::kInvalidArgument, kUnwritten, fill},
      {"null size", seven, false, 10, true, SOResult::kInvalidArgument, kUnwritten, fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = CreateAnnotClipboardData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Set(c.stored.data(), c.stored.size()), SOResult::kOk);
    std::string buffer = fill;
    unsigned long size = kUnwritten;
    const int r = CodeOf(
        [&] { return data->Get(c.nullBuffer ? nullptr : buffer.data(), c.capacity, c.nullSize ? nullptr : &size); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(buffer, c.buffer);
  }
}

TEST(AnnotClipboardData, SetReplacesAndRefusesANullBufferWithBytes) {
  auto data = CreateAnnotClipboardData();
  const std::string ten = "0123456789";
  // Reads the data the way a caller must: ask for the size first, then fetch into a string of
  // exactly that length. The first result goes unchecked because it is kBufferTooSmall whenever
  // something is stored. A size of 0 skips the second call and gives an empty string.
  auto stored = [&] {
    unsigned long size = 0;
    CodeOf([&] { return data->Get(nullptr, 0, &size); });
    std::string out(size, '?');
    if (size) {
      EXPECT_EQ(data->Get(out.data(), size, &size), SOResult::kOk);
    }
    return out;
  };
  EXPECT_EQ(data->Set(ten.data(), ten.size()), SOResult::kOk);
  EXPECT_EQ(data->Set("ab", 2), SOResult::kOk);
  EXPECT_EQ(stored(), "ab");
  // A refused Set must not touch what was stored before, so "ab" is read back again. Null with
  // length 0 is a valid way to store nothing and does replace the old bytes.
  EXPECT_EQ(CodeOf([&] { return data->Set(nullptr, 5); }), SOResult::kInvalidArgument);
  EXPECT_EQ(stored(), "ab");
  EXPECT_EQ(data->Set(nullptr, 0), SOResult::kOk);
  EXPECT_EQ(stored(), "");
  // Each call makes an object of its own.
  EXPECT_NE(CreateAnnotClipboardData().get(), CreateAnnotClipboardData().get());
}

// ------------------------------------------------------------ user name

TEST(CurrentUserName, IsTheLoginName) {
  std::string out;
  ASSERT_EQ(mlt::RunTool({"id", "-un"}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  ASSERT_FALSE(out.empty());
  // The name is reachable through three functions, two wide and one narrow. The wide ones are
  // converted so that all three compare with the bytes that id printed.
  EXPECT_EQ(Narrow(GetCurrentUserName()), out);
  EXPECT_EQ(UserSupport::GetCurrentUserNameA(), out);
  EXPECT_EQ(Narrow(UserSupport::GetCurrentUserNameW()), out);
}

// Run only by UnknownUserIsEmpty, in a child whose user the password
// database does not know.
TEST(CurrentUserName, DISABLED_UnknownUserChild) {
  // Fatal on purpose: without the marker the process still runs under a known user, and the
  // comparisons below would mean nothing.
  ASSERT_NE(getenv(kUnknownUserChild), nullptr);
  const wchar_t* name = GetCurrentUserName();
  // An unknown user must give a pointer to an empty string. A null pointer has to stop the test
  // here, because building a std::wstring from it on the next line would be undefined.
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::wstring(name), L"");
  EXPECT_EQ(UserSupport::GetCurrentUserNameA(), "");
  EXPECT_EQ(UserSupport::GetCurrentUserNameW(), L"");
}

TEST(CurrentUserName, UnknownUserIsEmpty) {
  char self[4096] = {};
  // readlink writes no terminator. The array starts zeroed and its last byte is held back, so the
  // path stays a valid C string even when it fills the buffer.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string out;
  // A user namespace maps the process to a user id that has no entry.
  const int rc =
      mlt::RunTool({"env", std::string(kUnknownUserChild) + "=1", "ASAN_OPTIONS=detect_leaks=0", "unshare", "--user",
                    "--map-user=54321", "--map-group=54321", self, "--gtest_also_run_disabled_tests",
                    "--gtest_filter=CurrentUserName.DISABLED_UnknownUserChild"},
                   &out);
  EXPECT_EQ(rc, 0) << out;
  // The exit code alone is not enough: gtest also returns 0 when the filter matches no test, for
  // example after a rename. The summary line proves that the child test ran.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// ------------------------------------------------------------ serializer

// Little-endian items, spelt out here so that the expected bytes do not come
// from the writer under test.
struct Bytes {
  std::string s;
  Bytes& u32(uint32_t v) {
    // Lowest byte first whatever the machine's own order: 8193 is 0x2001 and becomes 01 20 00 00.
    // The mask and the cast keep one byte for each turn of the loop.
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& f32(float f) {
    uint32_t v = 0;
    // Copies the bit pattern and does not convert the value: 1.0f is 0x3F800000 and is written as
    // 00 00 80 3F.
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // A name is its byte count followed by the bytes, with no terminator and no padding: "Text"
  // takes 4 + 4 = 8 bytes. The offsets used further down are counted from this.
  Bytes& name(const std::string& n) {
    u32(uint32_t(n.size()));
    s += n;
    return *this;
  }
  Bytes& flag(bool b) {
    s.push_back(b ? 1 : 0);
    return *this;
  }
};

std::string AnnotsPage(const std::vector<std::string>& annots) {
  // The references inside these strings are object numbers, and an object's number is its place in
  // this list counted from 1. The page must therefore be the fourth entry and the annotations must
  // start at 5; inserting an object earlier means renumbering both.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                      "<< /Title (Clip) >>"};
  std::string refs;
  // Two annotations give "5 0 R 6 0 R ". An empty list leaves /Annots [], which is the blank page
  // the pasting tests start from.
  for (std::size_t i = 0; i < annots.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [" + refs + "] >>");
  for (const auto& a : annots) objects.push_back(a);
  return mlt::PdfOfObjects(objects);
}

// Subtypes the drawn and stamp fixtures lack, and some that do not travel,
// in a file qpdf wrote.
std::vector<std::string> QpdfAnnots() {
  // Several tests lean on details here. Write refuses Polygon and FreeText, a Link travels as its
  // bare name, and the Square has neither /C nor /IC, which gives SquareRecordByteByByte its
  // colourless record. Adding a colour to the Square would break the offsets checked there.
  return {
      "<< /Type /Annot /Subtype /Squiggly /Rect [20 300 120 315] /QuadPoints [20 315 120 315 20 300 120 300] "
      "/C [0 0.6 1] /CA 0.7 >>",
      "<< /Type /Annot /Subtype /PolyLine /Rect [195 195 305 255] /Vertices [200 200 250 250 300 200] /C [1 0 0] "
      "/IC [0 1 0] /BS << /W 2 /S /D /D [3 2] >> >>",
      "<< /Type /Annot /Subtype /Link /Rect [10 100 110 120] /Border [0 0 0] >>",
      "<< /Type /Annot /Subtype /Polygon /Rect [20 150 120 250] /Vertices [20 150 120 150 70 250] /C [0 0 1] >>",
      "<< /Type /Annot /Subtype /FreeText /Rect [150 20 300 60] /DA (/Helv 12 Tf 0 g) /Contents (free) >>",
      "<< /Type /Annot /Subtype /Square /Rect [320 20 380 80] >>",
      "<< /Type /Annot /Subtype /Redact /Rect [320 100 380 140] /QuadPoints [320 140 380 140 320 100 380 100] "
      "/C [1 0 0] >>",
  };
}

std::string SubtypeOf(_PDAnnotRec* annot) {
  uint32_t atom = SL::kNoAtom;
  // The result code is not looked at: if the call fails, the atom keeps its start value kNoAtom
  // and the function returns an empty name, which matches none of the subtypes the tests ask for.
  ZUVI_DOC(PDAnnotGetSubtype)(annot, &atom);
  const char* name = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &name) != 0 || !name) return "";
  return name;
}

std::set<std::string> TempFiles() {
  std::set<std::string> names;
  // Lists the names directly in the folder, not those in subfolders. With the error_code overloads
  // a folder that is missing or cannot be read gives an empty or shorter set instead of an
  // exception.
  const boost::filesystem::path folder(conv::WideToPath(KnownFoldersProxy::TempFolder()).string());
  boost::system::error_code error;
  for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

// Prepares the source files before each test and checks the temporary folder after it. The tests
// open the documents themselves as locals, so these are already closed when TearDown compares the
// folder, and changes to one document do not reach the next test.
class AnnotClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    const std::string raw = mlt::WriteFile("clip-qpdf-in.pdf", AnnotsPage(QpdfAnnots()));
    qpdfPath = mlt::WorkFolder() + "/clip-qpdf.pdf";
    std::string out;
    // Rewriting with generated object streams puts the annotation dictionaries into compressed
    // streams, so reading them takes another path than in the plain file. qpdf exits with 0 only
    // when it had neither errors nor warnings.
    ASSERT_EQ(mlt::RunTool({"qpdf", "--object-streams=generate", raw, qpdfPath}, &out), 0) << out;
    blankPath = mlt::WriteFile("clip-blank.pdf", AnnotsPage({}));
    // Taken as the last step, so that files already in the folder, or made during the setup, are
    // not blamed on the test.
    tempBefore = TempFiles();
  }
  void TearDown() override { EXPECT_EQ(TempFiles(), tempBefore) << "a file stayed in the temporary folder"; }

  static _PDDocRec* Pd(const Ptr<BLDocument>& document) {
    _PDDocRec* doc = nullptr;
    document->GetPDDoc(&doc);
    return doc;
  }
  static ZUVI::Page Page0(const Ptr<BLDocument>& document) {
    _PDPageRec* raw = nullptr;
    document->GetPage(0, &raw);
    return ZUVI::Page(raw, true);
  }
  static int Count(const Ptr<BLDocument>& document) {
    // Starts at -1 so that a failed count cannot pass for an empty page. Annots then runs its loop
    // zero times.
    int32_t n = -1;
    ZUVI_DOC(PDPageGetNumAnnots)(Page0(document).get(), &n);
    return n;
  }
  static std::vector<AnnotWrapper> Annots(const Ptr<BLDocument>& document) {
    std::vector<AnnotWrapper> all;
    for (int i = 0; i < Count(document); ++i) {
      _PDAnnotRec* raw = nullptr;
      ZUVI_DOC(PDPageGetAnnot)(Page0(document).get(), i, &raw);
      all.emplace_back(raw, true);
    }
    return all;
  }
  // Returns the first match in page order. When there is none it records a failure but goes on
  // with an empty wrapper, so callers that use the annotation directly assert it first.
  static AnnotWrapper FirstOf(const Ptr<BLDocument>& document, const std::string& subtype) {
    for (auto& a : Annots(document))
      if (SubtypeOf(a.get()) == subtype) return a;
    ADD_FAILURE() << "no " << subtype;
    return AnnotWrapper();
  }
  static std::string Record(const Ptr<BLDocument>& document, const AnnotWrapper& annot) {
    std::ostringstream out(std::ios::binary);
    BL::AnnotSerializer::Write(out, document, annot);
    return out.str();
  }
  // Creates the annotation without putting it on a page; a test that wants it in the saved file
  // must call PDPageAddAnnot itself. The wrapper is empty when a link was pasted, and a refusal
  // comes out as an exception.
  static AnnotWrapper Paste(const Ptr<BLDocument>& document, const std::string& record) {
    std::istringstream in(record, std::ios::binary);
    return BL::AnnotSerializer::Read(in, document);
  }
  // The callers read a code of -1 in the result as a paste that went through.
  static mlt::Failure PasteFailure(const Ptr<BLDocument>& document, const std::string& record) {
    return mlt::FailureOf([&] { Paste(document, record); });
  }
  static std::string Save(const Ptr<BLDocument>& document, const std::string& tag) {
    const std::string out = mlt::WorkFolder() + "/clip-" + tag + ".pdf";
    // A variable of its own because params keeps only the pointer from c_str(): the wide string
    // has to live until Save has returned.
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    const _PDDocSaveParamsRec params{
        sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr, nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    // The check passes only without errors and warnings. The failures here are not fatal and the
    // path is returned anyway, so a bad save also shows up in whatever reads the file next.
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    return out;
  }
  // key -> the properties of every annotation with that key, and its author
  // and date.
  struct Props {
    std::vector<std::string> carried;
    std::vector<std::string> who;
  };
  // Each line printed by the script is the key, a tab, the properties, a tab, and the author with
  // the date. Annotations that share a key collect in one Props, where the same position in
  // carried and who belongs to the same annotation.
  static std::map<std::string, Props> PropsOf(const std::string& path) {
    std::string out;
    EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", Script(), "props", path, "0"}, &out), 0) << out;
    std::map<std::string, Props> all;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const auto tab = line.find('\t'), tab2 = line.rfind('\t');
      // A line without a tab is dropped, and so is one with a single tab, where the first and the
      // last tab are the same position.
      if (tab == std::string::npos || tab2 == tab) continue;
      Props& p = all[line.substr(0, tab)];
      p.carried.push_back(line.substr(tab + 1, tab2 - tab - 1));
      p.who.push_back(line.substr(tab2 + 1));
    }
    return all;
  }

  std::string qpdfPath, blankPath;
  std::set<std::string> tempBefore;
};

TEST_F(AnnotClipboard, FramingRefusesWhatHasNoHandler) {
  const Ptr<BLDocument> document = mlt::Open(qpdfPath);
  ASSERT_TRUE(document);
  const int before = Count(document);
  struct Case {
    const char* name;
    std::string record;
    std::streamoff readTo;  // where the reader stopped
  };
  // The position shows at which step the refusal came. A length of 0 or 8193 stops at 4, right
  // after the count, so the name is never read. A length of 8192 is still read, ending at 8196,
  // and fails at the lookup. "square" ends at 4 + 6 = 10, and "Square" with a NUL at 4 + 7 = 11:
  // names match by exact bytes.
  const Case cases[] = {
      {"empty input", "", -1},
      {"a name of length 0", Bytes().u32(0).s, 4},
      {"8193 bytes refused before they are read", Bytes().u32(8193).s + std::string(8193, 'a'), 4},
      {"8192 bytes read, then looked up", Bytes().u32(8192).s + std::string(8192, 'a'), 4 + 8192},
      {"lower case", Bytes().name("square").s, 10},
      {"a NUL after the name", Bytes().name(std::string("Square\0", 7)).s, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.record, std::ios::binary);
    const mlt::Failure f = mlt::FailureOf([&] { BL::AnnotSerializer::Read(in, document); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument);
    EXPECT_EQ(f.message, kInvalid);
    EXPECT_EQ(f.function, "Read");
    // The empty input carries -1 and is not compared, since a stream that failed has no position
    // to report.
    if (c.readTo >= 0) {
      EXPECT_EQ(in.tellg(), c.readTo);
    }
  }
  EXPECT_EQ(Count(document), before);

  // Neither a stream that failed nor a missing document is read.
  std::istringstream failed(Bytes().name("Text").s);
  // The bytes are a valid start of a note and only the state is bad, so the refusal must come from
  // a check of the stream itself. It is an argument error, with another text than unusable data.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(mlt::FailureOf([&] { BL::AnnotSerializer::Read(failed, document); }).message, L"Bad param");
  std::istringstream fine(Bytes().name("Text").s);
  EXPECT_EQ(mlt::FailureOf([&] { BL::AnnotSerializer::Read(fine, Ptr<BLDocument>()); }).message, L"Bad param");
}

TEST_F(AnnotClipboard, CopyRefusesSubtypesThatDoNotTravelAndLinksTravelAsTheirName) {
  const Ptr<BLDocument> document = mlt::Open(qpdfPath);
  ASSERT_TRUE(document);
  for (const char* subtype : {"Polygon", "FreeText"}) {
    SCOPED_TRACE(subtype);
    const AnnotWrapper annot = FirstOf(document, subtype);
    ASSERT_TRUE(annot);
    std::ostringstream out(std::ios::binary);
    const mlt::Failure f = mlt::FailureOf([&] { BL::AnnotSerializer::Write(out, document, annot); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument);
    EXPECT_EQ(f.message, L"Wrong annotation type");
    EXPECT_EQ(f.function, "Write");
  }
  std::ostringstream none(std::ios::binary);
  // An empty wrapper is caught as a missing argument, before its subtype matters: the message is
  // not "Wrong annotation type".
  EXPECT_EQ(mlt::FailureOf([&] { BL::AnnotSerializer::Write(none, document, AnnotWrapper()); }).message, L"Bad param");

  const std::string link = Record(document, FirstOf(document, "Link"));
  // The whole record is the count 4 and the four letters, with no rectangle and no target after
  // them. The explicit 8 is needed because the literal contains NULs.
  EXPECT_EQ(link, std::string("\x04\x00\x00\x00Link", 8));
  const int before = Count(document);
  // An empty wrapper is the right answer for a link, but a paste that threw would leave pasted
  // empty too. The flag is set after the paste and tells the two apart.
  bool returned = false;
  AnnotWrapper pasted;
  EXPECT_EQ(mlt::Code([&] {
              pasted = Paste(document, link);
              returned = true;
            }),
            0);
  EXPECT_TRUE(returned);
  EXPECT_FALSE(pasted);
  EXPECT_EQ(Count(document), before);
}

TEST_F(AnnotClipboard, SquareRecordByteByByte) {
  const Ptr<BLDocument> document = mlt::Open(blankPath);
  ASSERT_TRUE(document);
  const SLRectF rect{20.5f, 80.0f, 120.25f, 30.0f};
  // The colour is passed with a zero top byte, while the record is expected to hold 0xFF336699:
  // the written form has that byte set, which keeps black distinct from the 0 written for no
  // colour.
  const PDSquareAnnotCreateParams params{rect, 0x00336699u, L"maker"};
  _PDAnnotRec* raw = nullptr;
  ASSERT_EQ(ZUVI_DOC(PDAnnotCreate)(Pd(document), mlt::Atom("Square"), &params, &raw), PDResultOK);
  const AnnotWrapper square(raw, true);
  PDAnnotBorderStyle style{};
  style.width = 3;
  style.style = 1;
  style.dashCount = 2;
  style.dashes[0] = 4;
  style.dashes[1] = 2;
  ASSERT_EQ(ZUVI_DOC(PDSquareAnnotSetBorderStyle)(square.get(), &style), PDResultOK);
  ASSERT_EQ(ZUVI_DOC(PDMarkupAnnotSetOpacity)(square.get(), 0.5f), PDResultOK);
  _PDEColorRec* rawColor = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDECreateColorRGB)(1.0f, 0.2f, 0.0f, &rawColor), PDResultOK);
  const ColorRef interior(rawColor, true);
  ASSERT_EQ(ZUVI_DOC(PDSquareAnnotSetInteriorColor)(square.get(), interior.get()), PDResultOK);
  // wchar_t has 32 bits on this platform, so the string is two units long and the character
  // outside the BMP travels as one item, 0x1F600, rather than as a surrogate pair.
  const std::wstring contents = L"A\U0001F600";
  ASSERT_EQ(ZUVI_DOC(PDAnnotSetContents)(square.get(), contents.c_str(), uint32_t(contents.size())), PDResultOK);
  // The expected bytes use the rectangle the model reports, so that the comparison tests the
  // writer and not what the model does to a rectangle on creation. Two of its edges are checked
  // separately below.
  SLRectF got{};
  ZUVI_DOC(PDAnnotGetRect)(square.get(), &got);

  Bytes want;
  want.name("Square").f32(got.x1).f32(got.y1).f32(got.x2).f32(got.y2);
  want.u32(0xFF336699u);
  want.f32(3).u32(1).u32(2).f32(4).f32(2);
  // The dash list has a fixed length of eleven floats whatever the dash count says: two are set
  // and nine are zero. Width, style, count and dashes make 4 + 4 + 4 + 44 = 56 bytes, the block
  // size that the offsets below use.
  for (int i = 2; i < 11; ++i) want.f32(0);
  // Opacity, then a flag saying that an interior colour follows, then that colour: 1.0, 0.2 and
  // 0.0 become FF, 33 (0.2 × 255 = 51) and 00 under a top byte of FF.
  want.f32(0.5f).flag(true).u32(0xFFFF3300u);
  want.u32(2).u32('A').u32(0x1F600);
  const std::string record = Record(document, square);
  EXPECT_EQ(record.size(), want.s.size());
  EXPECT_EQ(record, want.s);
  // The rectangle is normalised: left, top, right, bottom.
  EXPECT_EQ(got.x1, 20.5f);
  EXPECT_EQ(got.y1, 80.0f);

  // Without colours: 0 for the colour and no interior colour.
  const Ptr<BLDocument> qpdf = mlt::Open(qpdfPath);
  const std::string bare = Record(qpdf, FirstOf(qpdf, "Square"));
  // Must be fatal, as the next lines index into the record. The name ends at 10, the rectangle at
  // 26, the colour at 30, the border at 86 and the opacity at 90, which is where the interior flag
  // stands.
  ASSERT_GE(bare.size(), 10u + 16 + 4 + 56 + 4 + 1);
  EXPECT_EQ(bare.substr(10 + 16, 4), std::string(4, '\0'));
  EXPECT_EQ(bare[10 + 16 + 4 + 56 + 4], '\0');
  // With the flag at 0 no colour bytes follow it: after byte 91 there is just the 4-byte count of
  // the missing contents, 95 bytes in all.
  EXPECT_EQ(bare.size(), 10u + 16 + 4 + 56 + 4 + 1 + 4);
}

TEST_F(AnnotClipboard, ShortRecordsReadPresetsAndOverlongCountsAreRefused) {
  const Ptr<BLDocument> document = mlt::Open(blankPath);
  ASSERT_TRUE(document);
  // A note of nothing but its name.
  const AnnotWrapper note = Paste(document, Bytes().name("Text").s);
  ASSERT_TRUE(note);
  // Filled with ones, so that the zeros below must have been written by the getter. The record
  // ends after its name, and fields that are absent read as their presets instead of failing.
  SLRectF rect{1, 1, 1, 1};
  ZUVI_DOC(PDAnnotGetRect)(note.get(), &rect);
  EXPECT_EQ(rect.x1, 0.0f);
  EXPECT_EQ(rect.y1, 0.0f);
  EXPECT_EQ(rect.x2, 0.0f);
  EXPECT_EQ(rect.y2, 0.0f);
  uint32_t length = 99;
  ZUVI_DOC(PDAnnotGetContents)(note.get(), nullptr, 0, &length);
  EXPECT_EQ(length, 0u);

  // An ink body without strokes is refused by the model.
  const mlt::Failure ink = PasteFailure(document, Bytes().name("Ink").u32(0xFF000000u).f32(1).u32(0).s);
  EXPECT_EQ(ink.code, 2);
  EXPECT_EQ(ink.message, L"An error occured while creation the annotation");

  const int before = Count(document);
  const std::string rect16 = Bytes().f32(10).f32(50).f32(60).f32(10).s;
  struct Case {
    const char* name;
    std::string record;
  };
  // A count that is missing reads as a preset, but a count that is present must fit the bytes
  // left. The first case promises three characters and holds one. A count of 2^31 is also negative
  // when taken as a signed 32-bit number, and as characters of four bytes it would ask for 8 GiB,
  // so it has to be refused before it sizes anything.
  const Case cases[] = {
      {"contents longer than the data", Bytes().name("Text").s + rect16 + Bytes().u32(3).u32('a').s},
      {"contents of 2^31 characters", Bytes().name("Text").s + rect16 + Bytes().u32(0x80000000u).s},
      {"2^32-1 strokes", Bytes().name("Ink").u32(0).f32(1).u32(0xFFFFFFFFu).s},
      {"a stroke of 2^32-1 points", Bytes().name("Ink").u32(0).f32(1).u32(1).u32(0xFFFFFFFFu).s},
      {"2^32-1 quads", Bytes().name("Highlight").s + rect16 + Bytes().u32(0xFFFFFFFFu).s},
      {"2^32-1 vertices", Bytes().name("PolyLine").s + rect16 + Bytes().u32(0xFFFFFFFFu).s},
      {"a stamp body of 2^31 bytes",
       Bytes().name("Stamp").s + rect16 + std::string(24, '\0') + Bytes().u32(0x80000000u).s + "%PDF-1.4"},
      {"a line ending name past the end",
       Bytes().name("Line").s + rect16 + std::string(16, '\0') + Bytes().u32(1000).s + "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mlt::Failure f = PasteFailure(document, c.record);
    EXPECT_EQ(f.code, SOResult::kInvalidArgument);
    EXPECT_EQ(f.message, kInvalid);
  }
  EXPECT_EQ(Count(document), before);
}

// Every subtype that travels, from the editor's own drawn markup, notes and
// stamps and from a file qpdf wrote: each is copied, pasted into its own and
// into another document and put on the page; both files saved must show the
// pasted annotations with the properties of their originals.
bool IsTextMarkup(const std::string& line) {
  // rfind with position 0 is a test of the start of the line, and the trailing space makes the
  // name match as a whole word. These are the subtypes whose rectangles the round trip compares by
  // containment.
  for (const char* name : {"/Highlight ", "/Underline ", "/Squiggly ", "/StrikeOut "})
    if (line.rfind(name, 0) == 0) return true;
  return false;
}

std::array<float, 4> RectIn(const std::string& line) {
  std::array<float, 4> r{};
  const auto at = line.find("Rect=[");
  // The four numbers run left, bottom, right, top, unlike SLRectF, which has the top second. If
  // fewer than four can be read the test is marked as failed, and the array keeps zeros for the
  // rest.
  if (at == std::string::npos || std::sscanf(line.c_str() + at, "Rect=[%f %f %f %f]", &r[0], &r[1], &r[2], &r[3]) != 4)
    ADD_FAILURE() << "no rectangle in " << line;
  return r;
}

bool Holds(const std::array<float, 4>& outer, const std::array<float, 4>& inner) {
  // Equal edges count as held, so a rectangle that did not grow passes too: [18 298 122 317] holds
  // [20 300 120 315], and so does the inner one itself.
  return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3];
}

void Replace(std::string& line, const std::string& from, const std::string& to) {
  if (const auto at = line.find(from); at != std::string::npos) line.replace(at, from.size(), to);
}

// What a paste shows of an original's properties: a missing colour travels
// as 0, and so does a redaction's missing interior colour; the model keeps
// no fill for an open polyline.
std::string PastedForm(std::string line) {
  // The leading space matters: without it the pattern would also match inside " IC=- " and change
  // the interior colour of subtypes that keep it missing.
  Replace(line, " C=- ", " C=[0 0 0] ");
  if (line.rfind("/Redact ", 0) == 0) Replace(line, " IC=- ", " IC=[0 0 0] ");
  if (line.rfind("/PolyLine ", 0) == 0) {
    const auto at = line.find(" IC=");
    // A colour in brackets contains spaces, so its end is the closing bracket; a bare value ends
    // at the next space. " IC=[0 1 0]" and " IC=-" both come out as " IC=-".
    const auto end = line[at + 4] == '[' ? line.find(']', at) + 1 : line.find(' ', at + 1);
    line.replace(at, end - at, " IC=-");
  }
  return line;
}

// A template because the map's value type is a protected member of the fixture, which a free
// function cannot name. It gives an empty string when the key is missing; RectIn then reports the
// failure where an unchecked lookup would have crashed.
template <class M>
std::string OnlyEntry(const M& another, const std::string& key) {
  const auto it = another.find(key);
  return it == another.end() || it->second.carried.empty() ? std::string() : it->second.carried[0];
}

TEST_F(AnnotClipboard, EverySubtypeRoundTripsIntoItsOwnAndAnotherDocument) {
  const std::string base = mlt::WriteFile("clip-base.pdf", AnnotsPage({}));
  std::vector<std::string> sources = {qpdfPath};
  for (const char* option : {"--add-drawn", "--add-stamps"}) {
    // Skipping five characters drops "--add" and leaves "-drawn" or "-stamps", so the files are
    // clip-drawn.pdf and clip-stamps.pdf.
    const std::string out = mlt::WorkFolder() + "/clip" + std::string(option + 5) + ".pdf";
    std::string text;
    ASSERT_EQ(
        mlt::RunTool({"env", "ASAN_OPTIONS=detect_leaks=0", Tool("zuvi-dump"), "annots", option, base, out}, &text), 0)
        << text;
    sources.push_back(out);
  }
  const std::wstring user = GetCurrentUserName();
  std::set<std::string> seen;
  // Counts on across the sources, so that no two tagged annotations of the whole test share their
  // contents.
  int key = 0;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const Ptr<BLDocument> document = mlt::Open(source);
    // A fresh blank document for every source, so that it holds nothing but the pastes of that
    // source; the check for exactly one entry per key depends on it.
    const Ptr<BLDocument> other = mlt::Open(blankPath);
    ASSERT_TRUE(document && other);
    std::vector<std::string> records;
    std::vector<std::string> stampRects;
    for (const AnnotWrapper& annot : Annots(document)) {
      const std::string subtype = SubtypeOf(annot.get());
      // Passes over what Write would refuse, and links, whose paste gives no annotation to put on
      // a page.
      if (!BL::annot_serial_handlers.count(subtype) || subtype == "Link") continue;
      seen.insert(subtype);
      // Contents with a character outside the BMP, and an opacity, where
      // they travel.
      const std::wstring contents = L"clip-" + std::to_wstring(++key) + L" \u00dc\U0001F600";
      ZUVI_DOC(PDAnnotSetContents)(annot.get(), contents.c_str(), uint32_t(contents.size()));
      if (subtype != "Text" && subtype != "Stamp") ZUVI_DOC(PDMarkupAnnotSetOpacity)(annot.get(), 0.625f);
      if (subtype == "Stamp") {
        SLRectF r{};
        ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r);
        // Reordered to left, bottom, right, top. Four separate strings are appended for each stamp
        // and later become arguments of the pixel check.
        for (float v : {r.x1, r.y2, r.x2, r.y1}) stampRects.push_back(std::to_string(v));
      }
      // All records are taken before the first paste, after the contents and the opacity were set:
      // the record is a snapshot, and changes made later would not be in it.
      records.push_back(Record(document, annot));
    }
    ASSERT_FALSE(records.empty());
    const std::time_t pasteStart = std::time(nullptr);
    for (const std::string& record : records) {
      // Through the clipboard object, as the edit service hands it on.
      auto data = CreateAnnotClipboardData();
      ASSERT_EQ(data->Set(record.data(), record.size()), SOResult::kOk);
      unsigned long size = 0;
      CodeOf([&] { return data->Get(nullptr, 0, &size); });
      std::string bytes(size, '\0');
      ASSERT_EQ(data->Get(bytes.data(), size, &size), SOResult::kOk);
      for (const Ptr<BLDocument>* into : {&document, &other}) {
        // Read leaves the annotation off the page, so placing it is a separate step; without it
        // neither saved file would contain the paste.
        const AnnotWrapper pasted = Paste(*into, bytes);
        ASSERT_TRUE(pasted);
        ASSERT_EQ(ZUVI_DOC(PDPageAddAnnot)(Page0(*into).get(), -1, pasted.get()), PDResultOK);
      }
    }
    const std::time_t pasteEnd = std::time(nullptr);
    const std::string tag = boost::filesystem::path(source).stem().string();
    const auto own = PropsOf(Save(document, tag + "-own"));
    const auto another = PropsOf(Save(other, tag + "-other"));
    ASSERT_FALSE(own.empty());
    for (const auto& [k, props] : own) {
      SCOPED_TRACE(k);
      // In its own document the key belongs to two annotations, the original and its paste; in the
      // other one to the paste alone. A count of 1 here would mean that the paste was lost or its
      // contents changed on the way.
      ASSERT_EQ(props.carried.size(), 2u) << "the original and its paste";
      // A redaction's quads stay behind; everything else is the original's.
      // The model grows a text markup's rectangle around its quads when it
      // creates one, so a pasted markup's rectangle holds its original's.
      auto withoutQuads = [](std::string line) {
        // Everything from " HasQuads=" to the end of the line is cut off, so a property printed
        // after it would no longer be compared.
        const auto at = line.find(" HasQuads=");
        if (at != std::string::npos) line = line.substr(0, at);
        // For text markups the rectangle is taken out, up to the first closing bracket of the
        // line. This works as long as no other bracketed value is printed before the rectangle.
        if (IsTextMarkup(line)) line.erase(line.find(" Rect="), line.find(']') + 1 - line.find(" Rect="));
        return line;
      };
      if (IsTextMarkup(props.carried[0])) {
        EXPECT_TRUE(Holds(RectIn(props.carried[1]), RectIn(props.carried[0]))) << props.carried[1];
        EXPECT_TRUE(Holds(RectIn(OnlyEntry(another, k)), RectIn(props.carried[0])));
      }
      const std::string want = PastedForm(withoutQuads(props.carried[0]));
      EXPECT_EQ(withoutQuads(props.carried[1]), want);
      const auto found = another.find(k);
      ASSERT_NE(found, another.end());
      ASSERT_EQ(found->second.carried.size(), 1u);
      EXPECT_EQ(withoutQuads(found->second.carried[0]), want);
      const std::string& who = found->second.who[0];
      // The author of a paste is the user who pastes, not the one of the original. The text is cut
      // at " M=" because the date after it changes with every run.
      EXPECT_EQ(who.substr(0, who.find(" M=")), "T=" + Narrow(user));
      if (props.carried[0].rfind("/Redact", 0) == 0) {
        EXPECT_NE(found->second.carried[0].find("HasQuads=noquads"), std::string::npos);
      }
      if (props.carried[0].rfind("/Text", 0) == 0) {
        // The note's date is the paste's instant, in UTC.
        const std::string m = who.substr(who.find(" M=") + 3);
        // "D:" and fourteen digits down to the seconds make 16 characters; the zone mark, if there
        // is one, follows them.
        ASSERT_GE(m.size(), 16u) << m;
        std::tm t{};
        ASSERT_NE(strptime(m.c_str(), "D:%Y%m%d%H%M%S", &t), nullptr) << m;
        // timegm reads the fields as UTC. mktime would apply the machine's zone and shift the
        // instant by its offset.
        const std::time_t at = timegm(&t);
        // One second of slack on both sides, since all three times are whole seconds.
        EXPECT_GE(at, pasteStart - 1) << m;
        EXPECT_LE(at, pasteEnd + 1) << m;
        EXPECT_TRUE(m.find('Z') != std::string::npos || m.find("+00") != std::string::npos) << m;
      }
    }
    if (!stampRects.empty()) {
      // The file as the editor wrote it: the saved source holds each
      // stamp twice, over itself.
      std::vector<std::string> argv = {"/usr/bin/python3",
                                       Script(),
                                       "pixels",
                                       source,
                                       Save(other, tag + "-pasted"),
                                       Tool("zuvi-render"),
                                       mlt::WorkFolder() + "/clip-pixels"};
      argv.insert(argv.end(), stampRects.begin(), stampRects.end());
      std::string out;
      EXPECT_EQ(mlt::RunTool(argv, &out), 0) << out;
    }
  }
  // Compares the whole set because the loop skips subtypes without a handler in silence: a handler
  // that vanished, or a source that no longer contains a subtype, shows up here.
  EXPECT_EQ(seen, (std::set<std::string>{"Text", "Ink", "Square", "Circle", "Line", "PolyLine", "Stamp", "Highlight",
                                         "Underline", "Squiggly", "StrikeOut", "Redact"}));
}

// Hostile bodies: every cut of every subtype's record, geometry that is no
// number, characters that are no characters, and stamp bodies that are no
// usable file. Each paste succeeds or fails as invalid data; what succeeds
// goes on the page and the saved file is sound; nothing is left behind.
TEST_F(AnnotClipboard, HostileBodiesPasteCleanlyOrFailLeavingNothing) {
  const std::string drawn = mlt::WorkFolder() + "/clip-hostile-drawn.pdf";
  const std::string stamps = mlt::WorkFolder() + "/clip-hostile-stamps.pdf";
  for (const auto& [option, out] :
       {std::pair<const char*, std::string>{"--add-drawn", drawn}, {"--add-stamps", stamps}}) {
    std::string text;
    ASSERT_EQ(mlt::RunTool({"env", "ASAN_OPTIONS=detect_leaks=0", Tool("zuvi-dump"), "annots", option, blankPath, out},
                           &text),
              0)
        << text;
  }
  std::map<std::string, std::string> records;
  for (const std::string& source : {qpdfPath, drawn, stamps}) {
    const Ptr<BLDocument> document = mlt::Open(source);
    ASSERT_TRUE(document);
    for (const AnnotWrapper& annot : Annots(document)) {
      const std::string subtype = SubtypeOf(annot.get());
      // Keeps the first annotation of each subtype. Links are included this time, so the count
      // below is 13: the twelve of the round trip and Link.
      if (BL::annot_serial_handlers.count(subtype) && !records.count(subtype))
        records[subtype] = Record(document, annot);
    }
  }
  ASSERT_EQ(records.size(), 13u);

  const Ptr<BLDocument> target = mlt::Open(blankPath);
  ASSERT_TRUE(target);
  const std::wstring created = L"An error occured while creation the annotation";
  int placed = 0;
  // One paste under the rules for bad input: Read must not change the page, and a failure must be
  // unusable data or a refused creation. The count is taken anew each time because successful
  // pastes are then added to the same target, up to 200, which keeps the page small over thousands
  // of cuts. An empty wrapper, as from a link, is not placed.
  auto attempt = [&](const std::string& what, const std::string& record) {
    const int before = Count(target);
    AnnotWrapper pasted;
    const mlt::Failure f = mlt::FailureOf([&] { pasted = Paste(target, record); });
    EXPECT_EQ(Count(target), before) << what;
    if (f.code != -1) {
      EXPECT_TRUE(f.message == kInvalid || f.message == created) << what;
      return;
    }
    if (pasted && placed < 200 && ZUVI_DOC(PDPageAddAnnot)(Page0(target).get(), -1, pasted.get()) == PDResultOK)
      ++placed;
  };
  for (const auto& [subtype, record] : records) {
    // Stamp bodies hold a whole file: a few dozen cuts through it do.
    const std::size_t step = subtype == "Stamp" ? std::max<std::size_t>(1, record.size() / 48) : 1;
    // Starts with no bytes at all and stops one short of the full record, so every input here is
    // incomplete.
    for (std::size_t cut = 0; cut < record.size(); cut += step)
      attempt(subtype + " cut at " + std::to_string(cut), record.substr(0, cut));
  }

  const float nan = std::nanf(""), inf = INFINITY;
  // Three characters that the count covers in full: a lone surrogate, the first value past the
  // last code point 0x10FFFF, and a plain letter after them.
  const std::string odd = Bytes().u32(3).u32(0xD800).u32(0x110000).u32('a').s;
  for (const auto& [x1, y1, x2, y2] :
       std::vector<std::array<float, 4>>{{nan, 0, 10, 10}, {0, -inf, inf, 10}, {-1e38f, -1e38f, 1e38f, 1e38f}}) {
    const std::string rect = Bytes().f32(x1).f32(y1).f32(x2).f32(y2).s;
    attempt("note", Bytes().name("Text").s + rect + odd);
    attempt("square", Bytes().name("Square").s + rect + Bytes().u32(0xFF00FF00u).s + std::string(56, '\0') +
                          Bytes().f32(nan).flag(true).u32(0xFFFFFFFFu).s + odd);
    attempt("ink", Bytes().name("Ink").u32(0).f32(inf).u32(1).u32(2).f32(x1).f32(y1).f32(x2).f32(y2).s +
                       std::string(56, '\0') + odd);
  }

  // Stamp bodies: bytes that are no PDF, a file with a password and one
  // cut short keep the appearance the stamp is created with.
  const std::string encrypted = mlt::WorkFolder() + "/clip-encrypted.pdf";
  std::string text;
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "user", "owner", "256", "--", stamps, encrypted}, &text), 0) << text;
  auto whole = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // A complete stamp up to its body: the rectangle and the identity matrix 1 0 0 1 0 0. The length
  // and the bytes of the body are added for each case.
  const std::string head =
      Bytes().name("Stamp").f32(20).f32(120).f32(120).f32(20).s + Bytes().f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).s;
  const std::string full = whole(stamps);
  // Ten thousand pages, of which the first is the appearance.
  const std::string tenThousand = mlt::WorkFolder() + "/clip-10000.pdf";
  std::string pages;
  // Builds the page range "1,1,1,…", by which qpdf takes the first page ten thousand times.
  for (int i = 0; i < 10000; ++i) pages += i ? ",1" : "1";
  text.clear();
  ASSERT_EQ(mlt::RunTool({"qpdf", blankPath, "--pages", blankPath, pages, "--", tenThousand}, &text), 0) << text;
  // A page whose content names a file outside: nothing of it may come in.
  const std::string external = mlt::WriteFile(
      "clip-external.pdf",
      mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>",
                         "<< /Length 0 /F (/etc/passwd) >>\nstream\n\nendstream"}));
  // Here a failure is not accepted, unlike in attempt. The length matches the bytes that follow,
  // so the record itself is sound, and a body that cannot be used must still give a stamp.
  for (const std::string& body : {std::string("%PDF-1.7\nno objects here"), whole(encrypted),
                                  full.substr(0, full.size() / 2), whole(tenThousand), whole(external)}) {
    const int before = Count(target);
    AnnotWrapper pasted;
    EXPECT_EQ(mlt::Code([&] { pasted = Paste(target, head + Bytes().u32(uint32_t(body.size())).s + body); }), 0);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(Count(target), before);
    if (pasted) {
      EXPECT_EQ(ZUVI_DOC(PDPageAddAnnot)(Page0(target).get(), -1, pasted.get()), PDResultOK);
    }
  }
  // The checks in attempt also hold when every paste is refused; this makes sure that some
  // succeeded and reached the page.
  EXPECT_GT(placed, 0);
  const std::string saved = whole(Save(target, "hostile"));
  // The usual beginning of the file that the external stream names. Finding it in the saved bytes
  // would mean that content from outside the pasted body had been read in.
  EXPECT_EQ(saved.find("root:x:0:0"), std::string::npos);
}

TEST_F(AnnotClipboard, MarkupBodyUnderAnotherNamePastesThatMarkup) {
  const std::string drawn = mlt::WorkFolder() + "/clip-drawn-markup.pdf";
  std::string text;
  ASSERT_EQ(
      mlt::RunTool({"env", "ASAN_OPTIONS=detect_leaks=0", Tool("zuvi-dump"), "annots", "--add-drawn", blankPath, drawn},
                   &text),
      0)
      << text;
  const Ptr<BLDocument> document = mlt::Open(drawn);
  ASSERT_TRUE(document);
  const AnnotWrapper highlight = FirstOf(document, "Highlight");
  ASSERT_TRUE(highlight);
  const std::string record = Record(document, highlight);
  // Drops the 4-byte length and the nine letters of "Highlight" and puts the same body under
  // another name. The four text markups share one body layout, so the name alone decides what is
  // created.
  const std::string renamed = Bytes().name("StrikeOut").s + record.substr(4 + 9);
  const AnnotWrapper pasted = Paste(document, renamed);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(SubtypeOf(pasted.get()), "StrikeOut");
  int32_t n = 0, m = 0;
  ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(highlight.get(), &n);
  ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(pasted.get(), &m);
  // Fatal, because the byte comparison below takes its length from the first list and would read
  // past the second if that were shorter.
  ASSERT_EQ(n, m);
  ASSERT_GT(n, 0);
  std::vector<SLQuad> a(n), b(n);
  ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(highlight.get(), a.data());
  ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(pasted.get(), b.data());
  // Compares the bytes, so the quads must come through the record bit for bit, without rounding.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(SLQuad)), 0);
  // Every cut of the record pastes or is refused as invalid data.
  const int before = Count(document);
  // Cuts below 13 lose part of the name and longer ones part of the body. Annotations that do get
  // created are dropped without being placed, so the count afterwards must not have moved.
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    const mlt::Failure f = PasteFailure(document, record.substr(0, cut));
    if (f.code != -1) {
      EXPECT_TRUE(f.message == kInvalid || f.message == L"An error occured while creation the annotation") << cut;
    }
  }
  EXPECT_EQ(Count(document), before);
}

}  // namespace
