// The desktop hub, the shell and the clipboard.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pasteboard.h"
#include "service-common/module_entry.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support/HostServices.h"

extern char** environ;

namespace {

constexpr int32_t kShellFailure = 0x6000A;

// Valid UTF-8 and not empty: what the desktop accepts as a text.
bool IsUsableUtf8(const char* text) {
  if (!text || !*text) return false;
  const std::string s(text);
  std::wstring wide;
  // A round trip that changes nothing means every sequence was valid.
  if (SLConvertUTF8ToUTF16_SDBased(s.data(), s.size(), &wide) != SOResult::kOk) return false;
  std::string back;
  if (SLConvertUTF16ToUTF8_SDBased(wide.data(), wide.size(), &back) != SOResult::kOk) return false;
  return back == s;
}

// An absolute address with a scheme, made only of the characters an address
// may hold; anything else is refused as the desktop refuses it.
bool IsAddress(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=%";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) continue;  // non-ASCII text is accepted as an internationalised address
    if (!std::isalnum(c) && allowed.find(static_cast<char>(c)) == std::string::npos) return false;
    if (c == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
      return false;
  }
  return true;
}

// The program that opens files and addresses with the user's applications.
// ORLO_SHELL_LAUNCHER names another one (the tests use a recording one).
std::string Launcher() {
  if (const char* custom = std::getenv("ORLO_SHELL_LAUNCHER"); custom && *custom) return custom;
  return "xdg-open";
}

// Starts the launcher with one argument, never through a shell. The answer
// of the launcher itself is not waited for; its exit is collected in the
// background so that no zombie stays behind.
void Launch(const std::string& argument, const char* function) {
  const std::string program = Launcher();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != SOResult::kOk) {
    const std::string reason = "Cannot start " + program + ": " + std::strerror(rc);
    throw ServiceObjectException(kShellFailure, conv::a2w(reason), function, __FILE__, __LINE__);
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SLShellImpl : public SOImpl::CppSLShellBase<SLShellImpl> {
 public:
  int32_t OpenUrl(const char* address) {
    if (!IsUsableUtf8(address)) return SOResult::kInvalidArgument;
    if (!IsAddress(address)) return SOResult::kFailed;
    Launch(address, "OpenUrl");
    return SOResult::kOk;
  }

  int32_t OpenFile(const char* path) {
    if (!IsUsableUtf8(path)) return SOResult::kInvalidArgument;
    // An absolute path: a name beginning with '-' cannot be read as an option.
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).string();
    if (ec || full.empty()) full = std::string("./") + path;
    Launch(full, "OpenFile");
    return SOResult::kOk;
  }
};

uint32_t TextFormat() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString(kPasteboardTextType, &a);
    return a;
  }();
  return atom;
}

class AppleClipBoardSO : public SOImpl::CppSLClipboardBase<AppleClipBoardSO> {
 public:
  AppleClipBoardSO() : board_(HostServices::Pasteboard::General()), alive_(std::make_shared<Alive>()) {
    RegisterFormat(TextFormat());
    alive_->self = this;
    // A change of the desktop's content is this object's OnUpdated.
    listener_ = HostServices::AddPasteboardChangeListener([alive = alive_] {
      std::lock_guard hold(alive->lock);
      if (alive->self) alive->self->FireEvent<SLClipboard::_SOMeta_OnUpdated>();
    });
  }
  // Only content this object put there goes: what another writer put stays.
  ~AppleClipBoardSO() {
    HostServices::RemovePasteboardChangeListener(listener_);
    {
      std::lock_guard hold(alive_->lock);
      alive_->self = nullptr;
    }
    board_.ClearIfOwnedBy(this);
  }

  int32_t CanPaste(unsigned format, bool* out) {
    if (format == SL::kNoAtom || !out) return SOResult::kInvalidArgument;
    *out = false;
    std::string type;
    if (!TypeOf(format, type)) return SOResult::kOk;
    *out = board_.HasType(type);
    return SOResult::kOk;
  }
  int32_t Open() { return SOResult::kNotPresent; }
  // A close ends the content that the last Clear began: the next put
  // replaces it again.
  int32_t Close() {
    adding_ = false;
    return SOResult::kNotPresent;
  }

  int32_t PutUnicodeText(const wchar_t* text, unsigned long length) {
    if (!text || length == 0) return SOResult::kInvalidArgument;
    Forget();
    adding_ = false;
    board_.ClearContents(this);
    board_.WriteItem({{kPasteboardTextType, conv::w2a(std::wstring(text, length))}}, this);
    return SOResult::kOk;
  }

  int32_t GetUnicodeText(wchar_t* buffer, unsigned long capacity, unsigned long* needed) {
    if (!needed) return SOResult::kInvalidArgument;
    const auto data = Read(TextFormat(), kPasteboardTextType, buffer == nullptr, capacity, true);
    if (!data) return SOResult::kNotFound;
    const std::wstring text = conv::a2w(*data);
    *needed = text.size();
    if (!buffer || capacity < text.size()) return SOResult::kBufferTooSmall;
    std::copy(text.begin(), text.end(), buffer);
    return SOResult::kOk;
  }

