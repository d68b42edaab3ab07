// Where the process-wide pasteboard keeps its content when it is not in
// memory: the desktop clipboard, installed by the user-interface layer
// while it runs. One slot per process; without a back end the pasteboard
// stays in memory.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define PASTEBOARD_BACKEND_API __attribute__((visibility("default")))

namespace HostServices {

// Items beyond this size are treated as absent.
inline constexpr size_t kMaxPasteboardItemBytes = size_t(256) << 20;

class PasteboardBackEnd {
 public:
  using Item = std::map<std::string, std::string>;  // type name -> bytes
  virtual ~PasteboardBackEnd() = default;
  // Replaces the whole content (no items: empties it).
  virtual void Write(const std::vector<Item>& items) = 0;
  // The bytes of the type as the content holds them now; none when absent
  // or larger than kMaxPasteboardItemBytes.
  virtual std::optional<std::string> Read(const std::string& type) = 0;
  virtual bool Has(const std::string& type) = 0;
  // Whether the content is still the one this process wrote last.
  virtual bool OwnsContent() = 0;
};

// Null removes the back end (the in-memory content is used again).
PASTEBOARD_BACKEND_API void InstallPasteboardBackEnd(std::shared_ptr<PasteboardBackEnd> backEnd);
PASTEBOARD_BACKEND_API std::shared_ptr<PasteboardBackEnd> InstalledPasteboardBackEnd();

// Listeners hear of every change of the back end's content (the back end
// calls NotifyPasteboardChanged), on the thread that reports it.
PASTEBOARD_BACKEND_API int AddPasteboardChangeListener(std::function<void()> listener);
PASTEBOARD_BACKEND_API void RemovePasteboardChangeListener(int token);
PASTEBOARD_BACKEND_API void NotifyPasteboardChanged();

}  // namespace HostServices
