#include "TextCopy.h"

#include "service-common/ServiceProviderClient.h"

namespace controller_logic {

namespace {

uint32_t AllTextAtom() {
  static const uint32_t atom = AtomOf("DocumentAllTextCopySelection");
  return atom;
}

// The shared caret pointer at the address a selection or tool is given.
std::shared_ptr<SelectCaret> CaretAt(void* data) { return *static_cast<std::shared_ptr<SelectCaret>*>(data); }

}  // namespace

uint32_t TextCopyAtom() {
  static const uint32_t atom = AtomOf("TextCopy");
  return atom;
}

// The copied-text selection.

TextCopySelection::~TextCopySelection() {
  // The slots refer to this selection: gone before anything else.
  changed_.disconnect();
  moved_.disconnect();
  operations_.disconnect();
}

int32_t TextCopySelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextCopyAtom();
  return SOResult::kOk;
}

int32_t TextCopySelection::Init(BLDocument* document, void* data) {
  if (!document || !data) return SOResult::kInvalidArgument;
  document_ = Ptr<BLDocument>(document);
  auto caret = CaretAt(data);
  if (!caret) ThrowNotInitialized("Init");
  // A second Init follows the new caret only.
  changed_.disconnect();
  moved_.disconnect();
  operations_.disconnect();
  caret_ = std::move(caret);
  changed_ = caret_->changed.connect([this] { RetakePages(); });
  moved_ = caret_->caretMoved.connect([this](const ZUVI::CharIterator&) { RetakePages(); });
  operations_ = caret_->operationsChanged.connect(
      [this](unsigned value) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, value); });
  RetakePages();
  return SOResult::kOk;
}

int32_t TextCopySelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = caret_ ? &caret_ : nullptr;
  return SOResult::kOk;
}

void TextCopySelection::RetakePages() {
  if (caret_) pages_ = caret_->HeldPages();
}

Ptr<BLSelection> CreateTextCopySelection() {
  auto made = TextCopySelection::CreateInstance();
  return Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
}

// The text-copy tool.

int32_t TextCopyInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  auto caret = CaretAt(data);
  if (!caret) ThrowNotInitialized("Initialize");
  view_ = view;
  caret_ = std::move(caret);
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::Terminate() {
  caret_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextCopyAtom();
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::Removed(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = true;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::FocusAnnot(unsigned, _PDAnnotRec*, bool* handled) {
  if (!handled) return SOResult::kInvalidArgument;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::RestoreSelection() { return SOResult::kOk; }

// The root tool.

int32_t RootInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  // Not held: the view owns its tools.
  view_ = view;
  return SOResult::kOk;
}

int32_t RootInputHandler::Terminate() {
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t RootInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = AtomOf("Root");
  return SOResult::kOk;
}

int32_t RootInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t RootInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  return SOResult::kOk;
}

// The root tool stays beneath every other.
int32_t RootInputHandler::Removed(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t RootInputHandler::FocusAnnot(unsigned, _PDAnnotRec*, bool* handled) {
  if (!handled) return SOResult::kInvalidArgument;
  return SOResult::kOk;
}

int32_t RootInputHandler::RestoreSelection() { return SOResult::kOk; }

// Text ranges as selections.

int32_t CreateTextRangeSelection(BLDocument* document, _PDECharIteratorRec* first, _PDECharIteratorRec* second,
                                 BLSelection** out) {
  if (!document || !first || !second || !out) return SOResult::kInvalidArgument;
  auto selection = CreateTextCopySelection();
  if (!selection) return SOResult::kFailed;
  auto caret = std::make_shared<SelectCaret>(Ptr<BLDocument>(document));
  // Wrapped with references of their own: the caller keeps its iterators.
  caret->MoveTo(ZUVI::CharIterator(first, false));
  caret->SetSelecting(true);
  caret->MoveTo(ZUVI::CharIterator(second, false));
  caret->SetSelecting(false);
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
  caret->SetSelecting(true);
  caret->MoveTo(end);
  caret->SetSelecting(false);
  view->SetSelectionAndTool(TextCopyAtom(), &caret, nullptr);
  return SOResult::kOk;
}

Ptr<BLDocumentTextSelectionFactory> CreateDocumentAllTextCopySelectionFactory() {
  auto made = DocumentAllTextCopySelectionFactory::CreateInstance();
  return Ptr<BLDocumentTextSelectionFactory>::Attach(static_cast<BLDocumentTextSelectionFactory*>(made.Detach()));
}

BLTextSelectionServiceImpl::BLTextSelectionServiceImpl()
    : allTextAtom_(AllTextAtom()), allText_(CreateDocumentAllTextCopySelectionFactory()) {}

int32_t BLTextSelectionServiceImpl::CreateTextSelection(BLDocument* document, _PDECharIteratorRec* first,
                                                        _PDECharIteratorRec* second, BLSelection** out) {
  return CreateTextRangeSelection(document, first, second, out);
}

Ptr<BLDocumentTextSelectionFactory> BLTextSelectionServiceImpl::Factory(uint32_t atom) const {
  return atom == allTextAtom_ ? allText_ : Ptr<BLDocumentTextSelectionFactory>();
}

}  // namespace controller_logic
