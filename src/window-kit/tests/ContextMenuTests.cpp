// Context menus: the registration service's factories by atom, and the
// scroll view building each menu once and popping it up where the document
// view asks.
#include <gtest/gtest.h>

#include "WindowKitTestSupport.h"
#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui/ContextMenus.h"
#include "ui/LocalizedControls.h"

namespace {

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

// The items' target: records the choices.
class Chooser : public pk::Responder {
 public:
  std::vector<std::string> chosen;
  bool RespondsToAction(const ui::Selector& a) const override { return a.Name() == "one:" || a.Name() == "two:"; }
  bool TryToPerform(const ui::Selector& a, ui::Object*) override {
    if (!RespondsToAction(a)) return false;
    chosen.push_back(a.Name());
    return true;
  }
};

Chooser& TheChooser() {
  static Chooser* chooser = new Chooser();
  return *chooser;
}

// Builds a two-item menu (or, with `empty`, nothing) and counts the calls;
// `*gone` is set when the factory ends.
class TestFactory : public SOImpl::CppContextMenuFactoryBase<TestFactory> {
 public:
  int calls = 0;
  bool empty = false;
  bool* gone = nullptr;
  ~TestFactory() {
    if (gone) *gone = true;
  }
  int32_t CreateCtxMenu(void* view, UI::ContextMenuInstanceWrapper* wrapper) {
    if (!view || !wrapper || !wrapper->menu) return 3;
    ++calls;
    if (empty) return 0;
    ui::Ref<pk::Menu> menu = pk::Menu::Create();
    for (auto [title, action] : {std::pair{u"One", "one:"}, std::pair{u"Two", "two:"}})
      menu->AddItemWithTitle(title, ui::Selector(action), u"")->SetTarget(&TheChooser());
    *wrapper->menu = menu.Detach();
    return 0;
  }
  int32_t GetStructure(UI::_ContextMenuStructure** out) { return out ? 0 : 3; }
};

Ptr<ContextMenuRegistration> Registration() {
  return SP::GetServiceAs<ContextMenuRegistration>("ContextMenuRegistration");
}

TestFactory* Impl(const Ptr<ServiceObject>& f) { return static_cast<TestFactory*>(f.get()); }

TEST(ContextMenuRegistration, OneFactoryPerAtomHeldUntilReplacedOrRemoved) {
  auto registration = Registration();
  ASSERT_TRUE(registration);
  // The same object serves the process.
  EXPECT_EQ(registration.get(), Registration().get());
  const uint32_t atom = SL::AtomOf("RegistrationTestMenu");
  EXPECT_FALSE(UI::GetCtxtMenuFactory(atom));
  EXPECT_NO_THROW(registration->RemoveFactory(atom));
  EXPECT_THROW(registration->AddFactory(atom, nullptr), ServiceObjectException);

  bool firstGone = false;
  {
    auto first = TestFactory::CreateInstance();
    Impl(first)->gone = &firstGone;
    registration->AddFactory(atom, static_cast<ContextMenuFactory*>(first.get()));
  }
  EXPECT_FALSE(firstGone);
  auto found = UI::GetCtxtMenuFactory(atom);
  ASSERT_TRUE(found);
  found = {};
  // A second registration replaces the first, which loses its reference.
  auto second = TestFactory::CreateInstance();
  registration->AddFactory(atom, static_cast<ContextMenuFactory*>(second.get()));
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(static_cast<ServiceObject*>(UI::GetCtxtMenuFactory(atom).get()), second.get());
  registration->RemoveFactory(atom);
  EXPECT_FALSE(UI::GetCtxtMenuFactory(atom));
}

TEST(ContextMenuRegistration, TheScrollViewBuildsAMenuOncePerAtomAndPopsItUpInsideItself) {
  wkt::Host host({600, 500});
  ASSERT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  host.Settle();
  auto registration = Registration();
  ASSERT_TRUE(registration);
  const uint32_t atom = SL::AtomOf("ScrollViewTestMenu");
  const uint32_t emptyAtom = SL::AtomOf("ScrollViewEmptyMenu");
  auto factory = TestFactory::CreateInstance();
  auto empty = TestFactory::CreateInstance();
  Impl(empty)->empty = true;
  registration->AddFactory(atom, static_cast<ContextMenuFactory*>(factory.get()));
  registration->AddFactory(emptyAtom, static_cast<ContextMenuFactory*>(empty.get()));
  auto view = host.render->GetDocumentViewWeak();
  ASSERT_TRUE(view);

  const SLPointI at{120, 80};
  view->ShowContextMenu(atom, &at, 0);
  pk::test::RunUntilIdle();
  EXPECT_EQ(pk::test::ShownMenuItems(), (std::vector<std::string>{"One", "Two"}));
  // The document view's origin is the top left, the view's the bottom left.
  EXPECT_EQ(host.scroll->LastContextMenuPoint().x, 120);
  EXPECT_EQ(host.scroll->LastContextMenuPoint().y, 500 - 80);
  EXPECT_TRUE(pk::test::ChooseShownMenuItem("One"));
  const SLPointI again{300, 200};
  view->ShowContextMenu(atom, &again, 0);
  pk::test::RunUntilIdle();
  EXPECT_EQ(Impl(factory)->calls, 1);
  EXPECT_EQ(host.scroll->LastContextMenuPoint().y, 500 - 200);
  EXPECT_TRUE(pk::test::ChooseShownMenuItem("Two"));
  pk::test::RunUntilIdle();
  EXPECT_EQ(TheChooser().chosen, (std::vector<std::string>{"one:", "two:"}));

  // Below or right of the view: nothing shows.
  for (const SLPointI& outside : {SLPointI{100, 501}, SLPointI{601, 100}}) {
    view->ShowContextMenu(atom, &outside, 0);
    pk::test::RunUntilIdle();
    EXPECT_TRUE(pk::test::ShownMenuItems().empty()) << outside.x << "," << outside.y;
  }
  EXPECT_EQ(host.scroll->LastContextMenuPoint().y, 500 - 200);
  // A factory that builds nothing shows nothing and is asked again; an
  // atom without a factory shows nothing.
  view->ShowContextMenu(emptyAtom, &at, 0);
  view->ShowContextMenu(emptyAtom, &at, 0);
  view->ShowContextMenu(SL::AtomOf("NobodysMenu"), &at, 0);
  pk::test::RunUntilIdle();
  EXPECT_EQ(Impl(empty)->calls, 2);
  EXPECT_TRUE(pk::test::ShownMenuItems().empty());
  registration->RemoveFactory(atom);
  registration->RemoveFactory(emptyAtom);
}

}  // namespace
