/*
 * Shares one clipboard manager between modules and passes text, bitmaps and raw bytes through it
 * to the clipboard service. LazyInit fetches that service on first need and keeps it in
 * clipboard_; of the clipboard operations only Close does without it. Failures reach the caller as
 * exceptions or as result codes, depending on the method. Bitmaps take a detour through a private
 * folder: PutBitmap has the bitmap save itself to a file and puts the file's bytes, while
 * GetBitmap writes the bytes to such a file and has a bitmap maker load it.
 */
#include "support-proxy/Clipboard.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/BitmapMaker.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace {

constexpr const char* kClipboardFile = __FILE__;

// The static runs the lookup once, on the first call, and concurrent first calls wait for it to
// finish.
uint32_t HubAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("SLMacServices", &a);
    return a;
  }();
  return atom;
}

// __LINE__ is taken here, so both throws in LazyInit report the same line.
ServiceObjectException NotInitialized() {
  return ServiceObjectException(2, L"Not initialized", "LazyInit", kClipboardFile, __LINE__);
}

// Bitmaps travel as PNG files' bytes under the pasteboard's bitmap type.
uint32_t BitmapFormat() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString(kPasteboardBitmapType, &a);
    return a;
  }();
  return atom;
}

// The line is a parameter so that the exception points at the check that failed and not at this
// helper.
ServiceObjectException BitmapFailure(const wchar_t* message, const char* function, uint32_t line) {
  return ServiceObjectException(SOResult::kFailed, message, function, kClipboardFile, line);
}

// A folder only this user can read, removed with everything in it when the
// object goes: bitmaps are read and written as PNG through files.
class PrivateFolder {
 public:
  // mkdtemp replaces the six X in place and creates the folder for its owner only. On failure
  // path_ stays empty, which Made reports and the destructor takes as nothing to remove.
  PrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlo-clipboard-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  std::filesystem::path File() const { return path_ / "bitmap.png"; }

 private:
  std::filesystem::path path_;
};

// A provider that knows no maker, or one whose module does not make it,
// answers with its own failure: both are the same missing maker here.
SODetails::BasicServiceObjectPtr<BitmapMaker> Maker(const char* function) {
  SODetails::BasicServiceObjectPtr<BitmapMaker> maker;
  try {
    maker = SP::GetServiceAs<BitmapMaker>(kBitmapMakerService);
  } catch (const ServiceObjectException&) {
  }
  // A caught failure leaves maker empty, so it ends here just like an empty answer. The function
  // argument is the caller's name for the exception.
  if (!maker) throw BitmapFailure(L"No bitmap maker for the clipboard's bitmap.", function, __LINE__);
  return maker;
}

// Returns the PNG bytes or throws, never an empty string. The folder outlives the stream, so the
// file is closed before it is removed, on return and on a throw alike.
std::string EncodedAsPng(GBitmap& bitmap) {
  PrivateFolder folder;
  if (!folder.Made()) throw BitmapFailure(L"No temporary folder for the clipboard's bitmap.", "PutBitmap", __LINE__);
  const std::filesystem::path file = folder.File();
  try {
    bitmap.SaveToFile(conv::PathToWide(file).c_str());
  } catch (const ServiceObjectException&) {
    throw BitmapFailure(L"The bitmap cannot be written as PNG for the clipboard.", "PutBitmap", __LINE__);
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  // A file that did not open and a file without content both leave bytes empty and count as a
  // failed save.
  if (bytes.empty()) throw BitmapFailure(L"The bitmap cannot be written as PNG for the clipboard.", "PutBitmap", __LINE__);
  return bytes;
}

SODetails::BasicServiceObjectPtr<GBitmap> DecodedFromPng(const std::string& bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  // The array has nine elements with its terminator; the signature to compare is the first eight.
  constexpr size_t kSignatureSize = sizeof kSignature - 1;
  const wchar_t* const unreadable = L"The bitmap on the clipboard is not a readable PNG image.";
  // Checked before the maker is looked up, so foreign bytes are reported as unreadable even when
  // there is no maker. The size test comes first because memcmp reads all eight bytes.
  if (bytes.size() < kSignatureSize || std::memcmp(bytes.data(), kSignature, kSignatureSize) != 0)
    throw BitmapFailure(unreadable, "GetBitmap", __LINE__);
  auto maker = Maker("GetBitmap");
  PrivateFolder folder;
  if (!folder.Made()) throw BitmapFailure(L"No temporary folder for the clipboard's bitmap.", "GetBitmap", __LINE__);
  const std::filesystem::path file = folder.File();
  {
    // This scope closes the file before the maker opens it; the flush brings write errors out
    // while they can still be reported.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) throw BitmapFailure(L"No temporary file for the clipboard's bitmap.", "GetBitmap", __LINE__);
  }
  GBitmap* made = nullptr;
  try {
    maker->MakeBitmapFromFile(conv::PathToWide(file).c_str(), &made);
  } catch (const ServiceObjectException&) {
    throw BitmapFailure(unreadable, "GetBitmap", __LINE__);
  }
  if (!made) throw BitmapFailure(unreadable, "GetBitmap", __LINE__);
  // Attach takes over the reference that the maker handed out through made.
  return SODetails::BasicServiceObjectPtr<GBitmap>::Attach(made);
}

}  // namespace

