// zuvi-sign: a signature placed, filled in, cleared or removed through the
// signing service on a document view, and the document saved to OUT (the
// document signs what is armed as it saves).
//
//   zuvi-sign --p12 FILE [--reason TEXT] [--view-rotation D] [--icon PDF] [--name-date]
//             (--page N --rect L T R B | --field NAME | --clear NAME | --remove NAME) IN OUT
//
// The PKCS#12 file's password is read from the first line of standard input,
// never from the arguments. --page counts from 1; the rectangle is in the
// page's coordinates. --field fills the named empty signature field through
// its first widget. --icon shows the first page of PDF in the widget (an
// icon imported by the appearance factory), --name-date adds the signer's
// name and the date. --view-rotation turns the view's pages (0, 90, 180, 270).
//
// Exit codes: 0 done; 1 the services are missing or the operation or the
// save failed; 2 bad arguments, a file or store that does not open, or no
// such page or field.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "bl/InitService.h"
#include "bl/SigningLogicService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support/FileSystem.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using FieldW = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
// Start value for a subtype lookup: if the call writes nothing, the value is not taken for the
// Widget atom.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr int kFullTurn = 360;
constexpr int kQuarterTurn = 90;
// The error code for a page that does not exist. main turns it into the exit code for bad
// arguments instead of the one for a failed operation.
constexpr int32_t kNoSuchPage = 9;
constexpr const char* kUsage =
    "usage: zuvi-sign --p12 FILE [--reason TEXT] [--view-rotation D] [--icon PDF] [--name-date] "
    "(--page N --rect L T R B | --field NAME | --clear NAME | --remove NAME) IN OUT";
constexpr const char* kHelp =
    "usage: zuvi-sign --p12 FILE [--reason TEXT] [--view-rotation D] [--icon PDF] [--name-date] "
    "(--page N --rect L T R B | --field NAME | --clear NAME | --remove NAME) IN OUT\n"
    "       zuvi-sign -h | --help\n"
    "Signs IN through the signing service and saves OUT; the PKCS#12 password is read from standard input.\n"
    "  --p12 FILE          the signer's PKCS#12 file\n"
    "  --reason TEXT       the reason written into the signature\n"
    "  --view-rotation D   the view's rotation (a multiple of 90) the widget is placed under\n"
    "  --icon PDF          the first page of PDF drawn as the signature's icon\n"
    "  --name-date         the signer's name and the date drawn in the widget\n"
    "  --page N --rect L T R B   places a new signature field on page N (from 1) and signs it\n"
    "  --field NAME        signs the unsigned signature field NAME\n"
    "  --clear NAME        clears the signature of field NAME\n"
    "  --remove NAME       removes the signature field NAME\n"
    "Exit status: 0 signed and saved, 1 the signing failed, 2 bad arguments or a file that does not open.\n";

// kNone means that no operation has been chosen yet; ParseArgs relies on it to refuse a second
// one.
enum class Operation { kNone, kPlace, kFill, kClear, kRemove };

// What the command line asked for. A page of 0 means that --page was not given, which is
// unambiguous because the option accepts numbers from 1 only.
struct Options {
  std::string p12;
  std::string reason = "Approved";
  int viewRotation = 0;
  Operation operation = Operation::kNone;
  int page = 0;
  SLRectF rect{0, 0, 0, 0};
  std::string field;
  bool clearAfterFill = false;
  std::string icon;
  bool nameAndDate = false;
  std::string in;
  std::string out;
};

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

// Accepts the text only if all of it is one finite number. "12.5" passes; "12x" leaves a rest, an
// empty text leaves end at the start, and "nan" or "inf" parse but are refused by isfinite. On
// failure out keeps its old value.
bool Number(const char* text, float* out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(value)) return false;
  *out = static_cast<float>(value);
  return true;
}

