// What the action and link tests share: a view that records what the
// handlers ask of it, a gateway that answers the consent question as told,
// a handler that records the actions it is given, and documents whose
// actions are built in the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLPDAction.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/BLUIGateway.h"

namespace at {

using ct::Ptr;
using ct::TestDocument;
using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

inline constexpr int32_t kRefused = 13;

template <class P>
P Fn(int slot) {
  return dt::DocFn<P>(slot);
}

// Answers the message box with `answer` and records each question.
class TestGateway : public SOImpl::CppBLUIGatewayBase<TestGateway> {
 public:
  static Ptr<TestGateway> Make(UIChoice answer) {
    auto made = CreateInstance(answer);
    return Ptr<TestGateway>::Attach(static_cast<TestGateway*>(static_cast<BLUIGateway*>(made.Detach())));
  }
  explicit TestGateway(UIChoice answer) : answer(answer) {}
  int32_t GetUIInvoker(UIInvoker**) { return 1; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                         UIChoice* choice) {
    if (!text || !caption || !choice) return 3;
    texts.push_back(text);
    captions.push_back(caption);
    icons.push_back(icon);
    buttonSets.push_back(buttons);
    *choice = answer;
    return 0;
  }
  int32_t ShowPrintDialog() {
    ++prints;
    return 0;
  }
  int32_t ShowSaveAsDialog() {
    ++saves;
    return 0;
  }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 1; }

  UIChoice answer;
  std::vector<std::wstring> texts, captions;
  std::vector<UIAlertIcon> icons;
  std::vector<UIAlertButtons> buttonSets;
  int prints = 0, saves = 0;
};

// A view that records the page of each destination it is sent to, its page
// moves, focus and pop-up events; view pixels are page space shifted by
// (100, 1000) so that a mapped point is told from an unmapped one.
class ActionView : public pdview::DocumentViewStub<ActionView> {
 public:
  static constexpr int kShiftX = 100;
  static constexpr int kShiftY = 1000;
  static Ptr<ActionView> Make(Ptr<BLDocument> document) {
    auto made = CreateInstance(std::move(document));
    return Ptr<ActionView>::Attach(static_cast<ActionView*>(static_cast<BLDocumentView*>(made.Detach())));
  }
  explicit ActionView(Ptr<BLDocument> document) : document_(std::move(document)) {}

  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t GoToDestination(_PDDestRec* dest) {
    if (!dest) return 3;
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    int32_t page = -1;
    Fn<PDDestGetPageIndex_Proc>(PDDestGetPageIndex_Slot)(doc, dest, &page);
    pages.push_back(page);
    return 0;
  }
  int32_t GoToNextPage() {
    ++nextPages;
    return 0;
  }
  int32_t GoToPrevPage() {
    ++prevPages;
    return 0;
  }
  int32_t GetUIGateway(BLUIGateway** out) {
    if (!out) return 3;
    *out = Ptr<BLUIGateway>(gateway.get()).Detach();
    return 0;
  }
  int32_t MapPointToPage(unsigned, const SLPointI* point, SLPointF* out) {
    if (!point || !out) return 3;
    *out = SLPointF{float(point->x - kShiftX), float(point->y - kShiftY)};
    return 0;
  }
  int32_t MapPointToDevice(unsigned, const SLPointF* point, SLPointI* out) {
    if (!point || !out) return 3;
    *out = SLPointI{int(point->x) + kShiftX, int(point->y) + kShiftY};
    return 0;
  }
  int32_t Invalidate() { return 0; }
  int32_t InputHandleFocusAnnot(unsigned page, _PDAnnotRec* annot) {
    focused.push_back({page, annot});
    return 0;
  }
  int32_t ShowPopupAnnotation(PopupAnnotationContext* context) {
    if (!context) return 3;
    SLPointI at{0, 0};
    context->GetCursorPosition(&at);
    popups.push_back(at);
    return 0;
  }

  std::vector<int32_t> pages;
  int nextPages = 0, prevPages = 0;
  Ptr<TestGateway> gateway;
  std::vector<std::pair<unsigned, _PDAnnotRec*>> focused;
  std::vector<SLPointI> popups;

