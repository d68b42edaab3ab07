// Walks and lookups over the open document's annotations, and the window's
// annotation commands run for the review panel.
#include <algorithm>
#include <climits>
#include <map>
#include <string>

#include "ReviewPanel.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "pk/Value.h"
#include "support-proxy/atom_of.h"
#include "ui/CommandManagerMac.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/comments-panel/AnnotsManager.cpp";
constexpr int32_t kNotInitializedCode = 2;
constexpr int32_t kOutOfRangeCode = 9;
// Only the lowest bit of the state counts: a state of 3 reads as locked, a state of 2 as not
// locked.
constexpr unsigned kLockedBit = 1;

// Never returns, so callers can use a pointer right after checking it. The line number is the
// caller's own and tells apart several throws within one method.
[[noreturn]] void NotInitialized(const char* method, int line) {
  throw ServiceObjectException(kNotInitializedCode, L"Not initialized", method, kSourceFile, line);
}

// The atoms are looked up during static initialisation, so SL::AtomOf has to work before main
// starts.
const uint32_t kDeleteAnnotAtom = SL::AtomOf("CommandDeleteAnnot");
const uint32_t kNavigateAtom = SL::AtomOf("CommandNavigateToAnnotation");
const uint32_t kHighlightCommandAtom = SL::AtomOf("CommandAddTextMarkupHighlight");
const uint32_t kUnderlineCommandAtom = SL::AtomOf("CommandAddTextMarkupUnderline");
const uint32_t kStrikeOutCommandAtom = SL::AtomOf("CommandAddTextMarkupStrikeOut");
const uint32_t kGetAnnotIndexAtom = SL::AtomOf("CommandGetAnnotIndex");
const uint32_t kGetAnnotByIndexAtom = SL::AtomOf("CommandGetAnnotByIndex");
const uint32_t kReplyAtom = SL::AtomOf("CommandAddReplyStickerNote2FocusAnnot");

// Subtype atom -> class name; subtypes not listed have none and are not
// reviewed.
const std::map<uint32_t, std::string>& ClassTable() {
  static const auto* table = [] {
    auto* made = new std::map<uint32_t, std::string>();
    const std::pair<const char*, const char*> entries[] = {
        {"Caret", ".highlight"},  {"Squiggly", ".highlight"},   {"Highlight", ".highlight"},
        {"Underline", ".underline"}, {"StrikeOut", ".strikethrough"}, {"Ink", ".pencil"},
        {"Line", ".pencil"},      {"PolyLine", ".pencil"},      {"Polygon", ".pencil"},
        {"Text", ".text"},        {"Circle", ".oval"},          {"Stamp", ".stamp"},
        {"Square", ".rectangle"}, {"Redact", ".redaction"}};
    for (const auto& [subtype, name] : entries) (*made)[SL::AtomOf(subtype)] = name;
    return made;
  }();
  return *table;
}

// Null, a failed subtype read and an unlisted subtype all give the empty string. Candidate()
// relies on this to pass over annotations that are not reviewed.
std::string ClassOf(_PDAnnotRec* annot) {
  if (!annot) return {};
  uint32_t subtype = kNoAnnotIndexValue;
  if (ZUVI_DOC(PDAnnotGetSubtype)(annot, &subtype) != PDResultOK) return {};
  const auto it = ClassTable().find(subtype);
  return it == ClassTable().end() ? std::string() : it->second;
}

// The result of GetPage is not looked at. If it writes nothing the raw pointer stays null, and
// AnnotCount() then reports zero, so the callers' loops don't run.
ZUVI::Page PageOf(const AnnotsManager::DocumentPtr& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// A null page, a failed call and a negative count all become 0. The negative case matters to
// findAnnot(), which compares as unsigned: -1 would turn into 4294967295 and let almost any index
// through.
int32_t AnnotCount(_PDPageRec* page) {
  int32_t count = 0;
  if (!page || ZUVI_DOC(PDPageGetNumAnnots)(page, &count) != PDResultOK || count < 0) return 0;
  return count;
}

// Stays 0 if the document writes nothing, which puts every page index out of range for the
// callers.
unsigned PageCount(const AnnotsManager::DocumentPtr& document) {
  unsigned count = 0;
  document->GetNumPages(&count);
  return count;
}

}  // namespace

