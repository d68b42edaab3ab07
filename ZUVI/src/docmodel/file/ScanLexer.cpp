#include "file/ScanLexer.h"

#include <algorithm>
#include <string>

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

bool ScanLexer::SkipUntil(const char* text) {
  const std::string wanted(text);
  std::string window;
  for (int c = Get(); c != -1; c = Get()) {
    window.push_back(char(c));
    if (window.size() > wanted.size()) window.erase(0, 1);
    if (window == wanted) return true;
  }
  return false;
}

int ScanLexer::SkipUntilEither(const char* first, const char* second) {
  const std::string a(first), b(second);
  const size_t keep = std::max(a.size(), b.size());
  std::string window;
  for (int c = Get(); c != -1; c = Get()) {
    window.push_back(char(c));
    if (window.size() > keep) window.erase(0, 1);
    if (window.size() >= a.size() && window.compare(window.size() - a.size(), a.size(), a) == 0) return 1;
    if (window.size() >= b.size() && window.compare(window.size() - b.size(), b.size(), b) == 0) return 2;
  }
  return 0;
}

}  // namespace Core