// Fills the options from the arguments, or sets error and returns false. The returns use the comma
// operator: the message is assigned first, then false is the value returned. Options may come in
// any order except where --clear follows --field, and checks that need several options wait until
// the loop has ended.
bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> files;
  // Shared by the options that name a field. It takes i by reference to step over the name, and
  // refuses both a second operation and a missing name.
  auto named = [&](Operation op, int& i) {
    if (o->operation != Operation::kNone || i + 1 >= argc) return false;
    o->operation = op;
    o->field = argv[++i];
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value fails this kind of test, matches no later branch and, as it
    // starts with a dash, ends in the usage error. A trailing "--p12" is an example.
    if (arg == "--p12" && i + 1 < argc) {
      o->p12 = argv[++i];
    } else if (arg == "--icon" && i + 1 < argc) {
      o->icon = argv[++i];
    } else if (arg == "--name-date") {
      o->nameAndDate = true;
    } else if (arg == "--reason" && i + 1 < argc) {
      o->reason = argv[++i];
    } else if (arg == "--view-rotation" && i + 1 < argc) {
      // Negative turns are allowed, so -90 passes and 45 does not; Run brings the value into the
      // range from 0 to 359.
      if (!driver::ParseInt(argv[++i], -kFullTurn, kFullTurn, &o->viewRotation) || o->viewRotation % kQuarterTurn != 0)
        return *error = "--view-rotation takes a multiple of 90", false;
    } else if (arg == "--page" && i + 1 < argc) {
      if (!driver::ParseInt(argv[++i], 1, 1 << 30, &o->page)) return *error = "--page takes a number from 1", false;
    } else if (arg == "--rect" && i + 4 < argc) {
      // The rectangle is what selects placing; --page alone selects nothing. The two may come in
      // either order, so the check that both are there is made after the loop.
      if (o->operation != Operation::kNone) return *error = kUsage, false;
      o->operation = Operation::kPlace;
      // The four numbers are stored in the order left, top, right, bottom, without checking that
      // they enclose an area.
      float* v[] = {&o->rect.x1, &o->rect.y1, &o->rect.x2, &o->rect.y2};
      for (float* f : v)
        if (!Number(argv[++i], f)) return *error = "--rect takes four numbers", false;
    } else if (arg == "--field") {
      if (!named(Operation::kFill, i)) return *error = kUsage, false;
    } else if (arg == "--clear" && o->operation == Operation::kFill && i + 1 < argc && argv[i + 1] == o->field) {
      // "--field A --clear A" fills and then clears the same field in one run. The order matters:
      // with --clear first, an operation is already set when --field arrives and the usage error
      // follows. A different name after --clear is refused the same way.
      o->clearAfterFill = true;
      ++i;
    } else if (arg == "--clear") {
      if (!named(Operation::kClear, i)) return *error = kUsage, false;
    } else if (arg == "--remove") {
      if (!named(Operation::kRemove, i)) return *error = kUsage, false;
    } else if (!arg.empty() && arg[0] != '-') {
      files.push_back(arg);
    } else {
      return *error = kUsage, false;
    }
  }
  // Exactly two plain arguments are needed, the input first and the output second.
  if (files.size() != 2 || o->operation == Operation::kNone) return *error = kUsage, false;
  if (o->operation == Operation::kPlace && o->page == 0) return *error = "--rect needs --page", false;
  // Clearing and removing work on the field alone, so they need no key file.
  const bool needsKey = o->operation == Operation::kPlace || o->operation == Operation::kFill;
  if (needsKey && o->p12.empty()) return *error = "placing or filling needs --p12", false;
  o->in = files[0];
  o->out = files[1];
  return true;
}

using SL::AtomOf;

// The signing module comes up the way the protection plug-in brings it up.
struct SigningModule {
  // The service has to be registered before it can be looked up by name. A failed lookup leaves
  // init empty, which Run checks before it goes on.
  SigningModule() {
    ServiceProviderRegService("BLInitSign", "BLInitSign", "signing-logic.so", "single", 0);
    init = SP::GetServiceAs<InitService>("BLInitSign");
    if (init) init->Init();
  }
  // DeInit is called while init still holds its reference, since members are released after this
  // body. Copying is deleted below so that one Init is matched by one DeInit.
  ~SigningModule() {
    if (init) init->DeInit();
  }
  SigningModule(const SigningModule&) = delete;
  SigningModule& operator=(const SigningModule&) = delete;
  Ptr<InitService> init;
};

// Looks the field up by name in the document's form. Without a document record or a match the raw
// pointer stays null and the wrapper is empty, which callers test for. The true makes the wrapper
// take over the reference it is given.
FieldW FindField(BLDocument* document, const std::wstring& name) {
  _PDDocRec* pd = nullptr;
  document->GetPDDoc(&pd);
  _AFPDFieldRec* raw = nullptr;
  if (pd) ZUVI_FORMS(PDDocFindAFField)(pd, name.c_str(), &raw);
  return FieldW(raw, true);
}

