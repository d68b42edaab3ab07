/*
 * Starts text editing in a view and connects text blocks with the services that select, group and
 * register edit objects. Most paths lead to a BL::Caret: it is built over the view's document,
 * handed to the view as selection data and later read back from the selection by the merge and
 * composite methods. Selecting an object goes through the registered edit service, so Init has to
 * run before SelectObject can work. Init brings the tool and selection lists in first and the task
 * and command lists last; DeInit begins with tasks and commands. Failures are mostly returned as
 * result codes, with kFailed for a service or object that cannot be had.
 */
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
#include "TextEditTools.h"
#include "bl/Cursor.h"
#include "bl/BLService.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TextCommands.h"
#include "caret_commands.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Preset into page variables before a call fills them, so that a call which writes nothing is read
// as "no page" and not as page 0.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr const char* kModule = "edit-logic.so";
constexpr const char* kInstancing = "single";
constexpr int kForceLoad = 0;
constexpr const char* kServiceName = "EditLogicService";

using SL::AtomOf;

// The raw pointer starts null and Attach takes over what the getter wrote. A view without a
// document therefore gives an empty pointer, which callers have to test.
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
  // The view gets the address of a shared_ptr, not of the caret itself. The methods that read
  // GetSelectionData cast back to exactly this type, so the two sides must change together.
  std::shared_ptr<BL::Caret> shared = caret;
  const int32_t code = view->SetSelectionAndTool(TextEditAtom(), &shared, out);
  // A refused selection leaves the caret unannounced and unmoved.
  if (code != SOResult::kOk) return code;
  caret->AnnounceOperations();
  caret->MoveTo(at);
  return SOResult::kOk;
}

// The target state picks the member function, Register or Unregister, that is run over the list of
// R. Callers pass (false, true) to enter the list and (true, false) to leave it.
template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

// Atoms are interned only on the way in, and before the first list is entered; on the way out the
// lists are simply left.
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

// With highlightOnly the caret goes in as a named highlight, and neither the tool nor out is
// touched. Otherwise any highlight is cleared, and the caret becomes the view's selection with its
// tool, which needs a font host. The position is set after the view has accepted the caret in both
// cases.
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
  // CreateMargins yields no result that is looked at here: when it returns, the answer is kOk, and
  // an error of its own can leave only as an exception.
  edit::CreateMargins(Ptr<BLDocument>(document), *pages, SL::RectF(*margins));
  return SOResult::kOk;
}

int32_t EditLogicServiceImpl::GetOptimizedSaveSettingsManager(BLOptimizedSaveSettingsManager** out) {
  if (!out) return SOResult::kInvalidArgument;
  // The lock covers the test, the creation and the copy, so two threads calling at once get the
  // same manager. A creation that fails leaves manager_ empty, and the next call tries again.
  const std::lock_guard<std::mutex> lock(managerMutex_);
  if (!manager_) manager_ = CreateOptimizedSaveSettingsManager();
  if (!manager_) return SOResult::kFailed;
  *out = Ptr<BLOptimizedSaveSettingsManager>(manager_).Detach();
  return SOResult::kOk;
}

// Turns the point into a page and a position on it, runs the "NewTextBlock" command there, then
// starts editing. Every check, the permission last, comes before the command, so a failure up to
// there leaves the document without a new block.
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
  // A new block is a change to the page: a document that forbids changes
  // gets none, as its typing is refused.
  bool granted = false;
  // granted starts false, so a request that gives no answer counts as a refusal.
  view->RequestPermissions(kPermissionContent, kPermissionModify, true, &granted);
  if (!granted) return SOResult::kFailed;
  BLFontContext font{};
  fontHost->GetSelectedFont(&font);
  NewTextBlockParams record{document, page, inPage, font};
  // This has to run before the caret is placed: the caret goes to the end of the page's text, not
  // to the clicked point, and that end is looked up with the new block already requested.
  document->Do(AtomOf("NewTextBlock"), &record, nullptr);
  auto caret = std::make_shared<BL::Caret>(document, fontHost);
  return EditAt(view, caret, ZUVI::CharIteratorFactory::CreateEndPage(handle.get()), nullptr);
}

