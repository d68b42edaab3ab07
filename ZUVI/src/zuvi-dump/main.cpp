// zuvi-dump: prints what the document model reads from a PDF file, for tests
// and benchmarks.
//
// Every command is one row of kCommands (its name, arguments, summary and
// handler); "zuvi-dump --help" lists them all, "zuvi-dump help COMMAND" or
// "zuvi-dump COMMAND --help" one. Each command's header says more.
//
// The password may also come from ZUVI_PASSWORD, so that it need not show in
// process listings. Exit 0 on success; the built-in commands (objects, xref,
// stream) print one line on standard error on failure and exit 2.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/decode/DecodeColorSpace.h"
#include "filters/decode/ImageCodecs.h"
#include "objects/PDFDocEncoding.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

#include "DocCommand.h"
#include "DocSaveCommand.h"
#include "EditCommand.h"
#include "ElementsCommand.h"
#include "TextCommand.h"
#include "PagesCommand.h"
#include "RewriteCommand.h"
#include "AnnotTableCommand.h"
#include "FormTableCommand.h"
#include "AnnotsCommand.h"
#include "FieldsCommand.h"
#include "BlocksCommand.h"
#include "FontsCommand.h"
#include "LayersCommand.h"
#include "ResourcesCommand.h"
#include "SaveCommand.h"
#include "StructureCommand.h"
#include "TablesCommand.h"
#include "OutlineCommand.h"

namespace {

using namespace Core;

// Wrong arguments, and a failure of the built-in commands.
constexpr int kWrongArguments = 2;

// Thrown for failures that carry their own message, by Open and DumpStream. It does not derive
// from std::exception, so a catch of std::exception alone would miss it; WithFile has a handler
// for each.
struct Failure {
  std::string message;
};

// The branch on cp picks one to four bytes: the lead byte's high bits give the length and each
// later byte carries six bits. U+20AC falls in the third branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | cp >> 6));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | cp >> 12));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | cp >> 18));
    out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t c = uint8_t(s[i]);
    // The lead byte tells how many continuation bytes follow: 0xE2 >> 4 is 14, so two. A byte that
    // can't lead, such as 0x80, gives -1 and fails the test below.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the string fails here, before the loop below could index
    // past it: with two bytes left and extra 2, i + 2 equals s.size().
    if (extra < 0 || i + size_t(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

// Bytes from 0x80 up pass through unchanged, so the result is valid JSON text only if the caller
// hands in UTF-8. Looping with unsigned char matters: as a negative char such a byte would pass
// the c < 0x20 test and be escaped as a control character.
void JsonQuote(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(char(c));
        }
    }
  }
  out.push_back('"');
}

