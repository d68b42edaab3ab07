// What the control tests share: a stand-in document view that makes the
// tools and selections a widget asks for through the services, and small
// forms written for one test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DocumentViewStub.h"
#include "ScriptSupport.h"
#include "TestSupport.h"
#include "WidgetAnnotHandler.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"

namespace form_test {

using form_plugin::Ptr;

inline void RegisterLists() {
  static const bool done = [] {
    _AutoReg::ApplyModuleLists(true);
    return true;
  }();
  (void)done;
}

// A view whose page space is its device space. It grants filling, and makes
// the tool and selection a text widget asks for through the services, as the
// document view does.
class EditingView : public pdview::DocumentViewStub<EditingView> {
 public:
  explicit EditingView(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t RequestPermissions(BLPermReqObj, BLPermReqOp, bool, bool* granted) {
    *granted = true;
    return 0;
  }
  int32_t Invalidate() {
    ++invalidated;
    return 0;
  }
  int32_t MapPointToPage(unsigned, const SLPointI* in, SLPointF* out) {
    *out = SLPointF{float(in->x), float(in->y)};
    return 0;
  }
  // Rectangles map through `pageToDevice`, so that a test drawing on a
  // bitmap of its own can say how the page lies on it.
  int32_t MapRectToDevice(unsigned, const SLRectF* in, SLRectI* out) {
    const SL::RectF device = SL::Matrix(pageToDevice).MapRect(SL::RectF(*in));
    *out = SLRectI{int32_t(std::floor(device.Left())), int32_t(std::floor(device.Bottom())),
                   int32_t(std::ceil(device.Right())), int32_t(std::ceil(device.Top()))};
    return 0;
  }
  int32_t GetActiveTool(unsigned* out) {
    *out = tool ? toolAtom : 0xFFFFFFFFu;
    return 0;
  }
  int32_t SetSelectionAndTool(unsigned type, void* data, BLInputHandler** out) {
    const auto hub = form_plugin::Hub();
    BLInputService* rawInput = nullptr;
    hub->GetInputService(&rawInput);
    const auto input = Ptr<BLInputService>::Attach(rawInput);
    BLSelectionService* rawSelections = nullptr;
    hub->GetSelectionService(&rawSelections);
    const auto selections = Ptr<BLSelectionService>::Attach(rawSelections);
    BLInputHandler* rawTool = nullptr;
    input->CreateInputHandler(type, &rawTool);
    BLSelection* rawSelection = nullptr;
    selections->CreateSelection(type, &rawSelection);
    auto made = Ptr<BLInputHandler>::Attach(rawTool);
    auto chosen = Ptr<BLSelection>::Attach(rawSelection);
    if (!made || !chosen) return 2;
    made->Initialize(this, data);
    chosen->Init(document_.get(), data);
    // The tool beneath is told, as the document view's stack does.
    if (tool) {
      bool remove = false;
      tool->Removed(&remove);
      if (remove) tool->Terminate();
    }
    tool = made;
    selection = chosen;
    toolAtom = type;
    if (out) *out = Ptr<BLInputHandler>(made).Detach();
    return 0;
  }
  int32_t FocusAnnot(unsigned page, _PDAnnotRec*) {
    focused.push_back(page);
    return 0;
  }
  int32_t ShowContextMenu(unsigned menu, const SLPointI*, unsigned) {
    menus.push_back(menu);
    return 0;
  }
  // The event to the tool; `handled` as it answers.
  bool Send(uint32_t type, uint32_t word, int32_t x = 0, int32_t y = 0, uint32_t flags = 0) {
    const BLInputEvent event{type, word, x, y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), 0);
    return handled;
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) Send(kBLInputCharacter, static_cast<uint32_t>(c));
  }

  SLMatrix pageToDevice{1, 0, 0, 1, 0, 0};
  int invalidated = 0;
  Ptr<BLInputHandler> tool;
  Ptr<BLSelection> selection;
  unsigned toolAtom = 0xFFFFFFFFu;
  std::vector<unsigned> focused, menus;

 private:
  Ptr<BLDocument> document_;
};

inline Ptr<EditingView> MakeView(Ptr<BLDocument> document) {
  auto made = EditingView::CreateInstance(std::move(document));
  return Ptr<EditingView>::Attach(static_cast<EditingView*>(static_cast<BLDocumentView*>(made.Detach())));
}

inline std::string Literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Widgets 5.. of one page; each is its own field.
inline Ptr<BLDocument> MakeForm(const std::string& file, const std::vector<std::string>& widgets) {
  std::string refs;
  for (std::size_t i = 0; i < widgets.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Form) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>"};
  for (const auto& w : widgets)
    all.push_back("<< /Type /Annot /Subtype /Widget /P 4 0 R /DA (/Helv 10 Tf 0 g) " + w + " >>");
  auto document = mlt::Open(mlt::WriteFile(file, mlt::PdfOfObjects(all)));
  EXPECT_TRUE(document) << file;
  return document;
}

inline form_plugin::AnnotW AnnotAt(BLDocument* document, int32_t index) {
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* raw = nullptr;
  if (page) ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &raw);
  return form_plugin::AnnotW(raw, true);
}

inline std::wstring Value(BLDocument* document, const std::wstring& name) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _AFPDFieldRec* raw = nullptr;
  if (doc) ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw);
  const form_plugin::FieldW field(raw, true);
  return form_plugin::FieldValue(field.get());
}

}  // namespace form_test
