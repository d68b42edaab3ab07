// The editable text of a form widget (a text field's value, a combo box's
// edit text, a signature widget's signer text) laid out glyph by glyph into
// rows inside a rectangle of the widget's appearance space, with the caret,
// selection and undoable edits an editor needs. The rows are the phrases of
// one text object, the first of them the template the others are copied
// from; its font size is the line pitch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/CommandInterface.h"
#include "util/Geometry.h"

namespace Core {

class CPhrase;
class Repository;
class TextObject;

class VariableText : public virtual CommandInterface {
 public:
  enum Quadding : int32_t { Left = 0, Center = 1, Right = 2 };
  static constexpr unsigned kNoLimit = 0xFFFFFFFFu;
  static constexpr unsigned kEnd = 0xFFFFFFFFu;

  class InsertCommand;
  class DeleteCommand;

  explicit VariableText(Repository& repository) : m_repository(repository) {}
  VariableText(const VariableText&) = delete;
  VariableText& operator=(const VariableText&) = delete;

  void Initialize(std::shared_ptr<TextObject> object, const std::wstring& text, const Math::Rectangle& bound,
                  bool multiline, Quadding quadding);
  void SetBound(const Math::Rectangle& bound);
  const Math::Rectangle& GetBound() const { return m_bound; }
  void SetPassword(bool on);
  void SetComb(bool on);
  bool IsPassword() const { return m_password; }
  bool IsComb() const { return m_comb; }
  bool IsMultilineLayout() const { return m_multiline; }
  void SetLayoutQuadding(Quadding quadding) {
    m_quadding = quadding;
    m_needUpdate = true;
  }
  virtual void SetMaxLen(unsigned n);
  unsigned GetMaxLen() const { return m_maxLen; }

  void Update();
  std::shared_ptr<TextObject> GetInternal();
  bool HasTextObject() const { return m_textObject != nullptr; }

  unsigned GetLinesCount() const;
  unsigned GetMaxLinesCount() const;
  bool HasScroll() const { return m_hasScroll; }
  unsigned GetTopLine() const { return m_topLine; }
  void SetTopLine(unsigned line);
  unsigned GetLineWithSymbol(unsigned i) const;
  unsigned GetFirstSymbol(unsigned row) const;
  unsigned GetLastSymbol(unsigned row) const;
  Math::Rectangle GetCaretRect() const;
  Math::Tetragon GetCharQuad(unsigned i) const;
  unsigned GetSymbolAtPoint(const Math::Point& p) const;
  float GetLineOffset(const Math::Rectangle& r, float width) const;

  // Text primitives: not recorded, caret and selector untouched.
  virtual void SetText(const std::wstring& text);
  void Clear();
  std::wstring GetText() const;
  unsigned GetSymbolsCount() const { return unsigned(m_text.size()); }
  unsigned InsertSymbols(unsigned pos, const std::wstring& s);
  unsigned InsertSymbol(unsigned pos, wchar_t c);
  unsigned AppendSymbol(wchar_t c);
  unsigned AppendSymbols(const std::wstring& s);
  unsigned DeleteSymbols(unsigned pos, int count);
  unsigned DeleteSymbol(unsigned pos) { return DeleteSymbols(pos, 1); }

  unsigned GetCaretPosition() const { return m_caretPosition; }
  unsigned GetSelectorPosition() const { return m_selectorPosition; }
  void SetCaretPosition(unsigned pos);
  void SetSelectorPosition(unsigned pos) { m_selectorPosition = pos; }
  void SetCaretPosition(const Math::Point& p);
  unsigned SetSelectorPosition(const Math::Point& p);
  void ResetSelection() { m_selectorPosition = m_caretPosition; }
  void SelectAll();
  std::wstring GetSelectedText() const;
  bool IsPointInSelection(const Math::Point&) const { return false; }

  unsigned GoLeft(bool extend);
  void GoRight(bool extend);
  void GoUp(bool extend);
  void GoDown(bool extend);
  void GoToHome(bool extend);
  void GoToEnd(bool extend);
  void GoToFirst(bool extend);
  void GoToLast(bool extend);

  virtual void Insert(const std::wstring& text);
  void Insert(wchar_t c) { Insert(std::wstring(1, c)); }
  virtual void Delete(bool backward);

 protected:
  void MarkForUpdate() { m_needUpdate = true; }
  const std::shared_ptr<TextObject>& TextObjectPtr() const { return m_textObject; }
  Repository& GetVariableTextRepository() const { return m_repository; }

 private:
  void Layout();
  float FirstRowSize() const;
  unsigned VisibleRows() const;
  void Moved(unsigned pos, bool extend);

  std::shared_ptr<TextObject> m_textObject;
  Repository& m_repository;
  std::wstring m_text;
  Math::Rectangle m_bound;
  unsigned m_caretPosition = kEnd;
  unsigned m_selectorPosition = kEnd;
  bool m_needUpdate = true;
  bool m_multiline = false;
  unsigned m_maxLen = kNoLimit;
  Quadding m_quadding = Left;
  unsigned m_topLine = 0;
  bool m_hasScroll = false;
  bool m_password = false;
  bool m_comb = false;
};

}  // namespace Core
