// The web-address and launch actions. A document may name any address or
// file; nothing reaches the desktop until the user has agreed to the exact
// target, and files that could start a program are never handed over.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "Actions.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/launch_check.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/HostServices.h"
#include "ui/BLUIGateway.h"

namespace controller_logic {

namespace {

namespace fs = std::filesystem;

using FileSpecW = ZUVI::_Detail::WrapperBase<_PDFileSpecRec*, ZUVI::_Detail::PDFileSpecTraits>;

// The longest target shown in the question: the gateway's message box takes
// texts below 10240 characters, and a target cut short is not shown exactly.
constexpr std::size_t kLongestShownTarget = 4096;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstPrintable = 0x20;

// The reference that GetShell hands out is taken over by Attach. The result is empty when the host
// service is missing or gives no shell, so callers test it before use.
Ptr<SLShell> Shell() {
  const auto host = Lookup<SLMacServices>("SLMacServices");
  if (!host) return {};
  SLShell* raw = nullptr;
  host->GetShell(&raw);
  return Ptr<SLShell>::Attach(raw);
}

// Walks the bytes one sequence at a time: the lead byte gives the number of continuation bytes and
// the first bits of the value. For E2 82 AC, more is 2 and cp starts at 2, becomes 0x82 and then
// 0x20AC, which is at least 0x800, so the sequence passes and i moves on by 3. An empty string is
// valid.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string is refused here, before the loop below would
    // read past it.
    if (s.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // The smallest value for each length catches overlong forms: C0 80 decodes to 0, which is
    // below 0x80, although its bit pattern is well formed.
    if (cp < kSmallest[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += more + 1;
  }
  return true;
}

// Works on bytes, so it can run before the text is known to be valid UTF-8. Bytes from 0x80 up
// pass here and are left to ValidUtf8 and to the wide-character test.
bool HasControlByte(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < kFirstPrintable || u == kDelete;
  });
}

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which the
// bytes of non-ASCII text can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives the caller the refusal code both ways, as the result and through the optional out
// parameter.
int32_t Refuse(int32_t* refused) {
  if (refused) *refused = kActionRefused;
  return kActionRefused;
}

// A file: address as a path: percent escapes decoded, an empty or
// "localhost" authority dropped. Another host's file is not ours to open.
bool FileAddressPath(const std::string& address, std::string* path) {
  // False means the address has another scheme and path is left alone. True means it is a file
  // address, even when path comes back empty, and the caller must then not treat it as a web
  // address.
  if (Lower(address.substr(0, 5)) != "file:") return false;
  std::string rest = address.substr(5);
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host = Lower(rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2));
    if (!host.empty() && host != "localhost") {
      path->clear();
      return true;
    }
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string decoded;
  // Decodes in a single pass and never rescans its output, so "%2541" becomes "%41" and not "A". A
  // percent sign without two hex digits after it is kept as it stands.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      decoded += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += rest[i];
    }
  }
  *path = decoded;
  return true;
}

}  // namespace

