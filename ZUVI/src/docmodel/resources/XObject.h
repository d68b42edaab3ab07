// XObjects (resources of kind 4) and the repository that makes them from a
// stream's /Subtype: sampled images, forms and PostScript XObjects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "file/SaveContext.h"
#include "resources/ColorSpace.h"

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"
#include "util/Geometry.h"

namespace Core {

class Image;
class InputStream;
class OutputBuffer;
class PageElementSequence;
struct TextParams;
class PDFFile;
class PDFObjectStream;
class TextBlock;

// An image whose samples would pass the decoded-stream budget is read at
// every step-th row and column: the least step at which it fits, 0 where no
// step up to a sane bound does.
int SubsampleStep(int width, int height, int components, int bits);
// Reads width x height packed samples from input, keeping every step-th row
// and column, into the image make returns for the reduced size; null when
// the data does not fill one row.
std::shared_ptr<Image> ReadSubsampled(InputStream& input, int width, int height, int components, int bits, int step,
                                      const std::function<std::shared_ptr<Image>(int, int)>& make);

class XObject : public Resource {
 public:
  enum Family : int { kImage = 0, kForm = 1, kPostScript = 2 };

  XObject() : Resource(kXObject, 0) {}
  virtual int GetFamily() const = 0;
  // What the XObject covers in the space it is drawn in: the unit square for
  // an image, the bounding box through the matrix for a form.
  virtual Math::Rectangle GetBound() const = 0;
  virtual Math::Tetragon GetRect() const = 0;
  // The optional-content membership (a resource of kind 6, whose class lives
  // with the document), or empty.
  virtual std::shared_ptr<Resource> GetOptionalContent() const = 0;
};

// A sampled image: the decoded samples in a Core::Image, its masks, matte and
// colour key, and its optional content.
class XObjectImage : public XObject {
 public:
  // A colour-key range of raw sample values.
  using KeyRange = std::pair<int32_t, int32_t>;

  XObjectImage();
  // A new image, to be written at the next save.
  explicit XObjectImage(std::shared_ptr<Image> image);
  ~XObjectImage() override;

  int GetFamily() const override { return kImage; }
  Math::Rectangle GetBound() const override { return Math::Rectangle(0.0f, 1.0f, 1.0f, 0.0f); }
  Math::Tetragon GetRect() const override { return Math::Tetragon(GetBound()); }
  std::shared_ptr<Resource> GetOptionalContent() const override { return optionalContent_; }
  void SetOptionalContent(std::shared_ptr<Resource> membership) { optionalContent_ = std::move(membership); }

  void SetImage(std::shared_ptr<Image> image);
  std::shared_ptr<Image> GetImage() const;
  // Need an image.
  int GetWidth() const;
  int GetHeight() const;

  void SetMask(std::shared_ptr<XObjectImage> mask);
  void SetSoftMask(std::shared_ptr<XObjectImage> mask);
  std::shared_ptr<XObjectImage> GetMask() const { return mask_; }
  std::shared_ptr<XObjectImage> GetSoftMask() const { return softMask_; }
  void SetMatteComponents(const std::vector<float>& components);
  const std::vector<float>& GetMatteComponents() const { return matte_; }
  bool IsModified() const { return modified_; }
  // For changes made to the image itself: the next save writes it anew.
  void MarkModified() { modified_ = true; }

  bool IsNeedInterpolation(const Math::Matrix& matrix) const;
  static float DecodeComponent(uint16_t value, float maximum, const Range& range);

  // The encoded samples of the image as a new stream with its Filter, or
  // null when every encoder failed. settings: those of an optimised save.
  std::unique_ptr<PDFObjectStream> CreateImageStream(PDFFile& file, const SOptSaveSettings* settings) const;

