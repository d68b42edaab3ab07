// Copy and paste through one process-wide clipboard manager, shared by every
// module through the singleton storage and connected to the desktop hub's
// clipboard on first use.
#pragma once

#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <string>

#include "service-common/service_object.h"
#include "service-common/so_event.h"
#include "support-proxy/AtomSingletonHolder.h"
#include "support/HostServices.h"

#include "render-service/GBitmap.h"

class ClipboardManager {
 public:
  static constexpr uint32_t kId = SLSingletonId('C', 'L', 'I', 'P');
  static constexpr uint32_t kSize = sizeof(void*);

  static ClipboardManager& Instance();
  static void _Construct(void* block);
  static void _Destruct(void* block);

  void LazyInit();
  bool Open();
  int Close();
  bool CanPaste(unsigned format);
  int RegisterFormat(unsigned format);
  void PutUnicodeText(const std::wstring& text);
  std::wstring GetUnicodeText();
  void PutBitmap(const SODetails::BasicServiceObjectPtr<GBitmap>& bitmap);
  SODetails::BasicServiceObjectPtr<GBitmap> GetBitmap();
  int PutData(unsigned format, const std::string& bytes);
  std::string GetData(unsigned format);
  int Clear();
  boost::signals2::connection AttachEventsListener(const boost::signals2::signal<void()>::slot_type& slot);

 private:
  SODetails::BasicServiceObjectPtr<SLClipboard> clipboard_;
  boost::signals2::signal<void()> updated_;
  std::shared_ptr<SOEvent::SubscriptionBase> subscription_;
};

// Open on construction, close on destruction, the manager's calls between.
class Clipboard {
 public:
  Clipboard() { ClipboardManager::Instance().Open(); }
  ~Clipboard() {
    try {
      ClipboardManager::Instance().Close();
    } catch (...) {
    }
  }
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  void PutUnicodeText(const std::wstring& text) { ClipboardManager::Instance().PutUnicodeText(text); }
  std::wstring GetUnicodeText() { return ClipboardManager::Instance().GetUnicodeText(); }
  void PutBitmap(const SODetails::BasicServiceObjectPtr<GBitmap>& b) { ClipboardManager::Instance().PutBitmap(b); }
  SODetails::BasicServiceObjectPtr<GBitmap> GetBitmap() { return ClipboardManager::Instance().GetBitmap(); }
  int PutData(unsigned format, const std::string& bytes) { return ClipboardManager::Instance().PutData(format, bytes); }
  std::string GetData(unsigned format) { return ClipboardManager::Instance().GetData(format); }
  int Clear() { return ClipboardManager::Instance().Clear(); }
  bool CanPaste(unsigned format) { return ClipboardManager::Instance().CanPaste(format); }
  int RegisterFormat(unsigned format) { return ClipboardManager::Instance().RegisterFormat(format); }
  boost::signals2::connection AttachEventsListener(const boost::signals2::signal<void()>::slot_type& slot) {
    return ClipboardManager::Instance().AttachEventsListener(slot);
  }
};
