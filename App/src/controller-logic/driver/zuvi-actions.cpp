// zuvi-actions: the links of a page, and what clicking one does, in a
// document view of the view service.
//
//   zuvi-actions [--page N] [--click K] [--answer yes|no|ask] FILE
//
// Without --click, lists the links of page N (counting from 1, default 1):
// "link K L B R T action|destination|nothing". With --click K, clicks link K
// (counting from 1) as the default tool does: its action chain runs through
// the action service, or the view goes to its destination. Every question
// the actions ask before something leaves the document is printed as
// "ask: TEXT" and answered as --answer says (default no; ask reads y or n
// from standard input); what opens goes to the desktop's handler
// (ORLO_SHELL_LAUNCHER names another program). The view's focus page
// (counting from 1) is printed at the end as "page N", and a print or
// save-as request as "print" or "save as".
//
// Exit codes: 0 done; 1 the view or the services are missing; 2 bad
// arguments, a file that does not open, or no such page or link.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/BLUIGateway.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "RenderPasses.h"
#include "RestingTool.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using DestW = ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits>;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
constexpr int kMaxIndex = 1 << 30;
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr SLSizeI kViewSize{800, 600};

enum class Answer { kYes, kNo, kAsk };

struct Options {
  int page = 1;
  int click = 0;
  Answer answer = Answer::kNo;
  std::string file;
};

using SL::AtomOf;

class TerminalGateway : public SOImpl::CppBLUIGatewayBase<TerminalGateway> {
 public:
  explicit TerminalGateway(Answer answer) : answer_(answer) {}
  int32_t GetUIInvoker(UIInvoker**) { return SOResult::kNotPresent; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t*, UIAlertIcon, UIAlertButtons, UIChoice* choice) {
    if (!text || !choice) return SOResult::kInvalidArgument;
    std::string shown = conv::details::w2utf_conv(std::wstring(text)).str();
    for (char& c : shown)
      if (c == '\n') c = ' ';
    std::printf("ask: %s\n", shown.c_str());
    std::fflush(stdout);
    bool yes = answer_ == Answer::kYes;
    if (answer_ == Answer::kAsk) {
      std::string line;
      yes = std::getline(std::cin, line) && (line == "y" || line == "Y" || line == "yes");
    }
    *choice = yes ? kUIChoiceYes : kUIChoiceNo;
    return SOResult::kOk;
  }
  int32_t ShowPrintDialog() {
    std::printf("print\n");
    return SOResult::kOk;
  }
  int32_t ShowSaveAsDialog() {
    std::printf("save as\n");
    return SOResult::kOk;
  }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return SOResult::kNotPresent;
  }

 private:
  Answer answer_;
};

const char kUsage[] =
    "usage: zuvi-actions [--page N] [--click K] [--answer yes|no|ask] FILE\n"
    "       zuvi-actions --help\n"
    "Lists the links of a page of FILE, or clicks one in a document view.\n"
    "  --page N        the page, from 1 (1)\n"
    "  --click K       clicks link K (from 1) and prints the focus page as \"page N\"\n"
    "  --answer A      how the questions of actions are answered: yes, no or ask (no)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 done; 1 the view or the services are missing; 2 bad arguments, a file that does not open,\n"
    "or no such page or link.\n";

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--page" && hasValue) {
      if (!driver::ParseInt(argv[++i], 1, kMaxIndex, &o->page)) return *error = "bad page", false;
    } else if (arg == "--click" && hasValue) {
      if (!driver::ParseInt(argv[++i], 1, kMaxIndex, &o->click)) return *error = "bad link number", false;
    } else if (arg == "--answer" && hasValue) {
      const std::string v = argv[++i];
      if (v == "yes") {
        o->answer = Answer::kYes;
      } else if (v == "no") {
        o->answer = Answer::kNo;
      } else if (v == "ask") {
        o->answer = Answer::kAsk;
      } else {
        return *error = "--answer takes yes, no or ask", false;
      }
    } else if (!arg.empty() && arg[0] != '-' && o->file.empty()) {
      o->file = arg;
    } else {
      return *error = std::string(kUsage, std::strchr(kUsage, '\n')), false;
    }
  }
  if (o->file.empty()) return *error = "no file", false;
  return true;
}

