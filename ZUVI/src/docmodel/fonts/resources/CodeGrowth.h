// Codes given to typed characters that a document's own font draws but
// does not encode: a font embedded whole holds glyphs its encoding never
// reaches (an accented letter outside WinAnsi, a glyph of a composite font
// whose ToUnicode map lists only the characters the page used). Typing
// such a character into the font keeps the text's face instead of moving
// it to a stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Core {

class FontResource;
class PDFFile;
class PDFObject;
class PDFObjectDict;
class Repository;
class SimpleFontResource;

// Copies of the objects one of a growth's two dictionaries reaches and the
// other does not (a ToUnicode map, a descendant with its descriptor and
// program), by number. A save in between writes only what the page then
// reaches and the document reads the saved file after it, so the side put
// back needs them put back with it.
using HeldObjects = std::map<std::uint32_t, std::unique_ptr<PDFObject>>;
void HoldObjectsReachedAlone(PDFFile& file, const PDFObjectDict& dict, const PDFObjectDict& other,
                             HeldObjects& held);
// Each held object the file no longer has, put back under its number.
void PutBackHeldObjects(PDFFile& file, const HeldObjects& held);

// One growth of a font, to take back and make again with the edit that
// typed the characters: the font's dictionary as it was and as grown, and
// the fonts loaded from each. Taken back, the file holds the dictionary it
// had (its /Encoding, widths and ToUnicode entry with it) and the
// repository's cache and the document's font list the font they had;
// made again, the grown ones. Neither font is changed: threads drawing
// with either keep it whole, as when the font grew. The objects only one of
// the two dictionaries reaches (the old and the new ToUnicode stream, an
// encoding or widths of their own) are held too and put back with it.
class FontGrowth {
 public:
  // The objects each dictionary alone reaches are read from the file now.
  FontGrowth(PDFFile& file, std::uint32_t number, std::unique_ptr<PDFObjectDict> before,
             std::unique_ptr<PDFObjectDict> after, std::shared_ptr<FontResource> earlier,
             std::shared_ptr<FontResource> grown);
  ~FontGrowth();
  FontGrowth(const FontGrowth&) = delete;
  FontGrowth& operator=(const FontGrowth&) = delete;

  void Undo(Repository& repository) const;
  void Redo(Repository& repository) const;
  const std::shared_ptr<FontResource>& Earlier() const { return earlier_; }
  const std::shared_ptr<FontResource>& Grown() const { return grown_; }

 private:
  using Held = std::map<std::uint32_t, std::unique_ptr<PDFObject>>;
  void Put(Repository& repository, const PDFObjectDict& dict, const Held& named,
           const std::shared_ptr<FontResource>& font) const;

  std::uint32_t number_;
  Held namedBefore_, namedAfter_;
  std::unique_ptr<PDFObjectDict> before_, after_;
  std::shared_ptr<FontResource> earlier_, grown_;
};

// Gives the font a code for the character when its own program has the
// glyph and nothing encodes it yet, changing the font's dictionary in the
// document's file:
// - a simple Type 1 or TrueType font (not symbolic) takes a free code
//   (never 0 or the space's 32; the lowest among the codes its widths list,
//   else the lowest) in its /Differences, named by the glyph's name, its
//   width written where the dictionary lists widths;
// - a composite font over Identity-H or -V whose CIDs are its glyph indexes
//   takes the glyph's own code;
// and the ToUnicode map, where the font has one, is written anew with every
// entry it held and the new one, so that text extraction reads the
// character back; a composite font without a map gets one of all its
// glyphs' characters. A font subset on embedding, drawn by another program,
// or whose map reads the code as another character is left alone.
//
// The loaded font is never changed: pages drawn on other threads read its
// encoding, widths, glyph tables and map without locks. The repository
// loads a new font from the grown dictionary instead, which takes the old
// one's place in its cache and in the document's font list and is returned
// for the typed text; whoever holds the old one keeps it whole. A font the
// repository has since reloaded from the same dictionary (grown for an
// earlier character) is the one grown, so that two characters never take
// one code. Null when the dictionary was left as it was. Where growth is
// given, it receives what takes the growth back (null when there was none).
std::shared_ptr<FontResource> GiveCodeToCharacter(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                  wchar_t character, std::unique_ptr<FontGrowth>* growth = nullptr);

// The same for each of the characters, in one growth: the dictionary is
// written and the font loaded anew once, however many characters take a
// code. Characters the font cannot be given a code for are left out. Null
// when none took one.
std::shared_ptr<FontResource> GiveCodesToCharacters(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                    const std::wstring& characters,
                                                    std::unique_ptr<FontGrowth>* growth = nullptr);

// The font dictionary's /Encoding entry with the code named: the font's
// encoding dictionary with the name added to its /Differences, or a new one
// over the named base encoding; a font that had none lists every code it
// draws, so that no reader's idea of the implicit base changes what they
// show.
void PutEncodingDifference(PDFFile& file, PDFObjectDict& dict, const SimpleFontResource& font, unsigned code,
                           const std::string& name);

}  // namespace Core
