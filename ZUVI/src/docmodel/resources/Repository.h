// The one resource repository of an open document: the typed repositories of
// every resource kind, and the only way the document model loads a resource
// from a PDF object. Forms, images, graphics states, patterns and shadings
// load once per object through the repository's load latches, without a
// lock held while they load, so that drawing threads never queue behind
// another page's form: loading one loads the resources it names, down to the
// content of forms. Fonts load the same way through latches of their own
// (a font load touches no other kind but colour spaces; a Type 3 font's
// resources are read when its glyphs are drawn), colour spaces under a lock
// of their own, and the font families under another. What is left under the
// repository's recursive lock are optional-content memberships, saves, and
// the parsing of Type 3 glyph procedures; a thread holding it never waits
// for another thread's load (see LoadLatches).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fonts/faces/FontFamily.h"
#include "resources/ColorSpace.h"
#include "resources/LoadLatches.h"
#include "resources/GraphicsState.h"
#include "resources/Pattern.h"
#include "resources/PropertyRepository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"

class FontSource;
class ISaveContext;

namespace Core {

class Document;
class FontRepository;
class FontResource;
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
  // The load operation of a kind.
  std::shared_ptr<Resource> LoadResource(Resource::Type type, const PDFObject* object,
                                         std::shared_ptr<PageRepository> pages);
  // Registers a resource just written as that object, so that later loads of
  // the number give this very object. False for an empty resource or a kind
  // without a repository.
  bool InsertResource(const std::shared_ptr<Resource>& resource, uint32_t number);

  // Writes every changed pattern over its object. A save calls this before
  // the pages: a pattern edited on a page that is not written again would
  // otherwise keep its old object.
  void SaveChangedPatterns(ISaveContext* context);
  // Writes every edited form XObject that has an object of its own over that
  // object, whether or not a page that places it is written.
  void SaveEditedForms(ISaveContext* context);
  // Holds an edited form of its own object until a save writes it: the cache
  // holds none, and once its handles are released and the pages that place
  // it unloaded nothing else would, and the edit would go with it.
  void KeepEdited(const std::shared_ptr<XObjectForm>& form);

  // The lock that work which must not interleave with itself runs under
  // (parsing Type 3 glyph procedures, saves). Loads of every other kind go
  // on while it is held.
  OwnedRecursiveMutex& GetLock() const { return lock_; }
  // The latches of the loads of indirect resources.
  LoadLatches& GetLoadLatches() { return latches_; }

  // Ids for new fonts: 2147483647 first, then counting down.
  int GetNewFontUniqueID();

  // Fonts. The loading operations and the default fonts are defined with the
  // font classes (fonts/FontRepository.cpp), which sit above this library.
  std::shared_ptr<FontResource> LoadFontResource(const PDFObject* object, std::shared_ptr<PageRepository> pages);
  FontRepository& GetFontRepository();
  std::shared_ptr<FontResource> GetTimesFont();
  std::shared_ptr<FontResource> GetHelveticaFont();
  std::shared_ptr<FontResource> GetZapfDingbatsFont();
  void InsertFontIntoDocFontList(const std::shared_ptr<FontResource>& font);
  void _InsertDocFontIntoFontList(FontFamilyList& list, const std::shared_ptr<FontResource>& font);
  // The font families: the installed ones, the document's own, and both
  // together. The installed families are taken from the installed-font
  // catalogue by the first use of either list that holds them, so that a
  // document whose fonts are all embedded never lists the installed fonts;
  // the document's fonts loaded before go into the joint list then.
  // The installed families never change once taken; the other two grow as
  // fonts load, so they are given as copies.
  const FontFamilyList& GetSysFontList() const;
  FontFamilyList GetDocFontList() const;
  FontFamilyList GetAllFontList() const;
  // Copies the family (sharing its handles) into family; false, family left
  // alone, when the handle is not listed.
  bool FindFontFamily(const FontFamilyHandle& handle, FontFamily& family) const;
  // Fonts made from installed font files, by system name.
  std::shared_ptr<FontResource> FindInFontSourceMap(const std::string& name) const;
  void InsertIntoFontSourceMap(const std::string& name, const std::shared_ptr<FontResource>& font);
  // Font choice (defined with the font classes, fonts/FontChoice.cpp). A
  // family, by handle and style, among the installed families, or among all
  // of them with the document's own font of a style first; the Times font
  // when nothing comes of it.
  std::shared_ptr<FontResource> GetSystemFont(const FontFamilyHandle& handle, FontFamily::Styles style, bool subset);
  std::shared_ptr<FontResource> GetTimesSystemFont();
  std::shared_ptr<FontResource> GetDefaultFont();
  std::shared_ptr<FontResource> GetFont(const FontFamilyHandle& handle, FontFamily::Styles style, bool subset);
  // The first of the names that is an installed family of the type; empty
  // when none is.
  std::shared_ptr<FontResource> GetSubsituteSystemFont(const std::set<std::wstring>& names,
                                                       FontFamilyHandle::FontTypes type, FontFamily::Styles style);
  // A font that can show the character typed after text in font: the font
  // itself, an installed stand-in for it, or an installed default for the
  // character (faux set to say which); empty when none can.
  std::shared_ptr<FontResource> SelectFontToRepresentChar(const std::shared_ptr<FontResource>& font,
                                                          wchar_t character, FontFauxType& faux);

