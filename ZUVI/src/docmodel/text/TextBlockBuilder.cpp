/*
 * Rebuilds editable text blocks from phrases whose only order is their place on the page. Stores
 * arrive grouped by a key that holds rotation and mirroring; each group is sorted top down and
 * then used up: MakeLine takes one line out of it, CreateParagraph adds lines from below while
 * alignment and spacing agree, and CreateTextBlocks stacks paragraphs while no other text stands
 * beside them. A line that was taken but refused is handed on as pending and opens the next
 * paragraph or block. Many searches stop at the first store too far down, so the group must stay
 * sorted between calls. The CreateTextBlock overload for a phrase list skips this analysis and
 * merges the phrases into one paragraph.
 */
#include "text/TextBlockBuilder.h"

#include <algorithm>
#include <cmath>

#include "content/PageElement.h"
#include "content/TextObject.h"
#include "resources/XObject.h"

namespace Core {

namespace {

using Store = std::shared_ptr<PhrasesStoreWrapper>;

// The count is checked first, so a phrase without symbols counts as no space and its symbol list
// is not indexed.
bool FirstIsSpace(const CPhrase& p) { return p.GetSymbolsCount() > 0 && p.m_Symbols[0]->IsUnicodeSpace(); }
bool LastIsSpace(const CPhrase& p) {
  return p.GetSymbolsCount() > 0 && p.m_Symbols[p.m_Symbols.size() - 1]->IsUnicodeSpace();
}
bool IsLoneSpace(const CPhrase& p) { return p.GetSymbolsCount() == 1 && p.m_Symbols[0]->IsUnicodeSpace(); }

// The gap a phrase's font leaves for a space; its widest glyph when the font
// gives none.
float SpaceWidth(const CPhrase& p) {
  const float s = p.GetSpaceSize().width;
  return s == 0 ? p.GetMaxSymbolWidth() : s;
}

// Left, top, right, bottom.
Math::Rectangle Strip(float left, float top, float right, float bottom) {
  return Math::Rectangle(left, top, right, bottom);
}

// Text space rows: from top - 0.8 h up to the top.
Math::Rectangle Band(const TextBlockBuilder::Line& x, float left, float right) {
  // A line with top 100 and height 10 gives a strip from 100 down to 92, so text that begins in
  // the lowest fifth of the line does not count as standing beside it.
  return Strip(left, x.rect.Top(), right, x.rect.Top() - 0.8f * x.rect.Height());
}

// One word, consumed from position pos on.
TextWord MakeWordAt(float baseline, const std::vector<std::shared_ptr<CPhrase>>& phrases, size_t& pos) {
  // Rise is the phrase's height above the line's baseline: positive for raised marks, negative for
  // lowered ones.
  auto rise = [&](const CPhrase& p) { return p.GetBaselinePos().y - baseline; };
  const std::shared_ptr<CPhrase>& first = phrases[pos];
  // A space with no word before it becomes a word without parts. This path also moves pos on,
  // which is what lets the loop in MakeWords end.
  if (FirstIsSpace(*first)) {
    ++pos;
    return TextWord(TextSpace(rise(*first), first));
  }
  std::vector<TextWordPart> parts;
  parts.emplace_back(rise(*first), first);
  std::shared_ptr<CPhrase> prev = first;
  Math::Point prevAt = first->GetBaselinePos();
  float prevWidth = first->GetSize().width;
  ++pos;
  while (pos < phrases.size()) {
    const std::shared_ptr<CPhrase>& p = phrases[pos];
    const Math::Point at = p->GetBaselinePos();
    const float gap = at.x - (prevAt.x + prevWidth);
    // More than a quarter of a space ends the word, and the phrase stays unconsumed to start the
    // next one. At a space width of 4, a gap of 0.8 stays inside the word and one of 1.2 ends it.
    // Negative gaps, where phrases overlap, stay inside too.
    if (gap > 0.25f * SpaceWidth(*p)) break;
    // The gap is stored with the part before it, so it must be set before the new part is
    // appended.
    parts.back().SetSpacing(gap);
    ++pos;
    if (IsLoneSpace(*p)) return TextWord(std::move(parts), TextSpace(rise(*p), p));
    parts.emplace_back(rise(*p), p);
    prev = p;
    prevAt = at;
    prevWidth = p->GetSize().width;
  }
  // The gap, or the line's end, shows no space glyph: a space of our own
  // stands there, in no text object, so it is never written.
  std::shared_ptr<CPhrase> gap = prev->MakeEmptyCopy();
  gap->Insert_Symbol(0, L' ');
  gap->Symbols_Relayout();
  // Stands where the last phrase's advance ends. The relayout comes first, so the phrase is moved
  // with its new symbol in place.
  gap->Move(Math::Point(prevAt.x + prevWidth, gap->GetBaselinePos().y));
  return TextWord(std::move(parts), TextSpace(rise(*prev), gap, prev));
}

// How far from a line's baseline, as a share of the line's height, a store
// may ride on it: superscripts and subscripts, footnote marks, the raised
// and lowered letters of logos and accents set over their letters stand
// within half a line of it; the next line's text stands a whole line away.
constexpr float kRideReach = 0.55f;
// Nearer than this share of its own height a store's baseline is the
// line's own (the line takes such stores as they come, see MakeLine).
constexpr float kOwnBaseline = 0.2f;
// How far beside the line's ends, as a share of a space, a rider may start
// or end: it is set against the text it marks.
constexpr float kRideGap = 0.5f;

// Whether the store rides on a line of the given box and baseline: no taller
// than the line, all on one baseline set off the line's by more than the
// line's own stores are and by less than kRideReach of its height, no wider
// than the line, and touching it along the baseline or lying over it.
bool RidesOn(const PhrasesStoreWrapper& store, const Math::Rectangle& line, float baseline) {
  const Math::Rectangle& r = store.GetTextCoordsRect();
  const float h = r.Height(), height = line.Height();
  // The heights are tested as negated comparisons so that NaN is refused along with zero and
  // negative values.
  if (!(h > 0) || !(height > 0) || h > height || r.Width() > line.Width()) return false;
  const float y = store.GetLeftBaseLine();
  if (store.GetMaxBaseLine() - store.GetMinBaseLine() > 0.1f * h) return false;
  const float off = std::fabs(y - baseline);
  // For a line of height 10 and a store of height 6 the offset must be more than 1.2 and at most
  // 5.5, whether up or down.
  if (off <= kOwnBaseline * h || off > kRideReach * height) return false;
  // The boxes must overlap vertically; merely touching edges do not count.
  if (!(r.Top() > line.Bottom() && line.Top() > r.Bottom())) return false;
  const float gap = kRideGap * SpaceWidth(*store.GetFirstPhrase());
  return r.Right() >= line.Left() - gap && r.Left() <= line.Right() + gap;
}

// The pieces of one phrase with every space glyph on its own.
void SplitSpaces(const std::shared_ptr<CPhrase>& phrase, std::vector<std::shared_ptr<CPhrase>>* out) {
  // Cuts from the left: cur is the piece in hand, SplitPhrase leaves its first symbols in it and
  // returns the remainder. "ab cd" gives "ab", " " and "cd"; " a" gives " " and "a"; two spaces in
  // a row give two pieces.
  std::shared_ptr<CPhrase> cur = phrase;
  while (true) {
    const int n = cur->GetSymbolsCount();
    if (n <= 1) break;
    const bool leading = cur->m_Symbols[0]->IsUnicodeSpace();
    int j = 1;
    if (!leading)
      while (j < n && !cur->m_Symbols[size_t(j)]->IsUnicodeSpace()) ++j;
    // No space further on: the piece stays whole and is added after the loop.
    if (j == n) break;
    // Only a phrase of its text object's list can be split there; the
    // membership test comes last, as it walks the list.
    TextObject* parent = cur->GetParent();
    if (!parent || parent->Find(cur.get()) < 0) break;
    std::shared_ptr<CPhrase> tail = parent->SplitPhrase(cur, j);
    if (out) out->push_back(cur);
    if (leading || tail->GetSymbolsCount() < 2) {
      cur = tail;
      if (leading) continue;
      break;
    }
    std::shared_ptr<CPhrase> rest = parent->SplitPhrase(tail, 1);
    if (out) out->push_back(tail);
    cur = rest;
  }
  // The last piece is added here, so a phrase yields at least one piece even when it cannot be
  // split. With a null out the cuts in the text object are the whole effect.
  if (out) out->push_back(cur);
}


// Forms sit below this library; a form that loads its content builds its
// blocks through this.
[[maybe_unused]] const bool kFormTextBlocksDoorInstalled =
    (XObjectForm::m_TextBlocksDoor = TextBlockBuilder::CreateForSequence, true);

}  // namespace

// ------------------------------------------------------------ lines

bool TextBlockBuilder::IsMostTop(const Store& a, const Store& b) {
  // Tops are compared exactly, so stores of one row whose tops differ slightly need not come out
  // from left to right. MakeLine therefore sorts its own candidates by their left edge.
  const Math::Rectangle &ra = a->GetTextCoordsRect(), &rb = b->GetTextCoordsRect();
  if (ra.Top() > rb.Top()) return true;
  if (rb.Top() > ra.Top()) return false;
  return ra.Left() < rb.Left();
}

bool TextBlockBuilder::IsMostLeft(const Store& a, const Store& b) {
  return a->GetTextCoordsRect().Left() < b->GetTextCoordsRect().Left();
}

// Takes one line's stores out of the group and returns them as words from left to right. index
// must name a store of the group, and the group must be sorted by IsMostTop. It is sorted again on
// return, because the callers' searches rely on that order.
TextBlockBuilder::Line TextBlockBuilder::MakeLine(int index, Group& group) {
  Line line;
  // A rider is no line's seed: the line it rides on is. The group is ordered
  // top down, and the line overlaps its rider, so the search ends at the
  // first store wholly below it.
  {
    const PhrasesStoreWrapper& first = *group[size_t(index)];
    for (size_t k = 0; k < group.size(); ++k) {
      const Math::Rectangle& r = group[k]->GetTextCoordsRect();
      if (r.Top() <= first.GetTextCoordsRect().Bottom()) break;
      // A single hop: the store found here becomes the seed without being tested for riding on a
      // third one.
      if (int(k) != index && RidesOn(first, r, group[k]->GetLeftBaseLine())) {
        index = int(k);
        break;
      }
    }
  }
  const Store seed = group[size_t(index)];
  line.rect = seed->GetTextCoordsRect();
  line.baseline = seed->GetLeftBaseLine();
  // work holds the seed and what joins on its right, front what joins on its left; put together at
  // the end they give the phrases from left to right.
  std::vector<std::shared_ptr<CPhrase>> front, work = seed->GetPhrases();
  group.erase(group.begin() + index);

  // The stores on this baseline; the group is ordered top down, so the
  // first one wholly below the band ends the search.
  Candidates candidates;
  size_t examined = 0, pos = 0;
  while (pos < group.size()) {
    const Store& c = group[pos];
    const float h = c->GetTextCoordsRect().Height();
    if (c->GetMinBaseLine() < line.baseline - 0.2f * h) break;
    ++examined;
    // A higher baseline only skips the store. The group is ordered by top edge, so a store further
    // on can still sit on this baseline.
    if (c->GetMaxBaseLine() > line.baseline + 0.2f * h) {
      ++pos;
      continue;
    }
    // The copy must come before the erase: c refers to the slot in the group, which the next store
    // then fills.
    candidates.push_back(c);
    group.erase(group.begin() + long(pos));
  }
  // FindPrevLinePhrase and FindNextLinePhrase break off early and depend on this order.
  candidates.sort([](const Store& a, const Store& b) { return IsMostLeft(a, b); });
  const size_t taken = candidates.size();

  // Searches again after each join, since the wider box has a new left edge from which the next
  // store may be within reach.
  for (auto it = FindPrevLinePhrase(line, candidates); it != candidates.end();
       it = FindPrevLinePhrase(line, candidates)) {
    line.rect.UnionImpl((*it)->GetTextCoordsRect());
    // The baseline follows the store joined last on the left; joins on the right leave it alone.
    // The rises of the words are measured from the result.
    line.baseline = (*it)->GetLeftBaseLine();
    const auto& phrases = (*it)->GetPhrases();
    front.insert(front.begin(), phrases.begin(), phrases.end());
    candidates.erase(it);
  }
  for (auto it = FindNextLinePhrase(line, candidates); it != candidates.end();
       it = FindNextLinePhrase(line, candidates)) {
    line.rect.UnionImpl((*it)->GetTextCoordsRect());
    const auto& phrases = (*it)->GetPhrases();
    work.insert(work.end(), phrases.begin(), phrases.end());
    candidates.erase(it);
  }
  front.insert(front.end(), work.begin(), work.end());
  line.phrases = std::move(front);

  if (!candidates.empty()) {
    const size_t left = candidates.size();
    group.insert(group.begin(), candidates.begin(), candidates.end());
    // Only the front of the group can be out of order now: the returned candidates and the stores
    // that were examined but skipped. With 6 examined, 4 taken and 1 returned, that is 3 entries.
    // The rest sorted after all of these before and still does.
    std::vector<Store> head(group.begin(), group.begin() + long(left + examined - taken));
    SafeSort(head, IsMostTop);
    std::copy(head.begin(), head.end(), group.begin());
  }

  // The riders join the line where they stand along it; the line's box stays
  // that of its own stores, as its layout keeps their height (see
  // TextWordPart::SetRides).
  std::vector<std::shared_ptr<CPhrase>> riders;
  // Spaces are cut out before riders are placed, so that a rider can go between a word and its
  // space. Within an uncut "ab cd" a mark on "ab" could go no nearer than behind "cd".
  PickOutSpaceToSinglePhrase(line.phrases);
  for (size_t k = 0; k < group.size();) {
    const Math::Rectangle& r = group[k]->GetTextCoordsRect();
    if (r.Top() <= line.rect.Bottom()) break;
    if (!RidesOn(*group[k], line.rect, line.baseline)) {
      ++k;
      continue;
    }
    std::vector<std::shared_ptr<CPhrase>> pieces = group[k]->GetPhrases();
    PickOutSpaceToSinglePhrase(pieces);
    for (const auto& piece : pieces) {
      const float x = piece->GetBaselinePos().x;
      // Goes before the first phrase that starts further right; at an equal x it goes behind.
      auto at = std::find_if(line.phrases.begin(), line.phrases.end(),
                             [&](const std::shared_ptr<CPhrase>& p) { return p->GetBaselinePos().x > x; });
      line.phrases.insert(at, piece);
      riders.push_back(piece);
    }
    // k stays, as the next store has moved into this slot.
    group.erase(group.begin() + long(k));
  }
  line.words = MakeWords(line.baseline, line.phrases);
  if (!riders.empty()) {
    auto rider = [&](const std::shared_ptr<CPhrase>& p) {
      return std::find(riders.begin(), riders.end(), p) != riders.end();
    };
    for (TextWord& word : line.words) {
      for (int i = 0; i < word.GetWordPartsCount(); ++i)
        word.GetWordPart(i).SetRides(rider(word.GetWordPart(i).GetPhrase()));
      // A gap after a rider stands on the baseline: the word typed into
      // it takes the line's place, not the rider's.
      TextSpace& space = word.GetSpace();
      if (space.IsVirtual()) {
        if (rider(space.GetOriginalPhrase())) space.SetRise(0);
      } else {
        space.SetRides(rider(space.GetPhrase()));
      }
    }
  }
  UpdateVisibleRight(line);
  return line;
}

TextBlockBuilder::Candidates::iterator TextBlockBuilder::FindPrevLinePhrase(const Line& line, Candidates& candidates) {
  const Math::Point p0(line.rect.Left(), line.baseline);
  auto best = candidates.end();
  float bestD = 0;
  for (auto it = candidates.begin(); it != candidates.end(); ++it) {
    const Math::Rectangle& r = (*it)->GetTextCoordsRect();
    const CPhrase& f = *(*it)->GetFirstPhrase();
    if (r.Right() - 3 > line.rect.Left()) break;
    const float s = SpaceWidth(f);
    const float e = LastIsSpace(f) ? 0 : s;
    // The store's right end must lie near the line's left end. At a left end of 100 and a space
    // width of 4, ends from just above 88 qualify if the tested phrase does not close with a
    // space, from just above 92 if it does. The check above limits the overlap to 3 units.
    if (!(line.rect.Left() - 2 * s - e < r.Right() && r.Right() < line.rect.Left() + s)) continue;
    const float d = p0.Distance(Math::Point(r.Right(), f.GetBaselinePos().y));
    if (best == candidates.end() || d < bestD) {
      best = it;
      bestD = d;
    }
  }
  return best;
}

TextBlockBuilder::Candidates::iterator TextBlockBuilder::FindNextLinePhrase(const Line& line, Candidates& candidates) {
  const float right = line.rect.Right();
  const Math::Point p0(right, line.baseline);
  auto best = candidates.end();
  float bestD = 0;
  for (auto it = candidates.begin(); it != candidates.end(); ++it) {
    const Math::Rectangle& r = (*it)->GetTextCoordsRect();
    const CPhrase& l = *(*it)->GetLastPhrase();
    if (right > (*it)->GetFirstPhrase()->GetRect().Right()) break;
    if (right - 3 > r.Left()) continue;
    const float s = SpaceWidth(l);
    if (right - s >= r.Left()) continue;
    const float e = LastIsSpace(l) ? 0 : s;
    // The mirror image of the left search. At a right end of 200 and a space width of 4, the store
    // may start from 197, which allows a small overlap, up to 212, or up to 208 if its last phrase
    // closes with a space. Later candidates start further right, so the search ends here.
    if (r.Left() > right + 2 * s + e) break;
    const float d = p0.Distance(Math::Point(r.Left(), l.GetBaselinePos().y));
    if (best == candidates.end() || d < bestD) {
      best = it;
      bestD = d;
    }
  }
  return best;
}

// Splits the words at their spaces and gaps. phrases is changed too: afterwards it holds the
// pieces with the spaces on their own.
std::vector<TextWord> TextBlockBuilder::MakeWords(float baseline, std::vector<std::shared_ptr<CPhrase>>& phrases) {
  PickOutSpaceToSinglePhrase(phrases);
  std::vector<TextWord> words;
  size_t pos = 0;
  // MakeWordAt reads the phrase at pos without a check, so an empty list has to leave first.
  if (phrases.empty()) return words;
  words.push_back(MakeWordAt(baseline, phrases, pos));
  while (pos < phrases.size()) {
    const float right = words.back().GetSpace().GetChar().GetRect().Right();
    TextWord next = MakeWordAt(baseline, phrases, pos);
    // What lies between the space and the next word is kept on the space, so the advances add up
    // to the distances found on the page.
    words.back().GetSpace().SetSpacing(next.GetRect().Left() - right);
    words.push_back(std::move(next));
  }
  return words;
}

// Takes one word off the front of phrases and leaves the remainder to the caller. The list must
// not be empty, and spaces should already be phrases of their own, as nothing is split here.
TextWord TextBlockBuilder::MakeWord(float baseline, std::vector<std::shared_ptr<CPhrase>>& phrases) {
  size_t pos = 0;
  TextWord word = MakeWordAt(baseline, phrases, pos);
  phrases.erase(phrases.begin(), phrases.begin() + long(pos));
  return word;
}

void TextBlockBuilder::PickOutSpaceToSinglePhrase(std::vector<std::shared_ptr<CPhrase>>& phrases) {
  std::vector<std::shared_ptr<CPhrase>> out;
  out.reserve(phrases.size());
  for (const auto& phrase : phrases) SplitSpaces(phrase, &out);
  phrases.swap(out);
}

// Splits in the text objects alone. The caller's list is not refilled: its pointers now stand for
// the first piece of each split phrase, so it no longer covers the whole text.
void TextBlockBuilder::PreStructuringPickOutSpaceToSinglePhrase(std::vector<std::shared_ptr<CPhrase>>& phrases) {
  for (const auto& phrase : phrases) SplitSpaces(phrase, nullptr);
}

void TextBlockBuilder::UpdateVisibleRight(Line& line) {
  // Adds up the advances, closing space included, instead of reading the box. Riders count here
  // although they leave the box alone, so this can differ from rect.Right().
  float x = line.rect.Left();
  for (const auto& word : line.words) x += word.GetSize().width + word.GetSpace().GetDelta();
  line.visibleRight = x;
}

int TextBlockBuilder::FindPhraseForNextLine(const Line& line, const Group& group) {
  const float height = line.rect.Height();
  // Heights are compared as ratios of the line's own.
  if (!(height > 0) || !std::isfinite(height)) return -1;
  // The next line's top may be a fifth of the height off this line's bottom. For a height of 10
  // and a bottom of 690, that means tops from 688 to 692, with a height that differs by no more
  // than a tenth.
  const float h = 0.2f * height;
  int best = -1;
  float bestD = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    const Math::Rectangle& r = group[i]->GetTextCoordsRect();
    if (r.Top() < line.rect.Bottom() - h) break;
    if (r.Top() > line.rect.Bottom() + h) continue;
    const float ratio = (r.Height() - height) / height;
    if (double(std::fabs(ratio)) > 0.1) continue;
    // The two must share some horizontal extent, so text of a neighbouring column is not taken for
    // the next line.
    if (!(r.Top() < line.rect.Top() && r.Right() > line.rect.Left() && line.rect.Right() > r.Left())) continue;
    const float d = std::fabs(line.rect.Bottom() - r.Top());
    if (best < 0 || d < bestD) {
      best = int(i);
      bestD = d;
    }
  }
  return best;
}

