// The "LocaleManager" service over gettext catalogues read by boost.locale.
#include <algorithm>
#include <atomic>
#include <boost/locale/encoding.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/localization_backend.hpp>
#include <boost/locale/message.hpp>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <locale>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "LocaleConfig.h"
#include "service-common/module_entry.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/settings.h"

namespace fs = std::filesystem;
using localization::LocaleConfig;

namespace {

// The message id of a lookup that finds nothing, converted for the caller.
// One per thread: a text handed out stays valid until this thread's next
// unsuccessful lookup of the same width, never freed under another thread.
template <class CharT>
std::basic_string<CharT>& FallbackBuffer() {
  thread_local std::basic_string<CharT> buffer;
  return buffer;
}

template <class CharT>
const CharT* EmptyText() {
  static const CharT empty[1] = {0};
  return empty;
}

// The lookup of one message in `loc`, domain 0. A translation points into the
// loaded catalogue; otherwise the id (the plural id for a count other than 1)
// comes back, converted when the catalogue's keys need it.
template <class CharT>
const CharT* Extract(const std::locale& loc, const CharT* context, const CharT* id, const CharT* plural, int n) {
  // In a gettext catalogue the empty id is the key of the header entry, which must not come back
  // as a translation.
  if (!*id) return EmptyText<CharT>();
  using Facet = boost::locale::message_format<CharT>;
  // use_facet throws when the locale lacks the facet, hence the test first.
  const Facet* facet = std::has_facet<Facet>(loc) ? &std::use_facet<Facet>(loc) : nullptr;
  if (facet) {
    const CharT* found = plural ? facet->get(0, context, id, n) : facet->get(0, context, id);
    if (found) return found;
  }
  // With a plural given, a count of 1 returns the id, while 0 or 5 returns the plural id.
  const CharT* fallback = (plural && n != 1) ? plural : id;
  std::basic_string<CharT>& buffer = FallbackBuffer<CharT>();
  buffer = std::basic_string<CharT>();
  // When no conversion is needed, convert returns the pointer it was given and leaves the buffer
  // alone, so the result can be the caller's own text.
  if (facet) return facet->convert(fallback, buffer);
  if constexpr (sizeof(CharT) == 1) {
    buffer = fallback;
    return buffer.c_str();
  } else {
    // Without a facet a wide id is handed back as the same pointer and lives only as long as the
    // caller's text.
    return fallback;
  }
}

// Widens byte by byte through the global locale's ctype facet, giving one wide character per byte;
// it serves only the error text below.
std::wstring Widen(const char* id) {
  const std::string narrow(id);
  std::wstring wide(narrow.size(), L'\0');
  std::use_facet<std::ctype<wchar_t>>(std::locale()).widen(narrow.data(), narrow.data() + narrow.size(), wide.data());
  return wide;
}

// For "set locale" and the id "xx" the message reads: Fail to set locale. "xx" locale does not
// found.
[[noreturn]] void ThrowUnknown(const char* what, const char* id, const char* function, uint32_t line) {
  throw ServiceObjectException(SOResult::kNotFound, std::wstring(L"Fail to ") + Widen(what) + L". \"" + Widen(id) +
                                                        L"\" locale does not found",
                               function, "Support/src/locale-service/LocaleManager.cpp", line);
}

}  // namespace

// Serves locale records and translations from the folders under "localization". The folders are
// scanned once, on the first call that needs them, and the resulting configs stay in table_ for
// the life of the service, which keeps lent records valid. A switch of locale builds a new
// std::locale with message facets, and translations look texts up in it under lock_. Until the
// first successful switch a translation returns the id itself.
class LocaleManagerImpl : public SOImpl::CppLocaleManagerBase<LocaleManagerImpl> {
 public:
  int32_t GetLocaleInfo(const char* id, const _LocaleInfo** out) {
    InitLocalies();
    if (!id || !out) return SOResult::kInvalidArgument;
    // Reading table_ without the lock relies on InitLocalies having finished: nothing adds or
    // removes entries after the scan.
    if (table_.empty()) return SOResult::kFailed;
    if (!*id) return SOResult::kInvalidArgument;
    const _LocaleInfo* record = nullptr;
    {
      std::lock_guard lock(lock_);
      auto it = table_.find(id);
      // An unknown id is reported by an exception, not a result code; unwinding releases the lock
      // and `*out` is not written.
      if (it == table_.end()) ThrowUnknown("query locale information", id, "GetLocaleInfo", __LINE__);
      record = it->second->GetLocaleInformation();
    }
    *out = record;
    return SOResult::kOk;
  }

