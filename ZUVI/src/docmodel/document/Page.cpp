#include "document/Page.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "content/ImageResolution.h"
#include "document/Document.h"
#include "file/SaveContext.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/faces/FreeTypeFace.h"
#include "document/ContentEncoding.h"
#include "util/Exception.h"

namespace Core {

namespace {
const Math::Rectangle kLetter(0.0f, float(Page::m_DefaultHeight), float(Page::m_DefaultWidth), 0.0f);

// The pages whose sequence the calling thread holds through the lock
// functions, and how: a text-block build on first ask must not wait for a
// hold its own thread has.
enum class Hold { None, Read, Write };
struct HeldSequence {
  const Page* page;
  Hold hold;
};
thread_local std::vector<HeldSequence> t_held;

void NoteHeld(const Page* page, Hold hold) { t_held.push_back({page, hold}); }
void NoteReleased(const Page* page, Hold hold) {
  for (auto it = t_held.rbegin(); it != t_held.rend(); ++it)
    if (it->page == page && it->hold == hold) {
      t_held.erase(std::next(it).base());
      return;
    }
}
Hold HeldHere(const Page* page) {
  Hold held = Hold::None;
  for (const HeldSequence& h : t_held)
    if (h.page == page) held = h.hold == Hold::Write ? Hold::Write : (held == Hold::Write ? held : Hold::Read);
  return held;
}
}  // namespace

Page::Page(PDFPage* page, Document& document)
    : page_(page),
      documentRepository_(document.GetRepository()),
      document_(document) {}

Page::AnnotationState& Page::Annotations_NoLock() {
  if (!annotations_) annotations_ = std::make_unique<AnnotationState>(document_.GetPredefinedAppStreamsMan());
  return *annotations_;
}

const std::shared_ptr<PageRepository>& Page::GetRepository() const {
  // Shared: a resource being loaded is handed the page repository it loads
  // its own named resources through.
  std::call_once(repositoryOnce_, [this] {
    repository_ = std::make_shared<PageRepository>(*documentRepository_);
    repositoryMade_.store(true, std::memory_order_release);
  });
  return repository_;
}

void Page::FireLoaded() {
  // The document hears of every one of its pages straight, not through a
  // connection of each page's own.
  if (auto self = weak_from_this().lock()) document_.OnPageLoaded(self);
  loaded_();
}

Page::~Page() {
  try {
    Unload();
  } catch (...) {
    // A page going away has nobody left to tell.
  }
}

void Page::Load() {
  // A loaded page takes no lock: a caller that already holds the page's
  // content (a text command editing it) must not take the file's and the
  // page's locks after it, the reverse of a loader's order. A page being
  // dropped is no longer known to stay loaded: the page lock below waits
  // for the drop. The mark is read first: it is let go only after the
  // state says the page is unloaded.
  if (dropping_ == 0 && state_ == Loaded) return;
  // A thread holding this page's content keeps it loaded, since unloading
  // takes the content for writing; waiting for the page lock under that hold
  // would wait for an unloading that holds the page lock and waits for it.
  if (state_ == Loaded && HeldHere(this) != Hold::None) return;
  if (state_ == LoadPending) CancelLoadAsync();
  bool completed = false;
  {
    // The file's read lock before the page lock, as the page loader takes
    // them: a save holding the write lock may wait for this page's lock.
    PDFFile::ReadLocker read(document_.GetPDFFile());
    std::lock_guard<std::recursive_mutex> lock(pageLock_);
    if (state_ != Loaded) completed = DoLoad();
  }
  // After the page lock: a handler may take the page-list lock, which a
  // thread waiting for this page lock may hold.
  if (completed) FireLoaded();
}

void Page::LoadAsync() {
  if (state_ == LoadPending) return;
  RequestLoadAsync();
}

void Page::RequestLoadAsync() { document_.GetPageLoader().RequestPage(shared_from_this()); }

void Page::CancelLoadAsync() { document_.GetPageLoader().CancelPage(this); }

bool Page::DoLoad() {
  if (state_ == Loaded) return false;
  state_ = Loading;
  FreeTypeFace::NotePageBegun();
  try {
    {
      std::lock_guard<std::mutex> lock(annotationLock_);
      DoLoadAnnotations();
    }
    std::unique_lock<std::shared_mutex> lock(sequenceLock_);
    PDFFile& file = document_.GetPDFFile();
    contentFailed_ = false;
    contentFailure_.clear();
    if (page_) {
      if (const auto resources = page_->GetResources())
        if (const auto* dict = resources->GetDirect<PDFObjectDict>(file)) GetRepository()->Load(*dict);
      if (const auto contents = page_->GetContents()) {
        try {
          sequence_ = PageElementSequence::Load(contents.get(), GetRepository());
          // Content read in part is shown, but never written over what it
          // came from.
          contentFailed_ = sequence_->IsIncomplete();
          if (contentFailed_) contentFailure_ = sequence_->GetIncompleteReason();
        } catch (const std::exception& e) {
          sequence_.reset();
          contentFailed_ = true;
          contentFailure_ = std::string("the content cannot be read (") + e.what() + ")";
        }
        if (contentFailed_ && contentFailure_.empty()) contentFailure_ = "the content did not load whole";
      }
    }
    if (!sequence_) sequence_ = std::make_shared<PageElementSequence>();
    // The text blocks wait for their first ask.
    textBlocks_.clear();
    textBlocksLoaded_ = false;
  } catch (...) {
    // Not loaded: the next request tries again.
    state_ = NotLoaded;
    throw;
  }
  state_ = Loaded;
  return true;
}

void Page::Unload() { UnloadIfHeldBy(0); }

void Page::UnloadIfHeldBy(long holders) {
  if (changed_ || IsAnnotationHeld() || IsTextBlockHeld()) return;
  if (state_ == LoadPending) CancelLoadAsync();
  if (state_ == Loading) return;
  std::lock_guard<std::recursive_mutex> lock(pageLock_);
  if (state_ != Loaded || changed_ || IsTextBlockHeld()) return;
  // A thread that took the page since it was found unheld and has loaded it
  // went through the page lock: its hold shows here.
  if (holders > 0 && weak_from_this().use_count() > holders) return;
  {
    // A changed, unsaved list stays: the edit would go with it.
    std::lock_guard<std::mutex> a(annotationLock_);
    // A list never asked for has nothing to unload.
    if (annotations_ && !annotations_->list.HasUnsavedChanges()) {
      annotations_->list.Unload();
      // The unloaded annotations go with their list.
      annotations_->live.clear();
      annotations_->liveBuilt = false;
    }
  }
  {
    std::unique_lock<std::shared_mutex> s(sequenceLock_);
    textBlocksLoaded_ = false;
    textBlocks_.clear();
    sequence_.reset();
    // A page loaded without resources or content may never have made one.
    if (HasRepository()) {
      repository_->Unload();
      repository_->Clear();
    }
  }
  state_ = NotLoaded;
}

void Page::DoLoadAnnotations() {
  AnnotationsManager& list = Annotations_NoLock().list;
  if (list.IsLoaded()) return;
  const auto annots = page_ ? page_->GetAnnots() : nullptr;
  if (!annots) {
    list.SetLoaded(true);
    return;
  }
  PDFFile& file = document_.GetPDFFile();
  const auto* array = annots->GetDirect<PDFObjectArray>(file);
  // Without a form (none, or one that failed to build) the annotations still
  // load, binding no widget: a save must not write a list without them.
  auto form = document_.GetAcroForm();
  const auto* reference =
      annots->GetType() == PDF_Obj_Reference ? static_cast<const PDFObjectReference*>(annots.get()) : nullptr;
  list.Load(array, array ? reference : nullptr, *document_.GetRoot(), *documentRepository_, form.get());
}

bool Page::IsContentEmpty() {
  if (state_ == Loaded) {
    std::shared_lock<std::shared_mutex> lock(sequenceLock_);
    return sequence_ && sequence_->m_Elements.empty();
  }
  const auto contents = page_ ? page_->GetContents() : nullptr;
  if (!contents) return true;
  return PageElementSequence::IsContentLengthEmpty(contents.get(), document_.GetPDFFile());
}

void Page::Save(ISaveContext* context) {
  SOptSaveSettings settings{};
  const bool optimise = context && context->GetOptSaveSettings(&settings);
  if (!changed_ && !optimise) return;
  if (!page_) {
    changed_ = false;
    return;
  }
  if (HasRepository()) repository_->Clear();
  PDFFile& file = document_.GetPDFFile();
  // Content that could not be read, wholly or in part, is kept with the
  // resources it uses: writing the loaded remainder would lose the rest.
  if (!contentFailed_ && state_ == Loaded) {
    ByteString bytes;
    bool write = false;
    {
      std::shared_lock<std::shared_mutex> lock(sequenceLock_);
      if (sequence_ && !sequence_->m_Elements.empty()) {
        // Downsampling reduces each image only as far as its largest drawing allows.
        if (optimise) ImageResolutionUpdater(Math::Matrix()).Update(sequence_);
        bytes = SavePageContent(*sequence_, GetRepository(), file);
        write = true;
      } else if (sequence_ && page_->GetContents()) {
        // Every element was deleted: the page is empty now, not what it was.
        write = true;
      }
    }
    if (write) {
      PDFObjectStream* stream = nullptr;
      ByteString encoded;
      int type = 0;
      if (EncodeContent(bytes, encoded, type)) {
        char* data = new char[encoded.size() ? encoded.size() : 1];
        std::memcpy(data, encoded.data(), encoded.size());
        stream = new PDFObjectStream(data, int(encoded.size()), ECompression_Type(type));
      } else {
        stream = new PDFObjectStream(bytes);
      }
      const auto reference = file.AddIndirectObject(stream);
      page_->SetContents(reference->Clone());
    }
    // The repository names what the saved content inserted.
    if (PDFObjectDict* resources = GetRepository()->Save(context))
      page_->SetResources(std::shared_ptr<PDFObject>(resources));
  }
  changed_ = false;
}

void Page::SaveAnnots(ISaveContext* context) {
  std::lock_guard<std::mutex> lock(annotationLock_);
  // A list never made was never loaded: it writes nothing.
  if (!annotations_) return;
  std::shared_ptr<PDFObject> annots(annotations_->list.Save(&document_.GetPDFFile(), context));
  if (!annots || !page_) return;
  // The page is written again only when its Annots changes.
  const auto current = page_->GetAnnots();
  if (!current || current->GetType() != annots->GetType() || !current->IsEqual(annots.get())) page_->SetAnnots(annots);
}

void Page::Remove() {
  if (page_) page_->Remove();
}

AnnotationsManager& Page::GetAnnotations() {
  std::lock_guard<std::mutex> lock(annotationLock_);
  DoLoadAnnotations();
  return annotations_->list;
}

const std::vector<std::shared_ptr<Annotation>>& Page::Live_NoLock() {
  DoLoadAnnotations();
  AnnotationState& state = *annotations_;
  if (state.liveBuilt && state.liveRevision == state.list.Revision()) return state.live;
  state.live.clear();
  auto add = [&](const auto& list) {
    for (const auto& a : list)
      if (a && !a->GetMarkedAsDeleted()) state.live.push_back(a);
  };
  add(state.list.GetLinks());
  add(state.list.GetWidgets());
  add(state.list.GetMarkups());
  add(state.list.GetUnknownDrawed());
  state.liveRevision = state.list.Revision();
  state.liveBuilt = true;
  return state.live;
}

std::vector<std::shared_ptr<Annotation>> Page::GetLiveAnnotations() {
  std::lock_guard<std::mutex> lock(annotationLock_);
  return Live_NoLock();
}

int32_t Page::CountLiveAnnotations() {
  std::lock_guard<std::mutex> lock(annotationLock_);
  return static_cast<int32_t>(Live_NoLock().size());
}

std::shared_ptr<Annotation> Page::LiveAnnotationAt(int32_t index) {
  std::lock_guard<std::mutex> lock(annotationLock_);
  const auto& live = Live_NoLock();
  if (index < 0 || static_cast<size_t>(index) >= live.size()) return nullptr;
  return live[static_cast<size_t>(index)];
}

std::shared_ptr<PageElementSequence> Page::LockSequence_Read() {
  sequenceLock_.lock_shared();
  NoteHeld(this, Hold::Read);
  return sequence_;
}
void Page::UnlockSequence_Read() {
  NoteReleased(this, Hold::Read);
  sequenceLock_.unlock_shared();
}
std::shared_ptr<PageElementSequence> Page::LockSequence_Write() {
  sequenceLock_.lock();
  NoteHeld(this, Hold::Write);
  return sequence_;
}
void Page::UnlockSequence_Write() {
  NoteReleased(this, Hold::Write);
  sequenceLock_.unlock();
}

void Page::EnsureTextBlocks() const {
  if (textBlocksLoaded_.load(std::memory_order_acquire) || state_ != Loaded) return;
  // The build splits phrases in the content's text objects, so it excludes
  // every other holder of the sequence. A thread that holds the sequence
  // itself builds under that hold: exclusive when it writes; when it only
  // reads, the build lock at least keeps other askers out.
  // The file's read lock comes first, as a load takes it: building reads
  // fonts, and a save holding the write lock may wait for the sequence.
  PDFFile::ReadLocker read;
  std::unique_lock<std::shared_mutex> exclusive;
  if (HeldHere(this) == Hold::None) {
    PDFFile& file = document_.GetPDFFile();
    file.LockForRead();
    read.Bind(file);
    exclusive = std::unique_lock<std::shared_mutex>(sequenceLock_);
  }
  std::lock_guard<std::mutex> build(textBuildLock_);
  if (textBlocksLoaded_.load(std::memory_order_relaxed) || state_ != Loaded) return;
  BuildTextBlocks();
}

Math::Rectangle Page::GetSingleRect() const {
  if (!page_) return kLetter;
  Math::Rectangle crop = page_->GetCropBox();
  const Math::Rectangle media = page_->GetMediaBox();
  if (crop.IsEmpty()) return media;
  if (media.IsEmpty()) return crop;
  return crop.Intersect(media) ? crop : kLetter;
}

Math::Size Page::GetUnitSize() const { return GetSingleRect().Size(); }

Math::Size Page::GetSize() const {
  const Math::Size s = page_ ? page_->GetCropBox().Size() : kLetter.Size();
  return IsSideways(GetRotate()) ? Math::Size(s.height, s.width) : s;
}

Math::Size Page::GetMillimeterSize() const {
  Math::Size s = GetSingleRect().Size();
  s.Set(s.width * 25.4f / 72.0f, s.height * 25.4f / 72.0f);
  Math::Matrix m;
  m.Rotate(float(GetRotate()), false);
  m.Apply(s);
  return s;
}

Math::Size Page::GetCentimeterSize() const {
  Math::Size s = GetMillimeterSize();
  s.Set(s.width * 0.1f, s.height * 0.1f);
  return s;
}

Math::Size Page::GetNormalizeSize() const {
  const Math::Size s = GetSingleRect().Size();
  return IsSideways(GetRotate()) ? Math::Size(s.height * pixels_.x, s.width * pixels_.y)
                                 : Math::Size(s.width * pixels_.x, s.height * pixels_.y);
}

}  // namespace Core
