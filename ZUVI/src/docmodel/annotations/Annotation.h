// The base of every annotation of the document model: what all PDF
// annotations share (rectangle, text, name, modification date, flags,
// appearance, border, colour, optional content), read from an annotation
// dictionary and written into a new one, with the changed mark that decides
// whether the annotation's object is written again. The dictionary as read is
// kept: a rewrite carries over the entries the annotation did not take.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "annotations/AppearanceStream.h"
#include "content/GraphicsParams.h"
#include "util/Geometry.h"
#include "util/PDFDate.h"

class ISaveContext;

namespace Core {

class Color;
class PDFObject;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectReference;
class RasterImage;
class Repository;
class Resource;
class XObjectForm;

// The optional-content membership: a resource of kind 6 whose class the
// document library provides.
using OCMembershipResource = Resource;

struct BorderProps {
  float width = 1.0f;
  float horizontalRadius = 0.0f;
  float verticalRadius = 0.0f;
  std::vector<float> dash;
};

class Annotation {
 public:
  enum Type : int32_t {
    Text = 0,
    TextMarkup = 1,
    Link = 2,
    Popup = 3,
    Widget = 4,
    Stamp = 5,
    Ink = 6,
    Line = 7,
    PolyLine = 8,
    Polygon = 9,
    Square = 10,
    Circle = 11,
    TrapNet = 12,
    Caret = 13,
    Redact = 14,
    FreeText = 15,
    Other = 16,
  };
  enum State : int32_t { Normal = 0, Rollover = 1, Down = 2 };

  static constexpr int kFlagHidden = 0x2;
  static constexpr int kFlagPrint = 0x4;
  static constexpr int kFlagNoView = 0x20;

  Annotation(Repository& repository, Type type);
  virtual ~Annotation();
  Annotation(const Annotation&) = delete;
  Annotation& operator=(const Annotation&) = delete;

