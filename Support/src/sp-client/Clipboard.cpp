#include "support-proxy/Clipboard.h"

#include <new>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace {

constexpr const char* kClipboardFile = "Support/src/support-proxy/Clipboard";

uint32_t HubAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("SLMacServices", &a);
    return a;
  }();
  return atom;
}

ServiceObjectException NotInitialized() {
  return ServiceObjectException(2, L"Not initialized", "LazyInit", kClipboardFile, __LINE__);
}

}  // namespace

// The block holds a pointer to the manager. The manager is never torn down:
// modules that already hold it go on using it.
void ClipboardManager::_Construct(void* block) { *static_cast<ClipboardManager**>(block) = new ClipboardManager; }
void ClipboardManager::_Destruct(void*) {}

ClipboardManager& ClipboardManager::Instance() {
  auto** slot = static_cast<ClipboardManager**>(AtomSingletonHolder<ClipboardManager>::Instance());
  if (!*slot) throw std::runtime_error("Fail to get atom singleton instance!");
  return **slot;
}

void ClipboardManager::LazyInit() {
  if (clipboard_) return;
  SP::ServiceObjectPtr hub_object = SP::GetService(HubAtom());
  if (!hub_object) throw NotInitialized();
  auto* hub = static_cast<SLMacServices*>(hub_object.get());
  SLClipboard* clipboard = nullptr;
  hub->GetClipboard(&clipboard);
  if (!clipboard) throw NotInitialized();
  clipboard_ = SODetails::BasicServiceObjectPtr<SLClipboard>::Attach(clipboard);
  subscription_ = clipboard_->SubscribeEvent_OnUpdated([this] { updated_(); });
}

bool ClipboardManager::Open() {
  LazyInit();
  try {
    clipboard_->Open();
  } catch (const ServiceObjectException&) {
    return false;
  }
  return true;
}

int ClipboardManager::Close() { return clipboard_ ? clipboard_->Close() : 1; }

bool ClipboardManager::CanPaste(unsigned format) {
  LazyInit();
  bool can = false;
  try {
    clipboard_->CanPaste(format, &can);
  } catch (const ServiceObjectException&) {
    return false;
  }
  return can;
}

int ClipboardManager::RegisterFormat(unsigned format) {
  LazyInit();
  return clipboard_->RegisterFormat(format);
}

void ClipboardManager::PutUnicodeText(const std::wstring& text) {
  LazyInit();
  if (text.empty()) return;
  const int rc = clipboard_->PutUnicodeText(text.data(), static_cast<unsigned long>(text.size()));
  if (rc != 0)
    throw ServiceObjectException(rc, L"Call SLClipboard.CopyUnicodeText failed.", "PutUnicodeText", kClipboardFile,
                                 __LINE__);
}

std::wstring ClipboardManager::GetUnicodeText() {
  LazyInit();
  unsigned long needed = 0;
  int rc = clipboard_->GetUnicodeText(nullptr, 0, &needed);
  if (rc != SOResult::kBufferTooSmall)
    throw ServiceObjectException(rc, L"Call SLClipboard.PasteUnicodeText failed.", "GetUnicodeText", kClipboardFile,
                                 __LINE__);
  std::wstring text(needed, L'\0');
  rc = clipboard_->GetUnicodeText(text.data(), needed, &needed);
  if (rc != 0)
    throw ServiceObjectException(rc, L"Call SLClipboard.PasteUnicodeText failed.", "GetUnicodeText", kClipboardFile,
                                 __LINE__);
  text.resize(std::min<size_t>(needed, text.size()));
  return text;
}

void ClipboardManager::PutBitmap(const SODetails::BasicServiceObjectPtr<GBitmap>&) { LazyInit(); }

SODetails::BasicServiceObjectPtr<GBitmap> ClipboardManager::GetBitmap() {
  LazyInit();
  return {};
}

int ClipboardManager::PutData(unsigned format, const std::string& bytes) {
  LazyInit();
  return clipboard_->PutData(format, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

std::string ClipboardManager::GetData(unsigned format) {
  LazyInit();
  unsigned long needed = 0;
  clipboard_->GetData(format, nullptr, 0, &needed);
  std::string bytes(needed, '\0');
  clipboard_->GetData(format, bytes.data(), needed, &needed);
  return bytes;
}

int ClipboardManager::Clear() {
  LazyInit();
  return clipboard_->Clear();
}

boost::signals2::connection ClipboardManager::AttachEventsListener(
    const boost::signals2::signal<void()>::slot_type& slot) {
  LazyInit();
  return updated_.connect(slot);
}
