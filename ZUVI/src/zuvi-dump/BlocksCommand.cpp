/*
 * Turns the text blocks a page built while loading into JSON and checks them against the page's
 * own glyphs. For each page the command loads the content, takes the read lock on the element
 * sequence, numbers the text objects and passes that map down through blocks and words, so that a
 * glyph can refer to its text object by number. A second walk counts how many glyphs the blocks
 * hold. The JSON is printed once at the end, so an exception on a late page leaves no partial
 * output.
 */
#include "BlocksCommand.h"

#include "CoreStartup.h"
#include "PasswordDocument.h"

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/PageElement.h"
#include "content/TextObject.h"
#include "document/Document.h"
#include "document/Page.h"
#include "security/CryptSystem.h"
#include "text/TextBlockBuilder.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

using nlohmann::json;

// Text objects numbered in painting order; a work list, as marked content
// nests as deep as a file makes it.
std::map<const Core::TextObject*, int> NumberTextObjects(const std::shared_ptr<Core::PageElementSequence>& sequence) {
  // A stack entry is a sequence and the index of the element to visit next in it. A text object's
  // number is the map's size before it goes in: for a text, marked content with two texts and
  // another text, the numbers are 0, then 1 and 2, then 3. A null sequence gives an empty map.
  std::map<const Core::TextObject*, int> numbers;
  std::vector<std::pair<const Core::PageElementSequence*, size_t>> stack;
  if (sequence) stack.emplace_back(sequence.get(), 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next >= current->m_Elements.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before a nested sequence is pushed: the push may move the stack's
    // storage, after which current and next must not be touched.
    const auto& element = current->m_Elements[next++];
    if (!element) continue;
    const int type = element->GetType();
    if (type == Core::kElementTextObject) {
      const int n = int(numbers.size());
      numbers.emplace(static_cast<const Core::TextObject*>(element.get()), n);
    } else if (type == Core::kElementSequence || type == Core::kElementBMC || type == Core::kElementBDC) {
      stack.emplace_back(static_cast<const Core::PageElementSequence*>(element.get()), 0);
    }
  }
  return numbers;
}

std::string Utf8(const std::wstring& text) { return WideCharToUtf8(text); }

json Box(const Core::TextBlock& block, const Math::Rectangle& r) {
  const Math::Rectangle page = block.TextToPage(r).Bound();
  return json::array({page.Left(), page.Bottom(), page.Right(), page.Top()});
}

// A glyph is named by three numbers: text object, phrase within it, symbol within the phrase.
// Without a phrase or a parent the first two are -1; with a parent the map lacks, the object is -1
// while the phrase is still looked up.
json Glyph(const std::map<const Core::TextObject*, int>& objects, const std::shared_ptr<Core::CPhrase>& phrase,
           int symbol) {
  const Core::TextObject* parent = phrase ? phrase->GetParent() : nullptr;
  const auto it = parent ? objects.find(parent) : objects.end();
  return json{{"object", it == objects.end() ? -1 : it->second},
              {"phrase", parent ? parent->Find(phrase.get()) : -1},
              {"index", symbol}};
}

json Word(const Core::TextBlock& block, const Core::TextWord& word,
          const std::map<const Core::TextObject*, int>& objects) {
  json glyphs = json::array();
  for (int p = 0; p < word.GetWordPartsCount(); ++p) {
    const Core::TextWordPart& part = word.GetWordPart(p);
    for (int i = 0; i < part.GetSymbolsCount(); ++i) glyphs.push_back(Glyph(objects, part.GetPhrase(), i));
  }
  const Core::TextSpace& space = word.GetSpace();
  json w{{"text", Utf8(word.GetText())}, {"box", Box(block, word.GetRect())}, {"glyphs", glyphs},
         {"space", space.IsVirtual() ? json(nullptr) : Glyph(objects, space.GetPhrase(), 0)}};
  return w;
}

// Every glyph of the page's text outside pagination artifacts, as the
// extractor sees it once the blocks are built: how many there are, how many
// words hold, how many two words hold, and how many no word holds although
// they advance (only blocks of width 0 may be dropped).
json CountGlyphs(const std::shared_ptr<Core::PageElementSequence>& sequence,
                 const std::vector<std::shared_ptr<Core::TextBlock>>& blocks) {
  // Counts the holders of a glyph, keyed by phrase address and symbol index. The addresses match
  // those of the second walk only while both see the same phrase objects, so blocks and sequence
  // must come from one loaded page.
  std::map<std::pair<const Core::CPhrase*, int>, int> held;
  for (const auto& block : blocks)
    for (int p = 0; p < block->GetParagraphsCount(); ++p) {
      const Core::TextParagraph& para = block->GetParagraph(p);
      for (int w = 0; w < para.GetWordsCount(); ++w) {
        const Core::TextWord& word = para.GetWord(w);
        for (int k = 0; k < word.GetWordPartsCount(); ++k) {
          const Core::TextWordPart& part = word.GetWordPart(k);
          for (int i = 0; i < part.GetSymbolsCount(); ++i) ++held[{part.GetPhrase().get(), i}];
        }
        // A real space is stored apart from the word's parts; without this line it would count as
        // lost whenever it has a width.
        if (!word.GetSpace().IsVirtual()) ++held[{word.GetSpace().GetPhrase().get(), 0}];
      }
    }
  Core::PhrasesStoreMap map;
  Core::ExceptNumberingTextExtractor(map).OnElement(sequence);
  // With ten glyphs, eight held once, one held by two words and one of width 0 held by none, the
  // result is total 10, covered 9, twice 1, lost 0. A glyph with three holders still adds only 1
  // to twice.
  int total = 0, covered = 0, twice = 0, lost = 0;
  for (const auto& [key, stores] : map)
    for (const auto& store : stores)
      for (const auto& phrase : store->GetPhrases())
        for (int i = 0; i < phrase->GetSymbolsCount(); ++i) {
          ++total;
          const auto it = held.find({phrase.get(), i});
          if (it == held.end()) {
            if (phrase->m_Symbols[size_t(i)]->m_Size.width != 0) ++lost;
            continue;
          }
          ++covered;
          if (it->second > 1) ++twice;
        }
  return json{{"total", total}, {"covered", covered}, {"twice", twice}, {"lost", lost}};
}

