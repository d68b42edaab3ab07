// The signature-creation tool on a real document view of a real document,
// fed input events as the window feeds them, with a certificate made by the
// openssl tool: the widget rectangle of a click, a drag and a drag that
// leaves the page; buttons it ignores; the end after one placement; the
// saved file judged by pdfsig and qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "ReviewTestSupport.h"
#include "bl/SigningLogicService.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/conv.h"
#include "support/FileSystem.h"

namespace {

using rvt::Atom;
using rvt::Ptr;

constexpr const char* kInitName = "BLInitSign";
constexpr const char* kModule = "signing-logic.so";
constexpr const char* kInstancing = "single";
constexpr const char* kTool = "SignatureCreate";
constexpr const char* kPasswordText = "tool-test-pass";
constexpr const wchar_t* kPassword = L"tool-test-pass";
constexpr int kNotSupported = 1;
constexpr int kBadParam = 3;
constexpr float kWidth = 185.0f, kHeight = 140.0f;
// pikepdf prints rectangles with a few decimals; the device grid moves a
// point by less than a page unit at the test zoom.
constexpr double kRectSlack = 0.01;

std::string Shell(const std::string& command) {
  std::string out;
  EXPECT_EQ(mlt::RunTool({"/bin/sh", "-c", command + " 2>&1"}, &out), 0) << command << "\n" << out;
  return out;
}

// A self-signed signer in PKCS#12, made once per test program.
const std::string& SignerP12() {
  static const std::string path = [] {
    const std::string dir = rvt::Home() + "/signer";
    std::filesystem::create_directories(dir);
    Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
        "/cert.pem -days 30 -subj '/CN=Orlo Tool Signer' -addext keyUsage=critical,digitalSignature");
    Shell("openssl pkcs12 -export -inkey " + dir + "/key.pem -in " + dir + "/cert.pem -out " + dir +
        "/signer.p12 -passout pass:" + kPasswordText);
    return dir + "/signer.p12";
  }();
  return path;
}

// Saved as the window saves, through the default file system: the document
// signs its armed fields as it writes. The path, or empty when the save or
// qpdf --check failed.
std::string SaveSigned(const Ptr<BLDocument>& document, const std::string& name) {
  const std::string out = mlt::WorkFolder() + "/" + name;
  const auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* rawFs = nullptr;
  if (service) service->GetDefaultFileSystem(&rawFs);
  const auto fileSystem = Ptr<SLFileSystem>::Attach(rawFs);
  const std::wstring wide = conv::details::utf2w_conv(out).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, fileSystem.get(), wide.c_str(), nullptr, nullptr,
                                   nullptr};
  if (rvt::Code([&] { return document->Save(&params); }) != 0) return {};
  std::string text;
  if (mlt::RunTool({"qpdf", "--check", out}, &text) != 0) {
    ADD_FAILURE() << text;
    return {};
  }
  return out;
}

// The signing checks' judgement of a saved file's one signature: its
// ranges cover all but the hexadecimal /Contents, openssl cms verifies it
// with the signer's certificate as the trusted root, and its message digest
// is that of the signed bytes.
::testing::AssertionResult CmsAccepts(const std::string& path) {
  const std::string folder = SignerP12().substr(0, SignerP12().rfind('/'));
  std::filesystem::copy_file(folder + "/cert.pem", folder + "/ca.pem",
                             std::filesystem::copy_options::overwrite_existing);
  std::string out;
  const int status = mlt::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys; sys.path.insert(0, sys.argv[1]); import sign_check as s\n"
       "data = open(sys.argv[2], 'rb').read(); ranges = s.byte_ranges(data)\n"
       "s.check(len(ranges) == 1, 'one byte range')\n"
       "verified, digest = s.cms_check(sys.argv[2], data, ranges[0], sys.argv[3], 'tool') if ranges else (0, 0)\n"
       "s.check(verified, 'openssl cms verifies'); s.check(digest, 'the digest is the signed bytes')\n"
       "sys.exit(1 if s.failures else 0)",
       ORLO_SIGN_CHECK_DIR, path, folder},
      &out);
  if (status != 0) return ::testing::AssertionFailure() << out;
  return ::testing::AssertionSuccess();
}

struct Rect {
  double x1, y1, x2, y2;
};

// The rectangles of the page annotations of a saved file, from pikepdf.
std::vector<Rect> Rects(const std::string& path) {
  std::vector<Rect> out;
  std::istringstream lines(rvt::Annots(path));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, subtype;
    Rect r{};
    words >> page >> subtype >> r.x1 >> r.y1 >> r.x2 >> r.y2;
    if (subtype == "/Widget") out.push_back(r);
  }
  return out;
}

class SignatureTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ServiceProviderRegService(kInitName, kInitName, kModule, kInstancing, 0);
    init = SP::GetServiceAs<InitService>(kInitName);
    ASSERT_TRUE(init);
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    const auto signing = SP::GetServiceAs<SigningLogicService>("SigningLogicService");
    ASSERT_TRUE(signing);
    const std::wstring p12 = conv::details::utf2w_conv(SignerP12()).str();
    SigningLogicCertificateStore* rawStore = nullptr;
    signing->LoadPkcs12CertificateStore(p12.c_str(), kPassword, &rawStore);
    const auto store = Ptr<SigningLogicCertificateStore>::Attach(rawStore);
    ASSERT_TRUE(store);
    SigningLogicCertificate* rawCertificate = nullptr;
    store->GetCertificate(0, kPassword, &rawCertificate);
    certificate = Ptr<SigningLogicCertificate>::Attach(rawCertificate);
    ASSERT_TRUE(certificate);
    params = SigningLogicParams{reason.c_str(), certificate.get(), nullptr, 1};
  }
  void TearDown() override {
    certificate.reset();
    if (init) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    ServiceProviderUnregService(kInitName, kInitName, kModule, kInstancing);
  }

  void Activate(rvt::Viewed& v) {
    ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom(kTool), &params); }), 0);
    ASSERT_EQ(v.ToolName(), Atom(kTool));
  }

  Ptr<InitService> init;
  Ptr<SigningLogicCertificate> certificate;
  std::wstring reason = L"Approved";
  SigningLogicParams params{};
};

void Drag(rvt::Viewed& v, SLPointI from, SLPointI to, uint32_t button = kBLInputLeftButton) {
  v.Dispatch(kBLInputPointerMove, 0, from);
  v.Dispatch(kBLInputButtonDown, button, from);
  v.Dispatch(kBLInputPointerMove, 0, to);
  v.Dispatch(kBLInputButtonUp, button, to);
}

// A number the file holds keeps seven significant digits, a float's: far
// from the origin the slack grows with it.
constexpr double kSignificant = 1e-7;

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
  const auto slack = [](double v) { return std::fmax(kRectSlack, std::fabs(v) * kSignificant); };
  EXPECT_NEAR(r.x1, x1, slack(x1));
  EXPECT_NEAR(r.y1, y1, slack(y1));
  EXPECT_NEAR(r.x2, x2, slack(x2));
  EXPECT_NEAR(r.y2, y2, slack(y2));
}

// (press, release as page points of page 0; expected rectangle from the
// page points of the pixels the pointer was on; a click is widened)
struct PlaceCase {
  const char* what;
  SLPointF from, to;
  bool click;
};

TEST_F(SignatureTool, OnePlacementPerActivationInTheFrameTheUserMade) {
  const PlaceCase cases[] = {
      {"a click", {300, 400}, {300, 400}, true},
      {"a drag", {100, 100}, {250, 180}, false},
      {"a drag off the page", {500, 700}, {700, 900}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
    ASSERT_TRUE(v.ok());
    Activate(v);
    const SLPointI from = v.ToView(0, c.from), to = v.ToView(0, c.to);
    const SLPointF p = v.ToPage(0, from), q = v.ToPage(0, to);
    Drag(v, from, to);
    // Finished: the view took the tool off, and a second drag places nothing.
    EXPECT_NE(v.ToolName(), Atom(kTool));
    Drag(v, v.ToView(0, SLPointF{50, 50}), v.ToView(0, SLPointF{150, 150}));
    EXPECT_EQ(v.AnnotCount(0), 1);
    EXPECT_EQ(v.AnnotCount(1), 0);
    const std::string saved = SaveSigned(v.document, "placed.pdf");
    ASSERT_FALSE(saved.empty());
    const auto rects = Rects(saved);
    ASSERT_EQ(rects.size(), 1u);
    if (c.click)
      ExpectRect(rects[0], p.x - kWidth, p.y, p.x, p.y + kHeight);
    else
      ExpectRect(rects[0], std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fmax(p.x, q.x), std::fmax(p.y, q.y));
    const std::string verdict = Shell("pdfsig " + saved);
    EXPECT_NE(verdict.find("Signature is Valid."), std::string::npos) << verdict;
    EXPECT_TRUE(CmsAccepts(saved));
    const std::string signedReason =
        Shell("/usr/bin/python3 -c 'import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
              "print(p.Root.AcroForm.Fields[0].V.Reason)' " + saved);
    EXPECT_EQ(signedReason, "Approved\n");
  }
}

TEST_F(SignatureTool, TheRightButtonPlacesNothing) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  Activate(v);
  const SLPointI at = v.ToView(0, SLPointF{300, 400});
  Drag(v, at, at, kBLInputRightButton);
  EXPECT_EQ(v.AnnotCount(0), 0);
  EXPECT_EQ(v.ToolName(), Atom(kTool));
}