// Having nothing to merge is not an error: another kind of selection, an empty caret or one that
// cannot merge all give kOk. A view without any selection gives kFailed.
int32_t EditLogicServiceImpl::MergeTextBlocks(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  if (!DocumentOf(view)) return SOResult::kFailed;
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  if (!selection) return SOResult::kFailed;
  unsigned type = 0;
  // The type is tested before the data is read, because the data is an untyped pointer and the
  // cast below holds for text-edit selections alone.
  if (selection->GetType(&type) != SOResult::kOk || type != TextEditAtom()) return SOResult::kOk;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return SOResult::kFailed;
  // Copying the shared_ptr keeps the caret alive through the calls below, whatever happens to the
  // selection meanwhile.
  const auto caret = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  if (caret && caret->CanMergeTextBlocks()) {
    view->SetHighlight(nullptr);
    caret->MergeTextBlocks();
  }
  return SOResult::kOk;
}

namespace {

// The type of edit objects, used for registration and by TextObjectOf. Selections are compared
// with TextEditAtom() instead; the two are not interchangeable here. The atom is looked up on the
// first call and kept.
uint32_t TextEditTypeAtom() {
  static const uint32_t atom = AtomOf(BL::kTextEditType);
  return atom;
}

uint32_t AllTextEditAtom() {
  static const uint32_t atom = AtomOf("DocumentAllTextEditSelection");
  return atom;
}

// A lookup that finds nothing, or fails, gives an empty pointer: a missing
// module leaves the rest of the program running.
template <class I>
Ptr<I> Optional(const char* name) {
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(AtomOf(name), nullptr, nullptr);
  uint32_t hash = 0;
  CalculateSequenceHash(I::kInterfaceName, static_cast<uint32_t>(std::char_traits<char>::length(I::kInterfaceName)),
                        &hash);
  // The name alone does not prove the type. The object's signature must equal the hash of I's
  // interface name before the static_cast; an object registered under the name with another
  // interface is treated as absent.
  if (!object || object->so_signature != hash) return {};
  return Ptr<I>(static_cast<I*>(object.get()));
}

Ptr<BLService> Hub() { return Optional<BLService>("BLService"); }

// The hub must not be empty, as it is used without a test; the result can be.
Ptr<BLTextSelectionService> TextSelectionServiceOf(const Ptr<BLService>& hub) {
  BLTextSelectionService* raw = nullptr;
  hub->GetTextSelectionService(&raw);
  return Ptr<BLTextSelectionService>::Attach(raw);
}

// The shared text edit object behind an edit object of this module, or null.
std::shared_ptr<impl::TextEditObject> TextObjectOf(EditCoreObject* object) {
  // The type has to match before GetData is read, since the data is untyped and only this module's
  // text objects are known to hold a shared_ptr there. The object must not be null.
  unsigned type = 0;
  if (object->GetObjectType(&type) != SOResult::kOk || type != TextEditTypeAtom()) return nullptr;
  const void* data = nullptr;
  if (object->GetData(&data) != SOResult::kOk || !data) return nullptr;
  return *static_cast<const std::shared_ptr<impl::TextEditObject>*>(data);
}

// The view's selection when it is text editing.
Ptr<BLSelection> TextEditSelectionOf(BLDocumentView* view) {
  // Returns an empty pointer for no selection, a failed type query and a selection of another type
  // alike, so callers need a single test before they cast the selection data.
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  auto selection = Ptr<BLSelection>::Attach(raw);
  unsigned type = 0;
  if (!selection || selection->GetType(&type) != SOResult::kOk || type != TextEditAtom()) return {};
  return selection;
}

Ptr<BLCompositeEditObject> NewComposite() {
  const auto factory = Optional<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  if (!factory) return {};
  BLCompositeEditObject* raw = nullptr;
  factory->NewCompositeEditObject(&raw);
  return Ptr<BLCompositeEditObject>::Attach(raw);
}

}  // namespace

