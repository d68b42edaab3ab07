#include "forms/VariableText.h"

#include <algorithm>
#include <cmath>

#include "content/Clipping.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"

namespace Core {

namespace {

// The share of the font size above the baseline of the first row.
constexpr float kAscentShare = 0.75f;
constexpr float kHalf = 0.5f;
constexpr float kHitTolerance = 0.05f;
constexpr wchar_t kSpace = 32;
constexpr wchar_t kLineFeed = 10;
constexpr wchar_t kCarriageReturn = 13;
constexpr wchar_t kPasswordSymbol = L'*';

using Row = std::shared_ptr<CPhrase>;

// A row is shown through one matrix: its text matrix, under no ctm of its
// own, so that both of its matrices always move together.
void SetRowMatrix(CPhrase& row, const Math::Matrix& m) {
  row.m_TextParams.textMatrix = m;
  row.SetCtm(Math::Matrix());
}

const Math::Matrix& RowMatrix(const CPhrase& row) { return row.GetPhraseMatrix(); }

void MoveRow(CPhrase& row, float dx, float dy) {
  const Math::Matrix& m = RowMatrix(row);
  SetRowMatrix(row, Math::Matrix(m.A(), m.B(), m.C(), m.D(), m.E() + dx, m.F() + dy));
}

void ScaleRow(CPhrase& row, float sx, float sy) {
  const Math::Matrix& m = RowMatrix(row);
  SetRowMatrix(row, Math::Matrix(m.A() * sx, m.B(), m.C(), m.D() * sy, m.E(), m.F()));
}

void ScaleRowLinear(CPhrase& row, float f) {
  const Math::Matrix& m = RowMatrix(row);
  SetRowMatrix(row, Math::Matrix(m.A() * f, m.B() * f, m.C() * f, m.D() * f, m.E(), m.F()));
}

// The width of one glyph's box, without summing the glyphs before it.
float SymbolWidth(const CPhrase& row, int i) {
  if (i < 0 || i >= row.GetSymbolsCount()) return 0;
  Math::Rectangle r(0, 1, row.m_Symbols[size_t(i)]->m_Size.width, 0);
  row.GetTextMatrix().Apply(r);
  return r.Width();
}

Row NewRowLike(const Row& row, TextObject* parent, float dx, float dy) {
  auto next = std::make_shared<CPhrase>(parent, row->m_TextParams, row->m_Params);
  SetRowMatrix(*next, RowMatrix(*row));
  MoveRow(*next, dx, dy);
  return next;
}

bool Usable(float scale) { return std::isfinite(scale) && scale > 0; }

}  // namespace

class VariableText::InsertCommand final : public CommandInterface::Command {
 public:
  InsertCommand(VariableText* text, std::wstring inserted, unsigned position)
      : text_(text), inserted_(std::move(inserted)), position_(position) {}
  void Redo() override {
    const unsigned before = text_->GetSymbolsCount();
    position_ = std::min(position_, before);
    const unsigned end = text_->InsertSymbols(position_, inserted_);
    count_ = text_->GetSymbolsCount() - before;
    text_->SetCaretPosition(end);
    text_->SetSelectorPosition(end);
  }
  void Undo() override {
    const unsigned p = text_->DeleteSymbols(position_, int(count_));
    text_->SetCaretPosition(p);
    text_->SetSelectorPosition(p);
  }

 private:
  VariableText* text_;
  std::wstring inserted_;
  unsigned position_;
  unsigned count_ = 0;
};

class VariableText::DeleteCommand final : public CommandInterface::Command {
 public:
  DeleteCommand(VariableText* text, std::wstring deleted, unsigned position)
      : text_(text), deleted_(std::move(deleted)), position_(position) {}
  void Redo() override {
    const unsigned p = text_->DeleteSymbols(position_, int(deleted_.size()));
    text_->SetCaretPosition(p);
    text_->SetSelectorPosition(p);
  }
  void Undo() override {
    const unsigned end = text_->InsertSymbols(position_, deleted_);
    text_->SetCaretPosition(end);
    text_->SetSelectorPosition(end);
  }

