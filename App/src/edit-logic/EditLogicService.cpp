#include "EditLogicService.h"
#include "bl/internal/PagesCmdCommon.h"

#include <memory>

#include "Caret.h"
#include "OptimizedSaveSettingsManager.h"
#include "PageMargins.h"
#include "PagesBackground.h"
#include "TextEditHighlight.h"
#include "TextEditObjectImpl.h"
#include "TextEditSelection.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TextCommands.h"
#include "caret_commands.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/atoms.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr const char* kModule = "edit-logic.so";
constexpr const char* kInstancing = "single";
constexpr int kForceLoad = 0;
constexpr const char* kServiceName = "EditLogicService";

uint32_t AtomOf(const char* name) {
  uint32_t atom = 0;
  SLGetAtomFromString(name, &atom);
  return atom;
}

Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

Ptr<BLFontHost> FontHostOf(const Ptr<BLDocument>& document) {
  BLFontHost* raw = nullptr;
  document->GetFontHost(&raw);
  return Ptr<BLFontHost>::Attach(raw);
}

// Installs the "TextEdit" selection and tool over the caret, then places the
// caret: after Init, so that the view learns the first position through the
// selection.
int32_t EditAt(BLDocumentView* view, const std::shared_ptr<BL::Caret>& caret, const ZUVI::CharIterator& at,
               BLInputHandler** out) {
  std::shared_ptr<BL::Caret> shared = caret;
  const int32_t code = view->SetSelectionAndTool(TextEditAtom(), &shared, out);
  if (code != SOResult::kOk) return code;
  caret->MoveTo(at);
  return SOResult::kOk;
}

template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

void ApplyLists(bool from, bool to) {
  if (to) {
    PagesCmdCommon::InternAtoms();
    BasePagesBackground::InternAtoms();
  }
  Apply<_AutoReg_Command::Registrator>(from, to);
  Apply<_AutoReg_Task::Registrator>(from, to);
  Apply<_AutoReg_BLInputHandler::Registrator>(from, to);
  Apply<_AutoReg_BLSelection::Registrator>(from, to);
}

}  // namespace

void ApplyModuleLists(bool on) { ApplyLists(!on, on); }

int32_t EditLogicServiceImpl::CreateAndSetCaret(BLDocumentView* view, _PDECharIteratorRec* at, bool highlightOnly,
                                                BLInputHandler** out) {
  if (!view || !at) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  const ZUVI::CharIterator position(at, false);
  if (highlightOnly) {
    // A caret of its own, without a font host: it only shows where a click
    // would edit.
    auto caret = std::make_shared<BL::Caret>(document, Ptr<BLFontHost>());
    std::shared_ptr<BL::Caret> shared = caret;
    const int32_t code = view->SetHighlightNamed(TextEditHighlightAtom(), &shared);
    if (code != SOResult::kOk) return code;
    caret->MoveTo(position);
    return SOResult::kOk;
  }
  view->SetHighlight(nullptr);
  const auto fontHost = FontHostOf(document);
  if (!fontHost) return SOResult::kFailed;
  return EditAt(view, std::make_shared<BL::Caret>(document, fontHost), position, out);
}

int32_t EditLogicServiceImpl::SetPageMargins(BLDocument* document, const _PDPageRange* pages,
                                             const SLRectF* margins) {
  if (!document || !pages || !margins) return SOResult::kInvalidArgument;
  edit::CreateMargins(Ptr<BLDocument>(document), *pages, SL::RectF(*margins));
  return SOResult::kOk;
}

int32_t EditLogicServiceImpl::GetOptimizedSaveSettingsManager(BLOptimizedSaveSettingsManager** out) {
  if (!out) return SOResult::kInvalidArgument;
  const std::lock_guard<std::mutex> lock(managerMutex_);
  if (!manager_) manager_ = CreateOptimizedSaveSettingsManager();
  if (!manager_) return SOResult::kFailed;
  *out = Ptr<BLOptimizedSaveSettingsManager>(manager_).Detach();
  return SOResult::kOk;
}

int32_t EditLogicServiceImpl::SetupTextEditTool(BLDocumentView* view, const SLPointI* point) {
  if (!view || !point) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  unsigned page = kNoPage;
  view->GetPageAtPoint(point, &page);
  if (page == kNoPage) return SOResult::kFailed;
  SLPointF inPage{0, 0};
  view->MapPointToPage(page, point, &inPage);
  _PDPageRec* rawPage = nullptr;
  document->GetPage(page, &rawPage);
  const ZUVI::Page handle(rawPage, true);
  if (!handle) return SOResult::kFailed;
  const auto fontHost = FontHostOf(document);
  if (!fontHost) return SOResult::kFailed;
  BLFontContext font{};
  fontHost->GetSelectedFont(&font);
  NewTextBlockParams record{document, page, inPage, font};
  document->Do(AtomOf("NewTextBlock"), &record, nullptr);
  auto caret = std::make_shared<BL::Caret>(document, fontHost);
  return EditAt(view, caret, ZUVI::CharIteratorFactory::CreateEndPage(handle.get()), nullptr);
}

