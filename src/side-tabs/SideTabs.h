// The side tab bar of a main window's side: a header strip with the
// selected panel's localised title and, below it, the selected panel; the
// other panels are kept detached. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pk/TextEditing.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiLocale.h"

namespace UI {

class UiLocalizeListenerProxy;

class BaseSideTabBarPanel : public SideTabBar, public LocalizeDelegate {
 public:
  static constexpr float kDefaultWidth = 300;
  static constexpr unsigned kDefaultHeaderHeight = 28;
  static constexpr double kTitleDrop = 5;
  static constexpr double kHeaderLineHeight = 0.5;
  static constexpr double kLayerBorderWidth = 0.5;

  explicit BaseSideTabBarPanel(pk::Rect frame);

  void Initialize() override;
  void Deinitialize() override;
  void SetBackgroundColor(pk::Color color) override { backgroundColor_ = color; }
  void SetTextColor(pk::Color color) override;
  void SetBorderColor(pk::Color color) override { borderColor_ = color; }
  void AddSideBar(pk::View* panel, const std::string& key) override;
  void SelectSideBar(const std::string& key) override;
  pk::View* GetSideBarForId(const std::string& key) override;
  std::string GetSelectedSideBarId() const override { return selected_; }
  void InitializeToolbars() override;
  void SetMinWidth(float width) override { minWidth_ = width; }
  void SetMaxWidth(float width) override { maxWidth_ = width; }
  float minWidth() const override { return minWidth_; }
  float maxWidth() const override { return maxWidth_; }
  void Localize() override { localize(); }
  void localize() override;

  pk::Rect HeaderFrame() const;
  pk::Rect ContentFrame() const;
  pk::TextField* TitleLabel() const { return title_.get(); }
  unsigned HeaderHeight() const { return headerHeight_; }
  void DrawRect(const pk::Rect& dirty) override;

 protected:
  ~BaseSideTabBarPanel() override;

 private:
  // After every resize: the title label sits in the header lowered a
  // little, and the selected panel takes the new content size.
  void viewFrameDidChange();
  void LocalizeTitle();

  float minWidth_ = 0;
  float maxWidth_ = 0;
  std::string selected_;
  // Null before Initialize and after Deinitialize: adds and selections are
  // then ignored.
  std::unique_ptr<std::map<std::string, ui::Ref<pk::View>>> sideBars_;
  ui::Ref<pk::TextField> title_;
  unsigned headerHeight_ = 0;
  std::optional<pk::Color> backgroundColor_;
  std::optional<pk::Color> borderColor_;
  std::unique_ptr<UiLocalizeListenerProxy> localizeListener_;
  uint64_t frameToken_ = 0;
};

}  // namespace UI
