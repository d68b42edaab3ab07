#include "objects/Lexer.h"

#include <array>

#include "util/Exception.h"

namespace Core {

namespace {

constexpr int kLexerError = 0;

// Built at compile time, so that the byte-by-byte lookups of the lexer carry
// no guard of a function-local static.
constexpr std::array<int, 256> kCharTable = [] {
  std::array<int, 256> t{};
  for (int c = 0x21; c <= 0x7F; ++c) t[size_t(c)] = Char_Regular;
  for (const char* d = "%()/<>[]{}"; *d; ++d) t[uint8_t(*d)] = Char_Delimiter;
  for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[size_t(c)] = Char_Whitespace;
  for (int c = '0'; c <= '9'; ++c) t[size_t(c)] |= Char_Digit | Char_Hex | (c <= '7' ? Char_Octal : 0);
  for (int c = 'A'; c <= 'F'; ++c) t[size_t(c)] |= Char_Hex;
  for (int c = 'a'; c <= 'f'; ++c) t[size_t(c)] |= Char_Hex;
  return t;
}();

inline const int* CharTable() { return kCharTable.data(); }

int Type(int c) { return c < 0 ? 0 : CharTable()[c & 0xFF]; }
bool IsWhite(int c) { return Type(c) & Char_Whitespace; }
bool IsDelim(int c) { return Type(c) & Char_Delimiter; }
bool IsDigit(int c) { return Type(c) & Char_Digit; }
bool IsHex(int c) { return Type(c) & Char_Hex; }

[[noreturn]] void Fail(const char* message) { throw Exception(message, kLexerError); }

// Ends a keyword or a name.
bool IsRegularByte(uint8_t c) { return !(kCharTable[c] & (Char_Delimiter | Char_Whitespace)); }

// Below 2^53 every step of the digit-by-digit double sum is exact, so the
// integer value converts to the same double.
constexpr uint64_t kExactInDouble = uint64_t(1) << 53;
constexpr size_t kDigitsWithoutWrap = 19;

// The value of a real's text: leading signs skipped, the first one decides;
// whole digits summed, then each fraction digit times its place. intValue and
// intDigits are those of the whole part, which the lexer counted as it read.
double RealValue(const std::string& text, size_t firstDigit, uint64_t intValue, size_t intDigits) {
  size_t i = firstDigit;
  double v = 0;
  if (intDigits <= kDigitsWithoutWrap && intValue <= kExactInDouble) {
    v = double(intValue);
    i += intDigits;
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double place = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, place *= 0.1)
      v += (text[i] - '0') * place;
  }
  return !text.empty() && text[0] == '-' ? -v : v;
}

}  // namespace

int GetCharType(char c) { return CharTable()[uint8_t(c)]; }

int DecodeHex(char c) {
  int v = uint8_t(c);
  if (v >= ':') v += 9;
  return v & 0x0F;
}

InputStream& Lexer::NoSource() {
  // Holds nothing and lends nothing, so one serves every thread.
  class Empty : public InputStream {
   public:
    uint64_t Read(uint8_t*, uint64_t) override { return 0; }
    void Finalize() override {}
  };
  static Empty empty;
  return empty;
}

void Lexer::Advance() {
  ++reads_;
  cur_ = cursor_.Get();
}

int Lexer::GetCh() {
  if (cur_ == -1) return -1;
  const int c = cur_;
  Advance();
  return c;
}

void Lexer::SkipNBytes(int n) {
  for (int i = 0; i < n; ++i) GetCh();
}

template <class Keep>
void Lexer::TakeWhile(std::string* text, Keep keep) {
  while (cur_ != -1 && keep(uint8_t(cur_))) {
    if (text) text->push_back(char(cur_));
    const uint8_t* from = cursor_.Ahead();
    const uint8_t* end = cursor_.AheadEnd();
    const uint8_t* to = from;
    while (to != end && keep(*to)) ++to;
    const uint64_t n = uint64_t(to - from);
    if (text) text->append(reinterpret_cast<const char*>(from), n);
    cursor_.Skip(n);
    reads_ += n;
    Advance();
  }
}

void Lexer::SkipComment() {
  if (cur_ != '%') return;
  TakeWhile(nullptr, [](uint8_t c) { return c != '\r' && c != '\n'; });
}

void Lexer::SkipWhitespaces() {
  for (;;) {
    SkipComment();
    if (cur_ == -1 || !IsWhite(cur_)) return;
    Advance();
  }
}

