// The editing object of one form control: its document, page and widget, the
// widget's geometry and look, and the control's own undo history, apart from
// the document's; only the committed value reaches the document.
#pragma once

#include <boost/signals2.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "signal-service/Notifications.h"
#include "support-proxy/SL/GeometryTypes.h"

// One change of a widget's own text or selection, kept in its history.
class WidgetCommand {
 public:
  virtual ~WidgetCommand() = default;
  // Applies the change and keeps what reverting it needs; called once.
  virtual void Do() = 0;
  // Applies the change again after an Undo.
  virtual void Redo() = 0;
  virtual void Undo() = 0;
};

class WidgetObj {
 public:
  using Document = SODetails::BasicServiceObjectPtr<BLDocument>;
  using Widget = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

  WidgetObj(const Document& document, uint32_t pageIndex, const Widget& widget);
  ~WidgetObj();
  WidgetObj(const WidgetObj&) = delete;
  WidgetObj& operator=(const WidgetObj&) = delete;

  // (can undo, can redo), delivered on the firing thread.
  boost::signals2::signal<void(bool, bool)> UndoRedoChanged;

  SLRectF GetRect() const;
  int32_t GetRotate() const;
  PDBorderStyle GetBorderStyle() const;
  // Opaque black, or opaque white for the background, where the widget
  // names no colour.
  uint32_t GetBorderColor() const;
  uint32_t GetBackgroundColor() const;

  bool CanUndo() const { return cursor_ != 0; }
  bool CanRedo() const { return cursor_ != history_.size(); }
  void DoCommand(const std::shared_ptr<WidgetCommand>& command);
  void Undo();
  void Redo();
  void ClearUndoRedoStack();

  bool OnValidate(std::wstring& value) const;
  void OnFormat(std::wstring& value) const;
  // The validate event over `value`, then the value into the widget's field
  // through the document's undoable value command; false when the event
  // refused it or the document is gone or closing.
  bool ValidateAndSetValue(std::wstring value) const;
  // Whether the document manager began to close the document: from then on
  // no value reaches it, though the control may still be drawn and used
  // until its tool goes.
  bool IsDocumentClosing() const { return closing_->load(); }

  const Document& GetDocument() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  const ZUVI::Page& GetPage() const { return page_; }
  const Widget& GetWidget() const { return widget_; }

 private:
  Document document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  Widget widget_;
  std::vector<std::shared_ptr<WidgetCommand>> history_;
  std::size_t cursor_ = 0;
  std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
  ns::RespondersHolder<> closeWatch_;
};
