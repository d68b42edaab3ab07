// zuvi-dump: prints what the document model reads from a PDF file, for tests
// and benchmarks.
//
//   zuvi-dump objects [--password PW] FILE   every object and the trailer, as JSON
//   zuvi-dump xref [--password PW] FILE      the cross-reference entries
//   zuvi-dump stream [--password PW] FILE N  the data of stream N after its filters
//   zuvi-dump save ...                       see SaveCommand.h
//   zuvi-dump doc ...                        see DocCommand.h
//   zuvi-dump docsave ...                    see DocSaveCommand.h
//   zuvi-dump elements ...                   see ElementsCommand.h
//   zuvi-dump text ..., chars ...            see TextCommand.h
//   zuvi-dump pages ...                      see PagesCommand.h
//   zuvi-dump rewrite ...                    see RewriteCommand.h
//   zuvi-dump blocks ...                     see BlocksCommand.h
//   zuvi-dump structure ...                  see StructureCommand.h
//   zuvi-dump annots ...                     see AnnotsCommand.h
//   zuvi-dump fonts FILE, glyphs FILE        see FontsCommand.h
//   zuvi-dump resources|images|shadings|gstates FILE see ResourcesCommand.h
//
// The password may also come from ZUVI_PASSWORD, so that it need not show in
// process listings. Exit 0 on success; on failure one line on standard error
// and exit 2.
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
#include "ElementsCommand.h"
#include "TextCommand.h"
#include "PagesCommand.h"
#include "RewriteCommand.h"
#include "AnnotsCommand.h"
#include "BlocksCommand.h"
#include "FontsCommand.h"
#include "ResourcesCommand.h"
#include "SaveCommand.h"
#include "StructureCommand.h"
#include "TablesCommand.h"

