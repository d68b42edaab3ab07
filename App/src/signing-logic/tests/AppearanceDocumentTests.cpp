// Appearance documents made by the factory in a running logic layer: one-page
// copies, thumbnails, conversions and icons, judged by poppler's tools.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "RunTool.h"
#include "bl/InitService.h"
#include "bl/SigningLogicService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace {

namespace fs = std::filesystem;
using orlo_test::Quote;
using orlo_test::RunTool;

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Both passwords are also used in the qpdf call below, which spells the user password out, so that
// text has to match kUserPassword.
constexpr const char* kOwnerPassword = "owner-pw";
constexpr const wchar_t* kUserPassword = L"user-pw";

std::wstring W(const fs::path& p) { return conv::a2w(p.string()); }

// A PDF of pages of the given sizes, each saying "Page N"; with a form,
// an empty one.
void WritePdf(const fs::path& file, const std::vector<std::pair<int, int>>& sizes, bool form = false) {
  // Object numbers are positions in this list counted from 1: catalog 1, page tree 2, font 3. The
  // page tree is an empty placeholder that keeps number 2 until the pages are known.
  std::vector<std::string> objects = {form ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>"
                                           : "<< /Type /Catalog /Pages 2 0 R >>",
                                      "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string text = "BT /F1 12 Tf 10 10 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    // The size is read before this object is added, so it is the number of the content stream just
    // pushed. For the first page the stream is 4 and the page 5; for the second they are 6 and 7.
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(sizes[i].first) + " " +
                      std::to_string(sizes[i].second) + "] /Contents " + std::to_string(objects.size()) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    // Now the size counts the page object too, which is the number the page tree has to list.
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
  const std::string out = testpdf::MinimalPdf(objects);
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // tool opens it.
  std::ofstream(file, std::ios::binary) << out;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& file) {
  // A PNG starts with an 8-byte signature, then the length and type of its first chunk, 4 bytes
  // each, so the width is at byte 16 and the height at 20, high byte first. Bytes 0, 0, 0, 200
  // give 200. The buffer starts zeroed, so a missing file gives 0 by 0.
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto be = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
  return {be(16), be(20)};
}

// The page count pdfinfo reads; -1 when it reads none.
int Pages(const fs::path& file) {
  // The number follows the label, which is 6 characters long; atoi skips the blanks in between.
  const std::string info = RunTool("pdfinfo " + Quote(file.string())).output;
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Answers a password request and records it. Answer is static so that it fits a plain function
// pointer; the object reaches it through the data pointer, which is stored so the test can check
// that it came back unchanged. The password it hands out is a constant, so the pointer stays valid
// after the return.
struct PasswordCalls {
  int calls = 0;
  void* seen = nullptr;
  static int Answer(void* data, const wchar_t** password) {
    auto* self = static_cast<PasswordCalls*>(data);
    ++self->calls;
    self->seen = data;
    *password = kUserPassword;
    return 0;
  }
};

// Calls the entry in the interface's slot directly and returns its code. The ordinary methods
// raise an exception on failure, so this is how a test looks at the bare result.
template <class Slot, class... A>
int32_t Raw(const Ptr<SigningLogicAppearanceFactory>& f, Slot SigningLogicAppearanceFactory::*slot, A... args) {
  return (f.get()->*slot).slot(f.get(), args...);
}

TEST(AppearanceDocuments, InARunningLogicLayer) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array. HOME
  // is set to the new folder before the library starts, so lookups of HOME from then on lead
  // there.
  char home[] = "/tmp/orlo-appearance-docs-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("HOME", home, 1);
  const fs::path d = home;
  const int result = driver::RunWithDocumentLibrary("appearance-tests", [&] {
    ServiceProviderRegService("BLInitSign", "BLInitSign", "signing-logic.so", "single", 0);
    const auto init = SP::GetServiceAs<InitService>("BLInitSign");
    // The ASSERT macros return without a value, which a lambda returning int does not allow. So
    // the check is an EXPECT followed by a return of 1, which the last line of the test reports.
    EXPECT_TRUE(init);
    if (!init) return 1;
    init->Init();
    {
      // The factory pointer lives in its own block so that it is released before DeInit.
      const auto f = SP::GetServiceAs<SigningLogicAppearanceFactory>("SigningLogicAppearanceFactory");
      EXPECT_TRUE(f);
      if (!f) return 1;

      // The first page of five, alone; the blank starting page is gone.
      WritePdf(d / "five.pdf", {{200, 100}, {200, 100}, {200, 100}, {200, 100}, {200, 100}});
      EXPECT_EQ(f->CreateOnePageDocument(W(d / "five.pdf").c_str(), W(d / "one.pdf").c_str(), nullptr, nullptr), 0);
      const auto text = RunTool("pdftotext " + Quote((d / "one.pdf").string()) + " -");
      EXPECT_EQ(text.status, 0);
      EXPECT_NE(text.output.find("Page 1"), std::string::npos) << text.output;
      // Looking for the second page's text shows that the other pages were left out, not merely
      // that the first is there.
      EXPECT_EQ(text.output.find("Page 2"), std::string::npos) << text.output;
      EXPECT_EQ(Pages(d / "one.pdf"), 1);

      // A protected source asks the caller's callback, with its data.
      EXPECT_EQ(RunTool(std::string("qpdf --encrypt user-pw ") + kOwnerPassword + " 256 -- " +
                        Quote((d / "five.pdf").string()) + " " + Quote((d / "locked.pdf").string()))
                    .status,
                0);
      PasswordCalls calls;
      EXPECT_EQ(f->CreateOnePageDocument(W(d / "locked.pdf").c_str(), W(d / "unlocked.pdf").c_str(),
                                         &PasswordCalls::Answer, &calls),
                0);
      // The number of requests is left open, since a source may be opened more than once; what
      // matters is that the callback was asked at all.
      EXPECT_GE(calls.calls, 1);
      EXPECT_EQ(calls.seen, &calls);
      EXPECT_NE(RunTool("pdftotext " + Quote((d / "unlocked.pdf").string()) + " -").output.find("Page 1"),
                std::string::npos);

      // Thumbnails keep the page's shape inside 200 by 158.
      WritePdf(d / "wide.pdf", {{400, 200}});
      WritePdf(d / "tall.pdf", {{100, 400}});
      EXPECT_EQ(f->CreateDocumentMiniature(W(d / "wide.pdf").c_str(), W(d / "wide.png").c_str()), 0);
      EXPECT_EQ(f->CreateDocumentMiniature(W(d / "tall.pdf").c_str(), W(d / "tall.png").c_str()), 0);
      const auto wide = PngSize(d / "wide.png");
      const auto tall = PngSize(d / "tall.png");
      // For 400 by 200 the width limits: the factors are 200/400 = 0.5 and 158/200 = 0.79, and the
      // smaller gives 200 by 100. For 100 by 400 the height limits, 158/400 = 0.395, giving about
      // 40 by 158. The limiting side is checked exactly and the other only against its bound,
      // which leaves rounding open.
      EXPECT_EQ(wide.first, 200);
      EXPECT_LE(wide.second, 158);
      EXPECT_EQ(tall.second, 158);
      EXPECT_LE(tall.first, 200);

      // A ".pdf" input converts to a full copy; an image has no converter yet.
      EXPECT_EQ(f->ConvertImageToPDF(W(d / "five.pdf").c_str(), W(d / "copy.pdf").c_str()), 0);
      EXPECT_EQ(RunTool("qpdf --check " + Quote((d / "copy.pdf").string())).status, 0);
      // All five pages have to arrive here, unlike in the one-page copy of the same file above.
      EXPECT_EQ(Pages(d / "copy.pdf"), 5);
      // With -singlefile the tool adds no page number, so the result is named picture.png.
      EXPECT_EQ(RunTool("pdftoppm -png -singlefile " + Quote((d / "wide.pdf").string()) + " " +
                        Quote((d / "picture").string()))
                    .status,
                0);
      EXPECT_ANY_THROW(f->ConvertImageToPDF(W(d / "picture.png").c_str(), W(d / "picture.pdf").c_str()));
      // The refused conversion must not leave an output file behind either.
      EXPECT_FALSE(fs::exists(d / "picture.pdf"));
    }
    init->DeInit();
    return 0;
  });
  EXPECT_EQ(result, 0);
}

// The form's field count through the forms table.
int FieldCount(BLDocument* document) {
  _PDDocRec* pd = nullptr;
  document->GetPDDoc(&pd);
  // The -1 stays if the document gives no record, which keeps that case apart from an empty form
  // with 0 fields.
  int32_t count = -1;
  if (pd) ZUVI_FORMS(PDDocGetNumAFFields)(pd, &count);
  return count;
}

// Runs the call and returns the exception it raised, so that code, message and function can be
// compared. If nothing is raised the result has code 0, which matches none of the expected codes
// and makes the check fail. Other exception types pass through.
ServiceObjectException Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e;
  }
  return ServiceObjectException(0, L"nothing raised", "", "", 0);
}

