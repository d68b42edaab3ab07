// Appearance documents made by the factory in a running logic layer: one-page
// copies, thumbnails, conversions and icons, judged by poppler's tools.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DriverStartup.h"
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

constexpr const char* kOwnerPassword = "owner-pw";
constexpr const wchar_t* kUserPassword = L"user-pw";

std::wstring W(const fs::path& p) { return conv::a2w(p.string()); }

// A PDF of pages of the given sizes, each saying "Page N".
void WritePdf(const fs::path& file, const std::vector<std::pair<int, int>>& sizes) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string text = "BT /F1 12 Tf 10 10 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(sizes[i].first) + " " +
                      std::to_string(sizes[i].second) + "] /Contents " + std::to_string(objects.size()) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(file, std::ios::binary) << out;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto be = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
  return {be(16), be(20)};
}

// The page count pdfinfo reads; -1 when it reads none.
int Pages(const fs::path& file) {
  const std::string info = RunTool("pdfinfo " + Quote(file.string())).output;
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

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

template <class Slot, class... A>
int32_t Raw(const Ptr<SigningLogicAppearanceFactory>& f, Slot SigningLogicAppearanceFactory::*slot, A... args) {
  return (f.get()->*slot).slot(f.get(), args...);
}

TEST(AppearanceDocuments, InARunningLogicLayer) {
  char home[] = "/tmp/orlo-appearance-docs-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("HOME", home, 1);
  const fs::path d = home;
  const int result = driver::RunWithDocumentLibrary("appearance-tests", [&] {
    ServiceProviderRegService("BLInitSign", "BLInitSign", "signing-logic.so", "single", 0);
    const auto init = SP::GetServiceAs<InitService>("BLInitSign");
    EXPECT_TRUE(init);
    if (!init) return 1;
    init->Init();
    {
      const auto f = SP::GetServiceAs<SigningLogicAppearanceFactory>("SigningLogicAppearanceFactory");
      EXPECT_TRUE(f);
      if (!f) return 1;

      // The first page of five, alone; the blank starting page is gone.
      WritePdf(d / "five.pdf", {{200, 100}, {200, 100}, {200, 100}, {200, 100}, {200, 100}});
      EXPECT_EQ(f->CreateOnePageDocument(W(d / "five.pdf").c_str(), W(d / "one.pdf").c_str(), nullptr, nullptr), 0);
      const auto text = RunTool("pdftotext " + Quote((d / "one.pdf").string()) + " -");
      EXPECT_EQ(text.status, 0);
      EXPECT_NE(text.output.find("Page 1"), std::string::npos) << text.output;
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
      EXPECT_EQ(wide.first, 200);
      EXPECT_LE(wide.second, 158);
      EXPECT_EQ(tall.second, 158);
      EXPECT_LE(tall.first, 200);

      // A ".pdf" input converts to a full copy; an image has no converter yet.
      EXPECT_EQ(f->ConvertImageToPDF(W(d / "five.pdf").c_str(), W(d / "copy.pdf").c_str()), 0);
      EXPECT_EQ(RunTool("qpdf --check " + Quote((d / "copy.pdf").string())).status, 0);
      EXPECT_EQ(Pages(d / "copy.pdf"), 5);
      EXPECT_EQ(RunTool("pdftoppm -png -singlefile " + Quote((d / "wide.pdf").string()) + " " +
                        Quote((d / "picture").string()))
                    .status,
                0);
      EXPECT_ANY_THROW(f->ConvertImageToPDF(W(d / "picture.png").c_str(), W(d / "picture.pdf").c_str()));
      EXPECT_FALSE(fs::exists(d / "picture.pdf"));
    }
    init->DeInit();
    return 0;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