  // Read and replaced directly by the content-element interface.
  std::vector<KeyRange> m_ColorKey;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  static int LoadWidth(const PDFObjectDict& dict, PDFFile& file);
  static int LoadHeight(const PDFObjectDict& dict, PDFFile& file);
  static std::shared_ptr<ColorSpace> LoadColorSpace(const PDFObjectDict& dict, Repository& repository);
  static int LoadBitsPerComponent(const PDFObjectDict& dict, PDFFile& file);
  static RenderingIntent LoadIntent(const PDFObjectDict& dict, PDFFile& file);
  static bool LoadImageMask(const PDFObjectDict& dict, PDFFile& file);
  static std::vector<Range> LoadDecode(const PDFObjectDict& dict, PDFFile& file);
  static bool LoadInterpolate(const PDFObjectDict& dict, PDFFile& file);
  void LoadMatte(const PDFObjectDict& dict, PDFFile& file);
  void LoadSMask(const PDFObjectDict& dict, Repository& repository);
  void LoadMask(const PDFObjectDict& dict, Repository& repository, const std::shared_ptr<ColorSpace>& colorSpace);
  void LoadImageData(PDFObjectStream& stream, PDFFile& file, int width, int height, std::shared_ptr<ColorSpace> colorSpace,
                     int bits, std::vector<Range> decode, RenderingIntent intent, bool interpolate, bool imageMask);
  // The samples, or null when they can't be read.
  static std::shared_ptr<Image> DecodeImageData(PDFObjectStream& stream, PDFFile& file, int width, int height,
                                                std::shared_ptr<ColorSpace> colorSpace, int bits,
                                                std::vector<Range> decode, RenderingIntent intent, bool interpolate,
                                                bool imageMask);
  void LoadOptionalContent(const PDFObjectDict& dict, Repository& repository);
  // Writes the stream with image's entries (and the old ones it does not
  // interpret) as a new object. Called without the image lock: it takes the
  // document repository's.
  PDFObject* WriteStream(std::unique_ptr<PDFObjectStream> stream, const Image& image, Repository& repository,
                         ISaveContext* context, bool dropMetadata) const;

  mutable std::shared_ptr<Image> image_;
  std::shared_ptr<XObjectImage> mask_;
  std::shared_ptr<XObjectImage> softMask_;
  std::vector<float> matte_;
  bool modified_ = false;
  std::shared_ptr<Resource> optionalContent_;
  // Guards image_ alone and is taken last: nothing is called while it is held.
  mutable std::mutex imageLock_;
};

// The shorter of two candidate streams, the first on a tie; either may be null.
std::unique_ptr<PDFObjectStream> _ChooseStream(PDFFile& file, std::unique_ptr<PDFObjectStream> first,
                                               std::unique_ptr<PDFObjectStream> second);
// Records the resolution at which an image is drawn under matrix, keeping the
// lower one when it was measured before.
void _UpdateImageResolution(const std::shared_ptr<Image>& image, const Math::Matrix& matrix);
// True when Filter names JPXDecode, alone or in an array.
bool IsJPXStream(PDFFile& file, const PDFObjectStream& stream);
// Loads of forms and pattern cells refused on this thread because they would
// lead back into a load already running or nest too deep: what such a load
// builds depends on who called it. The count only grows.
void _NoteLoadRefused();
uint64_t _LoadsRefused();

// Marks a form or pattern cell as loading on this thread for its lifetime, in
// the thread's set of such loads. It throws, and notes the refusal, when the
// object is already loading there (it would load itself for ever) or when the
// set holds maxNesting loads (no real drawing nests that deep).
class NestedLoadScope {
 public:
  NestedLoadScope(std::set<const PDFObject*>& loading, const PDFObject* object, size_t maxNesting,
                  const char* drawsItself, const char* nestedTooDeep);
  ~NestedLoadScope() { loading_.erase(object_); }
  NestedLoadScope(const NestedLoadScope&) = delete;
  NestedLoadScope& operator=(const NestedLoadScope&) = delete;

 private:
  std::set<const PDFObject*>& loading_;
  const PDFObject* object_;
};

// A form XObject: a content stream with its own resources, bounding box and
// matrix. Its content loads into an element tree and is written back from it
// when the form has changed (or a save discards metadata).
class XObjectForm : public XObject {
 public:
  // The transparency group of a form.
  struct Group {
    std::shared_ptr<ColorSpace> colorSpace;
    bool isolated = false;
    bool knockout = false;
  };

  // The fill and stroke colour spaces in force at a Do.
  struct InheritedSpaces {
    std::shared_ptr<ColorSpace> fill, stroke;
  };
  enum InheritedSpace : uint32_t { kInheritsFillSpace = 1, kInheritsStrokeSpace = 2 };

  // What a content read at a Do depends on in the text state there, as the
  // content layer gives it: the parameters as bit patterns, the font's
  // resource name, and the font held weakly, so that a font that went is
  // never taken for one that came after it at the same address.
  struct TextStateKey {
    std::vector<uint32_t> values;
    std::string fontName;
    std::weak_ptr<const void> font;
    // The colour spaces taken from the Do, by identity, held the same way.
    std::weak_ptr<const void> fillSpace, strokeSpace;
    bool operator==(const TextStateKey& other) const {
      auto same = [](const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
      };
      return values == other.values && fontName == other.fontName && same(font, other.font) &&
             same(fillSpace, other.fillSpace) && same(strokeSpace, other.strokeSpace);
    }
  };