int Operations(BLDocument* document, const fs::path& d, bool& done);

TEST(SignatureOperations, RefusedBeforeTheFormChanges) {
  char home[] = "/tmp/orlo-sign-ops-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("HOME", home, 1);
  const fs::path d = home;
  // A throwaway self-signed certificate with an unencrypted key, packed by the next command into a
  // PKCS#12 file. Its password "pw" is the one Operations opens the store with.
  ASSERT_EQ(RunTool("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Ops -days 2 -keyout " +
                    Quote((d / "k.pem").string()) + " -out " + Quote((d / "c.pem").string()))
                .status,
            0);
  ASSERT_EQ(RunTool("openssl pkcs12 -export -passout pass:pw -inkey " + Quote((d / "k.pem").string()) + " -in " +
                    Quote((d / "c.pem").string()) + " -out " + Quote((d / "s.p12").string()))
                .status,
            0);
  // Two pages make index 2 the first one past the end, and the empty form gives the field count a
  // starting point.
  WritePdf(d / "two.pdf", {{200, 100}, {200, 100}}, true);
  // Set as the last step of Operations, so an early return or an exception leaves it false.
  bool done = false;
  driver::RunWithDocumentLibrary("sign-ops-tests", [&] {
    return driver::WithManagedDocument("sign-ops-tests", W(d / "two.pdf"), "two.pdf", [&](BLDocument* document) {
      try {
        return Operations(document, d, done);
      } catch (const ServiceObjectException& e) {
        ADD_FAILURE() << e.GetFunction() << " raised " << e.GetCode() << ": " << conv::w2a(e.GetMessage());
        return 1;
      }
    });
  });
  // The document is closed unsaved afterwards, which its changes refuse.
  EXPECT_TRUE(done);
}