// Ends the subscription before any member is destroyed, since its handler uses this object.
AnnotsManager::~AnnotsManager() { lockedSubscription_.reset(); }

// Tells two cases apart. With no document set, or one that is gone, it throws; if the reference
// looks alive but can't be locked, it returns with `taken` false. The walks and isAnnotExists()
// take the second case as no answer, while findAnnot() throws for it too.
AnnotsManager::DocumentPtr AnnotsManager::Document(const char* method, bool* taken) const {
  if (!documentWeak_ || !documentWeak_.IsAlive()) NotInitialized(method, __LINE__);
  const auto strong = documentWeak_.Lock();
  *taken = static_cast<bool>(strong);
  return DocumentPtr(static_cast<BLDocument*>(strong.get()));
}

// The quiet form of the lookup, for calls that may simply do nothing without a parent view.
// Manager() is the form that throws.
CommandManagerMac* AnnotsManager::ManagerOrNull() const {
  return parentView_ ? GetCommandManagerForView(parentView_) : nullptr;
}

CommandManagerMac* AnnotsManager::Manager(const char* method) const {
  CommandManagerMac* manager = ManagerOrNull();
  if (!manager) NotInitialized(method, __LINE__);
  return manager;
}

// Moves the lock subscription from the old document to the new one. It doesn't read the new
// document's lock state: documentLocked_ keeps its value until setDocumentIsLocked() runs.
void AnnotsManager::setDocumentWeak(const SODetails::ServiceObjectWeakReference& document) {
  if (documentWeak_.IsAlive()) lockedSubscription_.reset();
  documentWeak_ = document;
  if (!document.IsAlive()) return;
  const auto strong = document.Lock();
  if (!strong) return;
  // The handler holds a bare `this`, so it also carries a weak reference to alive_. Once the
  // manager is gone that reference can't be locked, and the handler does nothing.
  std::weak_ptr<bool> alive = alive_;
  lockedSubscription_ = static_cast<BLDocument*>(strong.get())->SubscribeEvent_OnLockedStateChanged(
      [this, alive](unsigned) {
        // The handler only re-reads the state; it runs where the event fires.
        if (alive.lock()) setDocumentIsLocked();
      });
}

// With no live document the state is locked, so that deleting and marking up are refused. A
// document that can't be locked for use counts as unlocked, and otherwise the lowest bit of its
// state decides.
void AnnotsManager::setDocumentIsLocked() {
  if (!documentWeak_ || !documentWeak_.IsAlive()) {
    documentLocked_ = true;
    return;
  }
  const auto strong = documentWeak_.Lock();
  if (!strong) {
    documentLocked_ = false;
    return;
  }
  unsigned state = 0;
  static_cast<BLDocument*>(strong.get())->GetLockedState(&state);
  documentLocked_ = (state & kLockedBit) != 0;
}

void AnnotsManager::navigateToAnnot(AnnotCommandContext* context) {
  Manager("-[AnnotsManager navigateToAnnot:]")->ExecuteCommandByClassName(kNavigateAtom, context);
}

void AnnotsManager::deleteAnnot(AnnotCommandContext* context) {
  // Checked before the manager is looked up, so on a locked document the call returns quietly even
  // where there is no parent view.
  if (documentLocked_) return;
  Manager("-[AnnotsManager deleteAnnot:]")->ExecuteCommandByClassName(kDeleteAnnotAtom, context);
}

// Asks the command for the annotation's index on its page. A result that is not a number and a
// ServiceObjectException from the command both become kNoAnnotIndexValue. The manager is fetched
// outside the try block, so a missing one still throws to the caller.
uint32_t AnnotsManager::getAnnotIndex(const AnnotCommandContext* context) {
  CommandManagerMac* manager = Manager("-[AnnotsManager getAnnotIndex:]");
  // The command takes a non-const pointer, so it gets a copy and the caller's context stays
  // untouched. A null context is sent as a default one.
  AnnotCommandContext copy;
  if (context) copy = *context;
  try {
    const ui::Ref<ui::Object> result = manager->ExecuteCommandByClassName(kGetAnnotIndexAtom, &copy);
    const auto* number = dynamic_cast<const pk::Value*>(result.get());
    if (!number) return kNoAnnotIndexValue;
    return static_cast<uint32_t>(number->NumberValue());
  } catch (const ServiceObjectException&) {
    return kNoAnnotIndexValue;
  }
}

