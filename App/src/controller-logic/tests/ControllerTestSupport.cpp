/*
 * Builds small PDFs in memory for the controller tests and lets their view take a selection and a
 * tool from the registered services. TextPdf lays out the object list and PdfOfObjects turns it
 * into the document's bytes. SetSelectionAndTool makes both parts from one atom. Linking this code
 * in also registers a step that sends the clean-up notice once the tests have run.
 */
#include "MinimalPdf.h"
#include "ControllerTestSupport.h"

#include <cstdio>

#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace ct {

namespace {
// After the last test, the application's clean-up: the view service stops its
// renderer, which first finishes the pages it is drawing. A page still drawn
// while the program's statics are destroyed would find them gone.
class RendererStop : public ::testing::Environment {
 public:
  void TearDown() override { ns::Notify(SL::AtomOf("AppIsCleaningUp")); }
};
// Runs during static initialization, before the tests start. GoogleTest owns the environment and
// deletes it, so it must not be deleted here.
const auto* const kRendererStop = ::testing::AddGlobalTestEnvironment(new RendererStop);
}  // namespace

std::string PdfOfObjects(const std::vector<std::string>& objects) {
  return testpdf::MinimalPdf(objects);
}

std::string TextPdf(const std::vector<std::string>& pages) {
  // Objects are numbered from 1 by position: catalog 1, page tree 2, font 3. Page k then takes 4 +
  // 2k and its content 5 + 2k, so two pages give the kids "4 0 R 6 0 R ". The page tree stays
  // blank until they are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::size_t page = objects.size() + 1;
    const std::string content = pages[k].empty() ? "" : "BT /F1 12 Tf 20 150 Td (" + pages[k] + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return PdfOfObjects(objects);
}

int32_t TestView::SetSelectionAndTool(unsigned atom, void* data, BLInputHandler** out) {
  auto selections = Service<BLSelectionService>("BLSelectionService");
  if (!selections) return 2;
  BLSelection* rawSelection = nullptr;
  selections->CreateSelection(atom, &rawSelection);
  auto made = Ptr<BLSelection>::Attach(rawSelection);
  // The pointer decides, not the status, since creation can return 0 without making anything. The
  // view's members are set only after both parts exist, so a return of 2 leaves them as they were.
  if (!made) return 2;
  made->Init(document_.get(), data);
  auto inputs = Service<BLInputService>("BLInputService");
  if (!inputs) return 2;
  BLInputHandler* rawTool = nullptr;
  inputs->CreateInputHandler(atom, &rawTool);
  auto handler = Ptr<BLInputHandler>::Attach(rawTool);
  if (!handler) return 2;
  handler->Initialize(this, data);
  tool = handler;
  toolAtom = atom;
  selection = made;
  // The copy's reference is detached for the caller, who must release it; the view keeps its own.
  if (out) *out = Ptr<BLInputHandler>(handler).Detach();
  return 0;
}

}  // namespace ct
