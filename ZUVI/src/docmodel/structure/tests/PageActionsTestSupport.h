// What the page-action tests read back from a page: its element list, its
// text objects and the content its sequence writes.
#pragma once

#include <memory>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "content/PageElementVisitor.h"
#include "content/TextObject.h"
#include "document/PageContent.h"
#include "document/SequenceLocks.h"

namespace pageactions {

using Elements = std::vector<std::shared_ptr<Core::PageElement>>;

inline Elements ElementsOf(Core::Page& page) {
  Core::SequenceReadLock lock(page);
  return lock.GetSequence() ? lock.GetSequence()->m_Elements : Elements{};
}

inline std::string Written(Core::Page& page) {
  Core::SequenceReadLock lock(page);
  if (!lock.GetSequence()) return std::string();
  const Core::ByteString b =
      Core::SavePageContent(*lock.GetSequence(), page.GetRepository(), page.GetDocument().GetPDFFile());
  return std::string(b.begin(), b.end());
}

// Content with every name operand written as /R: saving a page names its
// resources anew.
inline std::string WithoutResourceNames(const std::string& content) {
  std::string out;
  for (size_t i = 0; i < content.size();) {
    if (content[i] != '/') {
      out += content[i++];
      continue;
    }
    out += "/R";
    ++i;
    while (i < content.size() && !std::isspace(static_cast<unsigned char>(content[i])) &&
           !std::strchr("/[]()<>{}%", content[i]))
      ++i;
  }
  return out;
}

// The text objects of a sequence in painting order, at any depth.
class TextObjects : public Core::PageElementVisitor {
 public:
  using Core::PageElementVisitor::OnElement;
  void OnElement(std::shared_ptr<Core::TextObject> e) override { found.push_back(std::move(e)); }
  std::vector<std::shared_ptr<Core::TextObject>> found;
};

inline std::vector<std::shared_ptr<Core::TextObject>> TextObjectsOf(Core::Page& page) {
  Core::SequenceReadLock lock(page);
  TextObjects walk;
  walk.OnElement(lock.GetSequence());
  return walk.found;
}

}  // namespace pageactions
