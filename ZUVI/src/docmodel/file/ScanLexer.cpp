#include "file/ScanLexer.h"

#include <cstring>

namespace Core {

namespace {

bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

}  // namespace

ScanLexer::ScanLexer(std::shared_ptr<InputStream> source)
    : lexer_(std::move(source)) {
  // A fresh lexer has read nothing yet: make the first byte current.
  lexer_.GetCh();
}

void ScanLexer::SkipWhiteSpace() {
  while (IsWhite(Peek())) Get();
}

bool ScanLexer::Matches(const char* text) {
  for (; *text; ++text) {
    if (Peek() != (unsigned char)*text) return false;
    Get();
  }
  return true;
}

bool ScanLexer::SkipLinesUntilKeyword(const char* keyword) {
  for (;;) {
    if (Matches(keyword)) return true;
    while (Peek() != -1 && Peek() != '\r' && Peek() != '\n') Get();
    while (Peek() == '\r' || Peek() == '\n') Get();
    if (Peek() == -1) return false;
  }
}

int ScanLexer::SkipUntilEither(const char* first, const char* second) {
  const size_t a = std::strlen(first), b = std::strlen(second);
  // The last characters read, in a ring: a text is found when the ring ends
  // with it, compared from its last character, which seldom matches.
  char ring[kLongestText];
  size_t count = 0;
  auto endsWith = [&](const char* text, size_t length) {
    if (count < length) return false;
    for (size_t i = 0; i < length; ++i)
      if (ring[(count - 1 - i) % kLongestText] != text[length - 1 - i]) return false;
    return true;
  };
  if (a > kLongestText || b > kLongestText) return 0;
  for (int c = Get(); c != -1; c = Get()) {
    ring[count++ % kLongestText] = char(c);
    if (endsWith(first, a)) return 1;
    if (endsWith(second, b)) return 2;
  }
  return 0;
}

}  // namespace Core