// Strings as the JSON form of objects shows them: "u:" and the text when the
// bytes are a text string that converts both ways, else "b:" and hex.
std::string StringForm(const ByteVector& v) {
  std::string text;
  bool unicode = false;
  // The byte order mark decides first: FE FF reads the pairs high byte first, FF FE low byte
  // first. The mark itself is not part of the text.
  if (v.size() >= 2 && ((v[0] == 0xFE && v[1] == 0xFF) || (v[0] == 0xFF && v[1] == 0xFE))) {
    const bool big = v[0] == 0xFE;
    for (size_t i = 2; i + 1 < v.size(); i += 2) {
      uint32_t u = big ? (v[i] << 8 | v[i + 1]) : (v[i + 1] << 8 | v[i]);
      // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra step of i skips the second unit, which would otherwise be
      // written again by itself.
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < v.size()) {
        const uint32_t lo = big ? (v[i + 2] << 8 | v[i + 3]) : (v[i + 3] << 8 | v[i + 2]);
        if (lo >= 0xDC00 && lo < 0xE000) {
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(text, u);
    }
    unicode = true;
  } else if (v.size() >= 3 && v[0] == 0xEF && v[1] == 0xBB && v[2] == 0xBF) {
    text.assign(v.begin() + 3, v.end());
    unicode = true;
  } else {
    // Without a mark, the bytes may be PDFDocEncoding text or binary data such as a digest.
    // Control characters other than the five JSON has short escapes for, or too many bytes above
    // 126, mean binary.
    size_t nonAscii = 0;
    bool control = false;
    for (uint8_t c : v) {
      if (c > 126) ++nonAscii;
      else if (c < 32 && !(c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f')) control = true;
    }
    // At most a fifth of the bytes may lie above 126: of 10 bytes, 2 pass (10 <= 10) and 3 do not
    // (15 > 10). An empty string passes and becomes "u:".
    if (!control && 5 * nonAscii <= v.size()) {
      unicode = true;
      for (uint8_t c : v) {
        const wchar_t u = PDFDocEncodingToUnicode(c);
        uint8_t back = 0;
        // A byte must convert to a character and back to itself, or the printed text could not be
        // told from that of other bytes. One failing byte sends the whole string to the hex form,
        // and the text gathered so far is dropped.
        if (c == 0x7F || c == 0x9F || c == 0xAD || !UnicodeToPDFDocEncoding(u, back) || back != c) {
          unicode = false;
          break;
        }
        AppendUtf8(text, uint32_t(u));
      }
    }
  }
  if (unicode) return "u:" + text;
  static const char hex[] = "0123456789abcdef";
  std::string out = "b:";
  for (uint8_t c : v) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

// A name that passes the UTF-8 check is shown as "/" and its text. Otherwise the prefix "n:/"
// marks a form in which bytes are escaped: "Caf" followed by the single byte E9 becomes
// "n:/Caf#e9".
std::string NameForm(const std::string& name) {
  if (IsValidUtf8(name)) return "/" + name;
  static const char hex[] = "0123456789abcdef";
  std::string out = "n:/";
  for (unsigned char c : name) {
    // Escapes what a PDF name can't hold literally: white space, control and non-ASCII bytes, the
    // delimiters, and "#" itself, so that an escape can't be confused with a literal "#". A zero
    // byte is caught by c < 33 before strchr, which would also match its own terminator.
    if (c < 33 || c > 126 || std::strchr("#()<>[]{}/%", c)) {
      out.push_back('#');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

void WriteReal(std::string& out, float v) {
  // JSON has no NaN or infinity. NaN, the one value unequal to itself, becomes 0, and the two
  // lines below bring the infinities to the largest finite float of the same sign.
  if (!(v == v)) v = 0;
  if (v > std::numeric_limits<float>::max()) v = std::numeric_limits<float>::max();
  if (v < -std::numeric_limits<float>::max()) v = -std::numeric_limits<float>::max();
  char buffer[64];
  // to_chars writes the shortest digits that read back as the same float and ignores the locale,
  // so 0.1f prints as 0.1 and the decimal sign stays a point. The buffer is not terminated; r.ptr
  // marks the end.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

// Appends o as one JSON value and calls itself for the members of arrays and dictionaries. o must
// not be null, since its type is read at once. Strings, names and references all become JSON
// strings, told apart by form: "u:" or "b:", "/" or "n:/", and "12 0 R".
void WriteValue(std::string& out, const PDFObject* o) {
  switch (o->GetType()) {
    case PDF_Obj_Bool: out += static_cast<const PDFObjectBool*>(o)->GetValue() ? "true" : "false"; break;
    case PDF_Obj_Int: out += std::to_string(static_cast<const PDFObjectInt*>(o)->GetInt()); break;
    case PDF_Obj_Real: WriteReal(out, static_cast<const PDFObjectReal*>(o)->GetReal()); break;
    case PDF_Obj_Literal:
    case PDF_Obj_HexString: JsonQuote(out, StringForm(static_cast<const PDFObjectString*>(o)->GetValue())); break;
    case PDF_Obj_Name: JsonQuote(out, NameForm(static_cast<const PDFObjectName*>(o)->GetName())); break;
    // A reference is printed and not followed. Following it would repeat shared objects and never
    // end on cycles, such as a page and its /Parent.
    case PDF_Obj_Reference: {
      const auto* r = static_cast<const PDFObjectReference*>(o);
      JsonQuote(out, std::to_string(r->GetNumber()) + " " + std::to_string(r->GetGeneration()) + " R");
      break;
    }
    case PDF_Obj_Array: {
      out.push_back('[');
      bool first = true;
      for (const PDFObject* e : static_cast<const PDFObjectArray*>(o)->Elements()) {
        if (!first) out.push_back(',');
        first = false;
        WriteValue(out, e);
      }
      out.push_back(']');
      break;
    }
    case PDF_Obj_Dict: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : static_cast<const PDFObjectDict*>(o)->Entries()) {
        if (!first) out.push_back(',');
        first = false;
        JsonQuote(out, NameForm(key));
        out.push_back(':');
        WriteValue(out, value);
      }
      out.push_back('}');
      break;
    }
    // The value of a stream is its dictionary alone, wrapped in "dict"; the data is left to the
    // stream command.
    case PDF_Obj_Stream:
      out += "{\"dict\":";
      WriteValue(out, static_cast<const PDFObjectStream*>(o)->GetDict());
      out.push_back('}');
      break;
    default: out += "null";
  }
}

// Every subcommand opens the file through the file layer's one opening
// function: the repair scan when the cross-reference data fails, or when the
// catalog can't be reached.
void Open(PDFFile& file, const std::string& path, const std::string& password) {
  // PasswordRefused is the one result turned into a Failure here. WithFile prints its message and
  // exits with 2.
  if (file.Open(MultiByteToWideCharWrapper(path), MultiByteToWideCharWrapper(password)) ==
      PDFFile::OpenResult::PasswordRefused)
    throw Failure{"Invalid password"};
}

// Gathers the whole JSON text in memory and writes it with one call at the end, so an exception on
// the way leaves no half-written document on standard output. The docsave command is handed this
// function too.
int DumpObjects(PDFFile& file) {
  std::string out = "{";
  bool first = true;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries()) {
    // Object 0 heads the free list; an in-use entry for it names no object.
    if (e.type == 0 || n == 0) continue;
    // In a type 2 entry the generation field holds the index within the object stream, as DumpXref
    // prints it. Objects in such streams have generation 0, so the field must not be used in the
    // key.
    const unsigned gen = e.type == 1 ? e.generation : 0;
    if (!first) out.push_back(',');
    first = false;
    out += "\n\"obj:" + std::to_string(n) + " " + std::to_string(gen) + " R\":";
    const PDFObject* o = nullptr;
    // An object that can't be read costs its own value only: it is reported on standard error,
    // printed as null, and the walk goes on. The exit code stays 0.
    try {
      o = file.GetObjByID(n);
    } catch (const std::exception& ex) {
      std::cerr << "object " << n << " " << gen << ": " << ex.what() << "\n";
    }
    if (o && o->GetType() == PDF_Obj_Stream) {
      out += "{\"stream\":";
      WriteValue(out, o);
      out.push_back('}');
    } else {
      out += "{\"value\":";
      if (o) WriteValue(out, o);
      else out += "null";
      out.push_back('}');
    }
  }
  // The trailer is put together from the values the table keeps, so it shows Size and those of
  // Root, Info, Encrypt and ID that are present; other trailer keys do not appear.
  const CPDF_Xref_Table& t = *file.GetXrefTable();
  PDFObjectDict trailer;
  trailer.Put("Size", PDFObjectInt(t.GetSize()));
  if (t.GetRoot()) trailer.Put("Root", *t.GetRoot());
  if (t.GetInfo()) trailer.Put("Info", *t.GetInfo());
  if (t.GetEncrypt()) trailer.Put("Encrypt", *t.GetEncrypt());
  if (t.GetID()) trailer.Put("ID", *t.GetID());
  // first is still true when no object was printed, and then a comma before the trailer would
  // break the JSON.
  out += first ? "\n\"trailer\":{\"value\":" : ",\n\"trailer\":{\"value\":";
  WriteValue(out, &trailer);
  out += "}\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The two entry types share fields: offset and generation for type 1, but object stream number and
// index for type 2. An object at index 3 of stream 7 prints as "12/0: compressed; stream = 7,
// index = 3". Entries of other types are left out.
int DumpXref(PDFFile& file) {
  std::string out;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries()) {
    if (e.type == 1)
      out += std::to_string(n) + "/" + std::to_string(e.generation) +
             ": uncompressed; offset = " + std::to_string(e.offset) + "\n";
    else if (e.type == 2)
      out += std::to_string(n) + "/0: compressed; stream = " + std::to_string(e.offset) +
             ", index = " + std::to_string(e.generation) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Tells whether the last filter is JPXDecode, in which case DumpStream runs the JPEG 2000 decoder
// on what GetData returns. The last one counts because a Filter array is applied in order, so an
// image codec ends the chain.
bool IsJpx(PDFFile& file, const PDFObjectStream& stream) {
  const PDFObject* f = stream.GetDict()->Find("Filter");
  // Filter may be a name, an array, or a reference to either, so it is resolved before its type is
  // looked at; the array's last element is resolved the same way.
  f = f ? f->GetDirectObj(file) : nullptr;
  if (!f) return false;
  if (f->GetType() == PDF_Obj_Name) return static_cast<const PDFObjectName*>(f)->GetName() == "JPXDecode";
  if (f->GetType() != PDF_Obj_Array) return false;
  const auto* a = static_cast<const PDFObjectArray*>(f);
  // The count is tested first because an empty array has no last element; it gives null and the
  // answer false.
  const PDFObject* last = a->Count() ? a->Get(a->Count() - 1)->GetDirectObj(file) : nullptr;
  return last && last->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(last)->GetName() == "JPXDecode";
}

int DumpStream(PDFFile& file, const std::string& number) {
  uint32_t n = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), n);
  // The whole argument must be a number that fits 32 bits: "12x" stops before the end, "-1" and an
  // empty argument don't parse, and 4294967296 is out of range.
  if (r.ec != std::errc() || r.ptr != number.data() + number.size()) throw Failure{"Bad object number: " + number};
  PDFObject* o = file.GetObjByID(n);
  // The type must be checked before the cast below, which does no check of its own.
  if (o->GetType() != PDF_Obj_Stream) throw Failure{"Object " + number + " is not a stream"};
  auto* stream = static_cast<PDFObjectStream*>(o);
  ByteString data = stream->GetData(file);
  if (IsJpx(file, *stream)) {
    uint8_t* samples = nullptr;
    uint64_t length = 0;
    DecodeContext context;
    if (!CJPX_Filter::Decode(data.data(), data.size(), &samples, &length, &context))
      throw Failure{"JPEG 2000 data can't be decoded"};
    data.assign(samples, length);
    // Decode hands over a buffer that this function must free, once data has taken the samples.
    delete[] samples;
  }
  // Written by length and with no newline added, so zero bytes survive and redirected output is
  // exactly the data.
  std::fwrite(data.data(), 1, data.size(), stdout);
  return 0;
}

// The built-in commands' arguments: the file (and the stream number), and
// the password from --password or ZUVI_PASSWORD.
struct FileArguments {
  std::string password;
  // The arguments left after --password and its value, in their order: the file first, then for
  // the stream command the number.
  std::vector<std::string> operands;
};

FileArguments ParseFileArguments(int argc, const char* const* argv) {
  FileArguments a;
  // The environment is read first so that --password, parsed after it, wins. If --password is
  // given more than once, the last one counts.
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // A --password with no value after it is kept as an operand, as is an unknown option. "objects
    // a.pdf --password" thus has two operands where one is expected, and WithFile refuses it.
    if (arg == "--password" && i + 1 < argc) a.password = argv[++i];
    else a.operands.push_back(arg);
  }
  return a;
}

// Opens the one file the arguments name and runs dump on it; 2 for wrong
// arguments or a failure (one line on standard error).
template <class Dump>
int WithFile(const char* name, int argc, const char* const* argv, size_t operands, std::ostream& err, Dump dump) {
  const FileArguments a = ParseFileArguments(argc, argv);
  // The exact count is checked before anything is opened; it is also what lets the code below use
  // operands[0], and the stream command operands[1].
  if (a.operands.size() != operands) {
    err << "zuvi-dump: wrong arguments (zuvi-dump help " << name << ")\n";
    return kWrongArguments;
  }
  try {
    PDFFile file;
    Open(file, a.operands[0], a.password);
    // The dump's return value becomes the exit code. Both kinds of exception end at the return
    // after the handlers instead.
    return dump(file, a.operands);
  } catch (const Failure& f) {
    err << "zuvi-dump: " << f.message << "\n";
  } catch (const std::exception& e) {
    err << "zuvi-dump: " << e.what() << "\n";
  }
  return kWrongArguments;
}

using Handler = int (*)(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// One row per command: its name, its arguments, what it does and its handler
// (called with the arguments after the name).
struct Command {
  const char* name;
  // Empty for a command without arguments, never null: PrintCommand reads its first character.
  const char* arguments;
  const char* summary;
  Handler run;
};

// Help lists the rows in this order, and FindCommand takes the first row whose name matches, so
// names must be unique.
const Command kCommands[] = {
    {"objects", "[--password PW] FILE", "every object and the trailer, as JSON",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       // The outer lambda captures nothing, which is what lets it convert to the plain function
       // pointer Handler. Its output stream is unnamed because the built-in dumps write to stdout
       // through fwrite.
       return WithFile("objects", argc, argv, 1, err, [](PDFFile& file, const std::vector<std::string>&) {
         return DumpObjects(file);
       });
     }},
    {"xref", "[--password PW] FILE", "the cross-reference entries",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       return WithFile("xref", argc, argv, 1, err, [](PDFFile& file, const std::vector<std::string>&) {
         return DumpXref(file);
       });
     }},
    {"stream", "[--password PW] FILE N", "the data of stream N after its filters",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       return WithFile("stream", argc, argv, 2, err, [](PDFFile& file, const std::vector<std::string>& operands) {
         return DumpStream(file, operands[1]);
       });
     }},
    {"save", "[--incremental] [--encrypt R USER OWNER] [--password PW] IN OUT",
     "IN written to OUT in full or as an update, optionally with a new encryption", ZuviDumpSave},
    {"docsave", "[--incremental] [--copy] [--optimise FLAGS] [--password PW] [--objects] IN OUT",
     "IN opened as a document and saved to OUT",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       // Passes DumpObjects along, so that docsave can print objects in the same JSON form as the
       // objects command.
       return ZuviDumpDocSave(argc, argv, err, DumpObjects);
     }},
    {"doc", "[--password PW] FILE [--save OUT [--incremental|--copy]]",
     "the document and page values a client module reads, as JSON", ZuviDumpDoc},
    {"elements", "[--password PW] FILE PAGE", "the content elements of a page through the content table, as JSON",
     ZuviDumpElements},
    {"text", "[--password PW] FILE PAGE", "the text, fonts and text blocks of a page, as JSON", ZuviDumpText},
    {"chars", "[--password PW] [--no-above-below] FILE", "the character walk of every page", ZuviDumpChars},
    {"edit", "[--password PW] [--undo] IN OUT STEP...",
     "text edits (type, delete, replace, size, style, family, color, merge) through the text commands, saved to OUT",
     ZuviDumpEdit},
    {"pages", "IN OUT [insert FILE AT PAGES | move FROM TO | delete INDEX]...",
     "IN with its page list changed, saved to OUT",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       return ZuviDumpPages(argc, argv, err);
     }},
    {"rewrite", "[--password PW] [--forms] IN OUT", "every page's content written anew from its tree",
     [](int argc, const char* const* argv, std::ostream&, std::ostream& err) {
       return ZuviDumpRewrite(argc, argv, err);
     }},
    {"blocks", "[--password PW] FILE", "the text blocks of every page, as JSON", ZuviDumpBlocks},
    {"structure",
     "[--password PW] FILE | [--password PW] --attachment NAME FILE | "
     "[--password PW] [--attach NAME PATH]... --rewrite IN OUT",
     "the document structures as JSON, one attachment's data, or the structures saved anew", ZuviDumpStructure},
    {"annots",
     "[--password PW] FILE | [--password PW] --rewrite [--incremental] IN OUT | "
     "[--password PW] --add-caret [--incremental] IN OUT | [--password PW] --add-drawn [--incremental] IN OUT | "
     "[--password PW] --add-stamps [--incremental] IN OUT | [--password PW] --add-free-text [--incremental] IN OUT | "
     "[--password PW] --set-contents TEXT [--incremental] IN OUT",
     "the annotations of every page as JSON, every annotation written anew, a caret added to every page, "
     "one drawn markup annotation of each kind added to the first page, notes, a business stamp and dynamic "
     "stamps added to the first page, two free texts added to the first page, or new text for each page's "
     "first markup annotation",
     ZuviDumpAnnots},
    {"annot-table", "[--password PW] FILE",
     "every page's annotations through the document table, with each value its functions read, as JSON",
     ZuviDumpAnnotTable},
    {"form-table", "[--password PW] FILE",
     "the interactive form through the forms table: the field tree with each value its functions read, the "
     "widgets, the calculation order, as JSON",
     ZuviDumpFormTable},
    {"fields",
     "[--password PW] FILE | "
     "[--password PW] [--reset] [--set NAME=VALUE ...] [--font FAMILY] --out OUT [--incremental] FILE",
     "the interactive form's fields as JSON, with signature checks, or fields set to new values or reset", ZuviDumpFields},
    {"fonts", "FILE", "the fonts each page uses, with those of forms, patterns, Type 3 glyphs, appearances", ZuviDumpFonts},
    {"glyphs", "FILE", "every code a page shows, with its glyph, width and character", ZuviDumpGlyphs},
    {"resources", "FILE", "every resource name of every page, by kind", ZuviDumpResources},
    {"images", "FILE", "every image XObject a page names, with a digest of its samples", ZuviDumpImages},
    {"shadings", "FILE", "every shading a page names", ZuviDumpShadings},
    {"gstates", "FILE", "every graphics state a page names", ZuviDumpGStates},
    {"tables", "", "the function-table slots that answer \"not implemented\"", ZuviDumpTables},
    {"outline", "[--password PW] FILE", "the outline items through the document table, as JSON", ZuviDumpOutline},
    {"attachments", "[--password PW] FILE", "the attachments through the document table, as JSON",
     ZuviDumpAttachments},
    {"layers", "[--password PW] FILE",
     "the default optional-content configuration's order tree through the document table, as JSON", ZuviDumpLayers},
};