int32_t BLSelectEditObjectService_EditModuleImpl::SelectObject(BLDocumentView* view, EditCoreObject* object,
                                                               bool highlightOnly, BLInputHandler** tool,
                                                               bool* selected) {
  if (!view || !object || !selected) return SOResult::kInvalidArgument;
  const auto text = TextObjectOf(object);
  if (!text) return SOResult::kFailed;
  // The caret is made through the service registered under kServiceName, not by a direct call, so
  // this fails until Init has registered it.
  const auto editing = Optional<EditLogicService>(kServiceName);
  if (!editing) return SOResult::kFailed;
  const ZUVI::CharIterator active = text->GetActiveChar();
  if (!active) return SOResult::kFailed;
  editing->CreateAndSetCaret(view, active.getHandle(), highlightOnly, tool);
  // The pointer's shape is feedback only: without a cursor service the view
  // edits all the same, and the selection is not reported as failed.
  try {
    if (const auto hub = Hub()) {
      BLCursor* raw = nullptr;
      hub->GetBLCursor(&raw);
      if (const auto cursor = Ptr<BLCursor>::Attach(raw)) cursor->SetCursor(kBLCursorIBeam);
    }
  } catch (const ServiceObjectException&) {
  }
  *selected = true;
  return SOResult::kOk;
}

// Leaves *out untouched with kOk in three cases: the selection holds no caret, the caret is on
// another page, or the object is the edited block itself. A caller that wants to tell these from a
// made group has to set *out to null first. An error code of the iterator call is passed on as it
// is, so results other than 2 and 3 are possible.
int32_t BLSelectEditObjectService_EditModuleImpl::ExtractSelectedCompositeEditObjects(BLDocumentView* view,
                                                                                      EditCoreObject* object,
                                                                                      BLCompositeEditObject** out) {
  if (!view || !object || !out) return SOResult::kInvalidArgument;
  const auto selection = TextEditSelectionOf(view);
  if (!selection) return SOResult::kFailed;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return SOResult::kFailed;
  const auto caret = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  if (!caret) return SOResult::kOk;
  const ZUVI::CharIterator position = caret->GetPosition();
  if (!position) return SOResult::kFailed;
  int32_t caretPage = -1;
  const int32_t code = ZUVI_READ(PDECharIteratorGetPageIndex)(position.getHandle(), &caretPage);
  if (code != PDResultOK) return code;
  unsigned objectPage = kNoPage;
  object->GetPageIndex(&objectPage);
  // The negative value is ruled out before the cast below, because -1 cast to unsigned would equal
  // kNoPage.
  if (caretPage < 0 || objectPage == kNoPage) return SOResult::kFailed;
  if (unsigned(caretPage) != objectPage) return SOResult::kOk;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  // The edited block has no edit object at hand, so one is made from the caret's position; IsEqual
  // can then tell whether the object passed in is that same block.
  const auto edited = CreateTextEditObject(document, objectPage, position);
  bool same = false;
  object->IsEqual(edited.get(), &same);
  if (same) return SOResult::kOk;
  const auto composite = NewComposite();
  if (!composite) return SOResult::kFailed;
  composite->Push(object);
  composite->Push(edited.get());
  *out = Ptr<BLCompositeEditObject>(composite).Detach();
  return SOResult::kOk;
}

int32_t BLSelectEditObjectService_EditModuleImpl::RemoveObjectFromSelection(BLDocumentView* view,
                                                                            EditCoreObject* object) {
  if (!view || !object) return SOResult::kInvalidArgument;
  const auto text = TextObjectOf(object);
  if (!text || !text->Document()) return SOResult::kFailed;
  // A fresh caret is used, not the one in the view, so nothing of an earlier selected range is
  // carried over.
  auto caret = std::make_shared<BL::Caret>(text->Document(), FontHostOf(text->Document()));
  return EditAt(view, caret, text->GetActiveChar(), nullptr);
}

