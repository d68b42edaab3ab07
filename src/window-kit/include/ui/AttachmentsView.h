// The attachments list of the shared attachments panel: a five-column
// table of the document's embedded files (name, description, created,
// modified, size) with an open and a save button. Built in code; main
// thread only.
#pragma once

#include "ui/WindowKitApi.h"

#include <memory>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/ScrollViews.h"
#include "pk/TableView.h"
#include "pk/View.h"
#include "ui/AttachmentsManager.h"
#include "ui/PanelContents.h"
#include "ui/UiLocale.h"

namespace UI {

class PDFDocumentViewController;

// One row of the table: display texts, and the name that addresses the
// attachment in the document (empty until set).
class WINDOW_KIT_API AttachmentsContent : public ui::Object {
 public:
  static ui::Ref<AttachmentsContent> init();
  std::u16string title, path, description, createdDate, modifiedDate, fileSize;
  std::wstring key;
  bool hasKey = false;

 protected:
  AttachmentsContent() = default;
};

class WINDOW_KIT_API AttachmentsView : public pk::View,
                                      public AttachmentsContentView,
                                      public LocalizeDelegate,
                                      public pk::TableViewDataSource {
 public:
  // Column identifiers, in the table's order, and their header keys.
  static constexpr const char* kColumnIds[] = {"title", "description", "createdDate", "modifiedDate", "fileSize"};
  static constexpr const char* kColumnKeys[] = {"AttachmentsFileNameCaption", "AttachmentsDescriptionCaption",
                                                "AttachmentsCreatedCaption", "AttachmentsModifiedCaption",
                                                "AttachmentsSizeCaption"};
  static constexpr int kColumnCount = 5;
  static constexpr double kButtonWidth = 100;
  static constexpr double kButtonHeight = 24;
  static constexpr double kMargin = 10;

  static ui::Ref<AttachmentsView> Create(pk::Rect frame);
  // What the main window controller installs: a view over the controller,
  // in the frame, initialised.
  static ui::Ref<pk::View> MakeForController(PDFDocumentViewController* controller, pk::Rect frame);

  void setPdfViewController(PDFDocumentViewController* controller) { pdfViewController_ = controller; }
  // Throws ServiceObjectException code 2 without a controller.
  void initialize();
  void deinitialize();
  void localize() override;

  // AttachmentsContentView.
  void clearContent() override;
  void updateContentFor(const SODetails::ServiceObjectWeakReference& document) override;

  // The document lifetime notices.
  void onDocumentClosed();

  void onOpenButtonPress(ui::Object* sender);
  void onSaveButtonPress(ui::Object* sender);
  void onDoubleClickAction(ui::Object* sender);

  pk::Button* openButton() const { return openButton_.get(); }
  pk::Button* saveButton() const { return saveButton_.get(); }
  pk::ScrollView* filesView() const { return filesView_.get(); }
  pk::TableView* tableView() const { return table_.get(); }
  pk::TableHeaderView* attachmentsHeaderView() const { return table_ ? table_->HeaderView() : nullptr; }
  const std::vector<ui::Ref<AttachmentsContent>>& content() const { return rows_; }
  const std::shared_ptr<AttachmentsManager>& attachmentsManager() const { return attachmentsManager_; }

  // The row made of a record; null for none.
  static ui::Ref<AttachmentsContent> _convertFrom(const AttachmentInfo* info);
  // Month first ("03/05/2014 09:07"); empty for not-a-date-time.
  static std::u16string _dateToNSString(const boost::posix_time::ptime& time);

  // pk::TableViewDataSource.
  long NumberOfRowsInTableView(pk::TableView*) override { return long(rows_.size()); }
  std::u16string ObjectValueForTableColumn(pk::TableView*, pk::TableColumn* column, int row) override;

  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

 protected:
  explicit AttachmentsView(pk::Rect frame);
  ~AttachmentsView() override;

 private:
  void _setTableHeaderTitle();
  void _setButtonTitle();
  void _doClearContent();
  bool _checkSelectionIndexInContent() const;
  void _setEnabledButtons(bool enabled);
  void _openAttachment();
  void _saveAttachment();
  // The chosen path, or empty when the user cancelled.
  std::string _getFolderForSaving(const std::u16string& suggestedName);
  void _reloadTable();
  static bool _askBeforeOpening(const std::wstring& fileName);

  ui::Ref<pk::Button> openButton_;
  ui::Ref<pk::Button> saveButton_;
  ui::Ref<pk::ScrollView> filesView_;
  ui::Ref<pk::TableView> table_;
  std::vector<ui::Ref<AttachmentsContent>> rows_;
  std::shared_ptr<AttachmentsManager> attachmentsManager_;
  PDFDocumentViewController* pdfViewController_ = nullptr;
  ui::Ref<ui::Object> noticeProxy_;
  bool initialized_ = false;
};

}  // namespace UI
