// The recent documents panel of a main window: a column of tiles, newest at
// the top, each with the document's preview (or a placeholder with a spinner
// while there is none) above its file name. A click on a preview opens the
// document; the tiles are made again whenever the manager has a new store.
#pragma once

#include <boost/signals2/connection.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/NotificationCenter.h"
#include "pk/ScrollViews.h"
#include "pk/TextEditing.h"
#include "ui/ModuleKeepers.h"

namespace UI {

inline constexpr double kTileSide = 220;
inline constexpr double kTileSpacing = 3;
inline constexpr float kTileBorderOffset = 10;
inline constexpr double kTileLabelHeight = 30;
inline constexpr double kTileLabelY = 1;
// Space left under a preview, beyond the label and the margin.
inline constexpr double kTileBottomSpace = 7;
inline constexpr double kPreviewFrameWidth = 1;
inline constexpr double kHoverExtra = 6;
inline constexpr double kTileFontSize = 11;
// Where the panel may lay out again when its superview announces no width.
inline constexpr double kFallbackMaxWidth = 500;
inline constexpr unsigned kTileTrackingOptions =
    pk::kTrackingMouseEnteredAndExited | pk::kTrackingMouseMoved | pk::kTrackingActiveAlways;

inline constexpr pk::Color kPanelBackground{227 / 255.0, 231 / 255.0, 237 / 255.0, 1};
inline constexpr pk::Color kPreviewFrame{194 / 255.0, 198 / 255.0, 205 / 255.0, 1};
inline constexpr pk::Color kHoverSurround{61 / 255.0, 143 / 255.0, 225 / 255.0, 1};
inline constexpr pk::Color kFileNameText{70 / 255.0, 78 / 255.0, 87 / 255.0, 1};

// Runs a job later on the main thread; false when it cannot.
using MainThreadPoster = std::function<bool(std::function<void()>)>;
// The panels' way to the main thread: the application's invoker unless a
// test gave its own (empty: back to the invoker).
void SetRecentsMainThreadPoster(MainThreadPoster poster);

pk::Rect GrowRect(const pk::Rect& r, double by);

class RecentDocumentView : public pk::View {
 public:
  static ui::Ref<RecentDocumentView> Create(pk::Rect frame);

  void initialize();
  void deinitialize();
  // Null is ignored.
  void setDocPath(const std::string* path);
  const std::string& docPath() const { return _docPath; }
  // Null shows the placeholder with a running spinner.
  void setBackgroundImage(pk::Image* image);
  // The hover state before; the state becomes whether the point (window
  // coordinates) lies over the preview.
  bool checkLocationInWindow(pk::Point location);
  void setDoNotNeedDrawBackGroundImageBorde() { _needDrawBackGroundImageBorder = false; }

  pk::Rect backgroundImageRect() const { return _backgroundImageRect; }
  bool needsBorder() const { return _needDrawBackGroundImageBorder; }
  pk::TextField* titleLabel() const { return _titleLabel.get(); }
  pk::ProgressIndicator* progressIndicator() const { return _progressIndicator.get(); }
  pk::TrackingArea* trackingArea() const { return _trackingArea.get(); }
  pk::Image* backgroundImage() const { return _backgroundImage.get(); }
  // Where drawRect fills the frame and, on hover, the surround.
  pk::Rect frameRect() const { return GrowRect(_backgroundImageRect, kPreviewFrameWidth); }
  pk::Rect hoverRect() const { return GrowRect(frameRect(), kHoverExtra); }

  void DrawRect(const pk::Rect& dirty) override;
  void MouseEntered(const pk::Event& e) override;
  void MouseExited(const pk::Event& e) override;
  void MouseDown(const pk::Event& e) override;
  bool AcceptsFirstMouse(const pk::Event&) const override { return true; }

 protected:
  explicit RecentDocumentView(pk::Rect frame) : pk::View(frame) {}
  ~RecentDocumentView() override;

 private:
  void _addTrackingArea(pk::Rect rect);
  void _removeTrackingArea();
  void _updateTrackingArea(pk::Rect rect);

  ui::Ref<pk::Image> _backgroundImage;
  std::string _docPath;
  ui::Ref<pk::TextField> _titleLabel;
  float _borderOffset = 0;
  pk::Rect _backgroundImageRect;
  ui::Ref<pk::TrackingArea> _trackingArea;
  bool _needDrawBackGroundImageBorder = false;
  bool _isInitialize = false;
  ui::Ref<pk::ProgressIndicator> _progressIndicator;
};

class RecentDocumentsScrollView : public pk::ScrollView, public InitializeProtocol {
 public:
  static ui::Ref<RecentDocumentsScrollView> Create(pk::Rect frame);

  void initialize() override;
  void deinitialize() override;
  // Takes a copy of the manager's store and shows it on the main thread.
  void reloadDocViews();
  void scrollToBeginningOfDocument();
  void ScrollWheel(const pk::Event& e) override;
  void viewFrameDidChange();
  pk::Size docViewSize() const { return _docViewSize; }
  void setDocViewSize(pk::Size size) { _docViewSize = size; }
  // The tiles shown (main thread).
  std::vector<RecentDocumentView*> tiles() const;
  // Lays the tiles out for the view's size (main thread).
  void _realignDocumentViews();

 protected:
  explicit RecentDocumentsScrollView(pk::Rect frame);
  ~RecentDocumentsScrollView() override;

 private:
  struct Entry {
    std::string path;
    ui::Ref<pk::Image> preview;
  };
  void ShowEntries(const std::vector<Entry>& entries);
  double MaxLayoutWidth() const;

  std::recursive_mutex objectLock_;
  std::vector<ui::Ref<RecentDocumentView>> _recentDocuments;
  pk::Size _docViewSize;
  bool _isDeinitialize = false;
  bool _isInitialize = false;
  boost::signals2::connection _subscribe2OnRecentDocumentsDictCreated;
  pk::NotificationCenter::Token frameToken_ = 0;
};

}  // namespace UI