 private:
  VariableText* text_;
  std::wstring deleted_;
  unsigned position_;
};

void VariableText::Initialize(std::shared_ptr<TextObject> object, const std::wstring& text,
                              const Math::Rectangle& bound, bool multiline, Quadding quadding) {
  m_textObject = std::move(object);
  m_text = text.substr(0, text.find(L'\0'));
  m_multiline = multiline;
  m_quadding = quadding;
  m_bound = bound;
  m_topLine = 0;
  m_needUpdate = true;
}

void VariableText::SetBound(const Math::Rectangle& bound) {
  m_bound = bound;
  m_needUpdate = true;
}

void VariableText::SetPassword(bool on) {
  m_password = on;
  m_needUpdate = true;
}

void VariableText::SetComb(bool on) {
  m_comb = on;
  m_needUpdate = true;
}

void VariableText::SetMaxLen(unsigned n) {
  if (n == m_maxLen) return;
  if (n != 0 && n != kNoLimit && n < m_maxLen && n < m_text.size()) m_text.resize(n);
  m_maxLen = n;
  m_needUpdate = true;
}

float VariableText::FirstRowSize() const {
  if (!m_textObject || m_textObject->m_Phrases.empty()) return 0;
  const float fs = m_textObject->m_Phrases.front()->m_TextParams.font.GetSize();
  return std::isfinite(fs) ? fs : 0;
}

unsigned VariableText::VisibleRows() const {
  const float fs = FirstRowSize();
  // A pitch of no size shows one row rather than dividing by it.
  if (!(fs > 0)) return 1;
  const double rows = std::trunc(double(m_bound.Height()) / fs);
  if (!(rows >= 1)) return 1;
  return rows > double(kNoLimit) ? kNoLimit : unsigned(rows);
}

void VariableText::Update() {
  if (!m_textObject || m_textObject->m_Phrases.empty() || !m_needUpdate) return;
  Layout();
}

std::shared_ptr<TextObject> VariableText::GetInternal() {
  Update();
  return m_textObject;
}

float VariableText::GetLineOffset(const Math::Rectangle& r, float width) const {
  if (m_comb || m_quadding == Center) return r.Left() + (r.Width() - width) * kHalf;
  if (m_quadding == Right) return r.Left() + r.Width() - width;
  return r.Left();
}

void VariableText::Layout() {
  m_hasScroll = false;
  TextObject& object = *m_textObject;

  auto path = std::make_shared<VectorImage>(GraphicsParams());
  path->AddRectElement(m_bound.Left(), m_bound.Bottom(), m_bound.Width(), m_bound.Height());
  path->m_IsClip = true;
  auto clipping = std::make_shared<CClipping>();
  clipping->Add_Clip(std::make_shared<CVector_Clip_Object>(path));
  object.m_Clipping = clipping;

  object.m_Phrases.resize(1);
  Row first = object.m_Phrases.front();
  while (first->GetSymbolsCount() > 0) first->Delete_Symbol(first->GetSymbolsCount() - 1);
  const float fs = FirstRowSize();
  const float width = m_bound.Width(), height = m_bound.Height();
  const float bottom = std::min(m_bound.Bottom(), m_bound.Top());
  const float top = bottom + height;
  const float y0 = m_multiline ? top - kAscentShare * fs + fs * float(m_topLine)
                               : top - kAscentShare * fs - (height - kAscentShare * fs) * kHalf;
  SetRowMatrix(*first, Math::Matrix(1, 0, 0, 1, m_bound.Left(), y0));
  const float d0 = first->GetDescent();

  const bool limited = m_maxLen != 0 && m_maxLen != kNoLimit;
  const float cellWidth = m_comb && limited ? width / float(m_maxLen) : 0.0f;
  Math::Rectangle cell(m_bound.Left(), top, m_bound.Left() + cellWidth, bottom);

  auto align = [this](CPhrase& row, const Math::Rectangle& q, float w) {
    MoveRow(row, GetLineOffset(q, w) - RowMatrix(row).E(), 0);
  };

  Row row = first;
  int n = 0;
  float w = 0;
  int space = -1;
  const size_t length = m_text.size();
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = m_text[i];
    wchar_t code = m_password ? kPasswordSymbol : c;
    if (code < kSpace) code = kSpace;
    row->Insert_Symbol(n, code);
    w += SymbolWidth(*row, n);
    if (c == kSpace) space = n;

    if (m_multiline && (c == kCarriageReturn || c == kLineFeed)) {
      if (c == kCarriageReturn && i + 1 < length && m_text[i + 1] == kLineFeed) {
        ++n;
        continue;
      }
      Row next = NewRowLike(row, &object, 0, -fs);
      align(*row, m_bound, w);
      object.m_Phrases.push_back(next);
      row = next;
      n = 0;
      w = 0;
      space = -1;
      continue;
    }
    if (!m_multiline && m_comb) {
      Row next = NewRowLike(row, &object, cellWidth, 0);
      align(*row, cell, w);
      object.m_Phrases.push_back(next);
      row = next;
      n = 0;
      w = 0;
      cell.OffsetRect(cellWidth, 0);
      continue;
    }
    ++n;

    if (w > width || (m_comb && w > cellWidth)) {
      if (m_multiline) {
        auto next = std::make_shared<CPhrase>(*row);
        MoveRow(*next, 0, -fs);
        float moved = 0;
        if (space > 0 && space < n) {
          for (int k = n - 1; k > space; --k) {
            moved += SymbolWidth(*row, k);
            row->Delete_Symbol(k);
          }
          for (int k = space; k >= 0; --k) next->Delete_Symbol(k);
        } else {
          moved = SymbolWidth(*row, n - 1);
          row->Delete_Symbol(n - 1);
          for (int k = n - 2; k >= 0; --k) next->Delete_Symbol(k);
        }
        w -= moved;
        align(*row, m_bound, w);
        object.m_Phrases.push_back(next);
        row = next;
        n = row->GetSymbolsCount();
        w = moved;
        space = -1;
      } else {
        const float fit = m_comb && w > cellWidth ? cellWidth : width;
        const float k = fit / w;
        // A box of no width has no scale that fits: the clip hides the row.
        if (Usable(k)) {
          ScaleRow(*row, k, k);
          w *= k;
        }
      }
    }
    cell.OffsetRect(cellWidth, 0);
  }

