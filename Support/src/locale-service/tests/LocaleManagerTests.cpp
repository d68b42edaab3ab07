// The "LocaleManager" service reached through the providers, each scenario
// in a bundle of its own (see LocaleBundle.h).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LocaleBundle.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/settings/settings.h"

using locale_bundle::InChild;
using locale_bundle::RunCurrentTestInBundle;

namespace {

// The expectation only records a null result, since a fatal assertion cannot be used in a function
// that returns a value. Each test therefore asserts the pointer again before using it.
SODetails::BasicServiceObjectPtr<LocaleManager> Manager() {
  auto m = SP::GetServiceAs<LocaleManager>("LocaleManager");
  EXPECT_TRUE(m);
  return m;
}

// The exception a call raises: code and message, or code 0.
struct Raised {
  int code = 0;
  std::wstring message;
  std::string function;
};
// Only ServiceObjectException is caught here; other exceptions pass through. The call's return
// value is dropped, so a failure that is returned instead of raised also shows as code 0.
Raised RaisedBy(const std::function<void()>& call) {
  Raised r;
  try {
    call();
  } catch (const ServiceObjectException& e) {
    r = {e.GetCode(), e.GetMessage(), e.GetFunction()};
  }
  return r;
}

// Counts the locale-changed notifications and keeps the last payload.
struct ChangeListener {
  int count = 0;
  const void* payload = nullptr;
  ServiceObject* sender = nullptr;
  // The callback writes the fields above through `this`, so a listener must stay where it was
  // built. As the last member, the responder is constructed after those fields and destroyed
  // before them.
  ns::DirectResponder<> responder{SL::AtomOf(kLocaleChangedNotification),
                                  [this](SODetails::BasicServiceObjectPtr<ServiceObject> from, void* data, bool*) {
                                    ++count;
                                    payload = data;
                                    sender = from.get();
                                  }};
};

std::vector<std::string> Ids(const _LocaleInfo* list, unsigned count) {
  std::vector<std::string> ids;
  for (unsigned i = 0; i < count; ++i) ids.push_back(list[i].LangID);
  return ids;
}

// Of the seven folders, three languages are expected in the list: fr, de and en. The second de and
// the numeric, malformed and undescribed entries must not show up there.
TEST(LocaleManager, DiscoveryOrderDuplicatesAndSwitching) {
  if (!InChild()) {
    return RunCurrentTestInBundle({{"1-fr", "fr", ""},
                                    {"2-de", "de", "de"},
                                    {"3-en", "en", ""},
                                    {"4-de-again", "de-again", ""},
                                    {"5-numeric", "numeric", ""},
                                    {"6-malformed", "malformed", ""},
                                    {"7-no-description", "", "de"}});
  }
  auto m = Manager();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->so_size, 13 * sizeof(void*));
  ChangeListener listener;

  const _LocaleInfo* current = nullptr;
  // Code 2 means no locale has been chosen yet, even though the folders are there: the switch just
  // below succeeds.
  EXPECT_EQ(RaisedBy([&] { m->GetCurrentLocale(&current); }).code, 2);

  const _LocaleInfo* switched = nullptr;
  EXPECT_EQ(m->SetCurrentLocale("de", &switched), 0);
  ASSERT_NE(switched, nullptr);
  EXPECT_STREQ(switched->LangName, "German");  // the first folder with the id wins
  EXPECT_EQ(listener.count, 1);
  // Pointer equality, not equal text: the notification carries the very record handed to the
  // caller.
  EXPECT_EQ(listener.payload, switched);
  EXPECT_EQ(listener.sender, static_cast<ServiceObject*>(m.get()));

  // The list puts the current language and English first, once built.
  const _LocaleInfo* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(m->EnumLocalies(&list, &count), 0);
  // Folder order would give fr, de, en. With de current, en still leads, de follows and fr comes
  // last.
  EXPECT_EQ(Ids(list, count), (std::vector<std::string>{"en", "de", "fr"}));
  // Entry list[count], index 3 here, lies past the counted ones and must be all null, so the list
  // can also be walked up to a null LangID.
  const _LocaleInfo closing = list[count];
  EXPECT_TRUE(!closing.LangID && !closing.LangName && !closing.LangNameNative && !closing.CountryID &&
              !closing.CountryName && !closing.CountryNameNative && !closing.Encoding && !closing.Reserved);
  EXPECT_STREQ(list[2].LangNameNative, L"Fran\u00e7ais");

