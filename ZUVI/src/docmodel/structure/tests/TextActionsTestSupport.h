// A document of text blocks for the text-model action tests: its pages
// loaded, every block laid out once (a built block was never laid out, and
// an Undo lays it out), and what its pages show recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "PageActionsTestSupport.h"
#include "document/CharIterator.h"
#include "document/SequenceLocks.h"
#include "structure/edits/RollableAction.h"

namespace textactiontests {

using Core::PageContainer;
using Iterator = PageContainer::CharIterator;
using Index = Iterator::SymbolIndex;

inline std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? char(c) : '?';
  return s;
}

// What a page shows: the texts of its blocks, and its content as written
// (resource names aside: a save names them anew).
struct PageState {
  std::vector<std::string> texts;
  std::string content;
  bool operator==(const PageState& o) const { return texts == o.texts && content == o.content; }
};

inline std::ostream& operator<<(std::ostream& out, const PageState& s) {
  out << "{";
  for (const auto& t : s.texts) out << "[" << t << "]";
  return out << "}\n" << s.content;
}

inline std::vector<std::string> BlockTexts(Core::Page& page) {
  std::vector<std::string> texts;
  for (const auto& block : page.GetTextBlocks()) texts.push_back(block ? Narrow(block->GetText()) : "<null>");
  return texts;
}

inline PageState StateOf(Core::Page& page) {
  PageState s;
  s.texts = BlockTexts(page);
  s.content = pageactions::WithoutResourceNames(pageactions::Written(page));
  return s;
}

struct BlocksDocument {
  doctest::TestDocument doc;

  // A fixture's name, or a path.
  explicit BlocksDocument(const std::string& file = "text-blocks.pdf") {
    const std::wstring path =
        file.find('/') == std::string::npos ? doctest::Data(file) : std::wstring(file.begin(), file.end());
    EXPECT_TRUE(doc.Load(path, Core::FileInfoCtx{}, nullptr));
    for (int i = 0; i < doc.GetPageCount(); ++i) {
      auto page = doc.GetPage_DontLoad(i);
      page->Load();
      // Held as a viewer showing them holds them: a save unloads the pages
      // that only the page list holds.
      held.push_back(page);
      Locked(i, [&] {
        for (const auto& block : page->GetTextBlocks()) block->Update(true);
      });
    }
  }

  Core::Page& Page(int i) { return *doc.GetPage_DontLoad(i); }
  std::vector<std::shared_ptr<Core::Page>> held;

  // The edits run as callers run them: under the page's write lock.
  void Locked(int page, const std::function<void()>& edit) {
    Core::SequenceWriteLock lock(*doc.GetPage_DontLoad(page));
    edit();
  }
  void Do(Core::RollableAction& a, int page = 0) {
    Locked(page, [&] { a.Do(&doc); });
  }
  void Undo(Core::RollableAction& a, int page = 0) {
    Locked(page, [&] { a.Undo(&doc); });
  }

  Iterator At(int page, int block, int paragraph, int word, int part, int symbol) {
    return Iterator(Container(), Index(page, block, paragraph, word, part, symbol));
  }
  PageContainer* Container() { return doc.CharsBegin().GetContainer(); }
  std::shared_ptr<Core::TextBlock> Block(int page, int block) { return Page(page).GetTextBlock(block); }
};

}  // namespace textactiontests
