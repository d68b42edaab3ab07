// What the text selection tests share: the fixtures, positions by their
// index in the document's character walk (as `zuvi-dump chars` lists them)
// and the caret of a selection.
#pragma once

#include <memory>
#include <string>

#include "ControllerTestSupport.h"
#include "SelectCaret.h"

namespace tst {

using ct::Ptr;
using ct::TestDocument;
using controller_logic::SelectCaret;

// Index -1 stands for a position the walk from the first character never
// reaches within the cap (an end position).
constexpr int kUnreached = -1;
constexpr int kWalkCap = 100000;

inline std::string Fixture(const char* name) { return std::string(ORLO_CONTROLLER_DATA_DIR) + "/" + name; }

inline Ptr<TestDocument> OpenFixture(const char* name) { return TestDocument::Open(Fixture(name)); }

inline ZUVI::CharIterator DocBegin(const Ptr<TestDocument>& doc) {
  return ZUVI::CharIteratorFactory::CreateBeginDocument(doc->doc());
}
inline ZUVI::CharIterator DocEnd(const Ptr<TestDocument>& doc) {
  return ZUVI::CharIteratorFactory::CreateEndDocument(doc->doc());
}

inline ZUVI::CharIterator At(const Ptr<TestDocument>& doc, int index) {
  auto it = DocBegin(doc);
  for (int k = 0; k < index; ++k) ++it;
  return it;
}

inline int IndexOf(const Ptr<TestDocument>& doc, const ZUVI::CharIterator& position) {
  if (!position) return kUnreached;
  const auto end = DocEnd(doc);
  int k = 0;
  for (auto it = DocBegin(doc); k < kWalkCap; ++it, ++k) {
    if (it == position) return k;
    if (it == end) break;
  }
  return kUnreached;
}

inline std::shared_ptr<SelectCaret> NewCaret(const Ptr<TestDocument>& doc) {
  return std::make_shared<SelectCaret>(Ptr<BLDocument>(doc.get()));
}

inline ZUVI::Page PageAt(const Ptr<TestDocument>& doc, unsigned index) {
  _PDPageRec* raw = nullptr;
  doc->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

}  // namespace tst

namespace tst {
// Runs a test body, reporting a service-object failure where it came from.
template <class F>
void Reported(F&& body) {
  try {
    body();
  } catch (const ServiceObjectException& e) {
    ADD_FAILURE() << "ServiceObjectException " << e.GetCode() << " from " << e.GetFunction() << " at "
                  << e.GetFile() << ":" << e.GetLine();
  }
}
}  // namespace tst
