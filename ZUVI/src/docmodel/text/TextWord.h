// The lower levels of a page's editable text model: characters, word parts,
// the space after each word, and words. The model keeps no glyphs of its own:
// every leaf points into a phrase of the page content, so editing a word part
// edits that phrase and laying a word out moves its phrases. Positions and
// sizes are in the text space of the enclosing block.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "content/Phrase.h"
#include "util/Geometry.h"

namespace Core {

// The text objects whose phrases a layout moved. A moved phrase's clipping no
// longer fits it, and resetting the clipping of its text object clears that
// of all the object's phrases; done once per object when the layout ends
// rather than once per moved phrase, a layout of a long text takes time in
// proportion to its length, not to its square.
class ClippingResets {
 public:
  ClippingResets() = default;
  ClippingResets(const ClippingResets&) = delete;
  ClippingResets& operator=(const ClippingResets&) = delete;
  void Add(CPhrase& phrase);
  // Resets the clipping of every object added, once each.
  void Apply();

 private:
  std::unordered_set<TextObject*> m_Seen;
  std::vector<TextObject*> m_Objects;
};

class TextChar {
 public:
  TextChar() = default;
  TextChar(std::shared_ptr<CPhrase> phrase, int symbolIndex)
      : m_Phrase(std::move(phrase)), m_SymbolIndex(symbolIndex) {}

  Math::Rectangle GetRect() const { return m_Phrase ? m_Phrase->GetSymbolRect(m_SymbolIndex) : Math::Rectangle(); }
  // In page space.
  Math::Tetragon GetQuad() const { return m_Phrase ? m_Phrase->GetSymbolQuad(m_SymbolIndex) : Math::Tetragon(); }
  wchar_t GetValue() const { return m_Phrase ? m_Phrase->GetSymbolValue(m_SymbolIndex) : 0; }
  bool IsEqual(wchar_t c) const { return GetValue() == c; }
  // Case-folded by Unicode's simple mapping, not the process locale: a
  // process starts in the C locale, where no letter beyond ASCII has a case.
  bool IsEqualIgnoreCase(wchar_t c) const;
  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Phrase; }
  int GetSymbolIndex() const { return m_SymbolIndex; }
  void IncSymbolIndex() { ++m_SymbolIndex; }
  void DecSymbolIndex() { --m_SymbolIndex; }
  // The model keeps no selection.
  void Select(bool) {}
  bool IsSelected() const { return false; }

 private:
  std::shared_ptr<CPhrase> m_Phrase;
  int m_SymbolIndex = 0;
};

// One whole phrase seen as a run of characters: character i is always symbol
// i of the phrase.
class TextWordPart {
 public:
  TextWordPart(float rise, std::shared_ptr<CPhrase> phrase);

  int GetSymbolsCount() const { return int(m_Chars.size()); }
  TextChar& GetSymbol(int i) { return m_Chars[size_t(i)]; }
  const TextChar& GetSymbol(int i) const { return m_Chars[size_t(i)]; }
  // The phrase takes the symbol.
  void AddSymbol(CSymbol* symbol);
  void InsertSymbol(int i, CSymbol* symbol);
  // The caller owns the symbol handed back.
  CSymbol* EraseSymbol(int i);

  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Phrase; }
  // In its text object's phrase list; -1 when it is not there.
  int GetPhraseIndex() const;
  bool IsEqual(const std::shared_ptr<CPhrase>& phrase) const { return m_Phrase == phrase; }

  // A riding part's rise does not count: see SetRides.
  float GetAscent() const { return m_Phrase->GetAscent() + LineRise(); }
  float GetDescent() const { return m_Phrase->GetDescent() + LineRise(); }
  Math::Size GetSize() const { return m_Phrase->GetSize(); }
  // The part's advance: the phrase's width and the gap kept after it.
  float GetDelta() const { return m_Phrase->GetSize().width + m_Spacing; }
  float GetSpacing() const { return m_Spacing; }
  void SetSpacing(float spacing) { m_Spacing = spacing; }
  float GetRise() const { return m_Rise; }
  void SetRise(float rise) { m_Rise = rise; }
  // A riding part is set above or below its line's baseline, by more than
  // the line's own text strays from it (a superscript, a footnote mark, the
  // raised and lowered letters of a logo, an accent set over its letter):
  // it moves with the line, but its rise gives the line no height, so that
  // the line keeps the height and baseline of the text on its baseline
  // when it is laid out again.
  bool Rides() const { return m_Rides; }
  void SetRides(bool rides) { m_Rides = rides; }

  // Puts the phrase's baseline at p raised by the rise. A phrase already
  // there is left alone, its clipping included; a moved one is added to the
  // resets when they are given.
  void Update(const Math::Point& p, bool resetClipping);
  void Update(const Math::Point& p, ClippingResets* resets);

 private:
  void RelayoutSymbol(CSymbol& symbol);
  float LineRise() const { return m_Rides ? 0.0f : m_Rise; }

  float m_Spacing = 0;
  float m_Rise;
  bool m_Rides = false;
  std::shared_ptr<CPhrase> m_Phrase;
  std::vector<TextChar> m_Chars;
};