TextBlockBuilder::Line TextBlockBuilder::GetNextLine(const Line& line, Group& group) {
  const int i = FindPhraseForNextLine(line, group);
  // A line without words stands for "none"; the group is untouched in that case. The callers test
  // words.empty().
  return i < 0 ? Line() : MakeLine(i, group);
}

bool TextBlockBuilder::IsHasPhraseInRect(const Group& group, const Math::Rectangle& rect) {
  for (const Store& s : group) {
    const Math::Rectangle& sr = s->GetTextCoordsRect();
    // Stores further on lie lower still, so none of them can reach the strip.
    if (rect.Bottom() > sr.Top()) return false;
    if (rect.IsIntersect(sr)) return true;
  }
  return false;
}

// ------------------------------------------------------------ paragraphs

TextBlockBuilder::Paragraph_Info TextBlockBuilder::CreateOneLineInfo(const Line& line) {
  Paragraph_Info p;
  p.info.topLeft = Math::Point(line.rect.Left(), line.rect.Top());
  p.info.spacing = TextParagraph::m_DefaultSpacing;
  p.info.aligment = TextParagraph::m_DefaultAligment;
  p.size = Math::Size(line.visibleRight - line.rect.Left(), line.rect.Height());
  p.openingLine = line;
  // Kept apart from linesLeft, which covers the lines below the opening one. The difference
  // between the two becomes the first-line indent.
  p.openingLineLeft = line.rect.Left();
  p.linesRight = line.visibleRight;
  return p;
}