void PrintCommand(std::ostream& out, const Command& c) {
  out << "  zuvi-dump " << c.name;
  if (*c.arguments) out << " " << c.arguments;
  out << "\n      " << c.summary << "\n";
}

// The caller picks the stream: standard output when help was asked for, standard error when it
// follows a mistake, so that piped output stays free of it.
void PrintHelp(std::ostream& out) {
  out << "usage: zuvi-dump COMMAND [ARGUMENTS]\n"
         "       zuvi-dump --help | -h | help [COMMAND]\n"
         "The password may also come from ZUVI_PASSWORD. Commands:\n";
  for (const Command& c : kCommands) PrintCommand(out, c);
}

// The name must match exactly, case included. The pointer leads into the constant table and stays
// valid for the whole run; null means no such command.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(std::cerr);
    return kWrongArguments;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    // The word "help" alone takes a command name after it; "--help" and "-h" in first place print
    // the whole list whatever follows.
    if (name == "help" && argc > 2) {
      const Command* c = FindCommand(argv[2]);
      if (!c) {
        std::cerr << "zuvi-dump: no command \"" << argv[2] << "\"\n";
        return kWrongArguments;
      }
      PrintCommand(std::cout, *c);
      return 0;
    }
    PrintHelp(std::cout);
    return 0;
  }
  const Command* command = FindCommand(name);
  if (!command) {
    std::cerr << "zuvi-dump: no command \"" << name << "\"\n";
    PrintHelp(std::cerr);
    return kWrongArguments;
  }
  // Looks through all the arguments before the handler runs, so asking for help never opens or
  // writes a file. A password or file name spelled "--help" counts as the request too. "-h" is not
  // looked for here and reaches the handler.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintCommand(std::cout, *command);
      return 0;
    }
  }
  // Drops the program and command names: for "zuvi-dump stream a.pdf 12" the handler gets argc 2
  // and argv[0] is "a.pdf".
  return command->run(argc - 2, argv + 2, std::cout, std::cerr);
}