  // The same id again: nothing happens.
  const _LocaleInfo* untouched = reinterpret_cast<const _LocaleInfo*>(0x1);
  EXPECT_EQ(m->SetCurrentLocale("de", &untouched), 0);
  // The marker 0x1 is never dereferenced. Finding it unchanged shows that the call did not write
  // its out parameter at all, not even with the current record.
  EXPECT_EQ(untouched, reinterpret_cast<const _LocaleInfo*>(0x1));
  EXPECT_EQ(listener.count, 1);

  const Raised unknown = RaisedBy([&] { m->SetCurrentLocale("xx", &untouched); });
  EXPECT_EQ(unknown.code, 8);
  EXPECT_EQ(unknown.message, L"Fail to set locale. \"xx\" locale does not found");
  EXPECT_EQ(unknown.function, "SetCurrentLocale");
  const Raised numeric = RaisedBy([&] { m->SetCurrentLocale("5", nullptr); });
  EXPECT_EQ(numeric.code, 8);
  // Two refused switches must leave both the current record and the notification count as they
  // were.
  ASSERT_EQ(m->GetCurrentLocale(&current), 0);
  EXPECT_EQ(current, switched);
  EXPECT_EQ(listener.count, 1);

  const Raised query = RaisedBy([&] { m->GetLocaleInfo("xx", &current); });
  EXPECT_EQ(query.code, 8);
  EXPECT_EQ(query.message, L"Fail to query locale information. \"xx\" locale does not found");
  EXPECT_EQ(query.function, "GetLocaleInfo");
  // An empty or null argument gives code 3, while a well-formed id that no folder has gives 8.
  EXPECT_EQ(RaisedBy([&] { m->GetLocaleInfo("", &current); }).code, 3);
  EXPECT_EQ(RaisedBy([&] { m->SetCurrentLocale("", nullptr); }).code, 3);
  EXPECT_EQ(RaisedBy([&] { m->SetCurrentLocale(nullptr, nullptr); }).code, 3);
  EXPECT_EQ(RaisedBy([&] { m->EnumLocalies(nullptr, &count); }).code, 3);

  const _LocaleInfo* fr = nullptr;
  ASSERT_EQ(m->GetLocaleInfo("fr", &fr), 0);
  EXPECT_STREQ(fr->CountryName, "France");
  EXPECT_STREQ(fr->CountryNameNative, L"France");
  EXPECT_EQ(m->SetCurrentLocale("fr", &switched), 0);
  // The record queried before the switch is the one the switch returns, so its address stays the
  // same when it becomes current.
  EXPECT_EQ(switched, fr);
  EXPECT_EQ(listener.count, 2);
  EXPECT_EQ(listener.payload, fr);

  // A later switch leaves the built list as it was.
  ASSERT_EQ(m->EnumLocalies(&list, &count), 0);
  EXPECT_EQ(Ids(list, count), (std::vector<std::string>{"en", "de", "fr"}));
}

TEST(LocaleManager, WithoutLocalizationFolder) {
  if (!InChild()) return RunCurrentTestInBundle({}, false);
  auto m = Manager();
  ASSERT_TRUE(m);
  const _LocaleInfo* info = nullptr;
  unsigned count = 0;
  // All four raise code 2, even the two that take an id: an unknown id gives 8 only when there are
  // folders to search.
  for (auto call : std::vector<std::function<void()>>{[&] { m->SetCurrentLocale("en", &info); },
                                                      [&] { m->GetLocaleInfo("en", &info); },
                                                      [&] { m->EnumLocalies(&info, &count); },
                                                      [&] { m->GetCurrentLocale(&info); }})
    EXPECT_EQ(RaisedBy(call).code, 2);
  const wchar_t* out = nullptr;
  const wchar_t* id = L"Open";
  // Translation does not depend on the folder: it succeeds and returns the caller's own pointer.
  EXPECT_EQ(m->TranslateW1(&out, id), 0);
  EXPECT_EQ(out, id);
}