// Grows a paragraph downwards from line. On return pending holds a line that was taken from the
// group but does not belong to the paragraph, or no words at all; the caller must use it, since
// its stores are gone from the group. line and pending must be two objects, as pending is cleared
// first.
TextBlockBuilder::Paragraph_Info TextBlockBuilder::CreateParagraph(const Line& line, Group& group, Line& pending) {
  pending = Line();
  Paragraph_Info p = CreateOneLineInfo(line);
  if (group.empty()) return p;
  pending = GetNextLine(line, group);
  if (pending.words.empty()) return p;

  // Text beside the narrower of the two lines: another column or a note.
  const Line& u = line;
  const Line& n = pending;
  const float ul = u.rect.Left(), ur = u.rect.Right(), nl = n.rect.Left(), nr = n.rect.Right();
  // The stores of both lines have left the group already, so whatever is found in a strip is other
  // text.
  if (ul > nl && IsHasPhraseInRect(group, Band(u, nl, ul))) return p;
  if (nr > ur && IsHasPhraseInRect(group, Band(u, ur, nr))) return p;
  if (nl > ul && IsHasPhraseInRect(group, Band(n, ul, nl))) return p;
  if (ur > nr && IsHasPhraseInRect(group, Band(n, nr, ur))) return p;

  // Both alignments are assumed at first; lines that do not fit clear them in UpdateLinesInfo.
  p.isLeftAligned = p.isRightAligned = true;
  if (!TryAddLine(n, p)) return p;
  while (true) {
    if (group.empty()) {
      // The last pending line is already part of the paragraph. Left in place, it would be
      // returned and open the next paragraph a second time.
      pending = Line();
      return p;
    }
    pending = GetNextLine(pending, group);
    if (pending.words.empty()) return p;
    // Compares with the edges of the lines below the opening one, so text beside a pending line
    // that is shorter than its predecessors ends the paragraph.
    if (p.linesLeft < pending.rect.Left() &&
        IsHasPhraseInRect(group, Band(pending, p.linesLeft, pending.rect.Left())))
      return p;
    if (p.linesRight > pending.rect.Right() &&
        IsHasPhraseInRect(group, Band(pending, pending.rect.Right(), p.linesRight)))
      return p;
    if (!TryAddLine(pending, p)) return p;
  }
}