// The block holds a pointer to the manager. The manager is never torn down:
// modules that already hold it go on using it.
void ClipboardManager::_Construct(void* block) { *static_cast<ClipboardManager**>(block) = new ClipboardManager; }
void ClipboardManager::_Destruct(void*) {}

// The holder supplies the block that _Construct fills with the manager's address; a null there
// means that no manager was made.
ClipboardManager& ClipboardManager::Instance() {
  auto** slot = static_cast<ClipboardManager**>(AtomSingletonHolder<ClipboardManager>::Instance());
  if (!*slot) throw std::runtime_error("Fail to get atom singleton instance!");
  return **slot;
}

// Cheap to repeat: once clipboard_ is set it returns at once. A throw for a missing hub or
// clipboard leaves clipboard_ empty, so the next call tries again.
void ClipboardManager::LazyInit() {
  if (clipboard_) return;
  SP::ServiceObjectPtr hub_object = SP::GetService(HubAtom());
  if (!hub_object) throw NotInitialized();
  // A plain pointer, valid only as long as hub_object lives.
  auto* hub = static_cast<SLMacServices*>(hub_object.get());
  SLClipboard* clipboard = nullptr;
  hub->GetClipboard(&clipboard);
  if (!clipboard) throw NotInitialized();
  clipboard_ = SODetails::BasicServiceObjectPtr<SLClipboard>::Attach(clipboard);
  // Passes the service's updates on to the slots connected through AttachEventsListener.
  subscription_ = clipboard_->SubscribeEvent_OnUpdated([this] { updated_(); });
}

// A service that refuses to open gives false, but a service that cannot be found still throws,
// because LazyInit stands outside the try.
bool ClipboardManager::Open() {
  LazyInit();
  try {
    clipboard_->Open();
  } catch (const ServiceObjectException&) {
    return false;
  }
  return true;
}

// Does not fetch the service just to close it: before any initialisation the answer is 1.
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
  // Returning here leaves the present clipboard content in place.
  if (text.empty()) return;
  const int rc = clipboard_->PutUnicodeText(text.data(), static_cast<unsigned long>(text.size()));
  if (rc != 0)
    throw ServiceObjectException(rc, L"Call SLClipboard.CopyUnicodeText failed.", "PutUnicodeText", kClipboardFile,
                                 __LINE__);
}

// Asks twice: the first call has no buffer and must answer kBufferTooSmall with the size needed.
// Any other answer, even 0, is thrown with its code.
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
  // Drops what the second call did not fill; the min keeps a larger count from growing the text
  // with nulls.
  text.resize(std::min<size_t>(needed, text.size()));
  return text;
}

void ClipboardManager::PutBitmap(const SODetails::BasicServiceObjectPtr<GBitmap>& bitmap) {
  LazyInit();
  if (!bitmap) return;
  // A bitmap without pixels changes nothing, as an empty text does not.
  SLSizeI size{};
  bitmap->GetSize(&size);
  if (size.width <= 0 || size.height <= 0) return;
  // Encoding comes before any call that changes the clipboard, so a failed save leaves the content
  // as it was.
  const std::string png = EncodedAsPng(*bitmap);
  try {
    clipboard_->RegisterFormat(BitmapFormat());
  } catch (const ServiceObjectException& e) {
    // From the second bitmap on the format is already registered, which is fine here; other
    // failures go on to the caller.
    if (e.GetCode() != SOResult::kAlreadyPresent) throw;
  }
  const int rc = clipboard_->PutData(BitmapFormat(), png.data(), static_cast<unsigned long>(png.size()));
  if (rc != 0)
    throw ServiceObjectException(rc, L"Call SLClipboard.PutData failed.", "PutBitmap", kClipboardFile, __LINE__);
}

// An empty pointer means that there is no bitmap to paste; bytes that are there but cannot be
// decoded throw.
SODetails::BasicServiceObjectPtr<GBitmap> ClipboardManager::GetBitmap() {
  LazyInit();
  if (!CanPaste(BitmapFormat())) return {};
  const std::string png = GetData(BitmapFormat());
  if (png.empty()) return {};
  return DecodedFromPng(png);
}

int ClipboardManager::PutData(unsigned format, const std::string& bytes) {
  LazyInit();
  return clipboard_->PutData(format, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// The first call only fills in the size. With no data needed stays 0 and the result is an empty
// string.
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

// A slot stays connected until it is disconnected; dropping the returned connection does not do
// that.
boost::signals2::connection ClipboardManager::AttachEventsListener(
    const boost::signals2::signal<void()>::slot_type& slot) {
  LazyInit();
  return updated_.connect(slot);
}