bool AnnotsManager::isMarkup(const AnnotWrapper* annot) const {
  if (!annot || !*annot) return false;
  uint8_t markup = 0;
  ZUVI_DOC(PDAnnotIsMarkupAnnot)(annot->get(), &markup);
  return markup != 0;
}

std::string AnnotsManager::getAnnotClass(const AnnotWrapper* annot) const {
  return annot ? ClassOf(annot->get()) : std::string();
}

uint32_t AnnotsManager::getAnnotSubtypeAtom(const AnnotWrapper* annot) const {
  // The no-index value also serves as "no subtype", for a null or empty wrapper or a read that
  // writes nothing.
  uint32_t subtype = kNoAnnotIndexValue;
  if (annot && *annot) ZUVI_DOC(PDAnnotGetSubtype)(annot->get(), &subtype);
  return subtype;
}

// Compares the annotation with each one on the context's own page, and on no other page. The
// checks run left to right, so the page count is asked only once the document and the context are
// known to be there.
bool AnnotsManager::isAnnotExists(const AnnotCommandContext* context) {
  bool taken = false;
  const DocumentPtr document = Document("-[AnnotsManager isAnnotExists:]", &taken);
  if (!taken || !context || context->pageIndex >= PageCount(document)) return false;
  const ZUVI::Page page = PageOf(document, context->pageIndex);
  const int32_t count = AnnotCount(page.get());
  for (int32_t k = 0; k < count; ++k) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(page.get(), k, &raw);
    const AnnotWrapper annot(raw, true);
    if (annot && ZUVI_DOC(PDAnnotEqual)(annot.get(), context->annot.get())) return true;
  }
  return false;
}

// Reverses getUniqueAnnotName(): the name is the annotation's index on the page in decimal, so
// "12" gives the annotation at index 12. A page or index out of range throws instead of returning
// an empty wrapper.
AnnotWrapper AnnotsManager::findAnnot(uint32_t pageIndex, const std::string& uniqueName) {
  static constexpr const char* kMethod = "-[AnnotsManager findAnnot:uniqueAnnotName:]";
  bool taken = false;
  const DocumentPtr document = Document(kMethod, &taken);
  if (!taken) NotInitialized(kMethod, __LINE__);
  if (pageIndex >= PageCount(document))
    throw ServiceObjectException(kOutOfRangeCode, L"Page index out of range", kMethod, kSourceFile, __LINE__);
  const ZUVI::Page page = PageOf(document, pageIndex);
  const int32_t count = AnnotCount(page.get());
  // Leading decimal digits as a signed number; none reads as 0.
  std::size_t at = 0;
  bool negative = false;
  if (at < uniqueName.size() && (uniqueName[at] == '-' || uniqueName[at] == '+')) negative = uniqueName[at++] == '-';
  int64_t value = 0;
  for (; at < uniqueName.size() && uniqueName[at] >= '0' && uniqueName[at] <= '9'; ++at) {
    value = value * 10 + (uniqueName[at] - '0');
    // Stops as soon as the value passes the 32-bit range, so a long run of digits can't overflow
    // the 64-bit sum. For "4294967295" the clamp below then gives 2147483647, which no count can
    // exceed, so the name is refused.
    if (value > INT32_MAX) break;
  }
  if (negative) value = -value;
  const auto index = static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
  // Comparing as unsigned refuses negative names as well: "-1" becomes 4294967295.
  if (index >= static_cast<uint32_t>(count))
    throw ServiceObjectException(kOutOfRangeCode, L"Annot index out of range", kMethod, kSourceFile, __LINE__);
  _PDAnnotRec* raw = nullptr;
  ZUVI_DOC(PDPageGetAnnot)(page.get(), static_cast<int32_t>(index), &raw);
  return AnnotWrapper(raw, true);
}