// Adds the line if alignment and spacing still hold. A refusal can leave changed edges and
// alignment flags in p, so no further line may be offered to p after one; position, size and line
// list change only on success.
bool TextBlockBuilder::TryAddLine(const Line& line, Paragraph_Info& p) {
  if (line.rect.Top() >= p.info.topLeft.y) return false;
  // Spacing is a ratio of line heights, and a non-finite one would turn into
  // NaN positions at the next layout.
  const float h = line.rect.Height(), h0 = p.openingLine.rect.Height();
  if (!(h > 0) || !std::isfinite(h) || !(h0 > 0) || !std::isfinite(h0)) return false;
  const Line& last = p.lines.empty() ? p.openingLine : p.lines.back();
  if (last.words.empty()) return false;
  // A line that holds nothing but a space works as a blank line and closes the paragraph.
  if (last.words.size() == 1 && last.words[0].GetText() == L" ") return false;
  std::pair<TextParagraph::AligmentType, float> aligment;
  if (!FindAligmentAndIndent(p, line, aligment)) return false;
  TextParagraph::LineSpacing spacing = p.info.spacing;
  float height = p.size.height;
  if (!FindSpacing(p, line, spacing, height)) return false;
  const float oldLeft = p.info.topLeft.x;
  const float newLeft = std::min(line.rect.Left(), oldLeft);
  // The old right edge has to be worked out before topLeft.x changes. A paragraph from 100 to 300
  // that gains a line from 90 to 280 starts at 90 and is 210 wide.
  p.size.width = std::max(line.visibleRight, oldLeft + p.size.width) - newLeft;
  p.info.topLeft.x = newLeft;
  p.size.height = height;
  p.info.indents.firstLine = aligment.second;
  p.info.spacing = spacing;
  p.info.aligment = aligment.first;
  p.lines.push_back(line);
  return true;
}