  const unsigned visible = VisibleRows();
  const unsigned rows = unsigned(object.m_Phrases.size());
  if (!m_comb && rows > visible) {
    m_hasScroll = true;
    if (m_topLine != 0 && rows - m_topLine < visible) {
      SetTopLine(rows - visible);
      return;
    }
  } else if (m_topLine != 0) {
    m_hasScroll = false;
    if (!m_comb) {
      SetTopLine(0);
      return;
    }
    m_topLine = 0;
  }

  align(*row, m_comb ? cell : m_bound, w);

  if (!m_multiline && !m_comb) {
    Math::Rectangle r = first->GetRect();
    const float f = std::min(width / r.Width(), height / r.Height());
    // A factor of no size would write a singular matrix: the clip hides
    // what does not fit instead.
    if (f < 1 && Usable(f)) {
      ScaleRowLinear(*first, f);
      r = first->GetRect();
    }
    const float lift = (height - r.Height()) * kHalf + (bottom - RowMatrix(*first).F() - d0);
    if (std::isfinite(lift)) MoveRow(*first, 0, lift);
  }
  m_needUpdate = false;
}

void VariableText::SetTopLine(unsigned line) {
  if (m_comb) {
    m_topLine = 0;
    return;
  }
  if (m_textObject && !m_textObject->m_Phrases.empty())
    line = std::min(line, unsigned(m_textObject->m_Phrases.size()) - 1);
  m_topLine = line;
  m_needUpdate = true;
  Update();
}

unsigned VariableText::GetLinesCount() const { return m_textObject ? unsigned(m_textObject->m_Phrases.size()) : 0; }

unsigned VariableText::GetMaxLinesCount() const { return VisibleRows(); }

