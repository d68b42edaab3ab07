// Reads the PostScript-style text of a CMap (embedded CMap and ToUnicode
// streams, the predefined CMap files) into a FontCMap.
#pragma once

#include <memory>
#include <string>

#include "objects/Lexer.h"

namespace Core {

class FontCMap;
class InputStream;
class PDFFile;

class CMapParser {
 public:
  // file: told of missing base CMaps (null: none is told).
  CMapParser(std::shared_ptr<InputStream> stream, FontCMap* cmap, PDFFile* file, bool used);
  void Parse();
  void DoCMap(Token* token);

 private:
  void DoCIDSystemInfo(Token* token);
  // Reads the entries of one section up to its end keyword; tokens that do
  // not fit the waiting slot are passed over.
  void DoSection(Token* token, const char* endKeyword, int section);

  Lexer m_Lexer;
  FontCMap* m_CMap;
  PDFFile* m_File;
  bool m_Used;
};

// Tokenizer errors pass through.
void ParseCMap(const std::shared_ptr<InputStream>& stream, FontCMap* cmap, PDFFile* file, bool used);
// A bfchar or bfrange destination as 16-bit units, big-endian; an odd first
// byte stands alone. Surrogates are kept as units of their own.
std::wstring ConvertBfChar(const std::string& bytes);

}  // namespace Core
