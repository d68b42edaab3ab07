/*
 * Records the manager's notices, converts files on its behalf and wraps its create and open calls
 * for the tests. A NoteRecorder subscribes in its constructor; each notice then runs Add on the
 * sender's thread, which copies the payload into a Note, stores it under the lock and passes it to
 * onNote. Tests collect the notes with Take or Names, and either call empties the list.
 * TextFactory gives the manager TextCreator objects, which write a PDF through the document model
 * and count their work on the factory, so the factory has to outlive them.
 */
#include "DocManagerSupport.h"

#include <algorithm>

#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support/FileSystem.h"

namespace mlt {

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }
std::string N(const std::wstring& s) { return conv::details::w2utf_conv(s).str(); }

NoteRecorder::NoteRecorder() {
  const std::pair<const char*, const char*> names[] = {{kDocumentPrepareToOpenNotification, "prepare-open"},
                                                       {kDocumentOpenNotification, "open"},
                                                       {kDocumentPrepareToCloseNotification, "prepare-close"},
                                                       {kDocumentCloseNotification, "close"}};
  for (const auto& [atomName, name] : names) {
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy. The
    // names are literals, so the pointer stays valid for as long as the responders exist.
    const char* label = name;
    responders_.push_back(std::make_unique<ns::DirectResponder<>>(
        SL::AtomOf(atomName), [this, label](Ptr<ServiceObject> sender, void*, bool*) { Add(label, std::move(sender)); }));
  }
}

void NoteRecorder::Add(const char* name, Ptr<ServiceObject> sender) {
  Note note;
  note.name = name;
  note.thread = std::this_thread::get_id();
  note.payload = std::move(sender);
  if (note.payload) {
    const wchar_t* path = nullptr;
    note.payload->GetDocumentID(&note.id);
    note.payload->GetDocumentPath(&path);
    note.path = path ? path : L"";
    note.payload->GetDocumentOpenFlags(&note.flags);
    bool have = false;
    note.payload->HaveDocument(&have);
    if (have) {
      BLDocument* raw = nullptr;
      note.payload->GetDocument(&raw);
      note.document = raw;
      // The temporary gives back at once the reference that GetDocument added. So note.document is
      // a bare address, fit for comparing, and does not keep the document alive.
      Ptr<BLDocument>::Attach(raw);
    }
    note.payload->HaveError(&note.hasError);
    if (note.hasError) {
      ServiceObjectErrorInfo info{};
      note.payload->GetError(&info);
      note.errorCode = info.code;
      note.errorMessage = info.message ? info.message : L"";
    }
  }
  {
    std::lock_guard lock(m_);
    notes_.push_back(note);
  }
  // Called after the lock is released, so a callback may use Take, which locks the same mutex.
  if (onNote) onNote(note);
}

std::vector<Note> NoteRecorder::Take() {
  std::lock_guard lock(m_);
  return std::exchange(notes_, {});
}

std::vector<std::string> NoteRecorder::Names() {
  std::vector<std::string> out;
  for (const Note& n : Take()) out.push_back(n.name);
  return out;
}

Ptr<ServiceObject> FileSystemObject() {
  auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* raw = nullptr;
  if (service) service->GetDefaultFileSystem(&raw);
  return Ptr<ServiceObject>::Attach(raw);
}

namespace {

class TextCreator : public SOImpl::CppBLPDFCreatorBase<TextCreator> {
 public:
  TextCreator(TextFactory* owner, int mode) : owner_(owner), mode_(mode) {}
  int32_t Convert(const wchar_t* source, const wchar_t* target, TaskController*) {
    if (mode_ == 2) {
      // The outer record names the conversion, the inner one the cause.
      static ServiceObjectException inner(42, L"the text could not be read", "ReadText", __FILE__, __LINE__);
      // The inner record is static because the outer one is given its address and is read after
      // this function has been left.
      throw ServiceObjectException(7, L"conversion failed", "Convert", __FILE__, __LINE__, &inner);
    }
    if (!source || !target) return SOResult::kInvalidArgument;
    auto doc = model_logic::BLDocument_New(0, false, false);
    const auto fs = FileSystemObject();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, fs.get(), target, nullptr, nullptr, nullptr};
    const int32_t saved = doc->Save(&params);
    // Counted after the save, whatever its result. The source's text is not read, so the PDF does
    // not depend on it.
    ++owner_->conversions;
    return saved;
  }

 private:
  TextFactory* owner_;
  int mode_;
};

}  // namespace

int32_t TextFactory::CreatePDFCreator(const wchar_t*, BLPDFCreator** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (mode == 1) {
    *out = nullptr;
    return SOResult::kOk;
  }
  Ptr<BLPDFCreator> creator;
  creator = TextCreator::CreateInstance(this, mode);
  *out = creator.Detach();
  return SOResult::kOk;
}

int32_t TextFactory::DoesSupportFormat(const wchar_t* format, bool* out) {
  // Recorded and compared just as it comes, so a test can see in which letter case it was asked.
  asked.push_back(format);
  *out = std::find(formats_.begin(), formats_.end(), std::wstring(format)) != formats_.end();
  return SOResult::kOk;
}

int32_t TextFactory::GetFilters(const wchar_t** out, bool) {
  *out = filters_.c_str();
  // The text stays the factory's own; the pointer is good only while the factory lives.
  return SOResult::kOk;
}

int32_t TextFactory::GetFormats(const wchar_t** out, bool) {
  *out = patterns_.c_str();
  return SOResult::kOk;
}

Ptr<BLPDFCreatorFactory> AsFactory(TextFactory** impl, std::vector<std::wstring> formats, std::wstring patterns,
                                   std::wstring filters) {
  auto object = TextFactory::CreateInstance(std::move(formats), std::move(patterns), std::move(filters));
  // A borrowed pointer, for setting the mode and reading the counters. The returned Ptr is the
  // owner, so the caller has to keep it while using this one.
  if (impl) *impl = static_cast<TextFactory*>(static_cast<BLPDFCreatorFactory*>(object.get()));
  Ptr<BLPDFCreatorFactory> out;
  out = std::move(object);
  return out;
}

Ptr<BLDocManager> NewManager(model_logic::BLDocManagerImpl** impl) {
  LibraryStarted();
  auto object = model_logic::BLDocManagerImpl::CreateInstance();
  if (impl) *impl = static_cast<model_logic::BLDocManagerImpl*>(static_cast<BLDocManager*>(object.get()));
  Ptr<BLDocManager> out;
  out = std::move(object);
  return out;
}

OpenResult OpenSync(BLDocManager* manager, const std::string& path, uint32_t flags, const std::wstring& title) {
  OpenResult out;
  const std::wstring wide = W(path);
  BLDocument* raw = nullptr;
  const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), title.c_str(), flags, nullptr, nullptr, &raw, &out.id};
  out.code = manager->OpenDocumentEx(&ctx);
  // The pointer is still null when the file's kind opens nothing. A failing open throws above and
  // gives no result.
  out.document = Ptr<BLDocument>::Attach(raw);
  return out;
}

uint32_t RefCount(ServiceObject* object) { return static_cast<uint32_t>(object->so_RefCount(object)); }

}  // namespace mlt
