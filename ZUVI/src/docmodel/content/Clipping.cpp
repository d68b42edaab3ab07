/*
 * Keeps an ordered list of clip objects, each backed by a path image or a text object, and writes
 * it as PDF clipping operators. Path clips write their own outline, while text clips add nothing
 * here. Lists share their objects through shared pointers, and a use count in each object follows
 * how many list entries hold it. Adding, inserting, removing, cloning and destroying must
 * therefore keep that count in step with the list.
 */
#include "content/Clipping.h"

#include "content/ContentWriting.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"

namespace Core {

CVector_Clip_Object::CVector_Clip_Object(std::shared_ptr<VectorImage> source)
    : CClip_Object(kClipVector, std::move(source)) {}

Math::Rectangle CVector_Clip_Object::GetBound() const { return GetImage() ? GetImage()->Bound() : Math::Rectangle(); }

void CVector_Clip_Object::Save(OutputBuffer& out, std::shared_ptr<PageRepository>, PDFFile&) const {
  const VectorImage* image = GetImage();
  if (!image) return;
  const Math::Matrix& m = image->m_Params.ctm;
  // W* clips by the even-odd rule and W by the non-zero rule; the n after it ends the path without
  // painting it.
  const char* rule = image->m_EvenOddClip ? "W* " : "W ";
  if (IsNearIdentity(m)) {
    image->m_Path->Save(out);
    out.Save(rule);
    out.Save("n\n");
    return;
  }
  if (!IsInvertible(m)) {
    // Its inverse would be unusable: write the path's points already mapped.
    std::shared_ptr<VectorImage> mapped = image->Clone();
    mapped->Transform(m);
    mapped->m_Path->Save(out);
    out.Save(rule);
    out.Save("n\n");
    return;
  }
  SaveMatrixSafe(out, m);
  out.Save(" cm\n");
  image->m_Path->Save(out);
  out.Save(rule);
  out.Save("n\n");
  // The matrix is undone with its inverse, not with q and Q, because Q would also drop the clip
  // just set. A scale of 2 is followed by one of 0.5, so later output starts from the earlier
  // coordinates.
  const Math::Matrix inverse = m.GetInverse();
  if (!IsNearIdentity(inverse)) {
    SaveMatrixSafe(out, inverse);
    out.Save(" cm\n");
  }
}

CPhrase_Clip_Object::CPhrase_Clip_Object(std::shared_ptr<TextObject> source)
    : CClip_Object(kClipText, std::move(source)) {}

Math::Rectangle CPhrase_Clip_Object::GetBound() const { return GetText() ? GetText()->Bound() : Math::Rectangle(); }

CClipping::CClipping(const List& list) : m_List(list) {
  for (const auto& o : m_List) ++o->m_UseCount;
}

CClipping::~CClipping() {
  for (const auto& o : m_List) --o->m_UseCount;
}

void CClipping::Add_Clip(std::shared_ptr<CClip_Object> object) {
  if (!object) return;
  // Counted before the move, which leaves the parameter null.
  ++object->m_UseCount;
  m_List.push_back(std::move(object));
}

bool CClipping::Insert_Clip(size_t index, std::shared_ptr<CClip_Object> object) {
  if (!object || index > m_List.size()) return false;
  ++object->m_UseCount;
  m_List.insert(m_List.begin() + std::ptrdiff_t(index), std::move(object));
  return true;
}

bool CClipping::Remove_Clip(size_t index) {
  if (index >= m_List.size()) return false;
  --m_List[index]->m_UseCount;
  m_List.erase(m_List.begin() + std::ptrdiff_t(index));
  return true;
}

Math::Rectangle CClipping::GetBound() const {
  if (m_List.empty()) return Math::Rectangle();
  Math::Rectangle r = m_List[0]->GetBound();
  // Clips combine by intersection: x ranges 0 to 10 and 5 to 20 leave 5 to 10.
  for (size_t i = 1; i < m_List.size(); ++i) r.Intersect(m_List[i]->GetBound());
  return r;
}

void CClipping::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file) const {
  Save(out, std::move(resources), file, 0);
}

void CClipping::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, PDFFile& file, size_t first) const {
  for (size_t i = first; i < m_List.size(); ++i) m_List[i]->Save(out, resources, file);
}

void CClipping::Save_Differences(const CClipping* previous, OutputBuffer& out, std::shared_ptr<PageRepository> resources,
                                 PDFFile& file) const {
  if (previous == this) return;
  if (!previous) {
    out.Save("q\n");
    Save(out, resources, file);
    return;
  }
  // Only the lengths are compared, so a longer list must begin with the previous one's objects,
  // which StartsWith can tell. With 2 objects before and 5 now, positions 2, 3 and 4 are written.
  if (previous->m_List.size() < m_List.size()) {
    out.Save("q\n");
    Save(out, resources, file, previous->m_List.size());
    return;
  }
  out.Save("Q\n");
  out.Save("q\n");
  Save(out, resources, file);
}

bool CClipping::IsEqual(const CClipping* other) const {
  return other && other->m_List == m_List;
}

bool CClipping::StartsWith(const CClipping* other) const {
  // Null counts as an empty list here, whereas IsEqual returns false for it.
  if (!other) return true;
  if (other->m_List.size() > m_List.size()) return false;
  for (size_t i = 0; i < other->m_List.size(); ++i)
    if (other->m_List[i] != m_List[i]) return false;
  return true;
}

const GraphicsParams* CClipping::Get_Prev_Params() const {
  if (m_List.empty()) return nullptr;
  const CClip_Object& first = *m_List[0];
  // The source is held as a void pointer, so the kind decides which cast is valid. The returned
  // pointer refers into that source and lasts no longer than it does.
  if (first.m_Kind == kClipVector) {
    const VectorImage* image = static_cast<const CVector_Clip_Object&>(first).GetImage();
    return image ? &image->m_Params : nullptr;
  }
  const TextObject* text = static_cast<const CPhrase_Clip_Object&>(first).GetText();
  return text && !text->m_Phrases.empty() ? &text->m_Phrases.front()->m_Params : nullptr;
}

}  // namespace Core