namespace consent {

bool HasControl(const std::wstring& text) { return launch_check::HasControl(text); }

// Prefers the path held by the view's document and falls back to the one the document model knows.
// The result is empty without a view, a document or an absolute path, and CheckedLaunchPath then
// refuses relative targets.
std::wstring DocumentFolder(BLDocumentView* view) {
  if (!view) return {};
  BLDocument* rawDoc = nullptr;
  view->GetDocument(&rawDoc);
  const auto document = Ptr<BLDocument>::Attach(rawDoc);
  if (!document) return {};
  std::wstring file;
  const wchar_t* own = nullptr;
  if (document->GetFilePath(&own) == SOResult::kOk && own) file = own;
  if (file.empty()) {
    _PDDocRec* pdDoc = nullptr;
    document->GetPDDoc(&pdDoc);
    uint32_t length = 0;
    // The size query passes no buffer, so kBufferTooSmall is its expected answer; any other answer
    // leaves the file name empty.
    if (pdDoc && ZUVI_TRY_DOC(PDDocGetFilePath, pdDoc, static_cast<wchar_t*>(nullptr), uint32_t{0}, &length) ==
                     SOResult::kBufferTooSmall &&
        length) {
      std::wstring path(length, L'\0');
      uint32_t got = 0;
      // Assigning from c_str() stops at the first zero character, so a terminator counted in
      // length does not end up in the name.
      if (ZUVI_TRY_DOC(PDDocGetFilePath, pdDoc, path.data(), length, &got) == SOResult::kOk) file = path.c_str();
    }
  }
  if (file.empty()) return {};
  const fs::path folder = fs::path(conv::w2a(file)).parent_path();
  if (folder.empty() || !folder.is_absolute()) return {};
  return conv::a2w(folder.string());
}

// Returns the resolved path of an existing regular file that passed each test below, or an empty
// string with the refusal code in refused. With the folder "/docs", the path "a/../b.pdf" is
// tested as "/docs/a/../b.pdf" and comes back as "/docs/b.pdf", if no links are involved.
std::string CheckedLaunchPath(const std::wstring& path, const std::wstring& folder, int32_t* refused) {
  if (refused) *refused = SOResult::kOk;
  if (path.empty() || HasControl(path)) {
    Refuse(refused);
    return {};
  }
  fs::path given(conv::w2a(path));
  // Without a document folder a relative path would be resolved against the process's working
  // directory, which has nothing to do with the document, so it is refused.
  if (given.is_relative()) {
    if (folder.empty()) {
      Refuse(refused);
      return {};
    }
    given = fs::path(conv::w2a(folder)) / given;
  }
  std::error_code ec;
  // fs::status follows symbolic links, so the file type and the permissions tested below belong to
  // the file at the end of the link. Directories fail the regular-file test, and so do application
  // bundles, which are directories.
  const fs::file_status status = fs::status(given, ec);
  if (ec || !fs::is_regular_file(status)) {
    Refuse(refused);
    return {};
  }
  const fs::path target = fs::canonical(given, ec);
  if (ec || target.empty()) {
    Refuse(refused);
    return {};
  }
  const auto perms = status.permissions();
  const auto anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // The ending is tested on both the given and the resolved name, since a link may be named
  // differently from the file it leads to. One match among the permissions, endings and header is
  // enough to refuse.
  if ((perms & anyExec) != fs::perms::none || launch_check::HasRunnableEnding(given.string()) ||
      launch_check::HasRunnableEnding(target.string()) || launch_check::HasProgramHeader(target)) {
    Refuse(refused);
    return {};
  }
  return target.string();
}

// Only an explicit Yes counts as agreement. A target that is too long or a missing gateway gives
// false, so a question that cannot be asked is treated as a refusal.
bool UserAgrees(BLDocumentView* view, const std::wstring& target) {
  if (target.size() > kLongestShownTarget) return false;
  Ptr<BLUIGateway> gateway;
  if (view) {
    BLUIGateway* raw = nullptr;
    view->GetUIGateway(&raw);
    gateway = Ptr<BLUIGateway>::Attach(raw);
  } else {
    gateway = Lookup<BLUIGateway>("BLUIGateway");
  }
  if (!gateway) return false;
  std::wstring caption;
  try {
    caption = BrandProxy::GetProductName();
  } catch (const ServiceObjectException&) {
    // Asked without the product's name.
  }
  const std::wstring text = L"This document wants to open:\n\n" + target + L"\n\nDo you want to open it?";
  // Starts as no choice, so a message box that fails without setting an answer counts as a
  // refusal.
  UIChoice choice = kUIChoiceNone;
  gateway->ShowMessageBox(text.c_str(), caption.c_str(), kUIAlertWarning, kUIButtonsYesNo, &choice);
  return choice == kUIChoiceYes;
}

}  // namespace consent

