/*
 * Supplies what the command tests run against: observers and commands built on runtime classes
 * made here, a generator of small PDF files, and the program's main. An observer's class maps
 * selectors to free functions, which cast the receiver back and append what they were told to its
 * vectors. RecorderClass makes and registers a command class whose factory builds a Recorder; each
 * Recorder takes its dominating flag from a shared map when it is initialised and writes its lines
 * to one shared log. The shared containers sit behind functions, so they are made on first use,
 * whichever test comes first.
 */
#include "CommandTestSupport.h"
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "WindowKitTestSupport.h"
#include "pk/ClassRegistry.h"
#include "support-proxy/atoms.h"

namespace cst {

namespace {

Observer* AsObserver(ui::Object* self) { return dynamic_cast<Observer*>(self); }

void OnState(ui::Object* self, ui::Invocation& invocation) {
  Observer* o = AsObserver(self);
  if (!o) return;
  // In the "v@:@" signature the receiver and the selector are arguments 0 and 1, so the state is
  // argument 2.
  ui::Object* value = std::any_cast<ui::Object*>(invocation.GetArgument(2));
  // A null state is kept as a null reference, which NullStates counts. It is stored before the
  // callback runs, so an observer that removes itself there still holds this notice.
  o->states.push_back(ui::Ref<ui::Object>(value));
  if (o->onState) o->onState();
}

void OnViewState(ui::Object* self, ui::Invocation& invocation) {
  Observer* o = AsObserver(self);
  auto* value = dynamic_cast<pk::Value*>(std::any_cast<ui::Object*>(invocation.GetArgument(2)));
  // Unlike a state notice, a null or non-Value argument leaves no entry here.
  if (o && value) o->viewStates.push_back(value->NumberValue());
}

const ui::Class* ObserverClass(bool withViewState) {
  static const ui::Class stateOnly("StateObserver", ui::Object::RootClass(),
                                   {{ui::Selector(UI::kOnCommandStateChanged), "v@:@", &OnState}});
  static const ui::Class both("StateAndViewStateObserver", ui::Object::RootClass(),
                              {{ui::Selector(UI::kOnCommandStateChanged), "v@:@", &OnState},
                               {ui::Selector(UI::kOnViewStateCommandStateChanged), "v@:@", &OnViewState}});
  return withViewState ? &both : &stateOnly;
}

// Never destroyed: the global manager keeps its commands until the
// command set is unloaded, after the program's statics are gone.
std::map<std::string, std::unique_ptr<ui::Class>>& Classes() {
  static auto* classes = new std::map<std::string, std::unique_ptr<ui::Class>>();
  return *classes;
}
std::map<const ui::Class*, bool>& Dominating() {
  static auto* dominating = new std::map<const ui::Class*, bool>();
  return *dominating;
}

}  // namespace

ui::Ref<Observer> Observer::Make(bool withViewState) {
  return ui::Ref<Observer>::Adopt(new Observer(ObserverClass(withViewState)));
}

std::vector<double> Observer::Numbers() const {
  std::vector<double> out;
  // Null states fail the cast and ranges fail the variant check: states of null, 2 and a range
  // give {2}.
  for (const auto& s : states)
    if (auto* v = dynamic_cast<pk::Value*>(s.get()); v && std::holds_alternative<double>(v->Get()))
      out.push_back(v->NumberValue());
  return out;
}

std::vector<pk::Range> Observer::Ranges() const {
  std::vector<pk::Range> out;
  for (const auto& s : states)
    if (auto* v = dynamic_cast<pk::Value*>(s.get()); v && std::holds_alternative<pk::Range>(v->Get()))
      out.push_back(v->RangeValue());
  return out;
}

size_t Observer::NullStates() const {
  size_t n = 0;
  for (const auto& s : states) n += s ? 0 : 1;
  return n;
}

std::vector<std::string>& Log() {
  static auto* log = new std::vector<std::string>();
  return *log;
}

std::string NameOf(const ui::Object* command) { return command ? command->GetClass()->Name() : "null"; }

void Recorder::InitializeWithContext(const UI::CommandInitializeContext* c, UI::CommandManagerMac* parent) {
  CommandBaseMac::InitializeWithContext(c, parent);
  context = c;
  // Tells an initialisation with a null context from none at all; context is null in both cases.
  sawContext = true;
  Initialize();
}
void Recorder::Initialize() {
  CommandBaseMac::Initialize();
  // Read once per initialisation, so a later RecorderClass call with another flag reaches only
  // commands initialised after it.
  dominating = Dominating()[GetClass()];
  Log().push_back(NameOf(this) + ":initialize");
}
void Recorder::Deinitialize() { Log().push_back(NameOf(this) + ":deinitialize"); }
ui::Ref<ui::Object> Recorder::ExecuteCommandWithParam(void* param) {
  lastParam = param;
  // Runs before the log line: a run nested in the action logs first, and an action that throws
  // leaves no ":run" line.
  if (action) action(*this);
  Log().push_back(NameOf(this) + ":run");
  return ui::Ref<ui::Object>(pk::Value::WithNumber(1).get());
}
void Recorder::OnCommandExecutingFinished(UI::CommandMac* finished) {
  Log().push_back(NameOf(this) + ":finished " + NameOf(finished));
  if (onFinished) onFinished(*this);
}

const ui::Class* RecorderClass(const std::string& name, bool dominating) {
  auto& slot = Classes()[name];
  if (!slot) {
    slot = std::make_unique<ui::Class>(name, UI::CommandBaseMac::BaseClass(), std::vector<ui::Method>{});
    const ui::Class* cls = slot.get();
    // The factory keeps the raw class pointer; it stays valid because the map's entries are
    // neither erased nor replaced.
    pk::ClassRegistry::Shared().Register(cls, [cls] { return ui::Ref<ui::Object>::Adopt(new Recorder(cls)); });
  }
  // Set on each call, even for a class that exists: asking again without the flag makes it
  // non-dominating.
  Dominating()[slot.get()] = dominating;
  return slot.get();
}

std::string PagesPdf(const std::string& name, int pages, double w, double h) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const std::string content = "0.5 g 10 10 50 50 re f";
  for (int i = 0; i < pages; ++i) {
    // Objects 1 and 2 are the catalog and the page tree, then each page is followed by its
    // contents. Two pages take 3 and 5, with contents in 4 and 6.
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    std::ostringstream box;
    box << "[0 0 " << w << " " << h << "]";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() + " /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  // The slot was reserved at the start because the list of kids is complete only now.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return wkt::WriteFile(name, wkt::WritePdf(objects));
}

}  // namespace cst

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
