// Controls that translate themselves, with a two-language test localizer;
// the link field's cursor, action and underline.
#include <gtest/gtest.h>

#include <map>

#include "pk/Foundation.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/LocalizedControls.h"
#include "ui/TabBarPanel.h"

namespace {

// English or French; a key of "boom" raises the platform's exception.
struct TwoLanguages : UI::UiLocalizer {
  // Read at each lookup. Flipping it changes no control by itself; a control shows the other
  // language once it asks again.
  bool french = false;
  // Every key asked for, in order, including those without a text and the one that throws, since
  // the key is noted before anything else happens.
  std::vector<std::string> asked;
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    asked.push_back(key);
    if (key == "boom") throw pk::Exception("NSInternalInconsistencyException", "boom");
    // The empty key has a text of its own, so a control that asks with an empty key can be told
    // from one that doesn't ask or finds no text.
    static const std::map<std::string, std::pair<std::u16string, std::u16string>> texts{
        {"Open", {u"Open", u"Ouvrir"}}, {"", {u"(empty key)", u"(clé vide)"}}, {"Link", {u"Website", u"Site"}}};
    auto it = texts.find(key);
    // No value means that the key is unknown, which is different from an empty text.
    if (it == texts.end()) return std::nullopt;
    return french ? it->second.second : it->second.first;
  }
};

// Installs a plain pointer, so the localizer must outlive this guard. The tests declare the
// localizer first, and the guard then removes it before it is destroyed.
struct UseLocalizer {
  explicit UseLocalizer(UI::UiLocalizer* l) { UI::SetUiLocalizer(l); }
  ~UseLocalizer() { UI::SetUiLocalizer(nullptr); }
};

TEST(LocalizedControls, ButtonsAndToolbarItemsTranslateByTheirIdentifiers) {
  TwoLanguages lang;
  UseLocalizer use(&lang);
  struct Case {
    std::string identifier;
    std::u16string english, french;
  };
  // A button drops the suffix from "_duplicate" on: "Open_duplicate2" asks for "Open", and
  // "_duplicate" for the empty key. With an empty identifier or an unknown key the title from the
  // file stays. An exception leaves the title blank.
  const Case buttons[] = {
      {"Open", u"Open", u"Ouvrir"},
      {"Open_duplicate2", u"Open", u"Ouvrir"},
      {"_duplicate", u"(empty key)", u"(clé vide)"},
      {"", u"from file", u"from file"},
      {"NoText", u"from file", u"from file"},
      {"boom", u"", u""},
  };
  for (const Case& k : buttons) {
    SCOPED_TRACE(k.identifier);
    lang.french = false;
    // The title is checked without a call to localize, so FromInterface must already have
    // translated it.
    auto b = UI::CustomNSButton::FromInterface({{0, 0}, {80, 24}}, k.identifier, u"from file");
    EXPECT_EQ(b->Title(), k.english);
    lang.french = true;
    if (k.identifier == "boom") {
      EXPECT_EQ(b->getLocalizingIdentifier(), u"") << "the exception is caught";
    }
    b->localize();
    EXPECT_EQ(b->Title(), k.french);
  }
  // Forgets the buttons' lookups, so that the comparison below sees the toolbar item's alone.
  lang.asked.clear();
  lang.french = false;
  auto item = UI::CustomNSToolbarItem::FromInterface("Open_duplicate2");
  EXPECT_EQ(lang.asked, (std::vector<std::string>{"Open_duplicate2"})) << "an item asks for its whole identifier";
  auto open = UI::CustomNSToolbarItem::FromInterface("Open");
  EXPECT_EQ(open->Label(), u"Open");
  // The item keeps its label until localize asks the localizer again.
  lang.french = true;
  open->localize();
  EXPECT_EQ(open->Label(), u"Ouvrir");
  auto boom = UI::CustomNSToolbarItem::FromInterface("boom");
  EXPECT_EQ(boom->Label(), u"") << "left as it was";
}

TEST(LocalizedControls, TabTitlesFollowTheLanguageOnACommandChange) {
  TwoLanguages lang;
  UseLocalizer use(&lang);
  auto panel = ui::Ref<UI::TabBarPanel>::Adopt(new UI::TabBarPanel({{0, 0}, {400, 100}}));
  panel->initialize();
  panel->setTabBarPanelHeight(100);
  UI::TabBarButton* tab = panel->addTabBarButtonWithCaptionID("Open", nullptr, nullptr);
  EXPECT_EQ(tab->Title(), u"Open");
  lang.french = true;
  // The tab is not told directly. The panel's handler for command changes must pass the new
  // language on to its buttons.
  panel->onCommandStateChangedEventHandler();
  EXPECT_EQ(tab->Title(), u"Ouvrir");
}

// Counts the link's action and keeps its argument.
struct Target : pk::Responder {
  // Stays 0 until the link's action reaches this object, so a wrong selector or a lost call shows.
  int calls = 0;
  ui::Object* sender = nullptr;
  bool RespondsToAction(const ui::Selector& a) const override { return a.Name() == "openLink:"; }
  bool TryToPerform(const ui::Selector& a, ui::Object* s) override {
    // Returning false says that the action was not handled; sender and count then stay as they
    // were.
    if (a.Name() != "openLink:") return false;
    ++calls;
    sender = s;
    return true;
  }
};

TEST(LinkTextField, CursorOnTheSuperviewActionWithTheTargetAndUnderline) {
  TwoLanguages lang;
  UseLocalizer use(&lang);
  auto window = pk::Window::Create({{100, 100}, {300, 200}});
  auto host = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {300, 200}}));
  window->SetContentView(host.get());
  auto link = ui::Ref<UI::LinkTextField>::Adopt(new UI::LinkTextField({{20, 30}, {120, 20}}));
  host->AddSubview(link.get());
  EXPECT_TRUE(link->AcceptsFirstResponder());
  EXPECT_TRUE(link->AcceptsFirstMouse(pk::Event{}));

  // Empties the list, so that the single entry below must come from the next call.
  host->DiscardCursorRects();
  link->ResetCursorRects();
  ASSERT_EQ(host->CursorRects().size(), 1u);
  // The area is recorded on the superview, so it is the link's frame in the superview's
  // coordinates, {20, 30} with size 120 by 20, and not bounds that start at zero.
  EXPECT_EQ(host->CursorRects()[0].rect, link->Frame());
  EXPECT_EQ(host->CursorRects()[0].kind, pk::CursorKind::PointingHand);

  link->MouseUp(pk::Event{});  // no target: nothing
  auto target = ui::Ref<Target>::Adopt(new Target());
  link->SetTarget(target.get());
  link->SetAction(ui::Selector("openLink:"));
  link->MouseUp(pk::Event{});
  EXPECT_EQ(target->calls, 1);
  // The usual sender would be the control itself. Code that handles this action gets the target
  // and can't reach the link through the argument.
  EXPECT_EQ(target->sender, target.get()) << "the target is the argument";

  // Setting the identifier alone neither translates nor underlines. Both come with localize.
  link->SetIdentifier("Link");
  EXPECT_FALSE(link->IsUnderlined());
  link->localize();
  EXPECT_EQ(link->StringValue(), u"Website");
  EXPECT_TRUE(link->IsUnderlined());
  window->Close();
}

}  // namespace