// The command returns the annotation inside a handle object, and Take() gets it out. A result of
// another type, or none, gives an empty wrapper.
AnnotWrapper AnnotsManager::getAnnot(uint32_t pageIndex, uint32_t annotIndex) {
  CommandManagerMac* manager = Manager("-[AnnotsManager getAnnot:annotIndex:]");
  AnnotIndexRecord record{pageIndex, annotIndex};
  ui::Ref<ui::Object> result = manager->ExecuteCommandByClassName(kGetAnnotByIndexAtom, &record);
  auto* handle = dynamic_cast<AnnotHandleResult*>(result.get());
  return handle ? handle->Take() : AnnotWrapper();
}

// The name is just the position on the page, so it stays right only as long as no annotation
// before it is added or removed.
std::string AnnotsManager::getUniqueAnnotName(const AnnotCommandContext* context) {
  return std::to_string(getAnnotIndex(context));
}

// Accepts an annotation that exists, has a class and is not the one the walk started from. `found`
// is written only when the answer is true. An empty `current` excludes nothing.
bool AnnotsManager::Candidate(_PDPageRec* page, int32_t index, const AnnotWrapper& current,
                              AnnotWrapper* found) const {
  _PDAnnotRec* raw = nullptr;
  ZUVI_DOC(PDPageGetAnnot)(page, index, &raw);
  AnnotWrapper annot(raw, true);
  if (!annot || ClassOf(annot.get()).empty()) return false;
  if (current && ZUVI_DOC(PDAnnotEqual)(annot.get(), current.get())) return false;
  *found = std::move(annot);
  return true;
}

// From `from` (−1: the page's last annotation going backward, 0 going
// forward) to the page's end in the walk's direction.
bool AnnotsManager::ScanPage(const DocumentPtr& document, uint32_t pageIndex, int32_t from, bool forward,
                             const AnnotWrapper& current, AnnotCommandContext* result) const {
  const ZUVI::Page page = PageOf(document, pageIndex);
  const int32_t count = AnnotCount(page.get());
  if (count == 0) return false;
  // Only a backward walk reads a negative start as the last annotation: with five on the page it
  // begins at 4. A forward start at or past the count needs no check, because the loop then ends
  // at once.
  if (!forward && from < 0) from = count - 1;
  for (int32_t k = from; forward ? k < count : k >= 0; k += forward ? 1 : -1) {
    AnnotWrapper found;
    if (Candidate(page.get(), k, current, &found)) {
      result->annot = std::move(found);
      result->pageIndex = pageIndex;
      return true;
    }
  }
  return false;
}

// Searches the rest of the current page, then the later pages, then wraps to the first page and
// stops before the current one. With four pages, from index 1 on page 2, it looks at page 2 from
// index 2, then pages 3, 0 and 1. `result` is left as it was when nothing is found.
void AnnotsManager::nextAnnot(const AnnotCommandContext* current, AnnotCommandContext* result) {
  bool taken = false;
  const DocumentPtr document = Document("-[AnnotsManager nextAnnot:retAnnotCtx:]", &taken);
  if (!taken || !current || !result) return;
  const unsigned pages = PageCount(document);
  const uint32_t p = current->pageIndex;
  if (p >= pages) return;
  const uint32_t i = getAnnotIndex(current);
  // Without a known index there is no place to start from, so the walk ends before it reads any
  // page.
  if (i == kNoAnnotIndexValue) return;
  for (uint32_t page = p; page < pages; ++page)
    if (ScanPage(document, page, page == p ? static_cast<int32_t>(i) + 1 : 0, true, current->annot, result)) return;
  for (uint32_t page = 0; page < p; ++page)
    if (ScanPage(document, page, 0, true, current->annot, result)) return;
}