  int32_t EnumLocalies(const _LocaleInfo** out, unsigned* count) {
    InitLocalies();
    if (!out || !count) return SOResult::kInvalidArgument;
    if (table_.empty()) return SOResult::kFailed;
    std::lock_guard lock(lock_);
    // The list is built once and never rebuilt, so the array handed out stays valid, but its order
    // reflects the locale that was current at the first call.
    if (!list_built_) {
      std::vector<_LocaleInfo> list;
      const char* current = current_ ? current_->LangID.c_str() : nullptr;
      for (const LocaleConfig* config : order_) {
        // A description without LangID is still in the table, under the empty id, but is not
        // offered to clients.
        if (config->LangID.empty()) continue;
        // Copies the pointers only; the texts still belong to the config in table_.
        const _LocaleInfo record = *config->GetLocaleInformation();
        const bool preferred = (current && std::strncmp(record.LangID, current, 2) == 0) ||
                               std::strncmp(record.LangID, "en", 2) == 0;
        // Locales sharing their first two characters with the current one, and those starting with
        // "en", go to the front, the later ones ahead of the earlier. Scanning de, en, fr with fr
        // current gives de, then en de, then fr en de.
        if (preferred) list.insert(list.begin(), record);
        else list.push_back(record);
      }
      // A zeroed record ends the list and is left out of the count, so data() is usable even when
      // no locale was listed.
      list.push_back(_LocaleInfo{});
      list_ = std::move(list);
      list_built_ = true;
    }
    *out = list_.data();
    *count = static_cast<unsigned>(list_.size() - 1);
    return SOResult::kOk;
  }

  int32_t GetCurrentLocale(const _LocaleInfo** out) {
    if (!out) return SOResult::kInvalidArgument;
    std::lock_guard lock(lock_);
    // There is no current locale until SetCurrentLocale has succeeded once; this call does not
    // start the scan.
    if (!current_) return SOResult::kFailed;
    *out = current_->GetLocaleInformation();
    return SOResult::kOk;
  }

  int32_t SetCurrentLocale(const char* id, const _LocaleInfo** out) {
    InitLocalies();
    if (!id) return SOResult::kInvalidArgument;
    if (table_.empty()) return SOResult::kFailed;
    const _LocaleInfo* record = nullptr;
    {
      std::lock_guard lock(lock_);
      // Choosing the current locale again neither reloads the catalogue nor sends a notification.
      if (current_ && std::strncmp(id, current_->LangID.c_str(), 1024) == 0) return SOResult::kOk;
      if (!*id) return SOResult::kInvalidArgument;
      auto it = table_.find(id);
      if (it == table_.end()) ThrowUnknown("set locale", id, "SetCurrentLocale", __LINE__);
      SetLocaleNoLock(*it->second);
      record = current_->GetLocaleInformation();
    }
    if (out) *out = record;
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(kLocaleChangedNotification, &atom);
    // Sent after lock_ is released, so other threads can use the service while receivers run. The
    // record stays valid because its config is never removed.
    ns::Notify(atom, const_cast<_LocaleInfo*>(record), static_cast<LocaleManager*>(this));
    return SOResult::kOk;
  }

  // Variants 1 to 4: plain, with a context, plural, plural with a context.
  int32_t TranslateA1(const char** out, const char* id) { return Translate(out, kNone, id, kNone, 0); }
  int32_t TranslateA2(const char** out, const char* context, const char* id) {
    return Translate(out, Required(context), id, kNone, 0);
  }
  int32_t TranslateA3(const char** out, const char* id, const char* plural, int n) {
    return Translate(out, kNone, id, Required(plural), n);
  }
  int32_t TranslateA4(const char** out, const char* context, const char* id, const char* plural, int n) {
    return Translate(out, Required(context), id, Required(plural), n);
  }
  int32_t TranslateW1(const wchar_t** out, const wchar_t* id) { return Translate(out, kNone, id, kNone, 0); }
  int32_t TranslateW2(const wchar_t** out, const wchar_t* context, const wchar_t* id) {
    return Translate(out, Required(context), id, kNone, 0);
  }
  int32_t TranslateW3(const wchar_t** out, const wchar_t* id, const wchar_t* plural, int n) {
    return Translate(out, kNone, id, Required(plural), n);
  }
  int32_t TranslateW4(const wchar_t** out, const wchar_t* context, const wchar_t* id, const wchar_t* plural,
                      int n) {
    return Translate(out, Required(context), id, Required(plural), n);
  }

