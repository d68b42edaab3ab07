// A lexer whose current character can be looked at, for the places that
// read a file character by character between tokens: the end of a stream's
// data and the repair scan.
#pragma once

#include <memory>

#include "objects/Lexer.h"

namespace Core {

inline bool IsKeyword(const Token& t, const char* text) { return t.kind == Token_Keyword && t.text == text; }

class ScanLexer {
 public:
  explicit ScanLexer(std::shared_ptr<InputStream> source);

  Lexer& GetLexer() { return lexer_; }
  // The current character, -1 at the end of the data.
  int Peek() const { return lexer_.Current(); }
  int Get() { return lexer_.GetCh(); }
  int64_t GetPos() const { return lexer_.GetPos(); }
  // PDF white-space only, no comments.
  void SkipWhiteSpace();
  // Consumes the text when the next characters are exactly it.
  bool Matches(const char* text);
  // Finds the keyword at the start of a line, from the current character
  // on; lines that do not start with it are skipped. The lexer stands after
  // the keyword when it is found.
  bool SkipLinesUntilKeyword(const char* keyword);
  // Finds whichever of the two texts comes first, from the current
  // character on; 1 for first, 2 for second, 0 when neither is found (or
  // one is longer than kLongestText). The lexer stands after the text found.
  static constexpr size_t kLongestText = 16;
  int SkipUntilEither(const char* first, const char* second);

 private:
  Lexer lexer_;
};

}  // namespace Core
