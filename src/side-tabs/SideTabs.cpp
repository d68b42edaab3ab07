#include "SideTabs.h"

#include <algorithm>

#include "pk/Graphics.h"
#include "pk/NotificationCenter.h"
#include "pk/Text.h"
#include "service-common/service_object.h"
#include "ui-locale-proxy/UiLocalizeListenerProxy.h"
#include "ui/LocalizedControls.h"

namespace UI {

BaseSideTabBarPanel::BaseSideTabBarPanel(pk::Rect frame) : SideTabBar(frame) {}

BaseSideTabBarPanel::~BaseSideTabBarPanel() {
  if (frameToken_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(nullptr);
}

void BaseSideTabBarPanel::Initialize() {
  if (!localizeListener_) {
    try {
      localizeListener_ = UiLocalizeListenerProxy::Create();
    } catch (const ServiceObjectException&) {
      // Without the listener service the titles stay in the start language.
    }
    if (localizeListener_ && localizeListener_->localizeListener())
      localizeListener_->localizeListener()->setLocalizationDelegate(this);
  }
  borderColor_.reset();
  backgroundColor_.reset();
  headerHeight_ = kDefaultHeaderHeight;
  selected_.clear();
  if (!sideBars_) sideBars_ = std::make_unique<std::map<std::string, ui::Ref<pk::View>>>();
  minWidth_ = kDefaultWidth;
  maxWidth_ = kDefaultWidth;
  if (!title_) {
    title_ = pk::TextField::Label(u"", HeaderFrame());
    title_->SetControlSize(pk::ControlSize::Small);
    title_->SetAlignment(pk::TextAlignment::Center);
    title_->SetFont(pk::Font::WithName("Arial Bold", pk::kSmallSystemFontSize).get());
    title_->SetIdentifier("sideTabBarTitle");
    AddSubview(title_.get());
  }
  if (!frameToken_)
    frameToken_ = pk::NotificationCenter::Default().AddObserver(pk::kViewFrameDidChangeNotification, this,
                                                                [this](const pk::Notification&) { viewFrameDidChange(); });
  SetWantsLayer(true);
  SetLayerMasksToBounds(true);
  SetLayerBorder(kLayerBorderWidth, pk::Color::Named("darkGray").ToARGB());
  SetAutoresizesSubviews(true);
}

void BaseSideTabBarPanel::Deinitialize() {
  if (sideBars_) {
    if (auto it = sideBars_->find(selected_); it != sideBars_->end()) it->second->RemoveFromSuperview();
    sideBars_.reset();
  }
  if (title_) {
    title_->RemoveFromSuperview();
    title_ = {};
  }
  if (frameToken_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
  frameToken_ = 0;
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(nullptr);
  localizeListener_.reset();
}

void BaseSideTabBarPanel::SetTextColor(pk::Color color) {
  if (title_) title_->SetTextColor(color);
}

void BaseSideTabBarPanel::AddSideBar(pk::View* panel, const std::string& key) {
  if (!panel || key.empty() || !sideBars_) return;
  (*sideBars_)[key] = ui::Ref<pk::View>(panel);
}

void BaseSideTabBarPanel::SelectSideBar(const std::string& key) {
  if (key == selected_ || !sideBars_) return;
  if (auto it = sideBars_->find(selected_); it != sideBars_->end()) it->second->RemoveFromSuperview();
  selected_ = key;
  if (auto it = sideBars_->find(selected_); it != sideBars_->end()) {
    it->second->SetFrame(ContentFrame());
    AddSubview(it->second.get());
  }
  LocalizeTitle();
  SetNeedsDisplay(true);
}

pk::View* BaseSideTabBarPanel::GetSideBarForId(const std::string& key) {
  if (!sideBars_) return nullptr;
  auto it = sideBars_->find(key);
  return it == sideBars_->end() ? nullptr : it->second.get();
}

void BaseSideTabBarPanel::InitializeToolbars() {
  if (!sideBars_) return;
  for (auto& [key, panel] : *sideBars_)
    if (auto* p = dynamic_cast<InitializeProtocol*>(panel.get())) p->initialize();
}

void BaseSideTabBarPanel::localize() {
  LocalizeTitle();
  if (!sideBars_) return;
  for (auto& [key, panel] : *sideBars_)
    if (auto* p = dynamic_cast<LocalizeDelegate*>(panel.get())) p->localize();
}

void BaseSideTabBarPanel::LocalizeTitle() {
  if (!title_ || selected_.empty()) return;
  UiLocalizer* localizer = GetUiLocalizer();
  if (!localizer) return;
  if (auto text = localizer->localizingNameForKey(selected_)) title_->SetStringValue(*text);
}

pk::Rect BaseSideTabBarPanel::HeaderFrame() const {
  const pk::Rect b = Bounds();
  const double h = headerHeight_;
  return {{b.origin.x, b.origin.y + b.size.height - h}, {b.size.width, h}};
}

pk::Rect BaseSideTabBarPanel::ContentFrame() const {
  const pk::Rect b = Bounds();
  const double width = b.size.width == 0 ? minWidth_ : b.size.width;
  return {{b.origin.x, b.origin.y}, {width, b.size.height - headerHeight_}};
}

void BaseSideTabBarPanel::viewFrameDidChange() {
  if (title_) {
    pk::Rect header = HeaderFrame();
    header.origin.y -= kTitleDrop;
    title_->SetFrame(header);
  }
  if (pk::View* panel = GetSideBarForId(selected_)) panel->SetFrameSize(ContentFrame().size);
}

void BaseSideTabBarPanel::DrawRect(const pk::Rect&) {
  pk::GraphicsContext* g = pk::GraphicsContext::Current();
  if (!g) return;
  g->SaveGraphicsState();
  const pk::Rect header = HeaderFrame();
  if (backgroundColor_) {
    g->SetFillColor(*backgroundColor_);
    g->FillRect(header);
  }
  if (borderColor_) {
    // Half a point, but never less than one device pixel: thinner it falls
    // between the pixels of a screen of one pixel per point and shows not
    // at all.
    const double scale = BackingScaleFactor() > 0 ? BackingScaleFactor() : 1;
    g->SetFillColor(*borderColor_);
    g->FillRect({header.origin, {header.size.width, std::max(kHeaderLineHeight, 1.0 / scale)}});
  }
  for (const auto& sub : Subviews()) sub->SetNeedsDisplay(true);
  g->RestoreGraphicsState();
}

}  // namespace UI