namespace {

// Opens a checked file after the user agreed; kActionRefused otherwise.
int32_t OpenCheckedFile(BLDocumentView* view, const std::string& path, const Ptr<SLShell>& shell) {
  // The question shows the same resolved path that is then opened, not the spelling used in the
  // document.
  if (!consent::UserAgrees(view, conv::a2w(path))) return kActionRefused;
  return shell->OpenFile(path.c_str());
}

class BLPDActionURIHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionURIHandler> {
 public:
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action) return SOResult::kInvalidArgument;
    uint32_t length = 0;
    // Each answer other than kBufferTooSmall ends the action here, a plain kOk included, because
    // then there is no length to read with.
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionURIGetURI, action, static_cast<char*>(nullptr), uint32_t{0}, &length);
        rc != SOResult::kBufferTooSmall)
      return rc;
    std::string address(length, '\0');
    uint32_t got = 0;
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionURIGetURI, action, address.data(), length, &got); rc != SOResult::kOk)
      return rc;
    // The shell is fetched before the question, so the user is not asked about something that
    // could not be opened anyway.
    const auto shell = Shell();
    if (!shell) return SOResult::kFailed;
    // What cannot be shown exactly is not asked about.
    if (HasControlByte(address) || !ValidUtf8(address) || address.size() > kLongestShownTarget ||
        consent::HasControl(conv::a2w(address)))
      return kActionRefused;
    std::string local;
    // File addresses take the same path checks as launch actions; otherwise a file address would
    // get round them through OpenUrl. An empty local path, as for another host, is refused by
    // CheckedLaunchPath.
    if (FileAddressPath(address, &local)) {
      int32_t refused = SOResult::kOk;
      const std::string path = consent::CheckedLaunchPath(conv::a2w(local), consent::DocumentFolder(view), &refused);
      if (path.empty()) return kActionRefused;
      return OpenCheckedFile(view, path, shell);
    }
    if (!consent::UserAgrees(view, conv::a2w(address))) return kActionRefused;
    return shell->OpenUrl(address.c_str());
  }
};

class BLPDActionLaunchHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionLaunchHandler> {
 public:
  // Reads the path from the action's file specification and puts it through the checks used for
  // file addresses. Percent signs are not decoded here, because this is a path and not an address.
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action) return SOResult::kInvalidArgument;
    _PDFileSpecRec* rawSpec = nullptr;
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionLaunchGetFileSpec, action, &rawSpec); rc != SOResult::kOk) return rc;
    const FileSpecW spec(rawSpec, true);
    if (!spec) ThrowNotInitialized("Execute");
    uint32_t length = 0;
    if (const int32_t rc = ZUVI_TRY_DOC(PDFileSpecGetPath, spec.get(), static_cast<wchar_t*>(nullptr), uint32_t{0}, &length);
        rc != SOResult::kBufferTooSmall)
      return rc;
    std::wstring path(length, L'\0');
    uint32_t got = 0;
    if (const int32_t rc = ZUVI_TRY_DOC(PDFileSpecGetPath, spec.get(), path.data(), length, &got); rc != SOResult::kOk)
      return rc;
    const auto shell = Shell();
    if (!shell) return SOResult::kFailed;
    int32_t refused = SOResult::kOk;
    const std::string checked = consent::CheckedLaunchPath(path, consent::DocumentFolder(view), &refused);
    if (checked.empty()) return kActionRefused;
    return OpenCheckedFile(view, checked, shell);
  }
};

}  // namespace

// Detach gives up the new object's reference and Attach takes it over, so the count stays at one
// while the pointer changes to the interface type.
Ptr<BLPDActionHandler> CreatePDActionURIHandler() {
  auto made = BLPDActionURIHandler::CreateInstance();
  return Ptr<BLPDActionHandler>::Attach(static_cast<BLPDActionHandler*>(made.Detach()));
}
Ptr<BLPDActionHandler> CreatePDActionLaunchHandler() {
  auto made = BLPDActionLaunchHandler::CreateInstance();
  return Ptr<BLPDActionHandler>::Attach(static_cast<BLPDActionHandler*>(made.Detach()));
}

}  // namespace controller_logic