void TextBlockBuilder::UpdateLinesInfo(Paragraph_Info& p, const Line& line) {
  const float left = line.rect.Left();
  // The first line below the opening one sets the left edge, so the opening line may be indented
  // without breaking left alignment. The right edge started with the opening line, which therefore
  // counts for right alignment.
  if (p.lines.empty()) p.linesLeft = left;
  // Compared exactly, and before the edges are widened: afterwards a line that sticks out would
  // match the edge it has just set.
  p.isLeftAligned = p.isLeftAligned && p.linesLeft == left;
  p.isRightAligned = p.isRightAligned && line.visibleRight == p.linesRight;
  p.linesLeft = std::min(p.linesLeft, left);
  p.linesRight = std::max(p.linesRight, line.visibleRight);
}

bool TextBlockBuilder::FindAligmentAndIndent(Paragraph_Info& p, const Line& line,
                                             std::pair<TextParagraph::AligmentType, float>& out) {
  UpdateLinesInfo(p, line);
  if (p.isLeftAligned) {
    // An opening line at 120 over lines at 100 gives an indent of 20; one at 80 gives a hanging
    // indent of -20.
    out = {TextParagraph::Left, p.openingLineLeft - p.linesLeft};
    if (TestWidth(p, line, out)) return true;
  }
  if (p.isRightAligned) {
    out = {TextParagraph::Right, p.openingLineLeft - p.linesLeft};
    if (TestWidth(p, line, out)) return true;
  }
  return false;
}