  // The content layer loads and writes element trees; it sits above this
  // library and sets these as soon as it is linked in. Without them a form
  // keeps its stream as read.
  struct ContentDoors {
    std::shared_ptr<PageElementSequence> (*load)(const PDFObject* stream, std::shared_ptr<PageRepository> pages) =
        nullptr;
    void (*save)(PageElementSequence& content, OutputBuffer& out, std::shared_ptr<PageRepository> pages,
                 PDFFile& file) = nullptr;
    bool (*incomplete)(const PageElementSequence& content) = nullptr;
    // Whether the content names any resource (a font, a colour space, ...).
    bool (*namesResources)(const PageElementSequence& content) = nullptr;
    // The content read in the text state of a Do, its colour components set
    // before any space of its own in the Do's spaces (null: none known).
    std::shared_ptr<PageElementSequence> (*loadWithText)(const PDFObject* stream, std::shared_ptr<PageRepository> pages,
                                                         const TextParams& text, const InheritedSpaces& spaces) =
        nullptr;
    // The text parameters (InheritedTextParam bits) its text takes from the Do.
    uint32_t (*textInherited)(const PageElementSequence& content) = nullptr;
    // The colour spaces (InheritedSpace bits) its components are set in
    // before it sets a space of its own: those of the Do.
    uint32_t (*spacesInherited)(const PageElementSequence& content) = nullptr;
    // Everything of a text state that the content read in it depends on.
    TextStateKey (*textStateKey)(const TextParams& text) = nullptr;
  };
  static ContentDoors m_ContentDoors;
  // Writes `content` through the save door (refilling `pages` with every
  // resource it names) into a new stream, compressed where that works.
  static std::unique_ptr<PDFObjectStream> WriteContentStream(PageElementSequence& content,
                                                             const std::shared_ptr<PageRepository>& pages, PDFFile& file);
  // The text-block builder sits above this library as well and sets this when
  // it is linked in. Without it a form has no blocks.
  using TextBlocksDoor = void (*)(const std::shared_ptr<PageElementSequence>& content,
                                  std::vector<std::shared_ptr<TextBlock>>& blocks);
  static TextBlocksDoor m_TextBlocksDoor;

  XObjectForm();
  ~XObjectForm() override;

  int GetFamily() const override { return kForm; }
  Math::Rectangle GetBound() const override;
  Math::Tetragon GetRect() const override;
  std::shared_ptr<Resource> GetOptionalContent() const override { return optionalContent_; }

  bool IsGroup() const { return group_ != nullptr; }
  const std::shared_ptr<Group>& GetGroup() const { return group_; }
  void SetGroup(bool isolated, bool knockout, std::shared_ptr<ColorSpace> colorSpace);
  void ResetGroup() { group_.reset(); }
  void SetSequence(std::shared_ptr<PageElementSequence> content) { content_ = std::move(content); }
  const std::shared_ptr<PageElementSequence>& GetSequence() const { return content_; }
  // The text parameters (InheritedTextParam bits) that the form's text takes
  // from the text state at its Do, as read; kept when the content is not.
  uint32_t GetTextInherited() const { return textInherited_; }
  // The colour spaces (InheritedSpace bits) whose components the form sets
  // before any space of its own, as read.
  uint32_t GetSpacesInherited() const { return spacesInherited_; }
  // The content as read anew in the text state and colour spaces at a Do, to
  // be drawn there; null when the form is not read from a file or the content
  // draws itself. Do's in the same state share one content while anything
  // holds it.
  std::shared_ptr<PageElementSequence> LoadContentWithText(const TextParams& text,
                                                           const InheritedSpaces& spaces = {}) const;
  void SetRepository(std::shared_ptr<PageRepository> resources) { resources_ = std::move(resources); }
  const std::shared_ptr<PageRepository>& GetRepository() const { return resources_; }
  void SetOptionalContent(std::shared_ptr<Resource> membership) { optionalContent_ = std::move(membership); }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) {
    modified_ = modified;
    if (!modified) edited_ = false;
  }
  // Changed through its content or its text: the next save writes it over
  // its own object even when no page that places it is written again.
  void MarkEdited() { modified_ = edited_ = true; }
  bool IsEdited() const { return edited_; }
  int32_t GetFormType() const { return formType_; }
  const Math::Rectangle& GetBBox() const { return bbox_; }
  void SetBBox(const Math::Rectangle& bbox) { bbox_ = bbox; }
  const Math::Matrix& GetMatrix() const { return matrix_; }
  void SetMatrix(const Math::Matrix& matrix) { matrix_ = matrix; }

