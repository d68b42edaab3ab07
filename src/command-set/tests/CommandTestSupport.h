// What the command tests share: atoms, observers that record their notices,
// fixture command classes registered under names of their own, and PDFs of
// n pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pk/Value.h"
#include "ui-command-base/CommandBase.h"
#include "support-proxy/atom_of.h"

namespace cst {

// The other modules' tests name atoms through this too.
inline uint32_t Atom(const std::string& name) { return SL::AtomOf(name); }

// Records what it is told; `withViewState` makes its class answer the
// optional view-state message too.
class Observer : public ui::Object {
 public:
  static ui::Ref<Observer> Make(bool withViewState);
  // Each state notice: null, a number, a range.
  std::vector<ui::Ref<ui::Object>> states;
  std::vector<double> viewStates;
  // Called after recording a state notice (may remove the observer).
  std::function<void()> onState;
  std::vector<double> Numbers() const;
  std::vector<pk::Range> Ranges() const;
  size_t NullStates() const;

 private:
  using ui::Object::Object;
};

// A command of the tests' own: logs "name:what" lines; its class name is
// given at registration.
class Recorder : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  void InitializeWithContext(const UI::CommandInitializeContext* context, UI::CommandManagerMac* parent) override;
  void Initialize() override;
  void Deinitialize() override;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void OnCommandExecutingFinished(UI::CommandMac* finished) override;
  bool IsDominating() const override { return dominating; }
  bool dominating = false;
  const UI::CommandInitializeContext* context = nullptr;
  bool sawContext = false;
  // Run by ExecuteCommandWithParam before it logs; the run's parameter is
  // in lastParam meanwhile.
  std::function<void(Recorder&)> action;
  void* lastParam = nullptr;
  // Run by OnCommandExecutingFinished after it logs.
  std::function<void(Recorder&)> onFinished;
};

// The shared log of every Recorder.
std::vector<std::string>& Log();
// A class named `name` (made once per name) whose instances are Recorders
// that log under `name`; dominating when asked.
const ui::Class* RecorderClass(const std::string& name, bool dominating = false);
std::string NameOf(const ui::Object* command);

// A PDF of `pages` pages of w x h points, each with a grey band.
std::string PagesPdf(const std::string& name, int pages, double w = 300, double h = 400);

}  // namespace cst