  // Sizes count wide characters without a terminating zero. For the value "fr_CA", a null buffer
  // or a size of 0 sets the size to 5; a size of 3 also sets it to 5 but returns kBufferTooSmall;
  // a size of 8 writes five characters and three zeros. With no stored value neither the buffer
  // nor the size is touched.
  int32_t LoadLocaleNameOption(wchar_t* buffer, unsigned* size) {
    if (!size) return SOResult::kInvalidArgument;
    std::wstring value;
    auto root = Settings::UserSettings();
    if (root && root->IsValueExists(L"locale")) value = root->ValueString(L"locale");
    if (value.empty()) return SOResult::kOk;
    const auto length = static_cast<unsigned>(value.size());
    if (!buffer || *size == 0) {
      *size = length;
      return SOResult::kOk;
    }
    if (*size < length) {
      *size = length;
      return SOResult::kBufferTooSmall;
    }
    std::fill(buffer, buffer + *size, L'\0');
    std::copy(value.begin(), value.end(), buffer);
    return SOResult::kOk;
  }

 private:
  // An optional argument of a variant (absent), or one it requires (which
  // must not be null).
  template <class CharT>
  struct Arg {
    const CharT* text;
    bool required;
  };
  // Its own type, nullptr_t, lets ToArg tell an absent argument from a required one that happens
  // to be null.
  static constexpr std::nullptr_t kNone = nullptr;
  template <class CharT>
  static Arg<CharT> Required(const CharT* text) {
    return {text, true};
  }

  // CharT is deduced from `out` and `id` alone, since kNone carries no character type. A required
  // argument that is null is refused here, before Lookup writes to `out`.
  template <class CharT, class Context, class Plural>
  int32_t Translate(const CharT** out, Context context_arg, const CharT* id, Plural plural_arg, int n) {
    const Arg<CharT> context = ToArg<CharT>(context_arg), plural = ToArg<CharT>(plural_arg);
    if (!out || !id || (context.required && !context.text) || (plural.required && !plural.text))
      return SOResult::kInvalidArgument;
    return Lookup(out, context.text, id, plural.text, n);
  }
  template <class CharT, class A>
  static Arg<CharT> ToArg(A a) {
    if constexpr (std::is_same_v<A, std::nullptr_t>) return {nullptr, false};
    else return a;
  }

  template <class CharT>
  int32_t Lookup(const CharT** out, const CharT* context, const CharT* id, const CharT* plural, int n) {
    *out = nullptr;
    if (has_messages_.load(std::memory_order_acquire)) {
      // Held during the whole lookup so that a switch cannot replace messages_ midway; the text
      // found outlives the lock because old catalogues are retired, not freed.
      std::lock_guard lock(lock_);
      if (messages_) *out = Extract<CharT>(*messages_, context, id, plural, n);
      if (*out) return SOResult::kOk;
    }
    *out = id;
    return SOResult::kOk;
  }