void Lexer::SkipSingleWhitespace() {
  if (cur_ == -1) return;
  if (cur_ == '\r') SkipEOL();
  else if (IsWhite(cur_)) Advance();
}

void Lexer::SkipEOL() {
  if (cur_ == '\r') Advance();
  if (cur_ == '\n') Advance();
}

void Lexer::SkipLine() {
  while (cur_ != -1 && cur_ != '\r' && cur_ != '\n') Advance();
  while (cur_ == '\r' || cur_ == '\n') SkipEOL();
}

int Lexer::NextChar() {
  ++reads_;
  return cursor_.Get();
}

void Lexer::NextToken(Token* token) {
  token->text.clear();
  SkipWhitespaces();
  const int c = cur_;
  if (c == -1) {
    token->kind = Token_EOF;
  } else if (c == '(') {
    ReadLiteral(token);
  } else if (c == '+' || c == '-') {
    while (cur_ == '+' || cur_ == '-') {
      token->text.push_back(char(cur_));
      Advance();
    }
    if (cur_ == '.') ReadNumberTail(token, true);
    else if (IsDigit(cur_)) ReadNumberTail(token, false);
    else ReadKeyword(token);
  } else if (IsDigit(c)) {
    ReadNumberTail(token, false);
  } else if (c == '.') {
    ReadNumberTail(token, true);
  } else if (c == '/') {
    ReadName(token);
  } else if (c == '<') {
    Advance();
    if (cur_ == '<') {
      Advance();
      token->kind = Token_DictOpen;
    } else {
      ReadHex(token);
    }
  } else if (c == '>') {
    Advance();
    if (cur_ == '>') {
      Advance();
      token->kind = Token_DictClose;
    } else {
      token->text.push_back('>');
      ReadKeyword(token);
    }
  } else if (c == '[' || c == ']') {
    Advance();
    token->kind = c == '[' ? Token_ArrayOpen : Token_ArrayClose;
  } else {
    ReadKeyword(token);
  }
}

// The text holds only the number's signs so far; the first sign decides.
// Most numbers end inside the source's window: their digits are summed
// straight from it and their text appended in one piece, instead of a call,
// a string write and a table lookup per byte. A number the window ends in is
// taken byte by byte across the windows, below.
void Lexer::ReadNumberTail(Token* token, bool real) {
  {
    const uint8_t* const from = cursor_.Ahead();
    const uint8_t* const end = cursor_.AheadEnd();
    const uint8_t* p = from;
    auto digitAt = [](const uint8_t* q) { return unsigned(*q) - '0' < 10; };
    uint64_t value = 0;
    size_t digits = 0;
    bool isReal = real;
    if (!isReal) {
      value = uint64_t(cur_ - '0');
      digits = 1;
      for (; p != end && digitAt(p); ++p, ++digits) value = value * 10 + uint64_t(*p - '0');
      if (p != end && *p == '.') {
        isReal = true;
        ++p;
      }
    }
    const uint8_t* const fraction = p;
    if (isReal)
      while (p != end && digitAt(p)) ++p;
    if (p != end) {
      std::string& text = token->text;
      const size_t firstDigit = text.size();
      text.push_back(char(cur_));
      text.append(reinterpret_cast<const char*>(from), size_t(p - from));
      const uint64_t n = uint64_t(p - from);
      cursor_.Skip(n);
      reads_ += n;
      Advance();
      const bool negative = firstDigit > 0 && text[0] == '-';
      if (firstDigit > 1 || (!isReal && digits > 18) || IsRegularByte(*p)) irregularNumber_ = true;
      if (!isReal) {
        token->kind = Token_Integer;
        token->number.integer = int64_t(negative ? 0 - value : value);
        return;
      }
      token->kind = Token_Real;
      if (digits > kDigitsWithoutWrap || value > kExactInDouble) {
        token->number.real = RealValue(text, firstDigit, value, digits);
        return;
      }
      // RealValue's sums, in its order: the same bits.
      double v = double(value);
      double place = 0.1;
      for (const uint8_t* q = fraction; q != p; ++q, place *= 0.1) v += (*q - '0') * place;
      token->number.real = negative ? -v : v;
      return;
    }
  }
  std::string& text = token->text;
  const size_t firstDigit = text.size();
  // Across windows, a byte at a time: the whole part's value is summed on
  // the way, in locals the string's writes cannot touch (the real's value is
  // then summed from the text).
  uint64_t value = 0;
  size_t digits = 0;
  auto takeDigits = [&](uint64_t* sum) {
    uint64_t v = 0;
    size_t n = 0;
    for (int c = cur_; IsDigit(c); c = cur_) {
      text.push_back(char(c));
      v = v * 10 + uint64_t(c - '0');
      ++n;
      Advance();
    }
    if (sum) *sum = v;
    return n;
  };
  if (!real) {
    digits = takeDigits(&value);
    real = cur_ == '.';
  }
  const bool negative = !text.empty() && text[0] == '-';
  // More than one sign, or more digits than a 64-bit integer holds.
  if (firstDigit > 1 || (!real && digits > 18)) irregularNumber_ = true;
  if (!real) {
    token->kind = Token_Integer;
    token->number.integer = int64_t(negative ? 0 - value : value);
    if (cur_ != -1 && !IsDelim(cur_) && !IsWhite(cur_)) irregularNumber_ = true;
    return;
  }
  text.push_back('.');
  Advance();
  takeDigits(nullptr);
  if (cur_ != -1 && !IsDelim(cur_) && !IsWhite(cur_)) irregularNumber_ = true;
  token->kind = Token_Real;
  token->number.real = RealValue(text, firstDigit, value, digits);
}