// Checks that the line breaks are those that wrapping would make: if the first word of a line had
// fitted on the line above, the break was a deliberate one and the lines are no single paragraph.
// Earlier pairs are tested again because the new line may have widened the paragraph.
bool TextBlockBuilder::TestWidth(const Paragraph_Info& p, const Line& line,
                                 const std::pair<TextParagraph::AligmentType, float>& aligment) {
  const float right = p.linesRight, left = p.linesLeft, firstLeft = p.linesLeft + aligment.second;
  const TextParagraph::AligmentType a = aligment.first;
  if (!p.lines.empty()) {
    if (IsCanAddWord(p.openingLine, p.lines[0].words[0], firstLeft, right, a)) return false;
    for (size_t k = 1; k < p.lines.size(); ++k)
      if (IsCanAddWord(p.lines[k - 1], p.lines[k].words[0], left, right, a)) return false;
  }
  const Line& last = p.lines.empty() ? p.openingLine : p.lines.back();
  return !IsCanAddWord(last, line.words[0], p.lines.empty() ? firstLeft : left, right, a);
}

bool TextBlockBuilder::IsCanAddWord(const Line& upper, const TextWord& word, float left, float right,
                                    TextParagraph::AligmentType aligment) {
  const float w = word.GetRect().Width();
  switch (aligment) {
    // With the right edge at 300, a line that ends at 250 has room for a word of 40 but not for
    // one of 60.
    case TextParagraph::Left: return right >= upper.visibleRight + w;
    case TextParagraph::Right: return upper.rect.Left() - w >= left;
    // Right-aligned lines have their free room on the left.
    case TextParagraph::Center: return right - left >= (upper.visibleRight - upper.rect.Left()) + w;
  }
  return false;
}

bool TextBlockBuilder::FindSpacing(const Paragraph_Info& p, const Line& line, TextParagraph::LineSpacing& spacing,
                                   float& height) {
  using S = TextParagraph::LineSpacing;
  const Line& first = p.openingLine;
  const float lineHeight = line.rect.Height();
  if (p.lines.empty()) {
    // Lines of height 10 with tops at 700 and 688 give a ratio of 1.2 and a paragraph height of 12
    // + 12 = 24.
    spacing = S{S::Proportional, (first.rect.Top() - line.rect.Top()) / first.rect.Height()};
    height = first.rect.Height() * spacing.value + lineHeight * spacing.value;
    return true;
  }
  if (p.lines.size() == 1) {
    if (TestSpacing(p.lines[0], line, spacing)) {
      height += lineHeight * spacing.value;
      return true;
    }
    // The ratio failed for the second pair, so one fixed distance is tried for both. With tops at
    // 700, 688 and 676 and line heights of 10, 10.5 and 10 the ratios differ, but the distance is
    // 12 each time and the height becomes 36.
    spacing = S{S::Fixed, first.rect.Top() - p.lines[0].rect.Top()};
    height = 3 * spacing.value;
    return TestSpacing(p.lines[0], line, spacing);
  }
  if (spacing.type == S::Fixed) height += spacing.value;
  else if (spacing.type == S::Proportional) height += lineHeight * spacing.value;
  // height has already grown at this point; TryAddLine works on copies and drops them when this
  // fails.
  return TestSpacing(p.lines.back(), line, spacing);
}

float TextBlockBuilder::CalcSpacingValue(const Line& upper, const Line& lower,
                                         TextParagraph::LineSpacing::SpacingType type) {
  if (type == TextParagraph::LineSpacing::Fixed) return upper.rect.Top() - lower.rect.Top();
  if (type == TextParagraph::LineSpacing::Proportional)
    return (upper.rect.Top() - lower.rect.Top()) / upper.rect.Height();
  return 0;
}

bool TextBlockBuilder::TestSpacing(const Line& upper, const Line& lower, const TextParagraph::LineSpacing& spacing) {
  // An exact match without tolerance: the smallest difference in line distance ends the paragraph.
  return CalcSpacingValue(upper, lower, spacing.type) == spacing.value;
}