  // The font library's load and insert operations. It sits above this
  // library and sets them as soon as it is linked in; until then fonts give
  // empty and false.
  struct FontDoors {
    std::shared_ptr<Resource> (*load)(Repository&, const PDFObject*, std::shared_ptr<PageRepository>) = nullptr;
    bool (*insert)(Repository&, const std::shared_ptr<Resource>&, uint32_t) = nullptr;
  };
  static FontDoors m_FontDoors;

  // Replaces the process-wide installed-font list by a new one, which fills
  // itself on first use; the previous list is released first.
  static void InitSysFonts();
  static std::shared_ptr<FontSource> m_SysFonts;

 private:
  Repository(PDFFile& file, Document* document);
  std::shared_ptr<FontResource> GetStandardFont(std::shared_ptr<FontResource>& cached, const char* baseFont);
  // Whether the handle named another font before.
  static bool InsertDocFont(FontFamilyList& list, const std::shared_ptr<FontResource>& font,
                            const FontFamilyHandle& name, int style);
  std::shared_ptr<FontResource> ChooseFromFamily(const FontFamilyList& list, const FontFamilyHandle& handle,
                                                 FontFamily::Styles style, bool subset, bool documentFirst);

  Document* document_;
  PDFFile* file_;
  mutable OwnedRecursiveMutex lock_;
  LoadLatches latches_{lock_};
  // The font families, the installed fonts made and the standard fonts;
  // taken after lock_ when both are held, never before it.
  mutable std::recursive_mutex fontListsLock_;
  std::once_flag fontsMade_;
  // Constructed in this order and unloaded in another (see the destructor).
  XObjectRepository xobjects_;
  GraphicsStateRepository graphicsStates_;
  ShadingRepository shadings_;
  PatternRepository patterns_;
  // Made on first use by the font code; releasing it unloads its fonts.
  std::shared_ptr<FontRepository> fonts_;
  ColorSpaceRepository colorSpaces_;
  PropertyRepository properties_;
  std::map<std::string, std::shared_ptr<FontResource>> fontSourceMap_;
  // Takes the installed families on first use; under fontListsLock_.
  void MakeSysFontList_Locked() const;
  mutable bool sysFontListMade_ = false;
  mutable FontFamilyList sysFontList_;
  FontFamilyList docFontList_;
  mutable FontFamilyList allFontList_;
  // Name the last change of which font a handle of the two lists above
  // names, so that a font found in them since is not looked up again under
  // fontListsLock_; changed under that lock. A family and style change the
  // stripe they hash to only: a font newly loaded leaves the marks of the
  // fonts of other stripes as they were, where one count for all lists sent
  // every font back to the lock after each new font. The names are unique
  // in the process: a font's mark from one repository never matches
  // another's.
  static constexpr unsigned kFontListStripeBits = 6;
  static constexpr size_t kFontListStripes = size_t(1) << kFontListStripeBits;
  static uint64_t NewFontListChange();
  static size_t FontListStripe(const FontFamilyHandle& name, int style);
  // Marks the stripe changed; under fontListsLock_.
  void FontListChanged(size_t stripe);
  // The mark a font of the stripe takes now; under fontListsLock_.
  uint64_t FontListMark(size_t stripe) const;
  // Whether the font's mark names its stripe's last change.
  bool FontListMarkHolds(uint64_t mark) const;
  struct alignas(64) FontListStripeChange {
    std::atomic<uint64_t> change{NewFontListChange()};
  };
  std::unique_ptr<FontListStripeChange[]> fontListChanges_{new FontListStripeChange[kFontListStripes]};
  int nextFontId_ = 2147483647;
  std::shared_ptr<FontResource> timesFont_;
  std::shared_ptr<FontResource> helveticaFont_;
  std::shared_ptr<FontResource> zapfDingbatsFont_;
  // Last, so that the forms go before the caches they were loaded through.
  std::vector<std::shared_ptr<XObjectForm>> editedForms_;
};

}  // namespace Core