  virtual void UpdateAppearance() {}
  virtual void _SetApperance(const std::shared_ptr<RasterImage>&, State, const std::string&) {}
  virtual bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference);
  // Writes the annotation's object when it is new or changed and appends its
  // reference to the array; the base writes nothing and returns null. A
  // returned reference is the caller's.
  virtual PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context);
  virtual std::shared_ptr<RasterImage> GetAppearanceStream() {
    std::lock_guard lock(shownMutex_);
    return shown_;
  }
  virtual State GetState() const {
    std::lock_guard lock(shownMutex_);
    return state_;
  }
  virtual void SetState(State state);
  virtual std::shared_ptr<PDFDate> GetModificationDate() { return modified_; }
  virtual float GetBorderWidth() { return border_ ? border_->width : 0.0f; }
  virtual void SetRect(const Math::Rectangle& rect);
  virtual void SetModificationDate(const PDFDate& date);
  virtual void SetColor(unsigned int rgb);
  virtual bool IsMarkup() const { return false; }
  // A new dictionary of the common keys, the caller's.
  virtual PDFObjectDict* Save(ISaveContext* context);

  Type GetType() const { return type_; }
  const PDFObjectReference* GetSelfRef() const { return self_.get(); }
  // The next save writes the annotation as a new object.
  void ForgetSelfRef() { self_.reset(); }
  Repository& GetRepository() const { return repository_; }

  Math::Rectangle& GetRect() { return rect_; }
  std::wstring& GetContents() { return contents_; }
  std::wstring& GetName() { return name_; }
  int GetFlags() const { return flags_; }
  std::shared_ptr<Color> GetColor() const { return color_; }
  std::shared_ptr<BorderProps> GetBorderProps() const { return border_; }
  const std::shared_ptr<OCMembershipResource>& GetOptionalContent() const { return optionalContent_; }
  AppearanceStream& GetAppearance() { return appearance_; }
  const AppearanceStream& GetAppearance() const { return appearance_; }

  void SetContents(const std::wstring& contents);
  void SetName(const std::wstring& name);
  void SetFlags(int flags);
  void SetVisible(bool visible);
  bool IsVisible() const { return (flags_ & (kFlagHidden | kFlagNoView)) == 0; }
  void _SetColor(const std::shared_ptr<Color>& color);
  void SetBorderProps(const std::shared_ptr<BorderProps>& border);
  void SetOptionalContent(const std::shared_ptr<OCMembershipResource>& membership) { optionalContent_ = membership; }
  void SetAppearanceState(const std::string& name) {
    std::lock_guard lock(shownMutex_);
    appearanceState_ = name;
  }
  std::string GetAppearanceState() const {
    std::lock_guard lock(shownMutex_);
    return appearanceState_;
  }
  bool HasAppearance(State state, const std::string& name) const;

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  bool GetMarkedAsDeleted() const { return deleted_; }
  void SetMarkedAsDeleted(bool deleted) { deleted_ = deleted; }

  void LoadBorder(const PDFObject* value);

  // The dictionary as read (null for an annotation never loaded), and
  // whether it was read from a direct dictionary of the page's Annots.
  const PDFObjectDict* GetLoadedDictionary() const { return loaded_.get(); }
  bool IsDirect() const { return direct_; }

  static std::shared_ptr<Color> CreateDefaultColor();
  static void CreateRectBorder(const std::shared_ptr<XObjectForm>& form, float width, const Math::Rectangle& rect,
                               const GraphicsParams& params);
  static void CreateRectBeveledBorder(const std::shared_ptr<XObjectForm>& form, float width,
                                      const Math::Rectangle& rect, const GraphicsParams& params,
                                      const std::shared_ptr<Color>& first, const std::shared_ptr<Color>& second);
  static void CreateCircleBeveledBorder(const std::shared_ptr<XObjectForm>& form, float width,
                                        const Math::Rectangle& rect, const GraphicsParams& params,
                                        const std::shared_ptr<Color>& first, const std::shared_ptr<Color>& second);

 protected:
  void StampDate();
  // Records that the loader took a key into a member; a rewrite leaves out
  // what it took and does not write.
  void Take(const char* key) { taken_.insert(key); }
  // Copies the entries read and not taken into the new dictionary, where it
  // has no entry of the same key.
  void KeepUntaken(PDFObjectDict& written) const;
  // Writes the dictionary as the annotation's object: a new one the first
  // time (the annotation keeps its reference), else over its own.
  void WriteObject(PDFObjectDict* dict);
  std::shared_ptr<PDFDate>& OwnModificationDate() { return modified_; }
  // The image a rebuilt appearance shows.
  void SetShown(std::shared_ptr<RasterImage> image) {
    std::lock_guard lock(shownMutex_);
    shown_ = std::move(image);
  }
  // The colour without a rebuild, a date or a changed mark (new shapes).
  void StoreColor(std::shared_ptr<Color> color) { color_ = std::move(color); }
  // A kind that changes its own type at load (square and circle).
  void SetType(Type type) { type_ = type; }

 private:
  std::unique_ptr<PDFObjectReference> self_;
  Repository& repository_;
  Type type_;
  bool changed_ = false;
  bool deleted_ = false;
  Math::Rectangle rect_;
  std::wstring contents_;
  std::wstring name_;
  std::shared_ptr<PDFDate> modified_;
  int flags_ = kFlagPrint;
  AppearanceStream appearance_;
  std::string appearanceState_;
  std::shared_ptr<BorderProps> border_;
  std::shared_ptr<Color> color_;
  std::shared_ptr<OCMembershipResource> optionalContent_;
  // What the annotation shows, in which state and under which appearance
  // name: drawing threads read them while the main thread presses a button
  // or changes a widget's value.
  mutable std::mutex shownMutex_;
  std::shared_ptr<RasterImage> shown_;
  State state_ = Normal;
  std::unique_ptr<PDFObjectDict> loaded_;
  std::set<std::string> taken_;
  bool direct_ = false;
};

}  // namespace Core