// The mirror of nextAnnot(): back through the current page, the earlier pages down to 0, then from
// the last page down to the one after the current. With four pages, from page 2, the order is 2,
// 1, 0, 3.
void AnnotsManager::previousAnnot(const AnnotCommandContext* current, AnnotCommandContext* result) {
  bool taken = false;
  const DocumentPtr document = Document("-[AnnotsManager previousAnnot:retAnnotCtx:]", &taken);
  if (!taken || !current || !result) return;
  const unsigned pages = PageCount(document);
  const uint32_t p = current->pageIndex;
  if (p >= pages) return;
  const uint32_t i = getAnnotIndex(current);
  if (i == kNoAnnotIndexValue) return;
  const AnnotWrapper& self = current->annot;
  // The very first annotation has nothing before it, so the walk goes straight to the last page
  // and down to page 1. With a single page the loop starts at 0 and doesn't run.
  if (i == 0 && p == 0) {
    for (uint32_t page = pages - 1; page >= 1; --page)
      if (ScanPage(document, page, -1, false, self, result)) return;
    return;
  }
  // Index 0 must be kept out: 0 - 1 is -1, which ScanPage() reads as "start at the last
  // annotation" and would search the whole page.
  if (i > 0) {
    if (ScanPage(document, p, static_cast<int32_t>(i) - 1, false, self, result)) return;
  }
  // The page number is unsigned, so it is tested before it is lowered. This way page 0 is still
  // visited and the loop ends without wrapping round: from p = 2 it visits 1 and 0.
  for (uint32_t page = p; page-- > 0;)
    if (ScanPage(document, page, -1, false, self, result)) return;
  for (uint32_t page = pages - 1; page > p; --page)
    if (ScanPage(document, page, -1, false, self, result)) return;
}

// Shared by the three markup methods. A locked document or a disabled command is passed over
// quietly, while a missing manager or command throws. The command object is fetched and run
// directly because its enabled state has to be asked first.
void AnnotsManager::AddTextMarkup(uint32_t atom, const char* method) {
  if (documentLocked_) return;
  CommandManagerMac* manager = Manager(method);
  CommandMac* command = manager->CommandByClassName(atom);
  if (!command) NotInitialized(method, __LINE__);
  if (command->IsEnabled()) command->ExecuteCommandWithParam(nullptr);
}

void AnnotsManager::addTextMarkupHighlight() {
  AddTextMarkup(kHighlightCommandAtom, "-[AnnotsManager addTextMarkupHighlight]");
}
void AnnotsManager::addTextMarkupUnderline() {
  AddTextMarkup(kUnderlineCommandAtom, "-[AnnotsManager addTextMarkupUnderline]");
}
void AnnotsManager::addTextMarkupStrikeOut() {
  AddTextMarkup(kStrikeOutCommandAtom, "-[AnnotsManager addTextMarkupStrikeOut]");
}

// Hands the colour to all three markup commands, even while the document is locked. No manager
// means nothing to do, but a command that is missing or of another type throws, and those earlier
// in the list have their new colour by then.
void AnnotsManager::setColorTextMarkupCommands(uint32_t color) {
  CommandManagerMac* manager = ManagerOrNull();
  if (!manager) return;
  for (uint32_t atom : {kHighlightCommandAtom, kUnderlineCommandAtom, kStrikeOutCommandAtom}) {
    auto* command = dynamic_cast<CommandAddTextMarkupAnnotation*>(manager->CommandByClassName(atom));
    if (!command) NotInitialized("-[AnnotsManager setColorTextMarkupCommands:]", __LINE__);
    command->setAnnotColor(color);
  }
}

void AnnotsManager::addReply2FocusAnnot() {
  if (CommandManagerMac* manager = ManagerOrNull()) manager->ExecuteCommandByClassName(kReplyAtom, nullptr);
}

// ---- the review manager ----

void ReviewManager::initialize() {
  if (!popUpManager_) {
    popUpManager_ = std::make_unique<AnnotationPopUpManager>();
    popUpManager_->initialize();
    popUpManager_->setAnnotationPopUpManagerDelegate(this);
  }
  if (!annotsManager_) {
    annotsManager_ = std::make_unique<AnnotsManager>();
    annotsManager_->initialize();
  }
  editModeIsLocked_ = true;
  if (popUpManager_) popUpManager_->setLockEditMode(true);
}

