// Clipping paths: the clip objects in force for an element, shared by every
// element drawn under them and compared by identity.
#pragma once

#include <memory>
#include <vector>

#include "util/Geometry.h"

namespace Core {

class OutputBuffer;
class PageRepository;
class PDFFile;
class TextObject;
class VectorImage;
class GraphicsParams;

enum ClipKind : int { kClipVector = 0, kClipText = 1 };

class CClip_Object {
 public:
  CClip_Object(int kind, std::shared_ptr<void> source) : m_Kind(kind), m_Source(std::move(source)) {}
  virtual ~CClip_Object() = default;
  virtual Math::Rectangle GetBound() const = 0;
  virtual void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file) const = 0;

  int m_Kind;
  int m_UseCount = 0;
  std::shared_ptr<void> m_Source;
};

class CVector_Clip_Object : public CClip_Object {
 public:
  explicit CVector_Clip_Object(std::shared_ptr<VectorImage> source);
  Math::Rectangle GetBound() const override;
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file) const override;
  VectorImage* GetImage() const { return static_cast<VectorImage*>(m_Source.get()); }
};

// A text object drawn in a clipping render mode. The text object writes its
// own clip as an element of the page, so this object writes nothing.
class CPhrase_Clip_Object : public CClip_Object {
 public:
  explicit CPhrase_Clip_Object(std::shared_ptr<TextObject> source);
  Math::Rectangle GetBound() const override;
  void Save(OutputBuffer&, std::shared_ptr<PageRepository>, PDFFile&) const override {}
  TextObject* GetText() const { return static_cast<TextObject*>(m_Source.get()); }
};

class CClipping {
 public:
  using List = std::vector<std::shared_ptr<CClip_Object>>;
  CClipping() = default;
  explicit CClipping(const List& list);
  ~CClipping();
  CClipping(const CClipping&) = delete;
  CClipping& operator=(const CClipping&) = delete;

  // The caller owns the result.
  CClipping* Clone() const { return new CClipping(m_List); }
  void Add_Clip(std::shared_ptr<CClip_Object> object);
  // Before position index (the count appends); false for an index past the count.
  bool Insert_Clip(size_t index, std::shared_ptr<CClip_Object> object);
  // False for an index not below the count.
  bool Remove_Clip(size_t index);
  Math::Rectangle GetBound() const;
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file) const;
  // The objects at positions first and after.
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file, size_t first) const;
  void Save_Differences(const CClipping* previous, OutputBuffer& out, std::shared_ptr<PageRepository> resources,
                        PDFFile& file) const;
  bool IsEqual(const CClipping* other) const;
  // Whether this list begins with every object of the other (by identity).
  bool StartsWith(const CClipping* other) const;
  const GraphicsParams* Get_Prev_Params() const;
  const List& GetList() const { return m_List; }

 private:
  List m_List;
};

}  // namespace Core