  // The text blocks of the form's own text, built from its content when
  // first asked for: drawing never needs them, and a load (which runs under
  // the document repository's lock) does not wait for them.
  int GetTextBlocksCount() const { return int(TextBlocks().size()); }
  std::shared_ptr<TextBlock> GetTextBlock(int index) const { return TextBlocks()[size_t(index)]; }
  std::vector<std::shared_ptr<TextBlock>>& GetTextBlocks() { return TextBlocks(); }
  void SetTextBlocks(std::vector<std::shared_ptr<TextBlock>> blocks) {
    std::lock_guard<std::mutex> lock(textBlocksLock_);
    textBlocks_ = std::move(blocks);
    textBlocksLoaded_ = true;
  }
  void InsertTextBlock(int index, std::shared_ptr<TextBlock> block) {
    std::vector<std::shared_ptr<TextBlock>>& blocks = TextBlocks();
    blocks.insert(blocks.begin() + index, std::move(block));
  }
  void RemoveTextBlock(int index) {
    std::vector<std::shared_ptr<TextBlock>>& blocks = TextBlocks();
    blocks.erase(blocks.begin() + index);
  }
  bool IsTextBlocksLoaded() const {
    TextBlocks();
    return textBlocksLoaded_;
  }
  void CreateTextBlocks_NoLock() const {
    textBlocks_.clear();
    if (content_ && m_TextBlocksDoor) m_TextBlocksDoor(content_, textBlocks_);
    textBlocksLoaded_.store(true, std::memory_order_release);
  }
  void UpdateTextBlocks() {
    std::lock_guard<std::mutex> lock(textBlocksLock_);
    CreateTextBlocks_NoLock();
  }

  // Set directly by the content-element interface; written under /PieceInfo.
  std::string m_CompoundType;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  std::shared_ptr<PageRepository> resources_;
  std::shared_ptr<PageElementSequence> content_;
  int32_t formType_ = 1;
  uint32_t textInherited_ = 0;
  uint32_t spacesInherited_ = 0;
  Math::Rectangle bbox_;
  Math::Matrix matrix_;
  std::shared_ptr<Group> group_;
  mutable std::unique_ptr<PDFObjectReference> metadata_;
  std::shared_ptr<Resource> optionalContent_;
  mutable bool modified_ = false;
  mutable bool edited_ = false;
  // Built once, on the first call.
  std::vector<std::shared_ptr<TextBlock>>& TextBlocks() const {
    if (!textBlocksLoaded_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(textBlocksLock_);
      if (!textBlocksLoaded_.load(std::memory_order_relaxed)) CreateTextBlocks_NoLock();
    }
    return textBlocks_;
  }
  mutable std::mutex textBlocksLock_;
  mutable std::atomic<bool> textBlocksLoaded_{false};
  mutable std::vector<std::shared_ptr<TextBlock>> textBlocks_;
  // The entries of the loaded dictionary that the writer does not write
  // (StructParents, PieceInfo, ...): a rewritten form keeps them, so that a
  // save that rewrites every form does not cut them from the structure tree.
  std::unique_ptr<PDFObjectDict> keptEntries_;
  // The loaded stream when its content could not be loaded whole: the form
  // is then written back as read.
  std::unique_ptr<PDFObject> asRead_;

  // The contents read at Do's in a text state, so that a page placing the
  // form many times in one state reads it once. Held weakly: they live with
  // the placements that draw them (a content that places this form again
  // would otherwise keep it for ever), and a memo of a few states, most
  // recently used last, bounds what a form with many states keeps here.
  struct ContentAtDo {
    TextStateKey key;
    std::weak_ptr<PageElementSequence> content;
  };
  static constexpr size_t kMaxContentsAtDo = 8;
  std::shared_ptr<PageElementSequence> FindContentAtDo(const TextStateKey& key) const;
  std::shared_ptr<PageElementSequence> KeepContentAtDo(TextStateKey key,
                                                       std::shared_ptr<PageElementSequence> content) const;
  void ForgetContentsAtDo() const;
  // Guards contentsAtDo_ alone; nothing is called while it is held.
  mutable std::mutex contentsAtDoLock_;
  mutable std::vector<ContentAtDo> contentsAtDo_;
};

// A PostScript XObject is never read or drawn; it is written back as the
// object it was.
class XObjectPostScript : public XObject {
 public:
  int GetFamily() const override { return kPostScript; }
  Math::Rectangle GetBound() const override { return Math::Rectangle(); }
  Math::Tetragon GetRect() const override { return Math::Tetragon(); }
  std::shared_ptr<Resource> GetOptionalContent() const override { return nullptr; }

 protected:
  void DoLoad(const PDFObject*, Repository&, std::shared_ptr<PageRepository>) override {}
  PDFObject* DoSave(Repository&, ISaveContext*) const override {
    return GetReference() ? GetReference()->Clone() : nullptr;
  }
  void DoUnload() override {}
};

class XObjectRepository : public ResourceRepository<XObject> {
 public:
  explicit XObjectRepository(Repository& repository) : ResourceRepository<XObject>(repository) {}
  std::shared_ptr<XObject> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
