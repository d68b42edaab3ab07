// What the document manager's tests share: a recorder of its notifications,
// a PDF-creator factory that converts ".txt" files, and open helpers.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "bl/DocManager.h"
#include "bl/DocManagerNotifications.h"
#include "doc_manager.h"
#include "signal-service/Notifications.h"

namespace mlt {

std::wstring W(const std::string& s);
std::string N(const std::wstring& s);

struct Note {
  std::string name;  // "prepare-open", "open", "prepare-close", "close"
  uint32_t id = 0;
  std::wstring path;
  uint32_t flags = 0;
  BLDocument* document = nullptr;
  bool hasError = false;
  int32_t errorCode = 0;
  std::wstring errorMessage;
  std::thread::id thread;
  Ptr<BLDocManagerNotification> payload;
};

class NoteRecorder {
 public:
  NoteRecorder();
  std::vector<Note> Take();
  std::vector<std::string> Names();
  // Called on the sender's thread after a note is recorded.
  std::function<void(const Note&)> onNote;

 private:
  void Add(const char* name, Ptr<ServiceObject> sender);
  std::mutex m_;
  std::vector<Note> notes_;
  std::vector<std::unique_ptr<ns::DirectResponder<>>> responders_;
};

// Converts files of the formats it is given by writing a one-page PDF
// through the document model; records the formats it was asked about.
class TextFactory : public SOImpl::CppBLPDFCreatorFactoryBase<TextFactory> {
 public:
  explicit TextFactory(std::vector<std::wstring> formats, std::wstring patterns = L"*.txt",
                       std::wstring filters = L"Text files")
      : formats_(std::move(formats)), patterns_(std::move(patterns)), filters_(std::move(filters)) {}
  int32_t CreatePDFCreator(const wchar_t* format, BLPDFCreator** out);
  int32_t DoesSupportFormat(const wchar_t* format, bool* out);
  int32_t GetFilters(const wchar_t** out, bool);
  int32_t GetFormats(const wchar_t** out, bool);

  std::vector<std::wstring> asked;
  std::atomic<int> conversions{0};
  // 0: converts; 1: gives no creator; 2: the creator throws a two-level chain.
  int mode = 0;

 private:
  std::vector<std::wstring> formats_;
  std::wstring patterns_, filters_;
};

Ptr<BLPDFCreatorFactory> AsFactory(TextFactory** impl, std::vector<std::wstring> formats,
                                   std::wstring patterns = L"*.txt", std::wstring filters = L"Text files");

// A fresh manager, made directly: its counter starts at 0.
Ptr<BLDocManager> NewManager(model_logic::BLDocManagerImpl** impl = nullptr);

struct OpenResult {
  int32_t code = -1;
  uint32_t id = 0;
  Ptr<BLDocument> document;
};
OpenResult OpenSync(BLDocManager* manager, const std::string& path, uint32_t flags,
                    const std::wstring& title = L"");

uint32_t RefCount(ServiceObject* object);

// The default file system, as saves take it.
Ptr<ServiceObject> FileSystemObject();

}  // namespace mlt
