// Phrase stores: runs of neighbouring phrases on one baseline, filed by the
// turn they share, which the text-block builder makes lines, paragraphs and
// blocks of. The extractors gather them from a content tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/PageElementVisitor.h"
#include "content/Phrase.h"
#include "util/Geometry.h"

namespace Core {

class BDCElement;
class PageElementSequence;
class TextBlock;

// Mirroring, rotation and shear that the phrases of a store share, rounded
// to tenths. Shear is not part of the order: stores that differ only in it
// share one entry.
struct PhraseParams {
  bool reflected = false;
  float rotateAngle = 0;
  float shear = 0;

  bool operator<(const PhraseParams& o) const {
    if (reflected != o.reflected) return !reflected;
    return rotateAngle < o.rotateAngle;
  }
  static PhraseParams Of(const CPhrase& phrase);
};

// x rounded to a multiple of 0.1, halves away from zero.
float RoundToTenth(float x);

class PhrasesStoreWrapper {
 public:
  PhrasesStoreWrapper() = default;
  PhrasesStoreWrapper(const PhrasesStoreWrapper&) = default;
  PhrasesStoreWrapper& operator=(const PhrasesStoreWrapper&) = default;

  void AddPhrase(const std::shared_ptr<CPhrase>& phrase);
  // A wide space after a phrase closes the store.
  bool IsStoreCompleted() const;
  bool IsNearestPhrase(const CPhrase& candidate) const;
  bool IsEmpty() const { return m_Phrases.empty(); }
  bool HasOnlySpaces() const;
  void CacheRect();
  void Clear() {
    m_Phrases.clear();
    m_Text.clear();
  }

  Math::Rectangle GetRectangle() const { return m_Rectangle; }
  const Math::Rectangle& GetTextCoordsRect() const { return m_TextCoordsRect; }
  const std::vector<std::shared_ptr<CPhrase>>& GetPhrases() const { return m_Phrases; }
  const std::wstring& GetText() const { return m_Text; }
  const std::shared_ptr<CPhrase>& GetFirstPhrase() const { return m_Phrases.front(); }
  const std::shared_ptr<CPhrase>& GetLastPhrase() const { return m_Phrases.back(); }
  // Baseline heights; the store must not be empty.
  float GetLeftBaseLine() const { return m_Phrases.front()->GetBaselinePos().y; }
  float GetRightBaseLine() const { return m_Phrases.back()->GetBaselinePos().y; }
  float GetMaxBaseLine() const;
  float GetMinBaseLine() const;
  Math::Rectangle GetPhraseDrawBound(const CPhrase& phrase) const { return phrase.GetRect(); }

 private:
  std::vector<std::shared_ptr<CPhrase>> m_Phrases;
  std::wstring m_Text;
  Math::Rectangle m_TextCoordsRect;
  Math::Rectangle m_Rectangle;
};

using PhrasesStoreMap = std::map<PhraseParams, std::vector<std::shared_ptr<PhrasesStoreWrapper>>>;

class ElementsExtractor : public PageElementVisitor {
 public:
  virtual ~ElementsExtractor() = default;
  using PageElementVisitor::OnElement;

  void TreatTextObject(const std::shared_ptr<TextObject>& text, PhrasesStoreMap& map, int tag);
  virtual bool IsCanAddToCurrentStore(const PhrasesStoreWrapper& store, const CPhrase& phrase) const {
    return store.IsNearestPhrase(phrase);
  }
  virtual void OnProcessPhraseStore(const std::shared_ptr<PhrasesStoreWrapper>& store) = 0;
  virtual std::shared_ptr<PhrasesStoreWrapper> CreatePhrasesStoreWrapper(int) {
    return std::make_shared<PhrasesStoreWrapper>();
  }
  virtual bool IsNeedProcessPhrase(const CPhrase&) const { return true; }
};

class TextElementExtractor : public ElementsExtractor {
 public:
  explicit TextElementExtractor(PhrasesStoreMap& map) : m_Map(map) {}
  using ElementsExtractor::OnElement;
  // Only phrases inside text objects are gathered.
  void OnElement(std::shared_ptr<CPhrase>) override {}
  void OnElement(std::shared_ptr<TextObject> e) override { TreatTextObject(e, m_Map, 0); }
  void OnProcessPhraseStore(const std::shared_ptr<PhrasesStoreWrapper>&) override {}

 protected:
  PhrasesStoreMap& m_Map;
};

// Leaves out marked content that the document marks as a pagination
// artifact (page numbers, headers, watermarks, backgrounds).
class ExceptNumberingTextExtractor : public TextElementExtractor {
 public:
  using TextElementExtractor::TextElementExtractor;
  using TextElementExtractor::OnElement;
  void OnElement(std::shared_ptr<BDCElement> e) override;
};

struct NumberingFinder {
  static const char* const m_Tag;
  static const char* const m_TypeName;
  static const char* const m_SubTypeName;
  static bool IsNumberingBDCElement(const BDCElement& element);
};

struct CropTextRectForTable {
  static constexpr float m_HorCropValue = 0.1f;
  static constexpr float m_VertCropValue = 0.1f;
  static void HorizontalCrop(Math::Rectangle& r);
  static void VerticalCrop(Math::Rectangle& r);
  static Math::Rectangle TextBlockRectCrop(const std::shared_ptr<TextBlock>& block);
};

}  // namespace Core
