/*
 * Shows a document's attachments in a table with buttons to open and save the selected one. The
 * owner sets the controller and calls initialize, then updateContentFor fills the rows from an
 * attachments manager that the view creates on demand. Button presses and double clicks arrive as
 * named actions and go to the manager by the row's key. A small proxy object receives the
 * controller's notice that the document has closed, upon which rows, manager and extracted copies
 * are dropped.
 */
#include "ui/AttachmentsView.h"

#include <algorithm>
#include <cstdio>

#include "pk/Alert.h"
#include "pk/Event.h"
#include "pk/Panels.h"
#include "support-proxy/conv.h"
#include "ui/DocumentViewController.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/window-kit/AttachmentsView.cpp";
constexpr int32_t kNotInitialized = 2;
constexpr const char* kOpenSelector = "onOpenButtonPress:";
constexpr const char* kSaveSelector = "onSaveButtonPress:";
constexpr const char* kDoubleClickSelector = "onDoubleClickAction:";
constexpr const char* kPanelKey = "ButtonAttachmentsCaption";
constexpr const char* kQuestionKey = "AttachmentsOpenQuestion";
constexpr double kColumnWidths[] = {200, 180, 120, 120, 80};

// Stands between the controller and the view. The owner is a bare pointer which the view clears
// when it is destroyed, so a notice that comes later finds null and does nothing.
struct ViewProxy : ui::Object {
  ViewProxy(const ui::Class* cls, AttachmentsView* owner) : ui::Object(cls), owner(owner) {}
  AttachmentsView* owner;
};

const ui::Class* NoticeClass() {
  // Built on first use and never freed, because proxy objects refer to it for as long as they
  // live.
  static const ui::Class* const cls = new ui::Class(
      "AttachmentsViewNotices", ui::Object::RootClass(),
      {{ui::Selector(kOnDocumentClosed), "v@:", [](ui::Object* self, ui::Invocation&) {
          if (AttachmentsView* owner = static_cast<ViewProxy*>(self)->owner) owner->onDocumentClosed();
        }}});
  return cls;
}

std::u16string Text(const std::wstring& wide) { return WindowKitUtf16FromWide(wide); }

}  // namespace

ui::Ref<AttachmentsContent> AttachmentsContent::init() {
  // Adopt takes over the reference that new already holds, so the object is not counted twice.
  return ui::Ref<AttachmentsContent>::Adopt(new AttachmentsContent());
}

ui::Ref<AttachmentsView> AttachmentsView::Create(pk::Rect frame) {
  return ui::Ref<AttachmentsView>::Adopt(new AttachmentsView(frame));
}

// The controller has to be set before initialize, which throws without one. A null controller
// gives an empty reference instead.
ui::Ref<pk::View> AttachmentsView::MakeForController(PDFDocumentViewController* controller, pk::Rect frame) {
  if (!controller) return {};
  ui::Ref<AttachmentsView> view = Create(frame);
  view->setPdfViewController(controller);
  view->initialize();
  return ui::Ref<pk::View>(view.get());
}