unsigned VariableText::GetLineWithSymbol(unsigned i) const {
  const unsigned rows = GetLinesCount();
  if (rows == 0) return 0;
  unsigned first = 0;
  for (unsigned r = 0; r < rows; ++r) {
    const unsigned count = unsigned(m_textObject->m_Phrases[r]->GetSymbolsCount());
    if (i < first + count) return r;
    first += count;
  }
  return rows - 1;
}

unsigned VariableText::GetFirstSymbol(unsigned row) const {
  const unsigned rows = GetLinesCount();
  if (row >= rows) return GetSymbolsCount();
  unsigned first = 0;
  for (unsigned r = 0; r < row; ++r) first += unsigned(m_textObject->m_Phrases[r]->GetSymbolsCount());
  return first;
}

unsigned VariableText::GetLastSymbol(unsigned row) const {
  const unsigned f = GetFirstSymbol(row);
  if (f >= GetSymbolsCount()) return GetSymbolsCount();
  const unsigned count = unsigned(m_textObject->m_Phrases[row]->GetSymbolsCount());
  return count == 0 ? f : f + count - 1;
}

Math::Rectangle VariableText::GetCaretRect() const {
  if (GetLinesCount() == 0) return Math::Rectangle();
  if (m_caretPosition < GetSymbolsCount()) {
    const unsigned r = GetLineWithSymbol(m_caretPosition);
    const Math::Rectangle box =
        m_textObject->m_Phrases[r]->GetSymbolRect(int(m_caretPosition - GetFirstSymbol(r)));
    return Math::Rectangle(box.Left(), box.Top(), box.Left(), box.Bottom());
  }
  const CPhrase& last = *m_textObject->m_Phrases.back();
  if (last.GetSymbolsCount() > 0) {
    const Math::Rectangle box = last.GetSymbolRect(last.GetSymbolsCount() - 1);
    return Math::Rectangle(box.Right(), box.Top(), box.Right(), box.Bottom());
  }
  const Math::Rectangle box = last.GetRect();
  return Math::Rectangle(box.Left(), box.Top(), box.Left(), box.Bottom());
}

Math::Tetragon VariableText::GetCharQuad(unsigned i) const {
  if (GetLinesCount() == 0) return Math::Tetragon();
  if (i < GetSymbolsCount()) {
    const unsigned r = GetLineWithSymbol(i);
    return m_textObject->m_Phrases[r]->GetSymbolQuad(int(i - GetFirstSymbol(r)));
  }
  const CPhrase& last = *m_textObject->m_Phrases.back();
  Math::Rectangle box;
  if (last.GetSymbolsCount() > 0) {
    const Math::Rectangle s = last.GetSymbolRect(last.GetSymbolsCount() - 1);
    box = Math::Rectangle(s.Right(), s.Top(), s.Right(), s.Bottom());
  } else {
    const Math::Rectangle s = last.GetRect();
    box = Math::Rectangle(s.Left(), s.Top(), s.Left(), s.Bottom());
  }
  return Math::Tetragon(box);
}

unsigned VariableText::GetSymbolAtPoint(const Math::Point& p) const {
  const unsigned rows = GetLinesCount();
  if (rows == 0) return GetSymbolsCount();
  const unsigned first = m_topLine > 0 ? m_topLine - 1 : 0;
  unsigned k = GetFirstSymbol(first);
  unsigned last = m_topLine + VisibleRows();
  if (m_comb || last > rows || last < m_topLine) last = rows;
  for (unsigned r = first; r < last; ++r) {
    const CPhrase& row = *m_textObject->m_Phrases[r];
    const Math::Rectangle box = row.GetRect();
    const unsigned m = unsigned(row.GetSymbolsCount());
    if (Math::Great(std::min(box.Bottom(), box.Top()), p.y, kHitTolerance)) {
      k += m;
      continue;
    }
    float x = box.Left();
    for (unsigned j = 0; j < m; ++j) {
      const float wj = SymbolWidth(row, int(j));
      x += wj;
      if (Math::Less(p.x, x, kHitTolerance)) {
        // A row's last symbol keeps its right half where the next index
        // would start the next row; on the text's last row that index is
        // the end, after the symbol, where the caret belongs.
        const bool rowEnd = r + 1 < rows && Math::Equal(x, box.Right(), kHitTolerance);
        if (Math::Less(p.x, x - wj * kHalf, kHitTolerance) || rowEnd) return k + j;
        return k + j + 1;
      }
    }
    // The end of a row stands before its break or wrap symbol; the last
    // row has none.
    if (!m_comb) return r + 1 == rows || m == 0 ? k + m : k + m - 1;
    k += m;
  }
  return GetSymbolsCount();
}

