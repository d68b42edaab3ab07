/*
 * Walks the tokens of a CMap and turns its entries into calls on the FontCMap it was given.
 * ParseCMap builds a parser and runs Parse, which looks for begincmap and hands over to DoCMap;
 * from there header values go through DoCIDSystemInfo and code entries through DoSection. A single
 * Token is passed down by pointer and overwritten by each read, so a helper has to leave it where
 * its caller expects to go on. Entries reach the map as they are read, so a text that breaks off
 * keeps those before the break.
 */
#include "fonts/cmaps/CMapParser.h"

#include <cstdint>
#include <vector>

#include "fonts/cmaps/FontCMap.h"
#include "objects/PDFObject.h"

namespace Core {
namespace {

enum ESection : int {
  Section_CodeSpace,
  Section_BfChar,
  Section_BfRange,
  Section_CidChar,
  Section_CidRange,
  Section_NotDefChar,
  Section_NotDefRange,
};

struct SectionKeywords {
  const char* begin;
  const char* end;
  ESection section;
};

// A new kind of section needs a row here, and DoSection must know whether its entries have one
// code or two.
constexpr SectionKeywords kSections[] = {
    {"begincodespacerange", "endcodespacerange", Section_CodeSpace},
    {"beginbfchar", "endbfchar", Section_BfChar},
    {"beginbfrange", "endbfrange", Section_BfRange},
    {"begincidchar", "endcidchar", Section_CidChar},
    {"begincidrange", "endcidrange", Section_CidRange},
    {"beginnotdefchar", "endnotdefchar", Section_NotDefChar},
    {"beginnotdefrange", "endnotdefrange", Section_NotDefRange},
};

// The kind is compared too, since a name's text is held without its slash: /usecmap would
// otherwise pass for the operator usecmap.
bool IsKeyword(const Token& token, const char* keyword) {
  return token.kind == Token_Keyword && token.text == keyword;
}

}  // namespace

std::wstring ConvertBfChar(const std::string& bytes) {
  std::wstring text;
  std::size_t i = 0;
  if (bytes.size() % 2 == 1) {
    text.push_back(wchar_t(std::uint8_t(bytes[0])));
    i = 1;
  }
  // The bytes 41 00 42 give 0x41 and then 0x0042. The unsigned casts keep bytes from 0x80 up from
  // turning negative where char is signed.
  for (; i + 1 < bytes.size(); i += 2)
    text.push_back(wchar_t(unsigned(std::uint8_t(bytes[i])) * 256 + std::uint8_t(bytes[i + 1])));
  return text;
}

void ParseCMap(const std::shared_ptr<InputStream>& stream, FontCMap* cmap, PDFFile* file, bool used) {
  CMapParser parser(stream, cmap, file, used);
  parser.Parse();
}

CMapParser::CMapParser(std::shared_ptr<InputStream> stream, FontCMap* cmap, PDFFile* file, bool used)
    : m_Lexer(std::move(stream)), m_CMap(cmap), m_File(file), m_Used(used) {}

void CMapParser::Parse() {
  Token token;
  // The search goes on after endcmap, so a second begincmap block in the same stream adds to the
  // same map.
  for (m_Lexer.NextToken(&token); token.kind != Token_EOF; m_Lexer.NextToken(&token))
    if (IsKeyword(token, "begincmap")) DoCMap(&token);
}

void CMapParser::DoCMap(Token* token) {
  m_Lexer.NextToken(token);
  while (token->kind != Token_EOF) {
    if (token->kind == Token_Name) {
      // A base map read for another one must not replace that map's name, collection or writing
      // mode, so its header names are passed over.
      if (!m_Used) {
        if (token->text == "CMapName") {
          m_Lexer.NextToken(token);
          if (token->kind == Token_Name) m_CMap->SetName(token->text);
          continue;  // the token just read is handled as the next one
        }
        if (token->text == "CIDSystemInfo") {
          DoCIDSystemInfo(token);
          m_Lexer.NextToken(token);
          continue;
        }
        if (token->text == "WMode") {
          m_Lexer.NextToken(token);
          if (token->kind == Token_Integer) m_CMap->SetWritingMode(std::int32_t(token->number.integer));
          continue;
        }
      }
      // Copied because the next read overwrites the token, and usecmap comes after the name it
      // applies to.
      std::string name = token->text;
      m_Lexer.NextToken(token);
      if (IsKeyword(*token, "usecmap")) {
        // The base fills this same map. CIDs read later replace the base's, while a Unicode text
        // the base gave a code stands.
        m_CMap->LoadNamed(name, m_File, true);
        m_Lexer.NextToken(token);
      }
      continue;
    }
    if (token->kind == Token_Keyword) {
      if (token->text == "endcmap") return;
      for (const SectionKeywords& s : kSections)
        if (token->text == s.begin) {
          DoSection(token, s.end, s.section);
          break;
        }
    }
    m_Lexer.NextToken(token);
  }
}

// Takes both "3 dict dup begin ... end" and "<< ... >>": tokens that are not one of the three keys
// are skipped, and either closing token ends the loop. The caller reads past it.
void CMapParser::DoCIDSystemInfo(Token* token) {
  m_Lexer.NextToken(token);
  while (token->kind != Token_EOF && !IsKeyword(*token, "end") && token->kind != Token_DictClose) {
    if (token->kind != Token_Name ||
        (token->text != "Registry" && token->text != "Ordering" && token->text != "Supplement")) {
      m_Lexer.NextToken(token);
      continue;
    }
    const std::string key = token->text;
    m_Lexer.NextToken(token);
    if (key == "Supplement" && token->kind == Token_Integer)
      m_CMap->SetSupplement(std::int32_t(token->number.integer));
    else if (key == "Registry" && token->kind == Token_Literal)
      m_CMap->SetRegistry(token->text);
    else if (key == "Ordering" && token->kind == Token_Literal)
      m_CMap->SetOrdering(token->text);
    else
      continue;  // a value of another kind is looked at as the next token
    m_Lexer.NextToken(token);
  }
}

// The slot counts the codes held so far. In a cidrange, <8140> <8142> 633 fills slots 0 and 1,
// then the integer completes the entry. The entry count before the begin keyword is not used, so a
// wrong one does no harm.
void CMapParser::DoSection(Token* token, const char* endKeyword, int section) {
  // Entries of the char sections have a code and a value; the others a low
  // code, a high code and a value.
  const bool ranged = section == Section_CodeSpace || section == Section_BfRange ||
                      section == Section_CidRange || section == Section_NotDefRange;
  const int codeSlots = ranged ? 2 : 1;
  const bool valueIsHex = section == Section_BfChar;
  const bool valueIsDestination = section == Section_BfRange;
  // One working string per slot for the whole section.
  std::string codes[2];
  std::vector<std::wstring> list;
  int slot = 0;
  for (m_Lexer.NextToken(token); token->kind != Token_EOF; m_Lexer.NextToken(token)) {
    if (IsKeyword(*token, endKeyword)) return;
    if (slot < codeSlots) {
      if (token->kind != Token_HexString) continue;
      codes[slot] = token->text;
      // A codespace entry has no value and is complete at its second code; the other sections go
      // on to wait for one.
      if (++slot < codeSlots || section != Section_CodeSpace) continue;
      m_CMap->AddCodeSpace(codes[0], codes[1]);
      slot = 0;
      continue;
    }
    const std::string& low = codes[0];
    const std::string& high = codes[ranged ? 1 : 0];
    if (valueIsHex) {
      if (token->kind != Token_HexString) continue;
      m_CMap->AddUnicodeChar(low, ConvertBfChar(token->text));
    } else if (valueIsDestination) {
      if (token->kind == Token_HexString) {
        // One text counts up along the range: <0041> <0043> <0061> gives 0x61, 0x62 and 0x63. An
        // array instead gives the codes their texts one by one.
        m_CMap->AddUnicodeRange(low, high, ConvertBfChar(token->text));
      } else if (token->kind == Token_ArrayOpen) {
        list.clear();
        for (m_Lexer.NextToken(token); token->kind != Token_EOF && token->kind != Token_ArrayClose;
             m_Lexer.NextToken(token))
          if (token->kind == Token_HexString) list.push_back(ConvertBfChar(token->text));
        // Added before the check for the end of input, so an array that breaks off still gives the
        // texts it had.
        m_CMap->AddUnicodeRange(low, high, list);
        if (token->kind == Token_EOF) return;
      } else {
        continue;
      }
    } else {
      if (token->kind != Token_Integer) continue;
      const auto cid = std::uint32_t(token->number.integer);
      // With 633 for three codes, a cidrange gives 633, 634 and 635, a notdefrange 633 three
      // times.
      switch (section) {
        case Section_CidChar: m_CMap->AddCidChar(low, cid); break;
        case Section_NotDefChar: m_CMap->AddNotDefChar(low, cid); break;
        case Section_CidRange: m_CMap->AddCidRange(low, high, cid); break;
        case Section_NotDefRange: m_CMap->AddNotDefRange(low, high, cid); break;
        default: break;
      }
    }
    // Reached only once a value was used; the continues above leave the slot waiting.
    slot = 0;
  }
}

}  // namespace Core