// All or nothing: *out is written after the last block has been pushed, so a failure halfway hands
// out no partial group. A page without text blocks gives an empty composite and kOk.
int32_t BLCompositeEditObjectFactoryItemTextImpl::CreateCompositeEditObjectForPage(BLDocument* document,
                                                                                   unsigned page,
                                                                                   BLCompositeEditObject** out) {
  if (!document || page == kNoPage || !out) return SOResult::kInvalidArgument;
  const auto composite = NewComposite();
  if (!composite) return SOResult::kFailed;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(page, &rawPage);
  const ZUVI::Page handle(rawPage, true);
  if (!handle) return SOResult::kFailed;
  int32_t blocks = 0;
  int32_t code = ZUVI_READ(PDPageGetNumTextBlocks)(handle.get(), &blocks);
  if (code != PDResultOK) return code;
  const Ptr<BLDocument> owner(document);
  for (int32_t i = 0; i < blocks; ++i) {
    _PDETextBlockRec* raw = nullptr;
    code = ZUVI_READ(PDPageGetTextBlock)(handle.get(), i, &raw);
    // The holder takes the pointer before the code is tested, so it is in its holder on both early
    // returns as well.
    const TextBlockHolder block(raw, true);
    if (code != PDResultOK) return code;
    if (!block) return SOResult::kFailed;
    composite->Push(CreateTextEditObject(owner, page, block.get()).get());
  }
  *out = Ptr<BLCompositeEditObject>(composite).Detach();
  return SOResult::kOk;
}

// The group made here holds one object at most, since a caret stands in one block.
int32_t BLCompositeEditObjectFactoryItemTextImpl::GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page,
                                                                           BLCompositeEditObject** out) {
  if (!view || page == kNoPage || !out) return SOResult::kInvalidArgument;
  const auto selection = TextEditSelectionOf(view);
  if (!selection) return SOResult::kFailed;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  // Missing data and an empty caret are both kFailed here, while
  // ExtractSelectedCompositeEditObjects answers kOk for an empty caret.
  const auto caret = data ? *static_cast<std::shared_ptr<BL::Caret>*>(data) : nullptr;
  if (!caret) return SOResult::kFailed;
  const ZUVI::CharIterator position = caret->GetPosition();
  if (!position) return SOResult::kFailed;
  int32_t caretPage = -1;
  const int32_t code = ZUVI_READ(PDECharIteratorGetPageIndex)(position.getHandle(), &caretPage);
  if (code != PDResultOK) return code;
  if (caretPage < 0) return SOResult::kFailed;
  if (unsigned(caretPage) != page) return SOResult::kOk;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  const auto composite = NewComposite();
  if (!composite) return SOResult::kFailed;
  composite->Push(CreateTextEditObject(document, page, position).get());
  *out = Ptr<BLCompositeEditObject>(composite).Detach();
  return SOResult::kOk;
}

// The range is made in the caret before the view sees it. EditAt would not do here, as it finishes
// by moving the caret to a single position.
int32_t DocumentAllTextEditSelectionFactory::CreateAndSetDocumentTextSelection(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  const auto fontHost = FontHostOf(document);
  if (!fontHost) return SOResult::kFailed;
  auto caret = std::make_shared<BL::Caret>(document, fontHost);
  caret->MoveToDocBegin();
  {
    // The move to the end has to happen while this object lives, so that the text from the
    // beginning is selected; the braces end it before the caret is handed over.
    const BL::Caret::AutoSelect select(caret, 1);
    caret->MoveToDocEnd();
  }
  std::shared_ptr<BL::Caret> shared = caret;
  const int32_t code = view->SetSelectionAndTool(TextEditAtom(), &shared, nullptr);
  if (code == SOResult::kOk) caret->AnnounceOperations();
  return code;
}