// Reads p.info as it stands, so UpdateIndents must have made the indents relative to the block
// before this runs.
TextParagraph TextBlockBuilder::CreateParagraph(const Paragraph_Info& p) {
  TextParagraph paragraph(p.info);
  paragraph.AddLine(p.openingLine.words);
  for (const Line& line : p.lines) paragraph.AddLine(line.words);
  paragraph.SetHeight(p.size.height);
  return paragraph;
}

// ------------------------------------------------------------ blocks

void TextBlockBuilder::CreateForSequence(const std::shared_ptr<PageElementSequence>& sequence,
                                         std::vector<std::shared_ptr<TextBlock>>& blocks) {
  if (!sequence) return;
  PhrasesStoreMap map;
  ExceptNumberingTextExtractor(map).OnElement(sequence);
  Create(map, blocks, {});
}

void TextBlockBuilder::Create(PhrasesStoreMap& map, std::vector<std::shared_ptr<TextBlock>>& blocks,
                              const Progress& progress) {
  if (map.empty()) return;
  // Every key gets the same share of the 100, whatever its number of stores: four keys get 25
  // each. The early return above keeps this from dividing by zero, as the test in the loop does
  // for the step per store.
  const float share = 100.0f / float(map.size());
  float done = 0;
  for (auto& entry : map)
    if (!entry.second.empty()) CreateTextBlocks(entry, blocks, progress, share, done);
}

void TextBlockBuilder::CreateTextBlocks(PhrasesStoreMap::value_type& entry,
                                        std::vector<std::shared_ptr<TextBlock>>& blocks, const Progress& progress,
                                        float share, float& done) {
  Group& group = entry.second;
  const size_t n = group.size();
  const float step = share / float(n);
  SafeSort(group, IsMostTop);
  Line current;
  float delta = 0;
  // A pending line refused by the last block starts the next one, even when
  // it took the group's last stores.
  while (!group.empty() || !current.words.empty()) {
    if (current.words.empty()) current = MakeLine(0, group);
    Text_Block_Info block;
    Line pending;
    block.paragraphs.push_back(CreateParagraph(current, group, pending));
    current = pending;
    // The check in the loop condition reads the block's edges, so they are brought up to date
    // after each new paragraph.
    UpdateTopLeftAndWidth(block);
    while (!pending.words.empty() && CheckNearestPhrasesIntersection(block, pending.rect, group)) {
      block.paragraphs.push_back(CreateParagraph(current, group, pending));
      current = pending;
      UpdateTopLeftAndWidth(block);
    }
    UpdateTopLeftAndWidth(block);
    // Must run once, after the last paragraph: it adds the top indent to the heights, and a second
    // run would add it again.
    UpdateIndents(block);
    if (block.width != 0) blocks.push_back(CreateTextBlock(block, entry.first));
    // A pending line counts as done, since its stores have left the group. With 10 stores, a share
    // of 50 and 4 stores left, delta is 30.
    delta = float(n - group.size()) * step;
    if (progress) progress(done + delta);
  }
  done += delta;
}

void TextBlockBuilder::UpdateTopLeftAndWidth(Text_Block_Info& block) {
  if (block.paragraphs.empty()) return;
  const float top = block.paragraphs[0].info.topLeft.y;
  float left = block.paragraphs[0].info.topLeft.x, right = left + block.paragraphs[0].size.width;
  for (const auto& p : block.paragraphs) {
    left = std::min(left, p.info.topLeft.x);
    right = std::max(right, p.info.topLeft.x + p.size.width);
  }
  block.topLeft = Math::Point(left, top);
  block.width = right - left;
}

void TextBlockBuilder::UpdateIndents(Text_Block_Info& block) {
  float running = block.topLeft.y;
  const float left = block.topLeft.x, right = left + block.width;
  for (auto& p : block.paragraphs) {
    // The gap above a paragraph becomes its top indent and part of its height. With a block top of
    // 700 and a first height of 24, running is 676; a second paragraph at 670 gets an indent of 6,
    // and its height grows from 20 to 26.
    p.info.indents.top = running - p.info.topLeft.y;
    p.size.height += p.info.indents.top;
    running -= p.size.height;
    p.info.indents.left = p.info.topLeft.x - left;
    // A paragraph of one line gets 0, as a single line does not show where its right margin lies.
    p.info.indents.right = p.lines.empty() ? 0 : right - (p.info.topLeft.x + p.size.width);
    // Comes last, because both side indents are taken from the paragraph's own left edge.
    p.info.topLeft.x = left;
  }
}

// Decides whether the line with box r may continue the block. Where r is wider than the block, the
// strips beside the block must be free of other text; where it is narrower, the strips beside r
// must be. block needs at least one paragraph.
bool TextBlockBuilder::CheckNearestPhrasesIntersection(const Text_Block_Info& block, const Math::Rectangle& r,
                                                       const Group& group) {
  const Paragraph_Info& last = block.paragraphs.back();
  const float blockLeft = block.topLeft.x, blockRight = blockLeft + block.width, blockTop = block.topLeft.y;
  // Ends a fifth of the new line's height above the last paragraph's bottom: for a bottom at 650
  // and a height of 10, at 652.
  const float upperBottom = last.info.topLeft.y - last.size.height + 0.2f * r.Height();
  const float lowerBottom = r.Top() - 0.8f * r.Height();
  if (blockLeft > r.Left() && IsHasPhraseInRect(group, Strip(r.Left(), blockTop, blockLeft, upperBottom))) return false;
  if (r.Right() > blockRight && IsHasPhraseInRect(group, Strip(blockRight, blockTop, r.Right(), upperBottom)))
    return false;
  if (r.Left() > blockLeft && IsHasPhraseInRect(group, Strip(blockLeft, r.Top(), r.Left(), lowerBottom))) return false;
  if (blockRight > r.Right() && IsHasPhraseInRect(group, Strip(r.Right(), r.Top(), blockRight, lowerBottom)))
    return false;
  return true;
}