TEST_F(SignatureTool, TheOperationsItLacksAnswerOneAndASecondInitializeStartsAfresh) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  const auto tool = rvt::CreateTool(kTool);
  ASSERT_TRUE(tool);
  EXPECT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), kBadParam);
  EXPECT_EQ(rvt::Code([&] { return tool->Initialize(nullptr, &params); }), kBadParam);
  ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &params); }), 0);
  bool out = false;
  EXPECT_EQ(rvt::Code([&] { return tool->Removed(&out); }), kNotSupported);
  EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, nullptr, &out); }), kNotSupported);
  EXPECT_EQ(rvt::Code([&] { return tool->RestoreSelection(); }), kNotSupported);
  unsigned name = 0;
  ASSERT_EQ(rvt::Code([&] { return tool->GetToolName(&name); }), 0);
  EXPECT_EQ(name, Atom(kTool));

  const SLPointI at = v.ToView(0, SLPointF{300, 400});
  bool handled = false;
  for (uint32_t type : {kBLInputButtonDown, kBLInputButtonUp}) {
    const BLInputEvent event{type, kBLInputLeftButton, at.x, at.y, 0};
    ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&event, &handled); }), 0);
    EXPECT_TRUE(handled);
  }
  bool finished = false;
  tool->IsFinished(&finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(v.AnnotCount(0), 1);
  ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &params); }), 0);
  tool->IsFinished(&finished);
  EXPECT_FALSE(finished);
  const BLInputEvent down{kBLInputButtonDown, kBLInputLeftButton, at.x, at.y, 0};
  ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 0);
  EXPECT_TRUE(handled);
  tool->Terminate();
  // A terminated tool has no view and handles nothing.
  ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 0);
  EXPECT_FALSE(handled);
}

// A press and release on one pixel of a turned page, a drag of a million
// pixels, and a tool whose view goes: each places what the frame says or
// nothing, and every saved signature verifies.
TEST_F(SignatureTool, ZeroAndHugeDragsAndAViewThatGoes) {
  constexpr int kMillion = 1000000;
  {
    SCOPED_TRACE("a zero drag on a page turned by 90");
    const std::string turned = mlt::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Turned) >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"});
    rvt::Viewed v(mlt::WriteFile("turned.pdf", turned));
    ASSERT_TRUE(v.ok());
    Activate(v);
    const SLPointI at = v.ToView(0, SLPointF{300, 400});
    const SLPointF p = v.ToPage(0, at);
    Drag(v, at, at);
    EXPECT_EQ(v.AnnotCount(0), 1);
    const std::string saved = SaveSigned(v.document, "turned-signed.pdf");
    ASSERT_FALSE(saved.empty());
    const auto rects = Rects(saved);
    ASSERT_EQ(rects.size(), 1u);
    // The default frame turned with the page: the pointer at its corner.
    ExpectRect(rects[0], p.x - kHeight, p.y - kWidth, p.x, p.y);
    EXPECT_TRUE(CmsAccepts(saved));
  }
  {
    SCOPED_TRACE("a drag of a million pixels");
    rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)));
    ASSERT_TRUE(v.ok());
    Activate(v);
    const SLPointI from = v.ToView(0, SLPointF{100, 100});
    const SLPointI to{from.x + kMillion, from.y + kMillion};
    const SLPointF p = v.ToPage(0, from), q = v.ToPage(0, to);
    Drag(v, from, to);
    EXPECT_EQ(v.AnnotCount(0), 1);
    const std::string saved = SaveSigned(v.document, "huge-signed.pdf");
    ASSERT_FALSE(saved.empty());
    const auto rects = Rects(saved);
    ASSERT_EQ(rects.size(), 1u);
    ExpectRect(rects[0], std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fmax(p.x, q.x), std::fmax(p.y, q.y));
    const std::string verdict = Shell("pdfsig " + saved);
    EXPECT_NE(verdict.find("Signature is Valid."), std::string::npos) << verdict;
  }
  {
    SCOPED_TRACE("the view goes while the tool is up");
    const auto tool = rvt::CreateTool(kTool);
    ASSERT_TRUE(tool);
    SLPointI at{};
    {
      rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)));
      ASSERT_TRUE(v.ok());
      ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &params); }), 0);
      at = v.ToView(0, SLPointF{300, 400});
      const BLInputEvent down{kBLInputButtonDown, kBLInputLeftButton, at.x, at.y, 0};
      bool handled = false;
      ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 0);
      EXPECT_TRUE(handled);
    }
    // Gone with its document: the release places nothing anywhere.
    bool handled = true;
    const BLInputEvent up{kBLInputButtonUp, kBLInputLeftButton, at.x, at.y, 0};
    ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&up, &handled); }), 0);
    EXPECT_FALSE(handled);
    bool finished = true;
    tool->IsFinished(&finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
  }
}

}  // namespace

// The view's tests crash LeakSanitizer's tracer at exit unless thread
// storage is left unscanned (see tests/support/LeakCheckWithoutThreadStorage.cpp,
// whose suppressions these repeat); OpenSSL's own caches of the algorithms it
// fetched stay until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:g_malloc0\nleak:g_slice_alloc\nleak:__cxa_thread_atexit_impl\nleak:add_to_global_resize\n"
         "leak:_dl_map_object_deps\nleak:_dl_resize_dtv\nleak:swrast_dri.so\nleak:libcrypto.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() { return "use_tls=0"; }