// Stops at the first service it cannot find and leaves the registrations made before it in place.
// All three use the same type atom, which is also the key UnregisterEditObjects removes them by.
int32_t BLInitEditModuleServiceImpl::RegisterEditObjects() {
  const auto edit = Optional<EditCoreService>("EditCoreService");
  if (!edit) return SOResult::kFailed;
  auto select = BLSelectEditObjectService_EditModuleImpl::CreateInstance();
  edit->RegisterSelectEditObjectService(TextEditTypeAtom(), static_cast<BLSelectEditObjectService*>(select.get()));
  const auto picker = Optional<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  if (!picker) return SOResult::kFailed;
  auto factory = BLTextEditObjectFactoryImpl::CreateInstance();
  picker->RegisterFactory(TextEditTypeAtom(), static_cast<EditCoreObjectFactory*>(factory.get()));
  const auto composites = Optional<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  if (!composites) return SOResult::kFailed;
  auto item = BLCompositeEditObjectFactoryItemTextImpl::CreateInstance();
  composites->RegisterFactory(TextEditTypeAtom(), static_cast<BLCompositeEditObjectFactoryItem*>(item.get()));
  return SOResult::kOk;
}

// Visits the services in the order they were registered and, like its counterpart, returns at the
// first one it cannot find.
int32_t BLInitEditModuleServiceImpl::UnregisterEditObjects() {
  const auto edit = Optional<EditCoreService>("EditCoreService");
  if (!edit) return SOResult::kFailed;
  edit->UnregisterSelectEditObjectService(TextEditTypeAtom());
  const auto picker = Optional<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  if (!picker) return SOResult::kFailed;
  picker->UnregisterFactory(TextEditTypeAtom());
  const auto composites = Optional<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  if (!composites) return SOResult::kFailed;
  composites->UnregisterFactory(TextEditTypeAtom());
  return SOResult::kOk;
}

// The order matters: InitSharedEditModules has to run before RegisterEditObjects, which looks up
// the services it starts, and commands and tasks come last, once the text-selection factory is
// registered.
int32_t BLInitEditModuleServiceImpl::Init() {
  PagesCmdCommon::InternAtoms();
  BasePagesBackground::InternAtoms();
  Apply<_AutoReg_BLInputHandler::Registrator>(false, true);
  Apply<_AutoReg_BLSelection::Registrator>(false, true);
  // Makes the edit service available by name; SelectObject finds it this way.
  ServiceProviderRegService(kServiceName, kServiceName, kModule, kInstancing, kForceLoad);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  // Edit-core's services come up here; the text objects go into them next.
  hub->InitSharedEditModules();
  RegisterEditObjects();
  const auto texts = TextSelectionServiceOf(hub);
  if (!texts) return SOResult::kFailed;
  auto all = DocumentAllTextEditSelectionFactory::CreateInstance();
  texts->RegisterDocumentTextSelectionFactory(AllTextEditAtom(), static_cast<BLDocumentTextSelectionFactory*>(all.get()));
  Apply<_AutoReg_Task::Registrator>(false, true);
  Apply<_AutoReg_Command::Registrator>(false, true);
  return SOResult::kOk;
}

// Commands and tasks, the last to come in, are the first to go. The edit objects are unregistered
// while edit-core's services can still be looked up.
int32_t BLInitEditModuleServiceImpl::DeInit() {
  Apply<_AutoReg_Task::Registrator>(true, false);
  Apply<_AutoReg_Command::Registrator>(true, false);
  // Before edit-core goes down with the shared count.
  UnregisterEditObjects();
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  // Pairs with InitSharedEditModules in Init; each successful Init needs one such call.
  hub->DoneSharedEditModules();
  ServiceProviderUnregService(kServiceName, kServiceName, kModule, kInstancing);
  const auto texts = TextSelectionServiceOf(hub);
  if (!texts) return SOResult::kFailed;
  texts->UnregisterDocumentTextSelectionFactory(AllTextEditAtom());
  Apply<_AutoReg_BLInputHandler::Registrator>(true, false);
  Apply<_AutoReg_BLSelection::Registrator>(true, false);
  return SOResult::kOk;
}

}  // namespace edit_logic