// Builds the controls and their layout only; titles, actions on the table and the closing notice
// come with initialize. Coordinates grow upwards: a row of buttons at the bottom, then the
// scrolled rows, then the column titles.
AttachmentsView::AttachmentsView(pk::Rect frame) : pk::View(frame) {
  SetIdentifier("attachmentsView");
  SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  const pk::Size size = frame.size;
  // Height of the button row with a margin below and above it; the table starts there.
  const double buttonsTop = 2 * kMargin + kButtonHeight;

  table_ = ui::Ref<pk::TableView>::Adopt(new pk::TableView());
  table_->SetIdentifier("attachmentsTable");
  for (int i = 0; i < kColumnCount; ++i) {
    auto column = ui::Ref<pk::TableColumn>::Adopt(new pk::TableColumn(kColumnIds[i]));
    column->SetWidth(kColumnWidths[i]);
    table_->AddTableColumn(column.get());
  }
  table_->SetColumnAutoresizingStyle(pk::TableColumnAutoresizing::LastColumnOnly);
  table_->SetDataSource(this);
  // The titles sit above the scrolled rows, as a header view does.
  const double width = std::max(0.0, size.width - 2 * kMargin);
  const double rowsHeight = std::max(0.0, size.height - buttonsTop - kMargin - pk::TableHeaderView::kHeight);
  filesView_ = ui::Ref<pk::ScrollView>::Adopt(new pk::ScrollView({{kMargin, buttonsTop}, {width, rowsHeight}}));
  filesView_->SetIdentifier("attachmentsFiles");
  filesView_->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  filesView_->SetHasVerticalScroller(true);
  filesView_->SetDocumentView(table_.get());
  AddSubview(filesView_.get());
  if (pk::TableHeaderView* header = table_->HeaderView()) {
    header->SetFrame({{kMargin, buttonsTop + rowsHeight}, {width, pk::TableHeaderView::kHeight}});
    // Stretches in width, and the flexible space below keeps the titles at the top edge when the
    // view grows.
    header->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewMinYMargin);
    AddSubview(header);
  }

  auto button = [&](const char* identifier, const char* action, double x) {
    auto b = ui::Ref<pk::Button>::Adopt(new pk::Button({{x, kMargin}, {kButtonWidth, kButtonHeight}}));
    b->SetIdentifier(identifier);
    b->SetTarget(this);
    b->SetAction(ui::Selector(action));
    // Flexible space on the left and above keeps the buttons in the bottom right corner.
    b->SetAutoresizingMask(pk::kViewMinXMargin | pk::kViewMaxYMargin);
    AddSubview(b.get());
    return b;
  };
  saveButton_ = button("attachmentsSaveButton", kSaveSelector, size.width - kMargin - kButtonWidth);
  // One button and one margin further left than the save button, so the two sit side by side.
  openButton_ = button("attachmentsOpenButton", kOpenSelector, size.width - 2 * (kMargin + kButtonWidth));
}

// The proxy lets go of the view first, so no notice can reach a half-destroyed object. The table
// may be held elsewhere and must not ask this view for rows any more. Reset then deletes the
// extracted copies.
AttachmentsView::~AttachmentsView() {
  if (auto* proxy = static_cast<ViewProxy*>(noticeProxy_.get())) proxy->owner = nullptr;
  if (pdfViewController_ && noticeProxy_) pdfViewController_->detachDocumentLifetimeController(noticeProxy_.get());
  if (table_) table_->SetDataSource(nullptr);
  if (attachmentsManager_) attachmentsManager_->Reset();
}

void AttachmentsView::initialize() {
  if (!pdfViewController_)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[AttachmentsView initialize]", kSourceFile,
                                 __LINE__);
  _setTableHeaderTitle();
  _setButtonTitle();
  table_->SetTarget(this);
  table_->SetDoubleAction(ui::Selector(kDoubleClickSelector));
  // Keeps the buttons in step with the selection: they are enabled only while a valid row is
  // selected.
  table_->SetSelectionDidChangeHandler([this](pk::TableView*) { _setEnabledButtons(_checkSelectionIndexInContent()); });
  _setEnabledButtons(false);
  // Titles and handlers may be set again by a repeated call, but the proxy is attached only once
  // in the view's life; twice would bring each notice twice.
  if (initialized_) return;
  initialized_ = true;
  noticeProxy_ = ui::Ref<ui::Object>::Adopt(new ViewProxy(NoticeClass(), this));
  pdfViewController_->attachDocumentLifetimeController(noticeProxy_.get());
}

// The controller is not held: the view lets go of it before the window's
// controller goes.
void AttachmentsView::deinitialize() {
  // Reset clears the manager's contents even if an open or save in progress still holds a
  // reference to it.
  if (attachmentsManager_) attachmentsManager_->Reset();
  attachmentsManager_.reset();
  if (pdfViewController_ && noticeProxy_) pdfViewController_->detachDocumentLifetimeController(noticeProxy_.get());
  pdfViewController_ = nullptr;
}

void AttachmentsView::localize() {
  _setTableHeaderTitle();
  _setButtonTitle();
}

void AttachmentsView::_setTableHeaderTitle() {
  // Bounded by both the table of keys and the columns really present.
  for (int i = 0; i < kColumnCount && i < table_->NumberOfColumns(); ++i)
    table_->TableColumns()[size_t(i)]->SetHeaderTitle(WindowKitText(kColumnKeys[i]));
  // The reload also marks the header for redrawing, without which the new titles might not show.
  _reloadTable();
}

void AttachmentsView::_setButtonTitle() {
  openButton_->SetTitle(WindowKitText("ButtonOpenCaption"));
  saveButton_->SetTitle(WindowKitText("SaveSheetButtonSaveCaption"));
}

