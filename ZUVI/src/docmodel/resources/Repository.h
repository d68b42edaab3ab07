// The one resource repository of an open document: the typed repositories of
// every resource kind, and the only way the document model loads a resource
// from a PDF object. Loads run under one recursive lock (the typed
// repository's lock is always taken inside it), because loading a resource
// loads the resources it names through the same repository.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "resources/ColorSpace.h"
#include "resources/GraphicsState.h"
#include "resources/Pattern.h"
#include "resources/PropertyRepository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"

class FontSource;

namespace Core {

class Document;
class PDFFile;
class PDFObject;
class PageRepository;

class Repository {
 public:
  // The repository of a document, over the document's file. Defined with the
  // document, which knows its own layout: the resources stay below the
  // document in the library graph.
  explicit Repository(Document* document);
  ~Repository();
  Repository(const Repository&) = delete;
  Repository& operator=(const Repository&) = delete;

  Document* GetDocument() const { return document_; }
  // The document's file.
  PDFFile* GetPdfFile() const { return file_; }

  // A null object gives empty; a reference is cached by object number, an
  // inline object gives a new resource each time.
  std::shared_ptr<ColorSpace> LoadColorSpaceResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  std::shared_ptr<CGraphics_State> LoadGraphicsStateResource(const PDFObject* object,
                                                             std::shared_ptr<PageRepository> pages);
  std::shared_ptr<Pattern> LoadPatternResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  std::shared_ptr<Shading> LoadShadingResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  std::shared_ptr<XObject> LoadXObjectResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  // An optional-content membership, as a resource of kind 6.
  std::shared_ptr<Resource> LoadPropertiesResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  // The load operation of a kind. Fonts give empty until their repository
  // exists.
  std::shared_ptr<Resource> LoadResource(Resource::Type type, const PDFObject* object,
                                         std::shared_ptr<PageRepository> pages);
  // Registers a resource just written as that object, so that later loads of
  // the number give this very object. False for an empty resource or a kind
  // without a repository.
  bool InsertResource(const std::shared_ptr<Resource>& resource, uint32_t number);

  // Ids for new fonts: 2147483647 first, then counting down.
  int GetNewFontUniqueID();

  // Replaces the process-wide installed-font list by a new one, which starts
  // filling itself in the background; the previous list is released (its
  // background work stopped) first.
  static void InitSysFonts();
  static std::shared_ptr<FontSource> m_SysFonts;

 private:
  Repository(PDFFile& file, Document* document);

  Document* document_;
  PDFFile* file_;
  std::recursive_mutex lock_;
  // Constructed in this order and unloaded in another (see the destructor).
  XObjectRepository xobjects_;
  GraphicsStateRepository graphicsStates_;
  ShadingRepository shadings_;
  PatternRepository patterns_;
  ColorSpaceRepository colorSpaces_;
  PropertyRepository properties_;
  int nextFontId_ = 2147483647;
};

}  // namespace Core