namespace {

using namespace Core;

struct Failure {
  std::string message;
};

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
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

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
  if (v.size() >= 2 && ((v[0] == 0xFE && v[1] == 0xFF) || (v[0] == 0xFF && v[1] == 0xFE))) {
    const bool big = v[0] == 0xFE;
    for (size_t i = 2; i + 1 < v.size(); i += 2) {
      uint32_t u = big ? (v[i] << 8 | v[i + 1]) : (v[i + 1] << 8 | v[i]);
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
    size_t nonAscii = 0;
    bool control = false;
    for (uint8_t c : v) {
      if (c > 126) ++nonAscii;
      else if (c < 32 && !(c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f')) control = true;
    }
    if (!control && 5 * nonAscii <= v.size()) {
      unicode = true;
      for (uint8_t c : v) {
        const wchar_t u = PDFDocEncodingToUnicode(c);
        uint8_t back = 0;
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

std::string NameForm(const std::string& name) {
  if (IsValidUtf8(name)) return "/" + name;
  static const char hex[] = "0123456789abcdef";
  std::string out = "n:/";
  for (unsigned char c : name) {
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
  if (!(v == v)) v = 0;
  if (v > std::numeric_limits<float>::max()) v = std::numeric_limits<float>::max();
  if (v < -std::numeric_limits<float>::max()) v = -std::numeric_limits<float>::max();
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

void WriteValue(std::string& out, const PDFObject* o) {
  switch (o->GetType()) {
    case PDF_Obj_Bool: out += static_cast<const PDFObjectBool*>(o)->GetValue() ? "true" : "false"; break;
    case PDF_Obj_Int: out += std::to_string(static_cast<const PDFObjectInt*>(o)->GetInt()); break;
    case PDF_Obj_Real: WriteReal(out, static_cast<const PDFObjectReal*>(o)->GetReal()); break;
    case PDF_Obj_Literal:
    case PDF_Obj_HexString: JsonQuote(out, StringForm(static_cast<const PDFObjectString*>(o)->GetValue())); break;
    case PDF_Obj_Name: JsonQuote(out, NameForm(static_cast<const PDFObjectName*>(o)->GetName())); break;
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
  if (file.Open(MultiByteToWideCharWrapper(path), MultiByteToWideCharWrapper(password)) ==
      PDFFile::OpenResult::PasswordRefused)
    throw Failure{"Invalid password"};
}

int DumpObjects(PDFFile& file) {
  std::string out = "{";
  bool first = true;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries()) {
    // Object 0 heads the free list; an in-use entry for it names no object.
    if (e.type == 0 || n == 0) continue;
    const unsigned gen = e.type == 1 ? e.generation : 0;
    if (!first) out.push_back(',');
    first = false;
    out += "\n\"obj:" + std::to_string(n) + " " + std::to_string(gen) + " R\":";
    const PDFObject* o = nullptr;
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
  const CPDF_Xref_Table& t = *file.GetXrefTable();
  PDFObjectDict trailer;
  trailer.Put("Size", PDFObjectInt(t.GetSize()));
  if (t.GetRoot()) trailer.Put("Root", *t.GetRoot());
  if (t.GetInfo()) trailer.Put("Info", *t.GetInfo());
  if (t.GetEncrypt()) trailer.Put("Encrypt", *t.GetEncrypt());
  if (t.GetID()) trailer.Put("ID", *t.GetID());
  out += first ? "\n\"trailer\":{\"value\":" : ",\n\"trailer\":{\"value\":";
  WriteValue(out, &trailer);
  out += "}\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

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

bool IsJpx(PDFFile& file, const PDFObjectStream& stream) {
  const PDFObject* f = stream.GetDict()->Find("Filter");
  f = f ? f->GetDirectObj(file) : nullptr;
  if (!f) return false;
  if (f->GetType() == PDF_Obj_Name) return static_cast<const PDFObjectName*>(f)->GetName() == "JPXDecode";
  if (f->GetType() != PDF_Obj_Array) return false;
  const auto* a = static_cast<const PDFObjectArray*>(f);
  const PDFObject* last = a->Count() ? a->Get(a->Count() - 1)->GetDirectObj(file) : nullptr;
  return last && last->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(last)->GetName() == "JPXDecode";
}

int DumpStream(PDFFile& file, const std::string& number) {
  uint32_t n = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), n);
  if (r.ec != std::errc() || r.ptr != number.data() + number.size()) throw Failure{"Bad object number: " + number};
  PDFObject* o = file.GetObjByID(n);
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
    delete[] samples;
  }
  std::fwrite(data.data(), 1, data.size(), stdout);
  return 0;
}

int Usage() {
  std::cerr << "usage: zuvi-dump objects [--password PW] FILE | xref [--password PW] FILE | stream [--password PW] FILE N\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string command = args[0];
  if (command == "fonts") return ZuviDumpFonts(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "glyphs") return ZuviDumpGlyphs(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "resources") return ZuviDumpResources(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "images") return ZuviDumpImages(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "shadings") return ZuviDumpShadings(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "gstates") return ZuviDumpGStates(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "save") return ZuviDumpSave(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "doc") return ZuviDumpDoc(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "elements") return ZuviDumpElements(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "text") return ZuviDumpText(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "chars") return ZuviDumpChars(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "docsave") return ZuviDumpDocSave(argc - 2, argv + 2, std::cerr, DumpObjects);
  if (command == "pages") return ZuviDumpPages(argc - 2, argv + 2, std::cerr);
  if (command == "rewrite") return ZuviDumpRewrite(argc - 2, argv + 2, std::cerr);
  if (command == "blocks") return ZuviDumpBlocks(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "structure") return ZuviDumpStructure(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "annots") return ZuviDumpAnnots(argc - 2, argv + 2, std::cout, std::cerr);
  if (command == "tables") return ZuviDumpTables(argc - 2, argv + 2, std::cout, std::cerr);
  std::string password;
  if (const char* env = std::getenv("ZUVI_PASSWORD")) password = env;
  std::vector<std::string> rest;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--password" && i + 1 < args.size()) password = args[++i];
    else rest.push_back(args[i]);
  }
  try {
    if (command == "objects" && rest.size() == 1) {
      PDFFile file;
      Open(file, rest[0], password);
      return DumpObjects(file);
    }
    if (command == "xref" && rest.size() == 1) {
      PDFFile file;
      Open(file, rest[0], password);
      return DumpXref(file);
    }
    if (command == "stream" && rest.size() == 2) {
      PDFFile file;
      Open(file, rest[0], password);
      return DumpStream(file, rest[1]);
    }
    return Usage();
  } catch (const Failure& f) {
    std::cerr << "zuvi-dump: " << f.message << "\n";
  } catch (const std::exception& e) {
    std::cerr << "zuvi-dump: " << e.what() << "\n";
  }
  return 2;
}
