// The zoom commands: in and out through the preset percentages, a
// percentage typed into the zoom box, and the report of the current zoom
// to the zoom box.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <locale.h>

#include "ViewMath.h"
#include "pk/Value.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

// Moves the document's zoom to the next preset above or below, sets a percentage given as text,
// and reports the current one as a number. A shared base talks to the view controller: it reads
// the scale as a percentage, writes a percentage back as a scale, and turns its command off in
// page-flip layout. Execution only sets the zoom; enabling and notifications follow in the handler
// for a finished command, so that step must come after it. The reporting command changes no zoom
// and also answers zoom changes and the creation of the view.
constexpr float kPercent = 100.0f;

// Must stay ascending: stepping takes the first match from either end, and the front and back
// serve as the limits. The list is static, so pointers kept to it stay valid.
const std::vector<int>& Presets() {
  static const std::vector<int> presets = {5,   10,  15,  25,  33,  50,   66,   75,   88,   100,
                                           130, 150, 200, 300, 400, 800, 1600, 2400, 3200, 6400};
  return presets;
}

class CommandZoomDocument : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandZoomDocument", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsEnabled(false);
    availableZoomValue_ = &Presets();
  }
  bool IsDominating() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override { return {}; }

  // Takes a percentage, so 150 sets a scale of 1.5. Without a controller nothing happens.
  void setDocumentScaleWithRealign(int percent) {
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol())
      controller->setZoom(static_cast<float>(percent) / kPercent);
  }

  // Returns whether the enabled state changed, not whether the command is enabled; the caller does
  // the notifying. With no loaded document the state stays as it was.
  bool _changeZoomEnablingByDocumentViewType() {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return false;
    const bool wanted = controller->getViewLayout() != PageFlipLayout();
    if (wanted == IsEnabled()) return false;
    SetIsEnabled(wanted);
    return true;
  }

  // The layout check comes first because it may switch the command back on; the limit test then
  // has the last word. For Zoom In at 6400, the first step enables it and the second disables it
  // again.
  void setEnabledZoomWithLimitValue(int limit) {
    const bool changed = _changeZoomEnablingByDocumentViewType();
    // Equality, not a range test: at 7000 Zoom In stays enabled, since running it still brings the
    // zoom back to 6400.
    if (IsEnabled() && CurrentPercent() == limit) {
      SetIsEnabled(false);
      NotifySubscribersOnStateChange(nullptr);
    } else if (changed) {
      NotifySubscribersOnStateChange(nullptr);
    }
  }

  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished == this) NotifySubscribersOnStateChange(nullptr);
  }

  void OnLayoutChanged(uint32_t layout) override {
    const bool enabled = layout != PageFlipLayout();
    if (enabled == IsEnabled()) return;
    SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }

 protected:
  // Gives 0 without a controller; a step computed from that is then dropped by the setter.
  long CurrentPercent() const {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    return controller ? PercentOf(controller->scaleFactor()) : 0;
  }
  const std::vector<int>& Available() const { return availableZoomValue_ ? *availableZoomValue_ : Presets(); }

 private:
  const std::vector<int>* availableZoomValue_ = nullptr;
};

class CommandZoomInDocument : public CommandZoomDocument {
 public:
  using CommandZoomDocument::CommandZoomDocument;
  // Steps to the first preset above the current zoom: both 100 and 110 go to 130.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const long p = CurrentPercent();
    const std::vector<int>& presets = Available();
    for (int preset : presets)
      if (preset > p) {
        setDocumentScaleWithRealign(preset);
        return {};
      }
    // Beyond the list: its largest; at the largest itself nothing moves.
    if (p != presets.back()) setDocumentScaleWithRealign(presets.back());
    return {};
  }
  // Ignores which command finished, since another one may have moved the zoom to or away from the
  // limit.
  void OnCommandExecutingFinished(CommandMac*) override { setEnabledZoomWithLimitValue(Available().back()); }
};