// The field's first widget on a page, with that page's index.
bool FirstWidget(BLDocument* document, _AFPDFieldRec* field, AnnotW* widget, unsigned* pageIndex) {
  unsigned count = 0;
  document->GetNumPages(&count);
  const uint32_t widgetAtom = AtomOf("Widget");
  // Pages are searched in order and the first match ends the search, so a field with widgets on
  // pages 2 and 4 yields index 1. If no page count is written, the loop does not run and the
  // result is false.
  for (unsigned i = 0; i < count; ++i) {
    _PDPageRec* rawPage = nullptr;
    document->GetPage(i, &rawPage);
    const ZUVI::Page page(rawPage, true);
    int32_t annots = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &annots);
    for (int32_t k = 0; k < annots; ++k) {
      _PDAnnotRec* raw = nullptr;
      // An annotation that cannot be fetched is passed over, so one bad entry does not hide a
      // later widget.
      if (ZUVI_DOC(PDPageGetAnnot)(page.get(), k, &raw) != 0 || !raw) continue;
      AnnotW annot(raw, true);
      uint32_t subtype = kNoAtom;
      ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &subtype);
      if (subtype != widgetAtom) continue;
      _AFPDFieldRec* rawParent = nullptr;
      ZUVI_FORMS(PDWidgetAnnotGetParent)(annot.get(), &rawParent);
      const FieldW parent(rawParent, true);
      // The parent comes from its own lookup, so the two handles are compared through the forms
      // table and not as pointers. On a match the annotation is moved out, and the caller's
      // wrapper then keeps it after the page is released.
      if (parent && ZUVI_FORMS(AFPDFieldEqual)(field, parent.get())) {
        *widget = std::move(annot);
        *pageIndex = i;
        return true;
      }
    }
  }
  return false;
}

int Save(BLDocument* document, const std::string& out) {
  const auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* rawFs = nullptr;
  if (service) service->GetDefaultFileSystem(&rawFs);
  const auto fileSystem = Ptr<SLFileSystem>::Attach(rawFs);
  const std::wstring path = W(out);
  // The record starts with its own size. It borrows the file system and the path text, so both are
  // named locals that outlive the call.
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, fileSystem.get(), path.c_str(), nullptr, nullptr,
                                   nullptr};
  // Reaching the return below means success; a raised failure passes through Run to main, which
  // picks the exit code.
  document->Save(&params);
  return kExitOk;
}