// Adding the paragraphs also sums up the block's height. Update is not called here, unlike in the
// overload for a phrase list.
std::shared_ptr<TextBlock> TextBlockBuilder::CreateTextBlock(const Text_Block_Info& info, const PhraseParams& key) {
  auto block = std::make_shared<TextBlock>(info.topLeft, info.width, key.rotateAngle, key.reflected);
  for (const auto& p : info.paragraphs) block->Add(CreateParagraph(p));
  block->DbgMakeString();
  return block;
}

// Rows from top to bottom, and from left to right within a row. Bottoms closer than 15 percent of
// the taller height count as one row: for heights of 10 and 12, up to about 1.8. Such nearness
// does not carry over from one pair to the next, so this is no strict weak ordering as std::sort
// requires.
bool TextBlockBuilder::PhraseLess(const std::shared_ptr<CPhrase>& a, const std::shared_ptr<CPhrase>& b) {
  const Math::Rectangle ra = a->GetRect(), rb = b->GetRect();
  const float tol = 0.15f * std::max(ra.Height(), rb.Height());
  if (Math::Equal(ra.Bottom(), rb.Bottom(), tol)) return ra.Left() < rb.Left();
  return ra.Bottom() > rb.Bottom();
}

// Merges the phrases into a block with a single paragraph. The caller's list is sorted in place
// and the phrases lose their character and word spacing. An empty list gives an empty block, not
// null.
std::shared_ptr<TextBlock> TextBlockBuilder::CreateTextBlock(std::vector<std::shared_ptr<CPhrase>>& phrases) {
  if (phrases.empty()) return std::make_shared<TextBlock>(Math::Point(), 0, 0, false);
  SafeSort(phrases, PhraseLess);
  // Angle and mirroring come from the first phrase in reading order and stand for the whole block.
  const float angle = RoundToTenth(phrases[0]->GetRotateAngle());
  const bool reflected = phrases[0]->IsReflected();
  Math::Rectangle box = phrases[0]->GetRect();
  for (const auto& p : phrases) box.UnionImpl(p->GetRect());
  TextParagraph::ParagraphInfo info;
  info.topLeft = Math::Point(box.Left(), box.Top());
  info.spacing = TextParagraph::m_DefaultSpacing;
  info.aligment = TextParagraph::m_DefaultAligment;
  TextParagraph paragraph(info);
  std::vector<TextWordPart> parts;
  // A word without a space glyph of its own ends in a space that stands in
  // no text object.
  auto closeWord = [&](const std::shared_ptr<CPhrase>& last) {
    auto gap = std::make_shared<CPhrase>(last->GetParent(), last->m_TextParams, last->m_Params);
    gap->Insert_Symbol(0, L' ');
    paragraph.Add(TextWord(std::move(parts), TextSpace(0, gap, last)));
    // A moved-from vector has unspecified contents, so it is emptied before the next word uses it.
    parts.clear();
  };
  std::shared_ptr<CPhrase> prev;
  Math::Rectangle prevRect;
  for (const auto& p : phrases) {
    // The words of the merged blocks' lines end where their lines or their
    // gaps did: the blocks' own line ends and gaps were spaces that no text
    // object holds, so without this the last word of one line and the first
    // of the next would run together.
    const Math::Rectangle rect = p->GetRect();
    // With no open parts the word before has already ended in a space of its own and needs no
    // second one.
    if (prev && !parts.empty()) {
      const float tol = 0.15f * std::max(rect.Height(), prevRect.Height());
      const bool sameRow = Math::Equal(rect.Bottom(), prevRect.Bottom(), tol);
      if (!sameRow || rect.Left() - prevRect.Right() > 0.25f * SpaceWidth(*p)) closeWord(prev);
    }
    prev = p;
    // Keeps the box from before the relayout below, so the next gap is measured between places as
    // they were on the page, not after the spacing is dropped.
    prevRect = rect;
    // The block's layout spaces the words from now on; the advances follow.
    p->m_TextParams.charSpacing = 0;
    p->m_TextParams.wordSpacing = 0;
    p->Symbols_Relayout();
    if (IsLoneSpace(*p)) {
      paragraph.Add(TextWord(std::move(parts), TextSpace(0, p)));
      parts.clear();
    } else {
      parts.emplace_back(0.0f, p);
    }
  }
  // Text that does not end in a space glyph leaves its last word open.
  if (!parts.empty()) closeWord(phrases.back());
  auto block = std::make_shared<TextBlock>(info.topLeft, box.Width(), angle, reflected);
  block->Add(paragraph);
  // Needed because the phrases still stand where their former blocks put them, with advances that
  // have changed since.
  block->Update(false);
  return block;
}

std::wstring TextBlockBuilder::GetText(const PhrasesStoreWrapper& store) { return GetText(store.GetPhrases()); }

// Joins the symbols alone: a gap between two phrases adds no space to the text.
std::wstring TextBlockBuilder::GetText(const std::vector<std::shared_ptr<CPhrase>>& phrases) {
  std::wstring text;
  for (const auto& p : phrases) text += p->Get_Text();
  return text;
}

}  // namespace Core
