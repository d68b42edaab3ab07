// A text object (BT ... ET) as far as the content tree needs it today: the
// phrases it shows. Writing and measuring text come with the text layer.
#pragma once

#include <memory>
#include <vector>

#include "content/PageElement.h"
#include "content/Phrase.h"

namespace Core {

class TextObject : public PageElement {
 public:
  void Save(OutputBuffer&, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) override {}
  Math::Rectangle Bound() const override { return Math::Rectangle(); }
  int GetType() const override { return kElementTextObject; }

  std::vector<std::shared_ptr<CPhrase>> m_Phrases;
};

}  // namespace Core