const char* AligmentName(Core::TextParagraph::AligmentType a) {
  switch (a) {
    case Core::TextParagraph::Left: return "left";
    case Core::TextParagraph::Right: return "right";
    case Core::TextParagraph::Center: return "center";
  }
  return "other";
}

json Block(const Core::TextBlock& block, const std::map<const Core::TextObject*, int>& objects) {
  json paragraphs = json::array();
  for (int p = 0; p < block.GetParagraphsCount(); ++p) {
    const Core::TextParagraph& para = block.GetParagraph(p);
    const auto& info = para.GetInfo();
    json lines = json::array();
    for (int w = 0; w < para.GetWordsCount(); ++w) {
      // A word opens a new line when it is its line's own first word. With five words and lines
      // starting at 0 and 3, words 0 to 2 go to the first line, 3 and 4 to the second. The test
      // for word 0 makes sure that lines has an entry before lines.back() is used.
      if (w == 0 || para.GetLineFirstWord(w) == w) lines.push_back(json{{"words", json::array()}});
      lines.back()["words"].push_back(Word(block, para.GetWord(w), objects));
    }
    paragraphs.push_back(json{
        {"aligment", AligmentName(info.aligment)},
        {"indents",
         {{"top", info.indents.top}, {"left", info.indents.left}, {"right", info.indents.right},
          {"firstLine", info.indents.firstLine}}},
        {"spacing",
         {{"type", info.spacing.type == Core::TextParagraph::LineSpacing::Fixed ? "fixed" : "proportional"},
          {"value", info.spacing.value}}},
        {"lines", lines}});
  }
  const Math::Point topLeft = block.GetTopLeft();
  return json{{"angle", block.GetRotateAngle()},
              {"reflected", block.IsReflected()},
              {"topLeft", json::array({topLeft.x, topLeft.y})},
              {"size", json::array({block.GetSize().width, block.GetSize().height})},
              {"box", Box(block, block.GetRect())},
              {"text", Utf8(block.GetText())},
              {"paragraphs", paragraphs}};
}

}  // namespace

int ZuviDumpBlocks(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string password;
  std::vector<std::string> files;
  bool bad = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) password = argv[++i];
    else if (arg.size() > 1 && arg[0] == '-') bad = true;
    else files.push_back(arg);
  }
  if (bad || files.size() != 1) {
    err << "usage: zuvi-dump blocks [--password PW] FILE\n";
    return 2;
  }
  try {
    // Declared before the document and therefore destroyed after it: the core must still be
    // running while the document goes away.
    CoreStartup startup;
    PasswordDocument document(Utf8ToWideChar(password));
    if (!document.Load(MultiByteToWideCharWrapper(files[0]), Core::FileInfoCtx{}, nullptr)) {
      err << files[0] << ": the password is not correct\n";
      return 1;
    }
    json pages = json::array();
    for (int i = 0; i < document.GetPageCount(); ++i) {
      std::shared_ptr<Core::Page> page = document.GetPage(i);
      json blocks = json::array();
      json counts = json::object();
      if (page) {
        // The blocks are those the page built as it loaded.
        page->Load();
        // The lock is released by hand, so the catch below unlocks before it passes an exception
        // on. The object map and the phrase pointers are used only while the lock is held.
        const std::shared_ptr<Core::PageElementSequence> sequence = page->LockSequence_Read();
        try {
          const auto objects = NumberTextObjects(sequence);
          for (const auto& block : page->GetTextBlocks()) blocks.push_back(Block(*block, objects));
          counts = CountGlyphs(sequence, page->GetTextBlocks());
        } catch (...) {
          page->UnlockSequence_Read();
          throw;
        }
        page->UnlockSequence_Read();
      }
      pages.push_back(json{{"page", i + 1},
                           {"incomplete", page && page->IsContentFailed()},
                           {"glyphs", counts},
                           {"blocks", blocks}});
    }
    out << json{{"pages", pages}}.dump(1) << "\n";
    return 0;
  } catch (const Core::Exception& e) {
    err << "blocks failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "blocks failed: " << e.what() << "\n";
  }
  return 1;
}