  int32_t RegisterFormat(unsigned format) {
    if (format == SL::kNoAtom) return SOResult::kInvalidArgument;
    std::lock_guard lock(mutex_);
    if (formats_.count(format)) return SOResult::kAlreadyPresent;
    const char* text = nullptr;
    const int rc = SLGetStringFromAtom(format, &text);
    if (rc != SOResult::kOk) return rc;
    if (!text) return SOResult::kFailed;
    formats_[format] = conv::a2w(text);
    return SOResult::kOk;
  }

  int32_t IsFormatRegistered(unsigned format, bool* out) {
    if (format == SL::kNoAtom || !out) return SOResult::kInvalidArgument;
    std::lock_guard lock(mutex_);
    *out = formats_.count(format) != 0;
    return SOResult::kOk;
  }

  int32_t PutData(unsigned format, const void* bytes, unsigned long count) {
    std::string type;
    if (format == SL::kNoAtom || !TypeOf(format, type) || !bytes || count == 0) return SOResult::kInvalidArgument;
    Forget();
    // After a Clear, the puts until the clipboard is closed are one content
    // in several types (a copied image as a document and as a picture), as
    // the desktop's clear-then-set; otherwise each put replaces the content.
    if (!adding_) board_.ClearContents(this);
    board_.SetData(type, std::string(static_cast<const char*>(bytes), count), this);
    return SOResult::kOk;
  }

  int32_t GetData(unsigned format, void* buffer, unsigned long capacity, unsigned long* needed) {
    std::string type;
    if (format == SL::kNoAtom || !TypeOf(format, type) || !needed) return SOResult::kInvalidArgument;
    const auto data = Read(format, type, buffer == nullptr, capacity, false);
    const unsigned long size = data ? data->size() : 0;
    *needed = size;
    if (!buffer || capacity < size) return SOResult::kBufferTooSmall;
    if (size) std::memcpy(buffer, data->data(), size);
    return SOResult::kOk;
  }

  int32_t Clear() {
    Forget();
    board_.ClearContents(this);
    adding_ = true;
    return SOResult::kOk;
  }

 private:
  // The size call (no buffer) keeps what it measured; the data call that
  // follows with that capacity gets the same bytes, so a change between the
  // two never mixes two contents. Any other call reads afresh.
  std::optional<std::string> Read(unsigned format, const std::string& type, bool sizing, unsigned long capacity,
                                  bool text) {
    std::lock_guard lock(mutex_);
    if (!sizing && measured_ && measuredFormat_ == format && MeasuredSize(text) == capacity) {
      auto kept = std::move(measured_);
      measured_.reset();
      return kept;
    }
    auto data = board_.DataForType(type);
    measured_.reset();
    if (sizing && data) {
      measured_ = data;
      measuredFormat_ = format;
    }
    return data;
  }
  // This object's own write makes what it measured old.
  void Forget() {
    std::lock_guard lock(mutex_);
    measured_.reset();
  }
  unsigned long MeasuredSize(bool text) const {
    return text ? conv::a2w(*measured_).size() : measured_->size();
  }

  struct Alive {
    std::mutex lock;
    AppleClipBoardSO* self = nullptr;
  };

  bool TypeOf(unsigned format, std::string& type) {
    std::lock_guard lock(mutex_);
    auto it = formats_.find(format);
    if (it == formats_.end()) return false;
    type = conv::w2a(it->second);
    return true;
  }

  HostServices::Pasteboard& board_;
  std::mutex mutex_;
  std::map<unsigned, std::wstring> formats_;
  std::optional<std::string> measured_;
  unsigned measuredFormat_ = 0;
  bool adding_ = false;
  std::shared_ptr<Alive> alive_;
  int listener_ = 0;
};

template <class Impl, class I>
int32_t HandOut(I** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = static_cast<I*>(Impl::CreateInstance().Detach());
  return SOResult::kOk;
}

class SLMacServicesIpml : public SOImpl::CppSLMacServicesBase<SLMacServicesIpml> {
 public:
  int32_t GetAssociationManager(const wchar_t*, SLAssociationManager**) { return SOResult::kNotPresent; }
  int32_t GetApplicationRegistrar(const wchar_t*, SLApplicationRegistrar**) { return SOResult::kNotPresent; }
  int32_t GetClipboard(SLClipboard** out) { return HandOut<AppleClipBoardSO>(out); }
  int32_t GetShell(SLShell** out) { return HandOut<SLShellImpl>(out); }
  int32_t GetPathsHelper(SLPathsHelper**) { return SOResult::kNotPresent; }
  int32_t GetVersionWrapper(SLVersionWrapper**) { return SOResult::kNotPresent; }
  int32_t GetInternetSettings(SLInternetSettings**) { return SOResult::kNotPresent; }
  int32_t GetCurrentUserInfo(SLCurrentUserInfo**) { return SOResult::kNotPresent; }
  int32_t GetOfficeChecker(SLOfficeChecker**) { return SOResult::kNotPresent; }
  int32_t GetMailService(SLMailService**) { return SOResult::kNotPresent; }
};

}  // namespace

SO_REGISTER_CLASS(SLMacServicesIpml, "SLMacServices");
SO_REGISTER_CLASS(SLShellImpl, "SLShell");
SO_REGISTER_CLASS(AppleClipBoardSO, "AppleClipBoardService");
