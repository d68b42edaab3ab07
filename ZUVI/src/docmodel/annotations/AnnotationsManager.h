// The annotations of one page: the page's /Annots turned into annotation
// objects and sorted into markups (with their replies), links, widgets and
// annotations that are only drawn; the elements this list does not write are
// kept and written back unchanged; the /Annots array is rebuilt when the list
// changed. The page guards Load, Save and Unload with its annotation mutex.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2.hpp>

#include "util/LazySignal.h"

#include "annotations/Annotation.h"
#include "annotations/AnnotationForm.h"
#include "annotations/MarkupAnnotation.h"
#include "annotations/PredefinedAppStreamsMan.h"

class ISaveContext;

namespace Core {

class CPDF_Root;
class PDFFile;

class AnnotationsManager {
 public:
  static constexpr unsigned long kAppend = ~0ul;

  // What an element of the /Annots array became at load.
  enum class Role { Markup, Reply, Link, Widget, DrawnOnly, Kept, Popup, Repeated };
  struct Element {
    Role role = Role::Kept;
    std::shared_ptr<Annotation> annotation;
  };

  explicit AnnotationsManager(PredefinedAppStreamsMan& appStreams) : appStreams_(appStreams) {}
  AnnotationsManager(const AnnotationsManager&) = delete;
  AnnotationsManager& operator=(const AnnotationsManager&) = delete;

  // Loads once; a null form binds no widget.
  void Load(const PDFObjectArray* annots, const PDFObjectReference* annotsRef, CPDF_Root& root,
            Repository& repository, IAnnotationForm* form);
  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) {
    ++revision_;
    loaded_ = loaded;
  }
  // Counts the changes of the lists and of their entries' deleted marks, so
  // that a reader may keep what it derived from them until the next one.
  uint64_t Revision() const { return revision_; }

  // A new, empty annotation of the kinds built so far; empty for the others.
  static std::shared_ptr<Annotation> CreateAnnotation(Annotation::Type type, CPDF_Root& root, Repository& repository);

  // A new copy of the /Annots reference for the page (the caller's), or null
  // when the page's /Annots stays as it is.
  PDFObjectReference* Save(PDFFile* file, ISaveContext* context);

  void AddMarkup(const std::shared_ptr<MarkupAnnotation>& annotation, unsigned long index);
  void AddLink(const std::shared_ptr<Annotation>& annotation, unsigned long index);
  void AddWidget(const std::shared_ptr<Annotation>& annotation, unsigned long index);
  bool DeleteMarkup(const std::shared_ptr<MarkupAnnotation>& annotation);
  bool DeleteLink(const std::shared_ptr<Annotation>& annotation);
  bool DeleteWidget(const std::shared_ptr<Annotation>& annotation);
  bool EraseWidget(const std::shared_ptr<Annotation>& annotation);
  void SetWidgets(std::vector<std::shared_ptr<Annotation>>& widgets);
  bool AddChildToMarkup(const std::wstring& name, const std::shared_ptr<MarkupAnnotation>& child);

  const std::vector<std::shared_ptr<Annotation>>& GetLinks() const { return links_; }
  const std::vector<std::shared_ptr<Annotation>>& GetWidgets() const { return widgets_; }
  const std::vector<std::shared_ptr<MarkupAnnotation>>& GetMarkups() const { return markups_; }
  const std::vector<std::shared_ptr<Annotation>>& GetUnknownDrawed() const { return drawn_; }
  // Replies of reply trees and replies whose annotation was not found: not
  // among the markups, still listed in a rebuilt /Annots.
  const std::vector<std::shared_ptr<MarkupAnnotation>>& GetReplies() const { return replies_; }
  const std::vector<std::unique_ptr<PDFObject>>& GetKeptElements() const { return kept_; }
  // Per element of the /Annots read, in order.
  const std::vector<Element>& GetElements() const { return elements_; }
  bool HasLinks() const;
  bool HasMarkups() const;

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  // The list or an annotation in it changed since the last save: unloading
  // it now would lose the edit.
  bool HasUnsavedChanges() const;
  PredefinedAppStreamsMan& GetAppStreamMan() { return appStreams_; }

  void Unload();
  void Update() { markupsChanged_(); }

  boost::signals2::connection ConnectChangeLinksHandler(const boost::signals2::signal<void()>::slot_type& slot) {
    return linksChanged_.connect(slot);
  }
  boost::signals2::connection ConnectChangeMarkupsHandler(const boost::signals2::signal<void()>::slot_type& slot) {
    return markupsChanged_.connect(slot);
  }

 private:
  // A markup's own write is due: it, or its written pop-up, changed.
  static bool NeedsWrite(MarkupAnnotation& markup);
  void SaveMarkupInto(MarkupAnnotation& markup, PDFObjectArray& array, ISaveContext* context);
  template <class T>
  static bool Insert(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& annotation, unsigned long index);

  PredefinedAppStreamsMan& appStreams_;
  std::unique_ptr<PDFObjectReference> annotsRef_;
  bool changed_ = false;
  uint64_t revision_ = 0;
  bool unsaved_ = false;
  bool loaded_ = false;
  std::vector<std::shared_ptr<Annotation>> links_;
  std::vector<std::shared_ptr<Annotation>> widgets_;
  std::vector<std::shared_ptr<MarkupAnnotation>> markups_;
  std::vector<std::shared_ptr<MarkupAnnotation>> replies_;
  std::vector<std::shared_ptr<Annotation>> drawn_;
  std::vector<std::unique_ptr<PDFObject>> kept_;
  std::vector<Element> elements_;
  LazySignal<void()> linksChanged_;
  LazySignal<void()> markupsChanged_;
};

}  // namespace Core