void ReviewManager::deinitialize() {
  // The pop-up manager goes first because it has this object as its delegate, and the delegate
  // calls lead on to the annotations manager.
  if (popUpManager_) {
    popUpManager_->deinitialize();
    popUpManager_.reset();
  }
  if (annotsManager_) {
    annotsManager_->deinitialize();
    annotsManager_.reset();
  }
}

// Two locks stand in the way of a markup: the panel's edit mode here and the document's own lock
// in AddTextMarkup(). While edit mode is locked, a press does nothing even if there is no
// annotations manager; once unlocked, a missing one throws.
void ReviewManager::Press(void (AnnotsManager::*add)()) {
  if (editModeIsLocked_) return;
  if (!annotsManager_) NotInitialized("-[ReviewManager onPress]", __LINE__);
  (annotsManager_.get()->*add)();
}

void ReviewManager::onPressHighlight() { Press(&AnnotsManager::addTextMarkupHighlight); }
void ReviewManager::onPressUnderline() { Press(&AnnotsManager::addTextMarkupUnderline); }
void ReviewManager::onPressStrikeOut() { Press(&AnnotsManager::addTextMarkupStrikeOut); }

// The argument is the opposite of the field: true means unlocked. The pop-up manager gets the
// combined state and not this flag, so unlocking the panel over a locked document still leaves it
// locked.
void ReviewManager::onPressLockUnlockEdit(bool unlocked) {
  editModeIsLocked_ = !unlocked;
  notifierOnLockEditMode();
}

void ReviewManager::notifierOnLockEditMode() {
  if (!popUpManager_) return;
  // Any one reason is enough to lock: no annotations manager, a locked document or the panel's own
  // edit lock.
  popUpManager_->setLockEditMode(!annotsManager_ || annotsManager_->getDocumentIsLocked() || editModeIsLocked_);
}

void ReviewManager::onSelectedColor(const pk::Color& color) {
  if (annotsManager_) annotsManager_->setColorTextMarkupCommands(getPDColorValue(color));
}

void ReviewManager::onDeleteAnnot(AnnotCommandContext* context) {
  if (annotsManager_) annotsManager_->deleteAnnot(context);
}

void ReviewManager::go2Annot(AnnotCommandContext* context) {
  if (annotsManager_) annotsManager_->navigateToAnnot(context);
}

void ReviewManager::addReply2Annot() {
  if (annotsManager_) annotsManager_->addReply2FocusAnnot();
}

// A ServiceObjectException from the walk, for instance for lack of a document, is taken as "none
// found". The walk fills `found` only on success, so the caller then gets a default context.
AnnotCommandContext ReviewManager::getNextAnnot(const AnnotCommandContext* context) {
  AnnotCommandContext found;
  if (!annotsManager_) return found;
  try {
    annotsManager_->nextAnnot(context, &found);
  } catch (const ServiceObjectException&) {
  }
  return found;
}

AnnotCommandContext ReviewManager::getPreviousAnnot(const AnnotCommandContext* context) {
  AnnotCommandContext found;
  if (!annotsManager_) return found;
  try {
    annotsManager_->previousAnnot(context, &found);
  } catch (const ServiceObjectException&) {
  }
  return found;
}

bool ReviewManager::go2NextAnnot(const AnnotCommandContext* context) {
  AnnotCommandContext found = getNextAnnot(context);
  // An empty annotation also covers a missing annotations manager, because getNextAnnot() then
  // returns a default context. That is why the pointer can be used below without a check of its
  // own.
  if (!found.annot || found.pageIndex == kNoAnnotIndexValue) return false;
  annotsManager_->navigateToAnnot(&found);
  return true;
}

bool ReviewManager::go2PreviousAnnot(const AnnotCommandContext* context) {
  AnnotCommandContext found = getPreviousAnnot(context);
  // As in go2NextAnnot(), this return also stands in for a null check on the annotations manager.
  // False tells the caller that no navigation took place.
  if (!found.annot || found.pageIndex == kNoAnnotIndexValue) return false;
  annotsManager_->navigateToAnnot(&found);
  return true;
}

}  // namespace UI
