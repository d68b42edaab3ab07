/*
 * Builds a titled, closable utility window and keeps its title and its localizable subviews in the
 * current language. Callers run initialize after creation to reset the shown flag and set the
 * first texts; later changes of the flag go to the delegate.
 */
#include "ui/PanelSeparateWindow.h"

#include "pk/Event.h"
#include "pk/View.h"
#include "ui/LocalizedControls.h"
#include "ui/UiLocale.h"

namespace UI {

PanelSeparateWindowBaseDelegate::~PanelSeparateWindowBaseDelegate() = default;

ui::Ref<PanelSeparateWindowBase> PanelSeparateWindowBase::initWithRect(pk::Rect contentRect,
                                                                       const std::string& captionId) {
  auto panel = ui::Ref<PanelSeparateWindowBase>::Adopt(new PanelSeparateWindowBase());
  panel->Init(contentRect, pk::kTitledWindowMask | pk::kClosableWindowMask | pk::kUtilityWindowMask);
  panel->captionId_ = captionId;
  panel->SetBecomesKeyOnlyIfNeeded(false);
  return panel;
}

PanelSeparateWindowBase::~PanelSeparateWindowBase() = default;

void PanelSeparateWindowBase::initialize() {
  shown_ = false;
  localize();
}

void PanelSeparateWindowBase::localize() {
  if (!captionId_.empty()) {
    std::optional<std::u16string> text = GetUiLocalizer()->localizingNameForKey(captionId_);
    // A key without a text clears the title, so no caption of the previous language stays behind.
    SetTitle(pk::UTF8(text.value_or(std::u16string())));
  }
  pk::View* content = ContentView();
  if (!content) return;
  // A copy: a subview's localize may change the list.
  const std::vector<ui::Ref<pk::View>> subviews = content->Subviews();
  // Direct subviews alone are visited; a container has to pass the call on to its own children.
  for (const ui::Ref<pk::View>& v : subviews)
    if (auto* localized = dynamic_cast<LocalizeDelegate*>(v.get())) localized->localize();
}

void PanelSeparateWindowBase::_setIsShown(bool shown) {
  shown_ = shown;
  if (delegate_) delegate_->showStateChange(shown);
}

}  // namespace UI