int Operations(BLDocument* document, const fs::path& d, bool& done) {
  {
    {
      ServiceProviderRegService("BLInitSign", "BLInitSign", "signing-logic.so", "single", 0);
      const auto init = SP::GetServiceAs<InitService>("BLInitSign");
      init->Init();
      {
        const auto signing = SP::GetServiceAs<SigningLogicService>("SigningLogicService");
        SigningLogicCertificateStore* rawStore = nullptr;
        signing->LoadPkcs12CertificateStore(W(d / "s.p12").c_str(), L"pw", &rawStore);
        const auto store = Ptr<SigningLogicCertificateStore>::Attach(rawStore);
        SigningLogicCertificate* rawCertificate = nullptr;
        // Index 0 is the one certificate that was exported into the file.
        store->GetCertificate(0, L"pw", &rawCertificate);
        const auto certificate = Ptr<SigningLogicCertificate>::Attach(rawCertificate);
        const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
        BLDocumentView* rawView = nullptr;
        views->CreateDocumentView(nullptr, document, &rawView);
        const auto view = Ptr<BLDocumentView>::Attach(rawView);
        EXPECT_TRUE(certificate && view);
        if (!certificate || !view) return 1;

        const SLRectF rect{10, 10, 60, 40};
        const SigningLogicParams good{L"Because", certificate.get(), nullptr, 0};
        const SigningLogicParams noCertificate{L"Because", nullptr, nullptr, 0};
        const SigningLogicParams noReason{nullptr, certificate.get(), nullptr, 0};
        // Left and right are both 10, so the rectangle has height but no width.
        const SLRectF empty{10, 10, 10, 40};
        const SLRectF notANumber{std::nanf(""), 10, 60, 40};
        // Each refused call below is checked against this count: a refusal that had already added
        // a field would show up as one more.
        const int before = FieldCount(document);
        struct Case {
          const char* what;
          std::function<void()> call;
          int32_t code;
        };
        // The lambdas capture by reference, which is sound because they run while these locals
        // still exist. Code 3 stands for a bad argument and 9 for a page that does not exist.
        const Case cases[] = {
            {"placement without params", [&] { signing->PlaceSignature(view.get(), 0, &rect, nullptr); }, 3},
            {"placement without certificate", [&] { signing->PlaceSignature(view.get(), 0, &rect, &noCertificate); }, 3},
            {"placement without reason", [&] { signing->PlaceSignature(view.get(), 0, &rect, &noReason); }, 3},
            {"an empty rectangle", [&] { signing->PlaceSignature(view.get(), 0, &empty, &good); }, 3},
            {"a rectangle that is not a number", [&] { signing->PlaceSignature(view.get(), 0, &notANumber, &good); }, 3},
            {"no page", [&] { signing->PlaceSignature(view.get(), 0xFFFFFFFFu, &rect, &good); }, 3},
            {"a page past the end", [&] { signing->PlaceSignature(view.get(), 2, &rect, &good); }, 9},
        };
        for (const Case& c : cases) {
          const ServiceObjectException e = Raised(c.call);
          EXPECT_EQ(e.GetCode(), c.code) << c.what;
          EXPECT_EQ(FieldCount(document), before) << c.what;
        }
        // The first case is run once more for its message; the loop compares codes only.
        EXPECT_EQ(Raised(cases[0].call).GetMessage(), L"Bad param");

        // Placed: a new field; filling it raises for null params, then arms it.
        signing->PlaceSignature(view.get(), 1, &rect, &good);
        EXPECT_EQ(FieldCount(document), before + 1);
        _PDPageRec* rawPage = nullptr;
        document->GetPage(1, &rawPage);
        _PDAnnotRec* rawWidget = nullptr;
        // The page had no annotations before the placement, so the new widget is at index 0. The
        // page is released straight away, while the widget has its own reference and is released
        // after its last use.
        ZUVI_DOC(PDPageGetAnnot)(rawPage, 0, &rawWidget);
        ZUVI_DOC(PDPageRelease)(rawPage);
        EXPECT_NE(rawWidget, nullptr);
        const ServiceObjectException fill = Raised([&] { signing->FillInSignature(view.get(), 1, rawWidget, nullptr); });
        EXPECT_EQ(fill.GetCode(), 3);
        EXPECT_EQ(fill.GetMessage(), L"Bad param");
        EXPECT_EQ(fill.GetFunction(), "FillInSignature");
        // The same widget is accepted with good parameters after the refusal, so the failed call
        // did not use it up.
        signing->FillInSignature(view.get(), 1, rawWidget, &good);
        if (rawWidget) ZUVI_DOC(PDAnnotRelease)(rawWidget);

        // An icon for the document: the appearance PDF opens, a null
        // out-pointer is refused after it, a missing file raises.
        SigningLogicAppearanceFactory* rawFactory = nullptr;
        signing->GetAppearanceFactory(&rawFactory);
        const auto factory = Ptr<SigningLogicAppearanceFactory>::Attach(rawFactory);
        // Called through Raw because the refusal of the null out-pointer is expected as a returned
        // code here, not as an exception.
        EXPECT_EQ(Raw(factory, &SigningLogicAppearanceFactory::_ImportIcon, static_cast<_PDEXObjectRec**>(nullptr),
                      W(d / "two.pdf").c_str(), document),
                  3);
        _PDEXObjectRec* icon = nullptr;
        EXPECT_EQ(factory->ImportIcon(&icon, W(d / "two.pdf").c_str(), document), 0);
        EXPECT_NE(icon, nullptr);
        // The icon arrives as a plain pointer with no wrapper around it, so the reference is given
        // back by hand.
        if (icon) ZUVI_READ(PDEXObjectRelease)(icon);
        EXPECT_ANY_THROW(factory->ImportIcon(&icon, W(d / "missing.pdf").c_str(), document));
      }
      init->DeInit();
      // Reached only after the block above has released its services and DeInit has returned.
      done = true;
      return 0;
    }
  }
}

}  // namespace

// Fontconfig's and OpenSSL's own caches stay until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcrypto.so\n";
}
