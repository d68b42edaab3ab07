// Text models of known geometry, put on the pages of a loaded document.
//
// A block is given as paragraphs of lines of words; '|' inside a word splits
// it into word parts (one phrase each), and an empty part between two bars
// is a phrase without symbols. Every character, the space after each word
// included, is kCharWidth wide and kCharHeight high, on a pitch of kPitch
// along the line; lines are kLineHeight apart, downwards from the block's
// top-left point, in the block's text space.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"

namespace doctest {

constexpr float kCharWidth = 8;
constexpr float kCharHeight = 10;
constexpr float kPitch = 10;
constexpr float kLineHeight = 12;

struct BlockSpec {
  Math::Point topLeft{0, 700};
  float angle = 0;
  bool reflected = false;
  // Paragraphs, their lines, their words.
  std::vector<std::vector<std::vector<std::wstring>>> paragraphs;
};

// The box of the character at column `column` of line `line` of a block.
inline Math::Rectangle CharBox(const BlockSpec& spec, int line, int column) {
  const float left = spec.topLeft.x + float(column) * kPitch;
  const float top = spec.topLeft.y - float(line) * kLineHeight;
  return Math::Rectangle(left, top, left + kCharWidth, top - kCharHeight);
}

inline std::shared_ptr<Core::TextBlock> MakeBlock(const BlockSpec& spec) {
  using namespace Core;
  size_t widest = 0;
  for (const auto& paragraph : spec.paragraphs)
    for (const auto& line : paragraph) {
      size_t n = 0;
      for (const auto& word : line) n += word.size() + 1;
      widest = std::max(widest, n);
    }
  auto block = std::make_shared<TextBlock>(spec.topLeft, float(widest) * kPitch, spec.angle, spec.reflected);
  int lineIndex = 0;
  for (const auto& lines : spec.paragraphs) {
    TextParagraph::ParagraphInfo info;
    info.topLeft = Math::Point(spec.topLeft.x, spec.topLeft.y - float(lineIndex) * kLineHeight);
    TextParagraph paragraph(info);
    for (const auto& line : lines) {
      int column = 0;
      std::vector<TextWord> words;
      for (const auto& text : line) {
        std::vector<TextWordPart> parts;
        std::vector<CPhrase::Symbol> symbols;
        auto flush = [&] {
          parts.emplace_back(0.0f, std::make_shared<CPhrase>(symbols));
          symbols.clear();
        };
        for (wchar_t c : text) {
          if (c == L'|') {
            flush();
            continue;
          }
          symbols.push_back({c, CharBox(spec, lineIndex, column++)});
        }
        flush();
        auto space = std::make_shared<CPhrase>(std::vector<CPhrase::Symbol>{{L' ', CharBox(spec, lineIndex, column++)}});
        words.emplace_back(std::move(parts), TextSpace(0.0f, space));
      }
      paragraph.AddLine(words);
      ++lineIndex;
    }
    paragraph.SetHeight(float(lines.size()) * kLineHeight);
    block->Add(paragraph);
  }
  return block;
}

// Loads the page and gives it these blocks.
inline void SetPageText(Core::Document& doc, int page, const std::vector<BlockSpec>& specs) {
  auto p = doc.GetPage_DontLoad(page);
  p->Load();
  std::vector<std::shared_ptr<Core::TextBlock>> blocks;
  for (const auto& spec : specs) blocks.push_back(MakeBlock(spec));
  p->SetTextBlocks(blocks);
}

// The characters from `from` up to (not including) `to`, stepping forward.
inline std::wstring Walk(Core::PageContainer::CharIterator from, const Core::PageContainer::CharIterator& to) {
  std::wstring out;
  for (int guard = 0; from != to && guard < 100000; ++guard, ++from) out += from->GetValue();
  return out;
}

}  // namespace doctest