TEST(LocaleManager, TranslationsPluralFormsAndFallbacks) {
  if (!InChild()) {
    return RunCurrentTestInBundle({{"de", "de", "de"},
                                    {"fr", "fr", "(empty)"},
                                    {"pl", "pl", "pl"},
                                    {"np", "noplural", "noplural"},
                                    {"nc", "nocharset", "nocharset"},
                                    {"en", "en", ""}});
  }
  auto m = Manager();
  ASSERT_TRUE(m);
  const wchar_t* out = nullptr;
  const wchar_t* open = L"Open";
  const wchar_t* page = L"%d page";
  const wchar_t* pages = L"%d pages";

  // Before any switch the ids come back as they were given.
  EXPECT_EQ(m->TranslateW1(&out, open), 0);
  EXPECT_EQ(out, open);
  EXPECT_EQ(m->TranslateW3(&out, page, pages, 2), 0);
  // Even for 2 the singular comes back while no locale is set. After a switch, a missing entry
  // gives the plural for 2 instead.
  EXPECT_EQ(out, page);
  // A null out pointer, context or plural is rejected with code 3 even though no catalogue is in
  // use yet.
  EXPECT_EQ(RaisedBy([&] { m->TranslateW1(nullptr, open); }).code, 3);
  EXPECT_EQ(RaisedBy([&] { m->TranslateW2(&out, nullptr, open); }).code, 3);
  EXPECT_EQ(RaisedBy([&] { m->TranslateW3(&out, page, nullptr, 1); }).code, 3);

  ASSERT_EQ(m->SetCurrentLocale("de", nullptr), 0);
  // Both helpers copy the result at once and drop the return code, so they compare text. Cases
  // about pointer identity call the method directly.
  const auto W1 = [&](const wchar_t* id) {
    m->TranslateW1(&out, id);
    return std::wstring(out);
  };
  const auto W3 = [&](const wchar_t* id, const wchar_t* plural, int n) {
    m->TranslateW3(&out, id, plural, n);
    return std::wstring(out);
  };
  EXPECT_EQ(W1(open), L"\u00d6ffnen");
  EXPECT_EQ(m->TranslateW2(&out, L"Menu", open), 0);
  // The context selects a separate entry for the same id: with "Menu" the text ends in an
  // ellipsis, without a context it does not.
  EXPECT_EQ(std::wstring(out), L"\u00d6ffnen\u2026");
  EXPECT_EQ(W3(page, pages, 1), L"%d Seite");
  EXPECT_EQ(W3(page, pages, 0), L"%d Seiten");
  EXPECT_EQ(W3(page, pages, 7), L"%d Seiten");
  EXPECT_EQ(m->TranslateW4(&out, L"Print", L"%d copy", L"%d copies", 3), 0);
  EXPECT_EQ(std::wstring(out), L"%d Kopien");
  // Not in the catalogue: the singular for 1, else the plural.
  EXPECT_EQ(W3(L"%d row", L"%d rows", 1), L"%d row");
  EXPECT_EQ(W3(L"%d row", L"%d rows", 0), L"%d rows");
  EXPECT_EQ(W3(L"%d row", L"%d rows", 2), L"%d rows");
  const wchar_t* missing = L"Not translated";
  m->TranslateW1(&out, missing);
  // A missing id comes back as the caller's own pointer, not as a copy.
  EXPECT_EQ(out, missing);
  const wchar_t* empty = L"";
  m->TranslateW1(&out, empty);
  EXPECT_STREQ(out, L"");
  // In a mo catalogue the empty id is the key of the header entry. The result must be empty text,
  // neither that header nor the pointer passed in.
  EXPECT_NE(out, empty);
  // A context the catalogue lacks finds nothing.
  m->TranslateW2(&out, L"Toolbar", open);
  EXPECT_EQ(out, open);
  // The narrow variants read the same catalogue.
  const char* narrow = nullptr;
  EXPECT_EQ(m->TranslateA1(&narrow, "Open"), 0);
  EXPECT_STREQ(narrow, "\xC3\x96" "ffnen");
  EXPECT_EQ(m->TranslateA3(&narrow, "%d row", "%d rows", 5), 0);
  EXPECT_STREQ(narrow, "%d rows");

  // The catalogue's own rule picks among three forms.
  ASSERT_EQ(m->SetCurrentLocale("pl", nullptr), 0);
  EXPECT_EQ(W3(L"%d file", L"%d files", 1), L"%d plik");
  EXPECT_EQ(W3(L"%d file", L"%d files", 3), L"%d pliki");
  EXPECT_EQ(W3(L"%d file", L"%d files", 5), L"%d plik\u00f3w");
  // Polish uses this form for numbers ending in 2 to 4, except 12 to 14: so 3 and 22 share it,
  // while 12 takes the same form as 5.
  EXPECT_EQ(W3(L"%d file", L"%d files", 22), L"%d pliki");
  EXPECT_EQ(W3(L"%d file", L"%d files", 12), L"%d plik\u00f3w");
  // This catalogue lacks the id, and the German text must not linger after the switch.
  EXPECT_EQ(W1(open), L"Open");

  // Without a rule: the first form for 1, the second otherwise.
  ASSERT_EQ(m->SetCurrentLocale("np", nullptr), 0);
  EXPECT_EQ(W3(page, pages, 1), L"first form");
  EXPECT_EQ(W3(page, pages, 2), L"second form");
  EXPECT_EQ(W3(page, pages, 0), L"second form");

  // An empty catalogue, or none: the locale is current and translates nothing.
  ASSERT_EQ(m->SetCurrentLocale("fr", nullptr), 0);
  EXPECT_EQ(W1(open), L"Open");
  ASSERT_EQ(m->SetCurrentLocale("en", nullptr), 0);
  // The locale has no catalogue, yet the plural is chosen for 2, unlike before the first switch.
  EXPECT_EQ(W3(page, pages, 2), L"%d pages");

  // A catalogue without a charset is refused and the previous locale stays.
  try {
    m->SetCurrentLocale("nc", nullptr);
    // Without this line a call that returned normally would let the test pass.
    ADD_FAILURE() << "a catalogue without a charset was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid mo-format, encoding is not specified");
  }
  const _LocaleInfo* current = nullptr;
  ASSERT_EQ(m->GetCurrentLocale(&current), 0);
  EXPECT_STREQ(current->LangID, "en");
}