void AttachmentsView::_reloadTable() {
  table_->ReloadData();
  if (pk::TableHeaderView* header = table_->HeaderView()) header->SetNeedsDisplay(true);
}

std::u16string AttachmentsView::ObjectValueForTableColumn(pk::TableView*, pk::TableColumn* column, int row) {
  // The table may ask for a row that has just been cleared; it then gets an empty text.
  if (!column || row < 0 || size_t(row) >= rows_.size()) return {};
  const AttachmentsContent& r = *rows_[size_t(row)];
  const std::string& id = column->Identifier();
  // Cells are found by the column's identifier and not by its place, so the order of the columns
  // on screen does not matter.
  if (id == kColumnIds[0]) return r.title;
  if (id == kColumnIds[1]) return r.description;
  if (id == kColumnIds[2]) return r.createdDate;
  if (id == kColumnIds[3]) return r.modifiedDate;
  if (id == kColumnIds[4]) return r.fileSize;
  return {};
}

void AttachmentsView::updateContentFor(const SODetails::ServiceObjectWeakReference& document) {
  // The manager is made for the first document and kept, so the argument counts only while there
  // is none. Closing the document or deinitialize drops it, and the next call builds one for the
  // new document.
  if (!attachmentsManager_) {
    attachmentsManager_ = std::make_shared<AttachmentsManager>(document);
    // Without this consent callback the manager refuses to open anything.
    attachmentsManager_->SetOpenConsent(&AttachmentsView::_askBeforeOpening);
  }
  for (const std::wstring& name : attachmentsManager_->EnumAttachments()) {
    AttachmentInfo info;
    if (!attachmentsManager_->GetAttachmentInfo(name, &info)) continue;
    ui::Ref<AttachmentsContent> row = _convertFrom(&info);
    // The key is the name the manager knows the attachment by. The title is only its file name,
    // which two attachments may share, so open and save go by the key.
    row->key = name;
    row->hasKey = true;
    // Rows are appended, so a table that is already filled has to be emptied with clearContent
    // before this method runs again.
    rows_.push_back(row);
  }
  _reloadTable();
  // The first row is selected so that the buttons have something to act on at once.
  if (!rows_.empty()) table_->SelectRow(0);
  _setEnabledButtons(!rows_.empty());
}

ui::Ref<AttachmentsContent> AttachmentsView::_convertFrom(const AttachmentInfo* info) {
  if (!info) return {};
  ui::Ref<AttachmentsContent> row = AttachmentsContent::init();
  row->title = Text(info->fileName);
  row->path = Text(info->path);
  row->description = Text(info->description);
  row->fileSize = Text(UiCommon::FormatFileSize(info->size));
  row->createdDate = _dateToNSString(info->creationDate);
  row->modifiedDate = _dateToNSString(info->modificationDate);
  return row;
}

// Month, day, year, then hours and minutes: 3 April 2024 at five past nine gives "04/03/2024
// 09:05". A date the manager could not convert is special and leaves the cell empty.
std::u16string AttachmentsView::_dateToNSString(const boost::posix_time::ptime& time) {
  if (time.is_special()) return {};
  const auto date = time.date();
  const auto tod = time.time_of_day();
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2d/%.2d/%d %.2d:%.2d", int(date.month()), int(date.day()),
                              int(date.year()), int(tod.hours()), int(tod.minutes()));
  return n < 0 ? std::u16string() : WindowKitUtf16(std::string(buffer, size_t(n)));
}

void AttachmentsView::clearContent() {
  // Without a manager no rows have been loaded, so there is nothing to clear.
  if (attachmentsManager_) _doClearContent();
}

void AttachmentsView::_doClearContent() {
  // The rows go first: the selection handler and the reload that follow then both see an empty
  // list, and the buttons stay disabled.
  rows_.clear();
  table_->DeselectAll();
  _reloadTable();
  _setEnabledButtons(false);
}

// Called through the proxy. The manager is emptied and dropped, so extracted copies do not outlast
// the document and the next one gets a manager of its own.
void AttachmentsView::onDocumentClosed() {
  _doClearContent();
  if (attachmentsManager_) attachmentsManager_->Reset();
  attachmentsManager_.reset();
}

bool AttachmentsView::_checkSelectionIndexInContent() const {
  // Negative when nothing is selected, so this is tested before the conversion to an unsigned
  // index.
  const int selected = table_->SelectedRow();
  return !rows_.empty() && selected >= 0 && size_t(selected) < rows_.size();
}

