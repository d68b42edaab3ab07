// zuvi-thumbnail: a page thumbnail of a PDF file made by the drawing service
// "BLDrawingService", written as a binary PPM image.
//
//   zuvi-thumbnail [--page N] [--size W H] [--background AARRGGBB] [-o OUT.ppm] FILE
//
// The page keeps its proportions inside W x H pixels (default 256 x 256) and
// is put on the background (default opaque white); page N counts from 1.
// Annotations are left out: no annotation service is built yet.
//
// Exit codes: 0 written; 1 the thumbnail could not be made or written;
// 2 bad arguments or a file that does not open.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "PpmFile.h"

namespace fs = std::filesystem;

namespace {

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
using driver::ParseInt;
using driver::WritePpm;
// Upper bound for each side of the --size box.
constexpr int kMaxSide = 16384;

struct Options {
  int page = 1;
  int width = 256;
  int height = 256;
  uint32_t background = 0xFFFFFFFFu;
  std::string out;
  std::string file;
};

const char kUsage[] =
    "usage: zuvi-thumbnail [--page N] [--size W H] [--background AARRGGBB] [-o OUT.ppm] FILE\n"
    "       zuvi-thumbnail --help\n"
    "Makes a thumbnail of a page of FILE through the drawing service and writes it as a binary PPM image.\n"
    "  --page N        the page, from 1 (1)\n"
    "  --size W H      the box the page fits into, keeping its proportions, in pixels (256 256)\n"
    "  --background AARRGGBB\n"
    "                  the colour under the page (FFFFFFFF)\n"
    "  -o OUT.ppm      the image (FILE's name without extension, then -thumbnail.ppm)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 the thumbnail could not be made or written; 2 bad arguments or a file that does not\n"
    "open.\n";

// Each table entry holds an option's name, the number of its values, a handler that gets them as
// v, and for some a message for a missing value. The handlers write straight into *o and return
// false on a bad value, so *o may be half filled after a failure.
bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  const std::vector<driver::Option> options = {
      {"--page", 1, [o](char* const* v) { return ParseInt(v[0], 1, 1 << 30, &o->page); }},
      {"--size", 2,
       [o](char* const* v) { return ParseInt(v[0], 1, kMaxSide, &o->width) && ParseInt(v[1], 1, kMaxSide, &o->height); }},
      {"--background", 1,
       [o, error](char* const* v) {
         char* end = nullptr;
         const unsigned long c = std::strtoul(v[0], &end, 16);
         // Exactly eight characters are wanted, all of them read as hex: 80FF0000 is red with
         // alpha 80, while FF00FF is too short and FF00FFGG stops at the G. The message is set
         // here because it quotes the value.
         if (std::strlen(v[0]) != 8 || *end) return *error = "bad --background: " + std::string(v[0]), false;
         o->background = static_cast<uint32_t>(c);
         return true;
       },
       "--background needs a value"},
      {"-o", 1, [o](char* const* v) { return o->out = v[0], true; }, "-o needs a value"},
  };
  if (!driver::ParseOptions(argc, argv, options, &o->file, error)) return false;
  // Has to follow ParseOptions, which fills in the file. The folder is dropped, so "docs/a.pdf"
  // gives "a-thumbnail.ppm" in the current folder.
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-thumbnail.ppm";
  return true;
}

// Works on a document that OpenAndRun opened and closes again; a ServiceObjectException thrown
// here is caught there.
int Run(_PDDocRec* doc, const Options& o) {
  _PDPageRec* page = nullptr;
  // Pages count from 0 in this call, so --page 1 asks for 0. A page that cannot be had counts as a
  // bad argument, exit code 2, unlike the later failures.
  const int32_t got =
      ZUVI_DOC(PDDocAcquirePage)(doc, o.page - 1, &page);
  if (got != 0 || !page) {
    std::fprintf(stderr, "zuvi-thumbnail: no page %d (code %d)\n", o.page, got);
    return kExitUnusable;
  }
  // A local of Run, so it is gone before OpenAndRun closes the document, also when a service call
  // throws.
  const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(page, true);
  auto service = SP::GetServiceAs<BLDrawingService>("BLDrawingService");
  if (!service) {
    std::fprintf(stderr, "zuvi-thumbnail: no drawing service\n");
    return kExitFailed;
  }
  const BLThumbParams thumb{o.width, o.height, o.background, nullptr};
  // Holds pointers to page and thumb, so both must last until CreatePageThumbnailEx returns.
  const BLCreatePageThumbnailContext context{page, nullptr, &thumb, nullptr, 0, kBLDrawNoAnnots};
  GBitmap* made = nullptr;
  service->CreatePageThumbnailEx(&context, &made);
  const auto bitmap = SODetails::BasicServiceObjectPtr<GBitmap>::Attach(made);
  // The null test comes first, so WritePpm is not called without a bitmap; both failures share one
  // message and exit code.
  if (!bitmap || !WritePpm(o.out, bitmap.get())) {
    std::fprintf(stderr, "zuvi-thumbnail: cannot write %s\n", o.out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Opens the document, runs the thumbnail and closes the document, in that order. A file that does
// not open returns before there is anything to close.
int OpenAndRun(const Options& options) {
  const std::wstring path = conv::details::utf2w_conv(options.file).str();
  // The record keeps a bare pointer into path, so path must live through the open call. The first
  // field is the record's own size.
  _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  const int32_t opened = ZUVI_DOC(PDDocOpen)(&params, &doc);
  if (opened != 0 || !doc) {
    std::fprintf(stderr, "zuvi-thumbnail: %s does not open (code %d)\n", options.file.c_str(), opened);
    return kExitUnusable;
  }
  int status = kExitUnusable;
  // A service failure is turned into exit code 1 here, so that control still reaches PDDocClose.
  try {
    status = Run(doc, options);
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "zuvi-thumbnail: failed with code %d\n", e.GetCode());
    status = kExitFailed;
  }
  ZUVI_DOC(PDDocClose)(doc);
  return status;
}

}  // namespace

// Help is answered before parsing and needs no FILE; bad arguments end the run before the library
// is started.
int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-thumbnail: %s\n", error.c_str());
    return kExitUnusable;
  }
  // The lambda holds options by reference, which is enough because options lives until main
  // returns.
  return driver::RunWithDocumentLibrary("zuvi-thumbnail", [&options] { return OpenAndRun(options); });
}

// Hook that LeakSanitizer finds by its name, so it must stay exported although nothing here calls
// it. It silences leaks that pass through libfontconfig.so.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
