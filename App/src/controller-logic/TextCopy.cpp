#include "TextCopy.h"

#include "service-common/ServiceProviderClient.h"

namespace controller_logic {

namespace {

uint32_t AllTextAtom() {
  static const uint32_t atom = AtomOf("DocumentAllTextCopySelection");
  return atom;
}

}  // namespace

uint32_t TextCopyAtom() {
  static const uint32_t atom = AtomOf("TextCopy");
  return atom;
}

// Text ranges as selections.

int32_t CreateTextRangeSelection(BLDocument* document, _PDECharIteratorRec* first, _PDECharIteratorRec* second,
                                 BLSelection** out) {
  if (!document || !first || !second || !out) return SOResult::kInvalidArgument;
  auto selection = CreateTextCopySelection();
  if (!selection) return SOResult::kFailed;
  auto caret = std::make_shared<SelectCaret>(Ptr<BLDocument>(document));
  // Wrapped with references of their own: the caller keeps its iterators.
  // Wrapped with references of their own; the caret keeps copies.
  caret->MoveTo(ZUVI::CharIterator(first, false));
  caret->SetAutoSelect(true);
  caret->MoveTo(ZUVI::CharIterator(second, false));
  caret->SetAutoSelect(false);
  selection->Init(document, &caret);
  *out = selection.Detach();
  return SOResult::kOk;
}

int32_t DocumentAllTextCopySelectionFactory::CreateAndSetDocumentTextSelection(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  BLDocument* rawDoc = nullptr;
  view->GetDocument(&rawDoc);
  const auto document = Ptr<BLDocument>::Attach(rawDoc);
  if (!document) return SOResult::kFailed;
  _PDDocRec* pdDoc = nullptr;
  document->GetPDDoc(&pdDoc);
  if (!pdDoc) return SOResult::kFailed;
  const ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginDocument(pdDoc);
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndDocument(pdDoc);
  if (begin == end) return SOResult::kOk;
  auto caret = std::make_shared<SelectCaret>(document);
  caret->MoveTo(begin);
  caret->SetAutoSelect(true);
  caret->MoveTo(end);
  caret->SetAutoSelect(false);
  view->SetSelectionAndTool(TextCopyAtom(), &caret, nullptr);
  return SOResult::kOk;
}

Ptr<BLDocumentTextSelectionFactory> CreateDocumentAllTextCopySelectionFactory() {
  auto made = DocumentAllTextCopySelectionFactory::CreateInstance();
  return Ptr<BLDocumentTextSelectionFactory>::Attach(static_cast<BLDocumentTextSelectionFactory*>(made.Detach()));
}

BLTextSelectionServiceImpl::BLTextSelectionServiceImpl() {
  const uint32_t allText = AllTextAtom();
  if (allText != kNoAtom) factories_.emplace(allText, CreateDocumentAllTextCopySelectionFactory());
}

int32_t BLTextSelectionServiceImpl::CreateTextSelection(BLDocument* document, _PDECharIteratorRec* first,
                                                        _PDECharIteratorRec* second, BLSelection** out) {
  return CreateTextRangeSelection(document, first, second, out);
}

int32_t BLTextSelectionServiceImpl::CreateAndSetDocumentTextSelection(uint32_t kind, BLDocumentView* view) {
  if (kind == kNoAtom || !view) return SOResult::kInvalidArgument;
  const auto found = factories_.find(kind);
  if (found == factories_.end()) return SOResult::kInvalidArgument;
  // Held through the call: the factory may unregister its kind.
  const Ptr<BLDocumentTextSelectionFactory> factory = found->second;
  view->ResetSelection();
  factory->CreateAndSetDocumentTextSelection(view);
  return SOResult::kOk;
}

int32_t BLTextSelectionServiceImpl::RegisterDocumentTextSelectionFactory(uint32_t kind,
                                                                         BLDocumentTextSelectionFactory* factory) {
  if (kind == kNoAtom || !factory) return SOResult::kInvalidArgument;
  if (factories_.count(kind)) return SOResult::kInvalidArgument;
  factories_.emplace(kind, Ptr<BLDocumentTextSelectionFactory>(factory));
  return SOResult::kOk;
}

int32_t BLTextSelectionServiceImpl::UnregisterDocumentTextSelectionFactory(uint32_t kind) {
  if (kind == kNoAtom) return SOResult::kInvalidArgument;
  // The reference goes after the entry: its release may call back.
  Ptr<BLDocumentTextSelectionFactory> released;
  const auto found = factories_.find(kind);
  if (found != factories_.end()) {
    released = std::move(found->second);
    factories_.erase(found);
  }
  return SOResult::kOk;
}

}  // namespace controller_logic
