// The fourteen standard fonts of PDF: descriptors with the published metrics,
// the advance widths of their glyphs by name, and Type 1 programs. The
// programs are URW's base-35 files, staged under "StandardFonts" of the core
// resources and each read on first use of its record; descriptors and widths
// are compiled in.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FontFamily.h"

namespace Core {

class StandardFontStore {
 public:
  static constexpr int kNotStandard = 14;
  static constexpr int kCount = 14;

  struct FontInfo {
    FontDescription description;
    std::unordered_map<std::string, float> widths;  // glyph name to width, 1/1000 em
    // The program faces are opened on: the build's copy with unencrypted
    // charstrings (the same outlines, opened for less), or the description's
    // program when that copy is missing. The description's is the one a
    // document embeds.
    ByteString drawingProgram;
  };

  // The table, read-only once built. Each record is built on its first use
  // (from any number of threads at once), reading its own program file once
  // (a missing file gives an empty program and a warning).
  class Table {
   public:
    const FontInfo& operator[](std::size_t index) const;
    std::size_t size() const { return kCount; }
  };
  static const Table m_StandardFonts;

  // 0 to 13, or kNotStandard; names are compared whole and case-sensitively,
  // the aliases first.
  static int FindStandardIndex(const std::string& name);
  static bool IsStandardFont(const std::string& name) { return FindStandardIndex(name) != kNotStandard; }
  static const ByteString& GetTimesFontFile(int style);
  static const ByteString& GetHelveticaFontFile(int style);

  static FontInfo MakeTimesRomanFontInfo();
  static FontInfo MakeTimesBoldFontInfo();
  static FontInfo MakeTimesItalicFontInfo();
  static FontInfo MakeTimesBoldItalicFontInfo();
  static FontInfo MakeHelveticaFontInfo();
  static FontInfo MakeHelveticaBoldFontInfo();
  static FontInfo MakeHelveticaObliqueFontInfo();
  static FontInfo MakeHelveticaBoldObliqueFontInfo();
  static FontInfo MakeCourierFontInfo();
  static FontInfo MakeCourierBoldFontInfo();
  static FontInfo MakeCourierObliqueFontInfo();
  static FontInfo MakeCourierBoldObliqueFontInfo();
  static FontInfo MakeSymbolFontInfo();
  static FontInfo MakeZapfDingbatsFontInfo();

  // The record of one index with its program read from folder (and its
  // drawing copy from folder's "Drawing"); used by the table and by tests.
  static FontInfo _MakeFontInfo(int index, const std::wstring& folder);
  // The program file name of an index ("NimbusRoman-Regular.pfb", ...).
  static const char* _ProgramFileName(int index);
  // Where the table reads its programs.
  static std::wstring _ProgramFolder();
};

}  // namespace Core