void VariableText::SetText(const std::wstring& text) {
  m_text.clear();
  m_needUpdate = true;
  InsertSymbols(0, text.substr(0, text.find(L'\0')));
}

void VariableText::Clear() {
  m_text.clear();
  m_needUpdate = true;
}

std::wstring VariableText::GetText() const { return m_text.substr(0, m_text.find(L'\0')); }

unsigned VariableText::InsertSymbols(unsigned pos, const std::wstring& s) {
  const bool limited = m_maxLen != 0 && m_maxLen != kNoLimit;
  if (limited && m_text.size() >= m_maxLen) return pos;
  std::wstring part = limited ? s.substr(0, m_maxLen - m_text.size()) : s;
  if (pos < m_text.size()) {
    m_text.insert(pos, part);
  } else {
    pos = unsigned(m_text.size());
    m_text += part;
  }
  m_needUpdate = true;
  return pos + unsigned(part.size());
}

unsigned VariableText::InsertSymbol(unsigned pos, wchar_t c) {
  const bool limited = m_maxLen != 0 && m_maxLen != kNoLimit;
  if (limited && m_text.size() >= m_maxLen) return pos;
  if (pos < m_text.size()) {
    m_text.insert(m_text.begin() + pos, c);
  } else {
    pos = unsigned(m_text.size());
    m_text.push_back(c);
  }
  m_needUpdate = true;
  return pos + 1;
}

unsigned VariableText::AppendSymbol(wchar_t c) {
  const bool limited = m_maxLen != 0 && m_maxLen != kNoLimit;
  if (limited && m_text.size() >= m_maxLen) return unsigned(m_text.size());
  m_text.push_back(c);
  m_needUpdate = true;
  return unsigned(m_text.size()) - 1;
}

unsigned VariableText::AppendSymbols(const std::wstring& s) {
  const bool limited = m_maxLen != 0 && m_maxLen != kNoLimit;
  if (limited && m_text.size() >= m_maxLen) return unsigned(m_text.size());
  m_text += limited ? s.substr(0, m_maxLen - m_text.size()) : s;
  m_needUpdate = true;
  return m_text.empty() ? 0 : unsigned(m_text.size()) - 1;
}

unsigned VariableText::DeleteSymbols(unsigned pos, int count) {
  if (pos < m_text.size()) {
    if (count > 0) m_text.erase(pos, size_t(count));
  } else {
    pos = unsigned(m_text.size());
  }
  m_needUpdate = true;
  return pos;
}

void VariableText::SetCaretPosition(unsigned pos) {
  m_caretPosition = pos;
  if (!m_textObject || m_textObject->m_Phrases.empty()) return;
  Update();
  const unsigned r = GetLineWithSymbol(pos);
  const unsigned v = VisibleRows();
  if (r < m_topLine) SetTopLine(r);
  else if (r + 1 > m_topLine + v) SetTopLine(r + 1 - v);
}

void VariableText::SetCaretPosition(const Math::Point& p) { SetCaretPosition(GetSymbolAtPoint(p)); }

unsigned VariableText::SetSelectorPosition(const Math::Point& p) {
  m_selectorPosition = GetSymbolAtPoint(p);
  return m_selectorPosition;
}

void VariableText::SelectAll() {
  m_selectorPosition = 0;
  SetCaretPosition(GetSymbolsCount());
}

