// A text object (BT ... ET): the phrases it shows, in showing order, and the
// clipping in force for all of them. It is the only writer of text.
#pragma once

#include <memory>
#include <vector>

#include "content/PageElement.h"
#include "content/Phrase.h"
#include "content/PhraseList.h"

namespace Core {

class CClipping;
class CClip_Object;

// How far a text object's ctm may stray from the identity and still be
// written without "cm": relative, so that a half-degree rotation is kept and
// float noise from inverting the text matrix is not.
inline constexpr float kTextIdentityTolerance = 1e-3f;
// Whether m is the identity in that sense; scale: the size of the
// translations m was derived from (at least 1 is used).
bool IsTextIdentity(const Math::Matrix& m, float scale);

class TextObject : public PageElement {
 public:
  explicit TextObject(std::shared_ptr<CClipping> clipping = nullptr) : m_Clipping(std::move(clipping)) {}

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle Bound() const override;
  int GetType() const override { return kElementTextObject; }

  void AppendPhrase(std::shared_ptr<CPhrase> phrase);
  // Before the index when 0 <= index < count, else at the end.
  void InsertPhrase(int index, std::shared_ptr<CPhrase> phrase);
  void DeletePhrase(int index);
  int Find(const CPhrase* phrase) const;
  // After the reference; at the front when the reference is not here.
  void InsertAfter(const CPhrase* reference, std::shared_ptr<CPhrase> phrase);
  // Before the reference; at the end when the reference is not here.
  void InsertBefore(const CPhrase* reference, std::shared_ptr<CPhrase> phrase);
  // The former index, or -1.
  int Remove(const CPhrase* phrase);
  // The glyphs from index i on move into a new phrase placed after the
  // phrase, shifted along the writing direction by the advances left behind.
  std::shared_ptr<CPhrase> SplitPhrase(const std::shared_ptr<CPhrase>& phrase, int i);
  void ResetClipping();

  PhraseList m_Phrases;
  std::shared_ptr<CClipping> m_Clipping;
  // Set by the content builder: the text is added to the clipping path.
  bool m_TextClip = false;
  // For a clipping text object: the clipping its ET makes (m_Clipping and
  // the object's own clip), which the elements drawn under it share. Weak:
  // that clipping holds this object.
  std::weak_ptr<CClipping> m_EndClipping;
  // The clip object that stands for this text in the clippings after it.
  // A path clip added under it makes a clipping of its own that m_EndClipping
  // no longer names; found by this object, the text's clip is still the first
  // part of that one, so the path clip is written inside the text's level
  // rather than in a level that reopens without the text. Weak for the same
  // reason.
  std::weak_ptr<CClip_Object> m_ClipObject;
};

}  // namespace Core