// Carries out the one chosen operation and saves. Clearing and removing finish early, as they need
// neither certificate nor view; placing and filling open the store, make a view and import the
// icon before they touch the form. An early return leaves OUT unwritten.
int Run(BLDocument* document, const Options& o, const std::wstring& password) {
  SOEvent::Subscriptions notices;
  // The handlers are attached before any operation, so the changes it causes and those of the save
  // are both printed.
  notices += document->SubscribeEvent_OnAnnotChanged([](PDAnnotOperation op, unsigned page, _PDAnnotRec*) {
    std::printf("annot %d %u\n", static_cast<int>(op), page);
  });
  notices += document->SubscribeEvent_OnDocumentSigned(
      [](_AFPDFieldRec*, bool placed) { std::printf("signed %d\n", placed ? 1 : 0); });
  // Declared before the service pointers, so it is destroyed after them: they are released before
  // DeInit runs.
  const SigningModule module;
  const auto signing = SP::GetServiceAs<SigningLogicService>("SigningLogicService");
  if (!module.init || !signing) {
    std::fprintf(stderr, "zuvi-sign: the signing service is missing\n");
    return kExitFailed;
  }
  if (o.operation == Operation::kClear || o.operation == Operation::kRemove) {
    const FieldW field = FindField(document, W(o.field));
    if (!field) {
      std::fprintf(stderr, "zuvi-sign: no field \"%s\"\n", o.field.c_str());
      return kExitUnusable;
    }
    if (o.operation == Operation::kClear)
      signing->ClearSignature(document, field.get());
    else
      signing->RemoveSignature(document, field.get());
    return Save(document, o.out);
  }

  SigningLogicCertificateStore* rawStore = nullptr;
  // Caught here and not in main because a store that does not open counts as unusable input, exit
  // code 2, while main would report most errors as 1.
  try {
    signing->LoadPkcs12CertificateStore(W(o.p12).c_str(), password.c_str(), &rawStore);
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "zuvi-sign: %s does not open with the password (%d)\n", o.p12.c_str(), e.GetCode());
    return kExitUnusable;
  }
  const auto store = Ptr<SigningLogicCertificateStore>::Attach(rawStore);
  SigningLogicCertificate* rawCertificate = nullptr;
  // The first certificate in the store is the signer; the password is needed again to get it.
  store->GetCertificate(0, password.c_str(), &rawCertificate);
  const auto certificate = Ptr<SigningLogicCertificate>::Attach(rawCertificate);

  const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  BLDocumentView* rawView = nullptr;
  if (views) views->CreateDocumentView(nullptr, document, &rawView);
  const auto view = Ptr<BLDocumentView>::Attach(rawView);
  if (!view) {
    std::fprintf(stderr, "zuvi-sign: the view service made no view\n");
    return kExitFailed;
  }
  // The C++ remainder keeps the sign, hence the added full turn: -90 gives -90, then 270, and 270
  // remains. A value of 360 comes out as 0.
  view->SetPagesRotation(((o.viewRotation % kFullTurn) + kFullTurn) % kFullTurn);

  using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
  // Stays empty without --icon, so the parameters then carry a null icon. Once an icon is asked
  // for, failing to get one is an error, not a signature without it.
  XObjectW icon;
  if (!o.icon.empty()) {
    SigningLogicAppearanceFactory* rawFactory = nullptr;
    signing->GetAppearanceFactory(&rawFactory);
    const auto factory = Ptr<SigningLogicAppearanceFactory>::Attach(rawFactory);
    _PDEXObjectRec* rawIcon = nullptr;
    if (factory) factory->ImportIcon(&rawIcon, W(o.icon).c_str(), document);
    icon = XObjectW(rawIcon, true);
    if (!icon) {
      std::fprintf(stderr, "zuvi-sign: no icon from %s\n", o.icon.c_str());
      return kExitUnusable;
    }
  }
  // Kept in a variable because params holds only a pointer to its text; a temporary would be gone
  // before the call.
  const std::wstring reason = W(o.reason);
  const SigningLogicParams params{reason.c_str(), certificate.get(), icon.get(), o.nameAndDate ? uint8_t{1} : uint8_t{0}};
  if (o.operation == Operation::kPlace) {
    // The command line counts pages from 1 and the service from 0, so --page 1 becomes index 0.
    signing->PlaceSignature(view.get(), static_cast<unsigned>(o.page - 1), &o.rect, &params);
  } else {
    const FieldW field = FindField(document, W(o.field));
    AnnotW widget;
    unsigned pageIndex = 0;
    if (!field || !FirstWidget(document, field.get(), &widget, &pageIndex)) {
      std::fprintf(stderr, "zuvi-sign: no field \"%s\" with a widget on a page\n", o.field.c_str());
      return kExitUnusable;
    }
    // Filling needs the widget and its page, not just the field. The optional clearing follows
    // before the single save, so the file is written in the cleared state.
    signing->FillInSignature(view.get(), pageIndex, widget.get(), &params);
    if (o.clearAfterFill) signing->ClearSignature(document, field.get());
  }
  return Save(document, o.out);
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kHelp);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-sign: %s\n", error.c_str());
    return kExitUnusable;
  }
  std::string passwordUtf8;
  // Standard input is read only when a PKCS#12 file was named, so clearing or removing without one
  // does not wait for input. An empty input gives an empty password.
  if (!options.p12.empty()) std::getline(std::cin, passwordUtf8);
  const std::wstring password = W(passwordUtf8);
  return driver::RunWithDocumentLibrary("zuvi-sign", [&] {
    return driver::WithManagedDocument("zuvi-sign", W(options.in), options.in, [&](BLDocument* document) -> int {
      // Exceptions are caught inside the innermost callback. By then Run's own objects are
      // released, and the surrounding helpers get an ordinary exit code to return after closing
      // the document.
      try {
        return Run(document, options, password);
      } catch (const ServiceObjectException& e) {
        std::fprintf(stderr, "zuvi-sign: %s failed (%d): %s\n", e.GetFunction().c_str(), e.GetCode(),
                     conv::details::w2utf_conv(e.GetMessage()).str().c_str());
        return e.GetCode() == kNoSuchPage ? int{kExitUnusable} : int{kExitFailed};
      }
    });
  });
}

// LeakSanitizer looks this function up by name and reads one pattern per line from it. The
// attributes keep the symbol visible and present although nothing here calls it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // OpenSSL's own caches of the algorithms it fetched stay until the process ends.
  return "leak:libfontconfig.so\nleak:libcrypto.so\n";
}