std::wstring VariableText::GetSelectedText() const {
  const size_t length = m_text.size();
  const size_t a = std::min<size_t>(std::min(m_caretPosition, m_selectorPosition), length);
  const size_t b = std::min<size_t>(std::max(m_caretPosition, m_selectorPosition), length);
  return m_text.substr(a, b - a);
}

void VariableText::Moved(unsigned pos, bool extend) {
  SetCaretPosition(pos);
  if (!extend) m_selectorPosition = m_caretPosition;
}

unsigned VariableText::GoLeft(bool extend) {
  unsigned c = std::min(m_caretPosition, GetSymbolsCount());
  if (c > 0) {
    --c;
    SetCaretPosition(c);
  }
  if (!extend) m_selectorPosition = c;
  return c;
}

void VariableText::GoRight(bool extend) {
  Moved(m_caretPosition == kEnd ? kEnd : m_caretPosition + 1, extend);
}

void VariableText::GoUp(bool extend) {
  if (GetLinesCount() == 0) return;
  Update();
  const unsigned r = GetLineWithSymbol(m_caretPosition);
  if (r == 0) return;
  if (r - 1 < m_topLine) SetTopLine(r - 1);
  const Math::Rectangle q = GetCaretRect();
  const Math::Point probe(q.Left(), std::min(q.Bottom(), q.Top()) + FirstRowSize());
  const unsigned hit = GetSymbolAtPoint(probe);
  SetCaretPosition(hit);
  if (!extend) m_selectorPosition = GetSymbolAtPoint(probe);
}

void VariableText::GoDown(bool extend) {
  if (GetLinesCount() == 0) return;
  Update();
  const unsigned r = GetLineWithSymbol(m_caretPosition);
  const unsigned target = r + 1;
  const unsigned v = VisibleRows();
  if (target > m_topLine + v) SetTopLine(target - v);
  if (target >= GetLinesCount()) return;
  const Math::Rectangle q = GetCaretRect();
  const Math::Point probe(q.Left(), std::min(q.Bottom(), q.Top()) - FirstRowSize());
  const unsigned hit = GetSymbolAtPoint(probe);
  SetCaretPosition(hit);
  if (!extend) m_selectorPosition = GetSymbolAtPoint(probe);
}

void VariableText::GoToHome(bool extend) {
  Update();
  Moved(m_comb || GetLinesCount() == 0 ? 0 : GetFirstSymbol(GetLineWithSymbol(m_caretPosition)), extend);
}

void VariableText::GoToEnd(bool extend) {
  Update();
  if (m_comb || GetLinesCount() == 0) {
    GoToLast(extend);
    return;
  }
  const unsigned r = GetLineWithSymbol(m_caretPosition);
  Moved(r + 1 == GetLinesCount() ? GetSymbolsCount() : GetLastSymbol(r), extend);
}

void VariableText::GoToFirst(bool extend) { Moved(0, extend); }

void VariableText::GoToLast(bool extend) { Moved(GetSymbolsCount(), extend); }

void VariableText::Insert(const std::wstring& text) {
  if (!GetSelectedText().empty()) Delete(false);
  const unsigned position = std::min(std::min(m_caretPosition, m_selectorPosition), GetSymbolsCount());
  auto command = std::make_shared<InsertCommand>(this, text, position);
  AddCommand(command);
  command->Redo();
}

void VariableText::Delete(bool backward) {
  const unsigned length = GetSymbolsCount();
  if (GetSelectedText().empty()) {
    // A caret past the end stands at the end: a forward delete there has
    // nothing to take, rather than wrapping round to the start.
    const unsigned c = std::min(m_caretPosition, length);
    m_caretPosition = c;
    m_selectorPosition = std::min(m_selectorPosition, length);
    if (!backward && c < length) SetCaretPosition(c + 1);
    else if (backward && c > 0) SetCaretPosition(c - 1);
  }
  const unsigned position = std::min(std::min(m_caretPosition, m_selectorPosition), length);
  auto command = std::make_shared<DeleteCommand>(this, GetSelectedText(), position);
  AddCommand(command);
  command->Redo();
}

}  // namespace Core