  void InitLocalies() {
    if (discovered_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(lock_);
    // Checked again under the lock, as another thread may have finished the scan while this one
    // waited.
    if (discovered_.load(std::memory_order_relaxed)) return;
    try {
      const fs::path root = fs::path(conv::w2a(PathHelper::GetResourcesDirectory())) / "localization";
      if (fs::exists(root)) {
        // Sorted, so that which of two folders with one LangID wins does not
        // depend on the file system.
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(root)) folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& folder : folders)
          if (fs::exists(folder) && fs::is_directory(folder)) LookIntoLangDir(folder);
      }
    } catch (const std::exception&) {
      // The locales found so far remain.
    }
    // Set even when the folder is missing or the scan failed, so the scan is never tried again.
    // The release store pairs with the acquire load above, making the filled table visible to
    // threads that skip the lock.
    discovered_.store(true, std::memory_order_release);
  }

  void LookIntoLangDir(const fs::path& folder) {
    // Caught per folder, so that one bad description does not end the scan of the rest.
    try {
      if (!fs::exists(folder / "info.json")) return;
      auto config = std::make_unique<LocaleConfig>(folder / "info.json");
      if (fs::exists(folder / "messages.mo")) config->SetCatalogPath(conv::a2w((folder / "messages.mo").string()));
      const std::string id = config->LangID;
      // The first folder in sorted order keeps the id; a later one with the same LangID is
      // dropped.
      if (table_.count(id)) return;
      // The pointer is taken before the move; moving the unique_ptr does not relocate the config,
      // so it stays good.
      order_.push_back(config.get());
      table_.emplace(id, std::move(config));
    } catch (const std::exception&) {
      // An unreadable or malformed description: not a locale.
    }
  }

  // The caller must hold lock_, and the config's LangID must be a key of table_, or the at() at
  // the end throws.
  void SetLocaleNoLock(const LocaleConfig& config) {
    // Changes the C locale of the whole process. A name the C library does not know leaves it as
    // it was, and the switch goes on.
    std::setlocale(LC_ALL, config.LangID.c_str());

    boost::locale::gnu_gettext::messages_info info;
    info.language = config.LangID;
    info.country = config.CountryID;
    info.encoding = config.Encoding;
    info.paths.push_back(std::string());
    // The only domain, hence number 0, the one Extract asks for.
    info.domains.push_back(boost::locale::gnu_gettext::messages_info::domain("OrloPDF"));
    // Whatever file name is asked for, the answer is the folder's catalogue.
    info.callback = [copy = config](const std::string&, const std::string&) {
      // An empty result tells Boost.Locale that there is no catalogue, and lookups then fall back
      // to the ids.
      std::vector<char> bytes;
      copy.LoadCatalog(bytes);
      return bytes;
    };

    // global() returns a copy, so selecting a backend here does not change the process-wide
    // manager.
    auto backends = boost::locale::localization_backend_manager::global();
    backends.select("posix");
    boost::locale::generator generator(backends);
    const std::locale generated = generator(config.LangID);
    // Kept in a local until complete: if building the wide facet throws, messages_ and current_
    // still belong to the previous locale.
    auto messages = std::make_unique<std::locale>(
        generated, boost::locale::gnu_gettext::create_messages_facet<wchar_t>(info));
    // The narrow variants get the same catalogue when it converts to the
    // locale's narrow encoding; otherwise they keep translating nothing.
    if (!config.Encoding.empty()) {
      try {
        // The new locale is made from the old one before the assignment frees it, and it shares
        // the wide facet, which locales count by reference.
        messages = std::make_unique<std::locale>(*messages,
                                                 boost::locale::gnu_gettext::create_messages_facet<char>(info));
      } catch (const std::exception&) {
      }
    }
    // Texts of the previous catalogue may still be read by threads that got
    // them just before this switch: it stays until the service goes.
    if (messages_) retired_.push_back(std::move(messages_));
    messages_ = std::move(messages);
    // Stored after messages_ is in place, so a thread that sees true goes on to take the lock and
    // finds a catalogue.
    has_messages_.store(true, std::memory_order_release);
    // Points at the table's own entry, which lives as long as the service, not at the argument.
    current_ = table_.at(config.LangID).get();
  }

  std::recursive_mutex lock_;
  std::atomic<bool> discovered_{false};
  // Owns the configs, keyed by LangID. Records and list entries point into their strings, so an
  // entry must not be removed or altered while clients may hold them.
  std::unordered_map<std::string, std::unique_ptr<LocaleConfig>> table_;
  std::vector<const LocaleConfig*> order_;  // the table's own order: as scanned
  std::vector<_LocaleInfo> list_;
  bool list_built_ = false;
  const LocaleConfig* current_ = nullptr;
  std::unique_ptr<std::locale> messages_;
  // Grows by one with each switch after the first and is never trimmed.
  std::vector<std::unique_ptr<std::locale>> retired_;
  // Lets a translation before the first switch skip the lock.
  std::atomic<bool> has_messages_{false};
};

SO_REGISTER_CLASS(LocaleManagerImpl, "LocaleManager");
