/*
 * Keeps a tree of page elements in painting order and saves, measures, searches and reorders it.
 * Searches, moves and image loading descend only into marked containers (BMC, BDC), so those are
 * transparent to them while other elements count as single leaves. Elements are matched by pointer
 * identity. MoveToFront and MoveToBack mirror each other and carry an element across container
 * borders one step at a time.
 */
#include <algorithm>

#include "content/Images.h"
#include "content/ContentWriting.h"
#include "content/PageElement.h"

namespace Core {

namespace {
// Unchecked cast: call it only once IsMarkedContainer has returned true.
PageElementSequence& AsSequence(const std::shared_ptr<PageElement>& e) { return static_cast<PageElementSequence&>(*e); }
}  // namespace

void PageElementSequence::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                               PDFFile& file) {
  if (m_CharProc) {
    // Operand order of d1: width vector, then lower-left and upper-right corners. d0 takes only
    // the first two, so a width of (500, 0) writes two numbers and d0.
    const float values[6] = {m_GlyphWidth.width, m_GlyphWidth.height, m_GlyphBox.Left(), m_GlyphBox.Bottom(),
                             m_GlyphBox.Right(), m_GlyphBox.Top()};
    for (int i = 0; i < (m_GlyphUncoloured ? 6 : 2); ++i) {
      SaveNumber(out, values[i]);
      out.Save(' ');
    }
    out.Save(m_GlyphUncoloured ? "d1\n" : "d0\n");
  }
  for (const auto& child : m_Elements) child->Save(out, resources, stack, file);
}

Math::Rectangle PageElementSequence::Bound() const {
  Math::Rectangle r;
  for (const auto& child : m_Elements) r.Union(child->Bound());
  return r;
}

bool PageElementSequence::HasElement(const std::shared_ptr<PageElement>& element) const {
  for (const auto& child : m_Elements) {
    if (child == element) return true;
    if (IsMarkedContainer(*child) && AsSequence(child).HasElement(element)) return true;
  }
  return false;
}

// Removes only the first match, depth first; a container emptied by this stays in the list.
bool PageElementSequence::Remove_Element(const std::shared_ptr<PageElement>& element) {
  for (size_t i = 0; i < m_Elements.size(); ++i) {
    if (m_Elements[i] == element) {
      m_Elements.erase(m_Elements.begin() + long(i));
      return true;
    }
    if (IsMarkedContainer(*m_Elements[i]) && AsSequence(m_Elements[i]).Remove_Element(element)) return true;
  }
  return false;
}

void PageElementSequence::Insert_Element(std::shared_ptr<PageElement> element, int index) {
  if (!element) return;
  // Clamped before the cast to size_t, where -1 would become a huge index and append instead.
  if (index < 0) index = 0;
  if (size_t(index) < m_Elements.size()) m_Elements.insert(m_Elements.begin() + index, std::move(element));
  else m_Elements.push_back(std::move(element));
}

// Pass a pointer held outside m_Elements: e is a reference, and the erase and insert calls shift
// the slots.
bool PageElementSequence::MoveToFront(const std::shared_ptr<PageElement>& e) {
  if (m_Elements.empty() || m_Elements.back() == e) return false;
  for (size_t d = 0; d < m_Elements.size(); ++d) {
    // A copy, not a reference, because inserting into or erasing from the vector would invalidate
    // one.
    const std::shared_ptr<PageElement> x = m_Elements[d];
    if (IsMarkedContainer(*x)) {
      PageElementSequence& inner = AsSequence(x);
      if (!inner.HasElement(e)) continue;
      // False here means e has reached the end of the container, perhaps by leaving a deeper one.
      if (inner.MoveToFront(e)) return true;
      // e is the container's last child: it leaves the container.
      if (!inner.m_Elements.empty() && inner.m_Elements.back() == e) inner.m_Elements.pop_back();
      else inner.Remove_Element(e);
      // With B a container, [B[a, e], c] becomes [B[a], e, c]; the next pass swaps e with c,
      // giving [B[a], c, e].
      m_Elements.insert(m_Elements.begin() + long(d) + 1, e);
      if (m_Elements.back() == e) return false;
      continue;  // the next position holds e, which now moves once more
    }
    if (x != e) continue;
    // Index d + 1 exists, because e is known not to be last.
    const std::shared_ptr<PageElement> y = m_Elements[d + 1];
    // An empty container has no child to pass, so e is swapped with it like a leaf.
    if (IsMarkedContainer(*y) && !AsSequence(y).m_Elements.empty()) {
      m_Elements.erase(m_Elements.begin() + long(d));
      PageElementSequence& inner = AsSequence(y);
      inner.m_Elements.insert(inner.m_Elements.begin(), e);
      // Entering alone leaves the painting order unchanged, so e also passes the first child: [e,
      // B[a, b]] becomes [B[a, e, b]].
      return inner.MoveToFront(e);
    }
    std::swap(m_Elements[d], m_Elements[d + 1]);
    return true;
  }
  return false;
}

bool PageElementSequence::MoveToBack(const std::shared_ptr<PageElement>& e) {
  if (m_Elements.empty() || m_Elements.front() == e) return false;
  for (size_t d = 0; d < m_Elements.size(); ++d) {
    const std::shared_ptr<PageElement> x = m_Elements[d];
    if (IsMarkedContainer(*x)) {
      PageElementSequence& inner = AsSequence(x);
      if (!inner.HasElement(e)) continue;
      if (inner.MoveToBack(e)) return true;
      // e is the container's first child: it leaves the container.
      if (!inner.m_Elements.empty() && inner.m_Elements.front() == e) inner.m_Elements.erase(inner.m_Elements.begin());
      else inner.Remove_Element(e);
      // Inserting at d puts e in the current slot and the container after it, so this same pass
      // goes on to move e: [a, B[e, b]] becomes [a, e, B[b]], then [e, a, B[b]].
      m_Elements.insert(m_Elements.begin() + long(d), e);
      if (m_Elements.front() == e) return false;
    }
    if (m_Elements[d] != e) continue;
    // Index d - 1 exists, because e is known not to be first.
    const std::shared_ptr<PageElement> y = m_Elements[d - 1];
    if (IsMarkedContainer(*y) && !AsSequence(y).m_Elements.empty()) {
      m_Elements.erase(m_Elements.begin() + long(d));
      PageElementSequence& inner = AsSequence(y);
      inner.m_Elements.push_back(e);
      // Appended last, e then passes the former last child: [B[a, b], e] becomes [B[a, e, b]].
      return inner.MoveToBack(e);
    }
    std::swap(m_Elements[d - 1], m_Elements[d]);
    return true;
  }
  return false;
}

void PageElementSequence::Load_Images(std::shared_ptr<PageRepository> repository) {
  for (const auto& child : m_Elements) {
    // The cast relies on GetType alone, so only RasterImage may report this type.
    if (child->GetType() == kElementRasterImage) static_cast<RasterImage&>(*child).Load(repository);
    else if (IsMarkedContainer(*child)) AsSequence(child).Load_Images(repository);
  }
}

void PageElementSequence::Unload_Images(std::shared_ptr<PageRepository> repository) {
  for (const auto& child : m_Elements) {
    if (child->GetType() == kElementRasterImage) static_cast<RasterImage&>(*child).Unload(repository);
    else if (IsMarkedContainer(*child)) AsSequence(child).Unload_Images(repository);
  }
}

}  // namespace Core
