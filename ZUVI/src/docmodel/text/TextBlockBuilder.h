// Turns the phrase stores of a page or form into text blocks: each group of
// stores that share a turn is cut into lines (split into words, every space
// a phrase of its own), lines are chained into paragraphs, and paragraphs
// into blocks. The phrases stay where the page has them.
#pragma once

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "text/PhrasesStore.h"
#include "text/TextBlock.h"

namespace Core {

class TextBlockBuilder {
 public:
  using Group = std::vector<std::shared_ptr<PhrasesStoreWrapper>>;
  using Candidates = std::list<std::shared_ptr<PhrasesStoreWrapper>>;
  using Progress = std::function<void(float)>;

  struct Line {
    Math::Rectangle rect;
    float visibleRight = 0;
    float baseline = 0;
    std::vector<TextWord> words;
    std::vector<std::shared_ptr<CPhrase>> phrases;
  };

  struct Paragraph_Info {
    TextParagraph::ParagraphInfo info;
    Math::Size size;
    Line openingLine;
    std::vector<Line> lines;
    float openingLineLeft = 0;
    float linesLeft = 0;
    float linesRight = 0;
    bool isLeftAligned = true;
    bool isRightAligned = true;
  };

  struct Text_Block_Info {
    Math::Point topLeft;
    float width = 0;
    std::vector<Paragraph_Info> paragraphs;
  };

  // ---- blocks
  // The blocks of a page's or form's content, pagination artifacts left out.
  static void CreateForSequence(const std::shared_ptr<PageElementSequence>& sequence,
                                std::vector<std::shared_ptr<TextBlock>>& blocks);
  static void Create(PhrasesStoreMap& map, std::vector<std::shared_ptr<TextBlock>>& blocks, const Progress& progress);
  static void CreateTextBlocks(PhrasesStoreMap::value_type& entry, std::vector<std::shared_ptr<TextBlock>>& blocks,
                               const Progress& progress, float share, float& done);
  static std::shared_ptr<TextBlock> CreateTextBlock(const Text_Block_Info& block, const PhraseParams& key);
  // One block of the given phrases, laid out; an empty list gives an empty
  // block at the origin.
  static std::shared_ptr<TextBlock> CreateTextBlock(std::vector<std::shared_ptr<CPhrase>>& phrases);
  static void UpdateTopLeftAndWidth(Text_Block_Info& block);
  static void UpdateIndents(Text_Block_Info& block);
  static void UpdateInfo(Text_Block_Info& block) {
    UpdateTopLeftAndWidth(block);
    UpdateIndents(block);
  }
  static bool CheckNearestPhrasesIntersection(const Text_Block_Info& block, const Math::Rectangle& r,
                                              const Group& group);
  static std::wstring GetText(const PhrasesStoreWrapper& store);
  static std::wstring GetText(const std::vector<std::shared_ptr<CPhrase>>& phrases);
  // Rows top to bottom, left to right within a row (with a tolerance, so not
  // transitive).
  static bool PhraseLess(const std::shared_ptr<CPhrase>& a, const std::shared_ptr<CPhrase>& b);

  // ---- lines
  static bool IsMostTop(const std::shared_ptr<PhrasesStoreWrapper>& a, const std::shared_ptr<PhrasesStoreWrapper>& b);
  static bool IsMostLeft(const std::shared_ptr<PhrasesStoreWrapper>& a, const std::shared_ptr<PhrasesStoreWrapper>& b);
  static Line MakeLine(int index, Group& group);
  static Candidates::iterator FindPrevLinePhrase(const Line& line, Candidates& candidates);
  static Candidates::iterator FindNextLinePhrase(const Line& line, Candidates& candidates);
  static std::vector<TextWord> MakeWords(float baseline, std::vector<std::shared_ptr<CPhrase>>& phrases);
  static TextWord MakeWord(float baseline, std::vector<std::shared_ptr<CPhrase>>& phrases);
  static void PickOutSpaceToSinglePhrase(std::vector<std::shared_ptr<CPhrase>>& phrases);
  static void PreStructuringPickOutSpaceToSinglePhrase(std::vector<std::shared_ptr<CPhrase>>& phrases);
  static void UpdateVisibleRight(Line& line);
  static int FindPhraseForNextLine(const Line& line, const Group& group);
  static Line GetNextLine(const Line& line, Group& group);
  static bool IsHasPhraseInRect(const Group& group, const Math::Rectangle& rect);

  // ---- paragraphs
  static Paragraph_Info CreateOneLineInfo(const Line& line);
  static Paragraph_Info CreateParagraph(const Line& line, Group& group, Line& pending);
  static bool TryAddLine(const Line& line, Paragraph_Info& paragraph);
  static void UpdateLinesInfo(Paragraph_Info& paragraph, const Line& line);
  static bool FindAligmentAndIndent(Paragraph_Info& paragraph, const Line& line,
                                    std::pair<TextParagraph::AligmentType, float>& out);
  static bool TestWidth(const Paragraph_Info& paragraph, const Line& line,
                        const std::pair<TextParagraph::AligmentType, float>& aligment);
  static bool IsCanAddWord(const Line& upper, const TextWord& word, float left, float right,
                           TextParagraph::AligmentType aligment);
  static bool FindSpacing(const Paragraph_Info& paragraph, const Line& line, TextParagraph::LineSpacing& spacing,
                          float& height);
  static bool TestSpacing(const Line& upper, const Line& lower, const TextParagraph::LineSpacing& spacing);
  static float CalcSpacingValue(const Line& upper, const Line& lower, TextParagraph::LineSpacing::SpacingType type);
  static TextParagraph CreateParagraph(const Paragraph_Info& paragraph);
  static void AddLineToParagraph(const Line& line, TextParagraph& paragraph) { paragraph.AddLine(line.words); }
};

// A merge sort that stays in bounds and ends for any comparison, also one
// that is not transitive or meets NaN, unlike std::sort.
template <class T, class Less>
void SafeSort(std::vector<T>& v, Less less) {
  std::vector<T> buffer(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) buffer[k++] = v[i++];
      while (j < hi) buffer[k++] = v[j++];
    }
    v.swap(buffer);
  }
}

}  // namespace Core