int32_t EditLogicServiceImpl::MergeTextBlocks(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  unsigned type = 0;
  if (!selection || selection->GetType(&type) != SOResult::kOk || type != TextEditAtom()) return SOResult::kFailed;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return SOResult::kFailed;
  const auto caret = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  if (!caret || !caret->CanMergeTextBlocks()) return SOResult::kFailed;
  caret->MergeTextBlocks();
  return SOResult::kOk;
}

namespace {

uint32_t TextEditTypeAtom() {
  static const uint32_t atom = AtomOf(BL::kTextEditType);
  return atom;
}

// The shared text edit object behind an edit object of this module, or null.
std::shared_ptr<impl::TextEditObject> TextObjectOf(EditCoreObject* object) {
  unsigned type = 0;
  if (object->GetObjectType(&type) != SOResult::kOk || type != TextEditTypeAtom()) return nullptr;
  const void* data = nullptr;
  if (object->GetData(&data) != SOResult::kOk || !data) return nullptr;
  return *static_cast<const std::shared_ptr<impl::TextEditObject>*>(data);
}

}  // namespace

int32_t BLSelectEditObjectServiceImpl::SelectObject(BLDocumentView* view, EditCoreObject* object, bool highlightOnly,
                                                    BLInputHandler** tool, bool* selected) {
  if (!view || !object || !selected) return SOResult::kInvalidArgument;
  *selected = false;
  const auto text = TextObjectOf(object);
  if (!text) return SOResult::kFailed;
  const ZUVI::CharIterator active = text->GetActiveChar();
  if (!active) return SOResult::kFailed;
  EditLogicServiceImpl editing;
  const int32_t code = editing.CreateAndSetCaret(view, active.getHandle(), highlightOnly, tool);
  if (code == SOResult::kOk) *selected = true;
  return code;
}

int32_t BLSelectEditObjectServiceImpl::ExtractSelectedCompositeEditObjects(BLDocumentView* view,
                                                                           EditCoreObject* object,
                                                                           BLCompositeEditObject** out) {
  if (!view || !object || !out) return SOResult::kInvalidArgument;
  *out = nullptr;
  return SOResult::kOk;
}

int32_t BLSelectEditObjectServiceImpl::RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object) {
  if (!view || !object) return SOResult::kInvalidArgument;
  // The object is the selection only while its block is being edited.
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  unsigned type = 0;
  if (!selection || selection->GetType(&type) != SOResult::kOk || type != TextEditAtom()) return SOResult::kOk;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  const auto text = TextObjectOf(object);
  const auto caret = data ? *static_cast<std::shared_ptr<BL::Caret>*>(data) : nullptr;
  const auto transformer = caret ? caret->GetTextBlockTransformer() : nullptr;
  if (text && transformer && transformer->GetPageIndex() == text->PageIndex() &&
      ZUVI_READ(PDETextBlockEqual)(transformer->GetTextBlock().get(), text->Block()))
    view->ResetSelection();
  return SOResult::kOk;
}

void BLInitEditModuleServiceImpl::RegisterWithEditCore() {
  // Without the object-editing module there is nothing to register with;
  // text editing itself still works.
  if (auto picker = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory")) {
    auto factory = BLTextEditObjectFactoryImpl::CreateInstance();
    pickerFactoryRegistered_ =
        picker->RegisterFactory(TextEditTypeAtom(), static_cast<EditCoreObjectFactory*>(factory.get())) ==
        SOResult::kOk;
  }
  if (auto edit = SP::GetServiceAs<EditCoreService>("EditCoreService")) {
    auto service = BLSelectEditObjectServiceImpl::CreateInstance();
    selectServiceRegistered_ = edit->RegisterSelectEditObjectService(
                                   TextEditTypeAtom(), static_cast<BLSelectEditObjectService*>(service.get())) ==
                               SOResult::kOk;
  }
}

void BLInitEditModuleServiceImpl::UnregisterFromEditCore() {
  if (pickerFactoryRegistered_)
    if (auto picker = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory"))
      picker->UnregisterFactory(TextEditTypeAtom());
  if (selectServiceRegistered_)
    if (auto edit = SP::GetServiceAs<EditCoreService>("EditCoreService"))
      edit->UnregisterSelectEditObjectService(TextEditTypeAtom());
  pickerFactoryRegistered_ = selectServiceRegistered_ = false;
}

int32_t BLInitEditModuleServiceImpl::Init() {
  if (initialised_) return SOResult::kOk;
  ApplyLists(false, true);
  RegisterWithEditCore();
  ServiceProviderRegService(kServiceName, kServiceName, kModule, kInstancing, kForceLoad);
  initialised_ = true;
  return SOResult::kOk;
}

int32_t BLInitEditModuleServiceImpl::DeInit() {
  if (!initialised_) return SOResult::kOk;
  UnregisterFromEditCore();
  ApplyLists(true, false);
  ServiceProviderUnregService(kServiceName, kServiceName, kModule, kInstancing);
  initialised_ = false;
  return SOResult::kOk;
}

}  // namespace edit_logic