// The space after a word: symbol 0 of its phrase. A virtual space stands for
// a gap the content shows without a space glyph; its phrase is in no text
// object's list, so it is never written.
class TextSpace {
 public:
  TextSpace(float rise, std::shared_ptr<CPhrase> phrase) : m_Char(std::move(phrase), 0), m_Rise(rise) {}
  TextSpace(float rise, std::shared_ptr<CPhrase> virtualPhrase, std::shared_ptr<CPhrase> originalPhrase)
      : m_Char(virtualPhrase, 0),
        m_Rise(rise),
        m_VirtualPhrase(std::move(virtualPhrase)),
        m_OriginalPhrase(std::move(originalPhrase)) {}

  TextChar& GetChar() { return m_Char; }
  const TextChar& GetChar() const { return m_Char; }
  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Char.GetPhrase(); }
  // A virtual space answers with the position after the phrase it follows,
  // or after the last phrase when that one has gone.
  int GetPhraseIndex() const;
  bool IsVirtual() const { return m_VirtualPhrase != nullptr; }
  const std::shared_ptr<CPhrase>& GetVirtualPhrase() const { return m_VirtualPhrase; }
  const std::shared_ptr<CPhrase>& GetOriginalPhrase() const { return m_OriginalPhrase; }

  float GetAscent() const { return GetPhrase()->GetAscent() + LineRise(); }
  float GetDescent() const { return GetPhrase()->GetDescent() + LineRise(); }
  Math::Size GetSize() const { return GetPhrase()->GetSize(); }
  float GetDelta() const { return GetPhrase()->GetSize().width + m_Spacing; }
  float GetSpacing() const { return m_Spacing; }
  void SetSpacing(float spacing) { m_Spacing = spacing; }
  float GetRise() const { return m_Rise; }
  void SetRise(float rise) { m_Rise = rise; }
  // As for a word part: the space of a riding word part rides too.
  bool Rides() const { return m_Rides; }
  void SetRides(bool rides) { m_Rides = rides; }

  // Always moves, and never drops clipping: a space shows nothing to clip.
  void Move(const Math::Point& p);

 private:
  float LineRise() const { return m_Rides ? 0.0f : m_Rise; }

  TextChar m_Char;
  float m_Rise;
  bool m_Rides = false;
  std::shared_ptr<CPhrase> m_VirtualPhrase;
  std::shared_ptr<CPhrase> m_OriginalPhrase;
  float m_Spacing = 0;
};

class TextWord {
 public:
  // Positions 0 to n-1 are the parts, n the space, n+1 the end.
  class ConstPhrasesIterator {
   public:
    ConstPhrasesIterator() = default;
    ConstPhrasesIterator(const std::vector<TextWordPart>* parts, const TextSpace* space, int index)
        : m_Parts(parts), m_Space(space), m_Index(index) {}

    bool IsSpace() const { return m_Parts && m_Index == int(m_Parts->size()); }
    int GetIndex() const { return m_Index; }
    CPhrase* operator*() const;
    ConstPhrasesIterator& operator++() {
      ++m_Index;
      return *this;
    }
    // Positions only, as a word's phrases are walked inside one word.
    bool operator==(const ConstPhrasesIterator& o) const { return m_Index == o.m_Index; }

   private:
    const std::vector<TextWordPart>* m_Parts = nullptr;
    const TextSpace* m_Space = nullptr;
    int m_Index = 0;
  };

  explicit TextWord(TextSpace space) : m_Space(std::move(space)) {}
  TextWord(std::vector<TextWordPart> parts, TextSpace space) : m_Parts(std::move(parts)), m_Space(std::move(space)) {}

  int GetWordPartsCount() const { return int(m_Parts.size()); }
  TextWordPart& GetWordPart(int i) { return m_Parts[size_t(i)]; }
  const TextWordPart& GetWordPart(int i) const { return m_Parts[size_t(i)]; }
  TextSpace& GetSpace() { return m_Space; }
  const TextSpace& GetSpace() const { return m_Space; }
  // None of these moves a phrase; the block is laid out again afterwards.
  void Add(TextWordPart part) { m_Parts.push_back(std::move(part)); }
  void Insert(int i, TextWordPart part) { m_Parts.insert(m_Parts.begin() + i, std::move(part)); }
  TextWordPart Remove(int i);

  // Pointer identity; the space's phrase counts, a virtual one too.
  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const;

  // Lays the parts out from p along the baseline, then the space.
  void Update(const Math::Point& p, bool resetClipping);
  void Update(const Math::Point& p, ClippingResets* resets);

  // The parts' union without the space; a word of a space alone gives the
  // space's box collapsed onto its left edge.
  Math::Rectangle GetRect() const;
  float GetAscent() const;
  float GetDescent() const;
  // Width: the parts' advances, the space not counted.
  Math::Size GetSize() const;
  // The full advance, space included.
  float GetDelta() const { return GetSize().width + m_Space.GetDelta(); }
  // The characters and one U+0020 for the space, whatever its phrase holds.
  std::wstring GetText() const;
  // Valid until the word changes.
  std::vector<TextChar*> GetChars();
  std::vector<Math::Tetragon> GetCharBounds() const;

  ConstPhrasesIterator PhrasesBegin() const { return ConstPhrasesIterator(&m_Parts, &m_Space, 0); }
  ConstPhrasesIterator PhrasesEnd() const { return ConstPhrasesIterator(&m_Parts, &m_Space, GetWordPartsCount() + 1); }

 private:
  std::vector<TextWordPart> m_Parts;
  TextSpace m_Space;
};

}  // namespace Core
