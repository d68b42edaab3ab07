// Turns a byte stream into PDF tokens (ISO 32000-1, 7.2 and 7.3). The lexer
// never builds objects; it fills a token that the caller owns and reuses. It
// reads one byte per call and keeps exactly one character of lookahead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filters/bytestreams/ByteStreams.h"

namespace Core {

enum ETokenKind : int {
  Token_EOF = -1,
  Token_Keyword = 0,
  Token_Integer = 1,
  Token_Real = 2,
  Token_Name = 3,
  Token_Literal = 4,
  Token_HexString = 5,
  Token_DictOpen = 6,
  Token_DictClose = 7,
  Token_ArrayOpen = 8,
  Token_ArrayClose = 9,
};

struct Token {
  int kind = Token_EOF;
  // The integer for kind 1, the real for kind 2; unchanged for other kinds.
  union {
    int64_t integer;
    double real;
  } number{0};
  // Numbers: their characters. Names: decoded, without the slash. Strings:
  // decoded bytes. Keywords: the keyword. Empty otherwise.
  std::string text;
};

enum ECharType : int {
  Char_Delimiter = 0x01,
  Char_Whitespace = 0x02,
  Char_Digit = 0x04,
  Char_Octal = 0x08,
  Char_Hex = 0x10,
  Char_Regular = 0x20,
};

int GetCharType(char c);
// The value of a hexadecimal digit; the character is not checked.
int DecodeHex(char c);

class Lexer {
 public:
  // The lexer takes the source's bytes from the windows it lends (see
  // SourceCursor); what it took is consumed when the lexer goes.
  explicit Lexer(std::shared_ptr<InputStream> source)
      : source_(std::move(source)), cursor_(source_ ? *source_ : NoSource()) {}
  ~Lexer() { cursor_.Release(); }
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // Throws Core::Exception (code 0) for an unterminated string or a bad
  // character in a hexadecimal string.
  void NextToken(Token* token);
  // The offset of the current character in the source; -1 before the first read.
  int64_t GetPos() const { return int64_t(reads_) - 1; }
  // Returns the current character and makes the next byte current.
  int GetCh();
  void SkipNBytes(int n);
  void SkipWhitespaces();
  void SkipComment();
  void SkipSingleWhitespace();
  void SkipEOL();
  void SkipLine();
  // Reads one byte without making it current.
  int NextChar();
  // The current character, -1 at the end of the data.
  int Current() const { return cur_; }
  // Whether a number was read that is not one as written: more than one
  // sign, or regular characters right after it ("1.2.", "1e5", "12x").
  // Readers take such a token apart differently, so what holds it is not
  // copied as it stands.
  bool ReadIrregularNumber() const { return irregularNumber_; }

 private:
  void Advance();
  // Takes the current character and those after it while keep(byte) holds,
  // appending them to text unless it is null; a run inside the source's
  // window costs no call per byte.
  template <class Keep>
  void TakeWhile(std::string* text, Keep keep);
  void ReadNumberTail(Token* token, bool real);
  void ReadKeyword(Token* token);
  void ReadName(Token* token);
  void ReadLiteral(Token* token);
  void ReadHex(Token* token);

  // Without a source the lexer reads from an empty one. In place: a lexer is
  // made per object read, and one allocation less counts.
  static InputStream& NoSource();

  std::shared_ptr<InputStream> source_;
  SourceCursor cursor_;
  int cur_ = 0;
  uint64_t reads_ = 0;
  bool irregularNumber_ = false;
};

}  // namespace Core