 private:
  Ptr<BLDocument> document_;
};

// The address of a URI action, or "" when it cannot be read.
inline std::string AddressOf(_PDActionRec* action) {
  uint32_t length = 0;
  Fn<PDActionURIGetURI_Proc>(PDActionURIGetURI_Slot)(action, nullptr, 0, &length);
  std::string text(length, '\0');
  if (length) Fn<PDActionURIGetURI_Proc>(PDActionURIGetURI_Slot)(action, text.data(), length, &length);
  return text;
}

// Records the address of every URI action it is given. An address listed
// in `results` answers that code, or with kThrows raises code 7.
class Recorder : public SOImpl::CppBLPDActionHandlerBase<Recorder> {
 public:
  static constexpr int32_t kThrows = -1;
  static Ptr<BLPDActionHandler> Make(std::vector<std::string>* log, std::map<std::string, int32_t> results = {}) {
    auto made = CreateInstance(log, std::move(results));
    return Ptr<BLPDActionHandler>::Attach(static_cast<BLPDActionHandler*>(made.Detach()));
  }
  Recorder(std::vector<std::string>* log, std::map<std::string, int32_t> results)
      : log_(log), results_(std::move(results)) {}
  int32_t Execute(BLDocumentView*, _PDActionRec* action) {
    const std::string name = AddressOf(action);
    log_->push_back(name);
    auto it = results_.find(name);
    if (it == results_.end()) return 0;
    if (it->second == kThrows) throw ServiceObjectException(7, L"thrown by the handler", "Execute");
    return it->second;
  }

 private:
  std::vector<std::string>* log_;
  std::map<std::string, int32_t> results_;
};

// A one-page document whose objects from 5 on are given; the page's
// annotations are `annots`.
struct ActionDoc {
  explicit ActionDoc(const std::vector<std::string>& objects, const std::string& annots = "5 0 R") {
    text = dt::OnePagePdf("", "<<>>", objects, "0 0 200 200", annots.empty() ? "" : "/Annots [" + annots + "]");
    doc = TestDocument::FromText(text);
    if (!doc || !doc->ok()) return;
    _PDPageRec* rawPage = nullptr;
    doc->GetPage(0, &rawPage);
    page = ZUVI::Page(rawPage, true);
    view = ActionView::Make(Ptr<BLDocument>(doc.get()));
  }
  bool ok() const { return doc && doc->ok() && view; }
  AnnotW Annot(int k) const {
    _PDAnnotRec* raw = nullptr;
    Fn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), k, &raw);
    return AnnotW(raw, true);
  }
  // The action of the page's k-th annotation, a link.
  ActionW LinkAction(int k = 0) const {
    _PDActionRec* raw = nullptr;
    Fn<PDLinkAnnotGetAction_Proc>(PDLinkAnnotGetAction_Slot)(Annot(k).get(), &raw);
    return ActionW(raw, true);
  }
  // A new URI action of this document, outside any tree of the file.
  ActionW NewUri(const std::string& address) const {
    const _PDActionURIData data{address.data(), uint32_t(address.size())};
    _PDActionRec* raw = nullptr;
    Fn<PDActionCreate_Proc>(PDActionCreate_Slot)(doc->doc(), SL::AtomOf("URI"), &raw, &data);
    return ActionW(raw, true);
  }
  ActionW NewLaunch(const std::wstring& path) const {
    const _PDActionLaunchData data{path.data(), uint32_t(path.size())};
    _PDActionRec* raw = nullptr;
    Fn<PDActionCreate_Proc>(PDActionCreate_Slot)(doc->doc(), SL::AtomOf("Launch"), &raw, &data);
    return ActionW(raw, true);
  }

  std::string text;
  Ptr<TestDocument> doc;
  ZUVI::Page page;
  Ptr<ActionView> view;
};

// A link annotation whose action is object `action`.
inline std::string LinkTo(int action) {
  return "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A " + std::to_string(action) + " 0 R >>";
}
// A URI action with the address and /Next entry given.
inline std::string Uri(const std::string& address, const std::string& next = "") {
  return "<< /S /URI /URI (" + address + ")" + (next.empty() ? "" : " /Next " + next) + " >>";
}

}  // namespace at