void Lexer::ReadKeyword(Token* token) {
  token->kind = Token_Keyword;
  if (IsDelim(cur_)) {
    token->text.push_back(char(cur_));
    Advance();
    return;
  }
  TakeWhile(&token->text, IsRegularByte);
}

void Lexer::ReadName(Token* token) {
  token->kind = Token_Name;
  Advance();  // the slash
  while (cur_ != -1 && !IsDelim(cur_) && !IsWhite(cur_)) {
    if (cur_ != '#') {
      TakeWhile(&token->text, [](uint8_t c) { return c != '#' && IsRegularByte(c); });
      continue;
    }
    Advance();
    const int hi = cur_;
    if (!IsHex(hi)) {
      token->text.push_back('#');
      // The character after the # is taken as it is, never as a new escape.
      if (hi != -1 && !IsDelim(hi) && !IsWhite(hi)) {
        token->text.push_back(char(hi));
        Advance();
      }
      continue;
    }
    Advance();
    const int lo = cur_;
    if (!IsHex(lo)) {
      token->text.push_back('#');
      token->text.push_back(char(hi));
      continue;
    }
    token->text.push_back(char(DecodeHex(char(hi)) << 4 | DecodeHex(char(lo))));
    Advance();
  }
}

void Lexer::ReadLiteral(Token* token) {
  int depth = 1;
  Advance();  // the opening parenthesis
  for (;;) {
    const int c = cur_;
    if (c == -1) Fail("Lexer: unexpected EOF");
    if (c == '(') {
      ++depth;
      token->text.push_back('(');
      Advance();
    } else if (c == ')') {
      Advance();
      if (--depth == 0) break;
      token->text.push_back(')');
    } else if (c == '\\') {
      Advance();
      const int e = cur_;
      switch (e) {
        case -1: Fail("Lexer: unexpected EOF");
        case '\n': Advance(); break;
        case '\r':
          Advance();
          if (cur_ == '\n') Advance();
          break;
        case 'b': token->text.push_back('\b'); Advance(); break;
        case 'f': token->text.push_back('\f'); Advance(); break;
        case 'n': token->text.push_back('\n'); Advance(); break;
        case 'r': token->text.push_back('\r'); Advance(); break;
        case 't': token->text.push_back('\t'); Advance(); break;
        default:
          if (e >= '0' && e <= '7') {
            int v = 0;
            for (int k = 0; k < 3 && cur_ >= '0' && cur_ <= '7'; ++k) {
              v = v * 8 + (cur_ - '0');
              Advance();
            }
            token->text.push_back(char(v & 0xFF));
          } else {
            token->text.push_back(char(e));
            Advance();
          }
      }
    } else {
      TakeWhile(&token->text, [](uint8_t b) { return b != '(' && b != ')' && b != '\\'; });
    }
  }
  token->kind = Token_Literal;
}

void Lexer::ReadHex(Token* token) {
  auto digit = [this]() {
    if (cur_ == -1) Fail("Lexer: unexpected EOF");
    if (!IsHex(cur_)) Fail("Lexer: invalid char in hex string");
    const int v = DecodeHex(char(cur_));
    Advance();
    SkipWhitespaces();
    return v;
  };
  SkipWhitespaces();
  while (cur_ != '>') {
    const int hi = digit();
    const int lo = cur_ != '>' ? digit() : 0;
    token->text.push_back(char(hi << 4 | lo));
  }
  Advance();
  token->kind = Token_HexString;
}

}  // namespace Core
