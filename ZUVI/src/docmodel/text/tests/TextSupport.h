// Phrases shown by content streams in Helvetica, for the text model's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/PageElement.h"
#include "content/TextObject.h"
#include "content/tests/ContentTestSupport.h"
#include "text/TextBlock.h"

namespace Core::testing {

struct PhraseSource : ContentFixture {
  // More entries of the font's dictionary may follow its name.
  explicit PhraseSource(const std::string& font = "Helvetica", const std::string& entries = "") {
    const PDFObjectReference ref = f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " " + entries + " >>");
    resources = f.Parse("<< /Font << /F1 " + std::to_string(ref.GetNumber()) + " 0 R >> >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }

  // Every phrase of the content's text objects, in order.
  std::vector<std::shared_ptr<CPhrase>> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    sequences.push_back(PageElementSequence::Load(&ref, page));
    std::vector<std::shared_ptr<CPhrase>> phrases;
    Collect(*sequences.back(), phrases);
    return phrases;
  }
  // One phrase of the given string at (x, y), upright, 10 pt.
  std::shared_ptr<CPhrase> At(const std::string& text, float x, float y, float size = 10) {
    auto p = Load("BT /F1 " + std::to_string(size) + " Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) +
                  " Tm (" + text + ") Tj ET");
    return p.empty() ? nullptr : p[0];
  }
  // A word of the given parts, each one phrase, and a real space after it.
  TextWord Word(const std::vector<std::string>& parts, float size = 10) {
    std::vector<TextWordPart> wordParts;
    for (const auto& part : parts) wordParts.emplace_back(0.0f, At(part, 0, 0, size));
    return TextWord(std::move(wordParts), TextSpace(0.0f, At(" ", 0, 0, size)));
  }

  static void Collect(const PageElementSequence& s, std::vector<std::shared_ptr<CPhrase>>& out) {
    for (const auto& e : s.m_Elements) {
      if (e->GetType() == kElementTextObject)
        for (const auto& p : static_cast<TextObject&>(*e).m_Phrases) out.push_back(p);
      if (e->GetType() == kElementBMC || e->GetType() == kElementBDC)
        Collect(static_cast<PageElementSequence&>(*e), out);
    }
  }

  std::unique_ptr<PDFObject> resources;
  std::vector<std::shared_ptr<PageElementSequence>> sequences;
};

}  // namespace Core::testing