TEST(LocaleManager, StoredChoice) {
  if (!InChild()) return RunCurrentTestInBundle({{"en", "en", ""}});
  auto m = Manager();
  ASSERT_TRUE(m);
  unsigned size = 77;
  EXPECT_EQ(m->LoadLocaleNameOption(nullptr, &size), 0);
  EXPECT_EQ(size, 77u);  // nothing stored
  EXPECT_EQ(RaisedBy([&] { m->LoadLocaleNameOption(nullptr, nullptr); }).code, 3);

  // The bundle has only en, so loading returns the stored name without requiring a matching
  // locale.
  Settings::UserSettings()->ValueString(L"locale", L"fr");
  wchar_t buffer[32];
  // The filler makes every write visible: the call must set all 32 places, two letters and then 30
  // zeros, and leave size at the capacity.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  size = 32;
  EXPECT_EQ(m->LoadLocaleNameOption(buffer, &size), 0);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(std::wstring(buffer, 32), std::wstring(L"fr") + std::wstring(30, L'\0'));
  // Size 0 asks for the length: 2, with no terminator counted.
  size = 0;
  EXPECT_EQ(m->LoadLocaleNameOption(buffer, &size), 0);
  EXPECT_EQ(size, 2u);
  size = 1;
  // Too small a buffer is reported by the returned 10, not by an exception, and size then holds
  // the length needed.
  EXPECT_EQ(m->LoadLocaleNameOption(buffer, &size), 10);
  EXPECT_EQ(size, 2u);
  wchar_t exact[2] = {L'#', L'#'};
  // Two places are enough for "fr", and no terminator is written then, so a reader must go by the
  // size.
  size = 2;
  EXPECT_EQ(m->LoadLocaleNameOption(exact, &size), 0);
  EXPECT_EQ(std::wstring(exact, 2), L"fr");
}

TEST(LocaleManager, TranslatingWhileAnotherThreadSwitches) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}, {"pl", "pl", "pl"}});
  auto m = Manager();
  ASSERT_TRUE(m);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // A translation read just before a switch is still readable after it.
      const std::wstring own = L"missing " + std::to_wstring(t);
      while (!stop) {
        const wchar_t* out = nullptr;
        m->TranslateW1(&out, L"Open");
        const std::wstring open(out);
        // Two answers are valid: the German text, or the id itself, which pl gives because it has
        // no entry for it.
        if (open != L"Open" && open != L"\u00d6ffnen") ++wrong;
        // Each thread asks for an id of its own, so a result belonging to another thread would be
        // noticed. With 1 a missing entry gives the singular.
        m->TranslateW3(&out, own.c_str(), L"plural", 1);
        if (std::wstring(out) != own) ++wrong;
      }
    });
  }
  // Even rounds pick de and odd ones pl, so every call is a real switch; repeating the current id
  // would do nothing.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(m->SetCurrentLocale(i % 2 ? "pl" : "de", nullptr), 0);
  // The readers loop until this is set, so it has to come before the joins.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