int Run(BLDocument* document, const Options& o) {
  auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  auto annots = SP::GetServiceAs<BLPDAnnotService>("BLPDAnnotService");
  if (!views || !annots) {
    std::fprintf(stderr, "zuvi-actions: no view or annotation service\n");
    return kExitFailed;
  }
  unsigned count = 0;
  document->GetNumPages(&count);
  if (static_cast<unsigned>(o.page) > count) {
    std::fprintf(stderr, "zuvi-actions: no page %d (the document has %u)\n", o.page, count);
    return kExitUnusable;
  }
  const unsigned pageIndex = static_cast<unsigned>(o.page - 1);
  _PDPageRec* rawPage = nullptr;
  document->GetPage(pageIndex, &rawPage);
  const ZUVI::Page page(rawPage, true);
  int32_t annotCount = 0;
  ZUVI_TRY_DOC(PDPageGetNumAnnots, page.get(), &annotCount);
  const uint32_t linkAtom = AtomOf("Link");
  std::vector<AnnotW> links;
  for (int32_t k = 0; k < annotCount; ++k) {
    _PDAnnotRec* raw = nullptr;
    if (ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), k, &raw) != 0 || !raw) continue;
    AnnotW annot(raw, true);
    uint32_t subtype = kNoAtom;
    ZUVI_TRY_DOC(PDAnnotGetSubtype, annot.get(), &subtype);
    if (subtype == linkAtom) links.push_back(std::move(annot));
  }

  if (o.click == 0) {
    for (std::size_t k = 0; k < links.size(); ++k) {
      SLRectF r{0, 0, 0, 0};
      ZUVI_TRY_DOC(PDAnnotGetRect, links[k].get(), &r);
      _PDActionRec* rawAction = nullptr;
      ZUVI_TRY_DOC(PDLinkAnnotGetAction, links[k].get(), &rawAction);
      const ActionW action(rawAction, true);
      _PDDestRec* rawDest = nullptr;
      if (!action) ZUVI_TRY_DOC(PDLinkAnnotGetDestination, links[k].get(), &rawDest);
      const DestW dest(rawDest, true);
      std::printf("link %zu %g %g %g %g %s\n", k + 1, std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2),
                  std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2),
                  action ? "action" : dest ? "destination" : "nothing");
    }
    return kExitOk;
  }
  if (static_cast<std::size_t>(o.click) > links.size()) {
    std::fprintf(stderr, "zuvi-actions: no link %d on page %d (it has %zu)\n", o.click, o.page, links.size());
    return kExitUnusable;
  }

  const auto gateway = TerminalGateway::CreateInstance(o.answer);
  BLDocumentView* rawView = nullptr;
  views->CreateDocumentView(static_cast<BLUIGateway*>(gateway.get()), document, &rawView);
  const auto view = Ptr<BLDocumentView>::Attach(rawView);
  if (!view) {
    std::fprintf(stderr, "zuvi-actions: the view service made no view\n");
    return kExitFailed;
  }
  // The document closes when this returns: the view's renderings end first,
  // so that none draws a page of a closed document.
  driver::RenderPasses passes;
  SOEvent::Subscriptions subs;
  subs += view->SubscribeEvent_OnAnimationStarted([&passes] { passes.Started(); });
  subs += view->SubscribeEvent_OnAnimationCompleted([&passes] { passes.Completed(); });
  const auto tool = driver::RestingTool::CreateInstance();
  view->PushInputHandler(AtomOf("Hand"), static_cast<BLInputHandler*>(tool.get()));
  view->InitialUpdate(&kViewSize);
  view->GoToPageRect(pageIndex, nullptr, static_cast<unsigned char>(0));
  BLPDAnnotHandler* rawHandler = nullptr;
  annots->GetPDAnnotHandler(linkAtom, &rawHandler);
  const auto handler = Ptr<BLPDAnnotHandler>::Attach(rawHandler);
  if (!handler) {
    std::fprintf(stderr, "zuvi-actions: no handler for links\n");
    return kExitFailed;
  }
  // A click in the link's middle, in view pixels.
  SLRectF r{0, 0, 0, 0};
  ZUVI_TRY_DOC(PDAnnotGetRect, links[o.click - 1].get(), &r);
  const SLPointF middle{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
  SLPointI at{0, 0};
  view->MapPointToDevice(pageIndex, &middle, &at);
  bool handled = false;
  _PDAnnotRec* link = links[o.click - 1].get();
  handler->MouseEnter(view.get(), pageIndex, link);
  handler->MouseDown(view.get(), pageIndex, link, &at, &handled);
  handler->MouseUp(view.get(), pageIndex, link, &at, &handled);
  unsigned focus = 0;
  view->GetFocusPage(&focus);
  std::printf("page %u\n", focus + 1);
  if (!passes.WaitQuiet()) {
    std::fprintf(stderr, "zuvi-actions: the view did not finish rendering\n");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-actions: %s\n", error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary("zuvi-actions", [&options] {
    return driver::WithManagedDocument("zuvi-actions", conv::details::utf2w_conv(options.file).str(), options.file,
                                       [&options](BLDocument* document) { return Run(document, options); });
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