void AttachmentsView::_setEnabledButtons(bool enabled) {
  openButton_->SetEnabled(enabled);
  saveButton_->SetEnabled(enabled);
}

void AttachmentsView::onOpenButtonPress(ui::Object*) { _openAttachment(); }
void AttachmentsView::onDoubleClickAction(ui::Object*) { _openAttachment(); }
void AttachmentsView::onSaveButtonPress(ui::Object*) { _saveAttachment(); }

void AttachmentsView::_openAttachment() {
  if (!_checkSelectionIndexInContent() || !attachmentsManager_) return;
  const AttachmentsContent& row = *rows_[size_t(table_->SelectedRow())];
  // The row is held: the question runs the loop, which may clear the table.
  const std::wstring key = row.hasKey ? row.key : std::wstring();
  // A second owner for the length of the call: the question runs an event loop in which the
  // document may close and the member be reset.
  const std::shared_ptr<AttachmentsManager> manager = attachmentsManager_;
  try {
    manager->OpenAttachment(key);
  } catch (const std::exception&) {
    // Nothing shown: the table stays as it was.
  }
}

void AttachmentsView::_saveAttachment() {
  if (!_checkSelectionIndexInContent() || !attachmentsManager_) return;
  // Holds the row itself and not its index, since the save panel also runs an event loop and the
  // table may be cleared meanwhile.
  const ui::Ref<AttachmentsContent> row = rows_[size_t(table_->SelectedRow())];
  const std::shared_ptr<AttachmentsManager> manager = attachmentsManager_;
  const std::string path = _getFolderForSaving(row->title);
  // An empty path means the panel was dismissed, so nothing is written.
  if (path.empty()) return;
  try {
    manager->SaveAttachment(row->hasKey ? row->key : std::wstring(), conv::PathToWide(path));
  } catch (const std::exception&) {
    // Nothing shown: the table stays as it was.
  }
}

std::string AttachmentsView::_getFolderForSaving(const std::u16string& suggestedName) {
  ui::Ref<pk::SavePanel> panel = pk::SavePanel::Create();
  // The stored name may hold separators or controls: the panel is given
  // only what can be a file name here.
  panel->SetNameFieldStringValue(
      pk::UTF8(WindowKitUtf16FromWide(AttachmentsManager::SafeFileName(WindowKitWide(suggestedName)))));
  panel->SetCanCreateDirectories(true);
  // Every answer but the OK button gives an empty path, which the caller takes as a cancel.
  if (panel->RunModal() != pk::kFileHandlingPanelOKButton) return {};
  return panel->Path();
}

// Handed to the manager as its consent callback, and static, so it needs no view. It blocks until
// the user answers.
bool AttachmentsView::_askBeforeOpening(const std::wstring& fileName) {
  ui::Ref<pk::Alert> alert = pk::Alert::Create();
  alert->SetAlertStyle(pk::AlertStyle::Warning);
  alert->SetWindowTitle(pk::UTF8(WindowKitText(kPanelKey)));
  alert->SetMessageText(WindowKitText(kQuestionKey));
  alert->SetInformativeText(Text(fileName));
  alert->AddButtonWithTitle(WindowKitText("ButtonOpenCaption"));
  alert->AddButtonWithTitle(pk::Alert::CancelButtonTitle());
  // The first button added is the open button, so the order of the two calls above decides what
  // counts as a yes. Any other answer refuses.
  return alert->RunModal() == pk::kAlertFirstButtonReturn;
}

// Must name the same actions as TryToPerform; one listed in only one of the two would be offered
// without working, or work without being offered.
bool AttachmentsView::RespondsToAction(const ui::Selector& action) const {
  const std::string& name = action.Name();
  return name == kOpenSelector || name == kSaveSelector || name == kDoubleClickSelector ||
         pk::View::RespondsToAction(action);
}

bool AttachmentsView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  const std::string& name = action.Name();
  if (name == kOpenSelector) {
    onOpenButtonPress(sender);
    return true;
  }
  if (name == kSaveSelector) {
    onSaveButtonPress(sender);
    return true;
  }
  if (name == kDoubleClickSelector) {
    onDoubleClickAction(sender);
    return true;
  }
  // Actions this view does not know go on to the base class, whose answer tells the sender whether
  // they were handled.
  return pk::View::TryToPerform(action, sender);
}

}  // namespace UI