class CommandZoomOutDocument : public CommandZoomDocument {
 public:
  using CommandZoomDocument::CommandZoomDocument;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const long p = CurrentPercent();
    const std::vector<int>& presets = Available();
    for (auto it = presets.rbegin(); it != presets.rend(); ++it)
      if (*it < p) {
        setDocumentScaleWithRealign(*it);
        return {};
      }
    // Below the list this enlarges: 3 goes to 5, while 5 itself stays put.
    if (p != presets.front()) setDocumentScaleWithRealign(presets.front());
    return {};
  }
  void OnCommandExecutingFinished(CommandMac*) override { setEnabledZoomWithLimitValue(Available().front()); }
};

// The number of a zoom box entry ("150 %": its last character dropped),
// read in the C locale; 0 when there is none.
double EntryNumber(const char* text) {
  std::string number(text);
  // Needs a non-empty string, which the caller checks beforehand.
  number.pop_back();
  // Created once and kept. It makes the decimal separator a point whatever the user's locale.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(number.c_str(), nullptr, c);
}

// The parameter: the entry's UTF-8 text (const char*), such as "150 %".
class CommandRangeZoomDocument : public CommandZoomDocument {
 public:
  using CommandZoomDocument::CommandZoomDocument;
  void Initialize() override {
    CommandZoomDocument::Initialize();
    SetIsDominating(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const char* text = static_cast<const char*>(param);
    if (!text || !*text) return {};
    // Drops the fraction, so "12.5 %" sets 12. strtod can also yield infinity or NaN, and
    // converting those or an out-of-range number to int would be undefined, hence the test before
    // the cast.
    const double number = std::trunc(EntryNumber(text));
    // A percentage no zoom can have changes nothing.
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
      return {};
    setDocumentScaleWithRealign(static_cast<int>(number));
    return {};
  }
  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished == this) NotifySubscribersOnStateChange(nullptr);
  }
};

// Tells its observers the current percentage (a number) whenever the zoom
// changes.
class CommandDocumentZoomed : public CommandZoomDocument, public CommandDocumentZoomedMac {
 public:
  using CommandZoomDocument::CommandZoomDocument;
  void Initialize() override {
    CommandZoomDocument::Initialize();
    fitPage_ = fitWidth_ = false;
  }
  void _UpdateZoom() {
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol())
      OnZoomChanged(controller->pageViewType(), controller->scaleFactor());
  }
  void OnZoomChanged(int32_t type, float factor) override { _OnZoomChanged(type, factor); }
  void OnDocumentViewCreated() override {
    _UpdateZoom();
    CommandZoomDocument::OnDocumentViewCreated();
  }
  // Execution is the inherited no-op, so running this command amounts to asking for a fresh
  // report.
  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished == this) _UpdateZoom();
  }
  bool FitPage() const override { return fitPage_; }
  bool FitWidth() const override { return fitWidth_; }

 private:
  // The fit flags are set before observers are told, so one that queries them during the
  // notification sees the new values. A type other than these two clears both.
  void _OnZoomChanged(int32_t type, float factor) {
    constexpr int32_t kFitPage = 1, kFitWidth = 2;
    fitWidth_ = type == kFitWidth;
    fitPage_ = type == kFitPage;
    // The temporary holds its reference only until this call ends.
    NotifySubscribersOnStateChange(pk::Value::WithNumber(static_cast<double>(PercentOf(factor))).get());
  }
  bool fitPage_ = false;
  bool fitWidth_ = false;
};

ORLO_COMMAND_CLASS(CommandZoomInDocument, CommandZoomDocument);
ORLO_COMMAND_CLASS(CommandZoomOutDocument, CommandZoomDocument);
ORLO_COMMAND_CLASS(CommandRangeZoomDocument, CommandZoomDocument);
ORLO_COMMAND_CLASS(CommandDocumentZoomed, CommandZoomDocument);

}  // namespace

}  // namespace UI
