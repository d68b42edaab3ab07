/*
 * Prints the document-level structures of a PDF as one JSON object, or, by option, saves the
 * document anew or writes out one attachment. Parse reads the arguments, StructureDocument
 * supplies the password while the document opens, and Structures::Load collects the root, page
 * tree, labels, outline and other parts into one struct. Dump, Rewrite and ExtractAttachment all
 * work on that struct, so Load must have succeeded before any of them runs. Errors travel as
 * exceptions up to ZuviDumpStructure, which prints them and returns 1.
 */
#include "StructureCommand.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document-structure/CPDF_Root.h"
#include "document-structure/FileInfo.h"
#include "document-structure/FileReference.h"
#include "document-structure/OCProperties.h"
#include "document-structure/PDFOutlineHierarchy.h"
#include "document-structure/PDFPageLabels.h"
#include "document-structure/PDFPageTree.h"
#include "document/Document.h"
#include "document/DocumentSave.h"
#include "JsonText.h"
#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "io/CoreFile.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;

// Thrown for failures that come back as a return value, not as an exception; it carries text only
// and is printed without a code.
struct Failure {
  std::string message;
};

std::string Json(const std::wstring& text) { return JsonString(text); }

// For text in the narrow encoding, such as dictionary keys and error messages; it is widened first
// so that both overloads share one way of escaping.
std::string Json(const std::string& narrow) { return Json(MultiByteToWideCharWrapper(narrow)); }

std::string Number(float v) {
  // to_chars gives the shortest text that reads back as the same float and ignores the locale, so
  // the decimal sign is always a point: 0.1f gives 0.1. It writes no terminating zero, hence the
  // string is built from the end pointer. 32 bytes are ample for a float in this form.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Written as a JSON string in PDF notation: number 12, generation 0 gives "12 0 R", quotes
// included.
std::string Ref(const PDFObjectReference& r) {
  return "\"" + std::to_string(r.GetNumber()) + " " + std::to_string(r.GetGeneration()) + " R\"";
}

// Edges in the order of a PDF rectangle: left, bottom, right, top.
std::string Box(const Math::Rectangle& r) {
  return "[" + Number(r.Left()) + "," + Number(r.Bottom()) + "," + Number(r.Right()) + "," + Number(r.Top()) + "]";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

struct Arguments {
  std::string password, attachment, in, out;
  bool rewrite = false;
  std::vector<std::pair<std::string, std::string>> attach;
};

bool Parse(int argc, const char* const* argv, Arguments& a) {
  std::vector<std::string> files;
  // Read before the arguments, so that a --password on the command line overrides the environment.
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option tests that its values are there; one that lacks them falls through to the '-'
    // case and fails the parse. --attach takes two values, NAME and PATH, and may be repeated.
    if (arg == "--password" && i + 1 < argc) a.password = argv[++i];
    else if (arg == "--attachment" && i + 1 < argc) a.attachment = argv[++i];
    else if (arg == "--attach" && i + 2 < argc) a.attach.emplace_back(argv[i + 1], argv[i + 2]), i += 2;
    else if (arg == "--rewrite") a.rewrite = true;
    else if (arg.size() > 1 && arg[0] == '-') return false;
    else files.push_back(arg);
  }
  // Two files with --rewrite, IN and OUT, otherwise just one.
  if (files.size() != (a.rewrite ? 2u : 1u)) return false;
  // Attachments are added only by a save, so --attach without --rewrite is refused and not
  // silently dropped.
  if (!a.attach.empty() && !a.rewrite) return false;
  a.in = files[0];
  if (a.rewrite) a.out = files[1];
  return true;
}

class StructureDocument : public Document {
 public:
  explicit StructureDocument(std::wstring password) : password_(std::move(password)) {}
  // Stops the loader while this class is still whole: once the base destructor runs, password_ and
  // the override below are already gone.
  ~StructureDocument() override { StopPageLoader(); }
  // Returns true without trying the password when the file has no encryption or isn't secured.
  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    return !crypt || !crypt->IsSecured() || crypt->AuthenticateUserPassword(password_);
  }

 private:
  std::wstring password_;
};

// The structures of one file, opened as a document.
struct Structures {
  // Holds references only, so the document must outlive this struct.
  explicit Structures(Document& d) : document(d), file(d.GetPDFFile()) {}
  Document& document;
  PDFFile& file;
  std::shared_ptr<CPDF_Root> root;
  std::shared_ptr<PDFPageTree> tree;
  std::shared_ptr<PDFPageLabels> labels;
  std::shared_ptr<FileInfo> info;
  std::shared_ptr<EmbeddedFileManager> files;
  // A plain pointer that is not freed here. It is null both for a file without an outline and for
  // one that could not be read; outlinesError tells these apart.
  PDFOutlineHierarchy* outlines = nullptr;
  std::string outlinesError;
  std::shared_ptr<OCProperties> oc;
  std::string ocError;
  std::vector<PDFPage*> pages;

  void Load(const std::string& path) {
    // A false return is taken as a refused password; other failures to load arrive as exceptions
    // and pass through.
    if (!document.Load(MultiByteToWideCharWrapper(path), FileInfoCtx{}, nullptr))
      throw Failure{"the password is not correct"};
    root = document.GetRoot();
    tree = document.GetPageTree();
    pages = tree->GetRootNode()->GetPages();
    labels = document.GetPageLabels();
    info = document.GetFileInfo();
    files = document.GetEmbeddedFileManager();
    oc = document.GetOCProperty();
    // The document gives a file without an outline an empty one, and its
    // save drops an outline without items: for the dump, both are no outline.
    const PDFObjectDict* catalog = file.GetCatalog();
    outlines = document.GetOutlineHierarchy();
    if (outlines && !outlines->GetFirstChild(nullptr)) outlines = nullptr;
    if (!document.m_ClearedOutlines.empty()) {
      // The document opened without the outline it could not read: read it
      // once more, only for the reason.
      outlinesError = "the outline could not be read";
      const PDFObject* cleared = document.m_ClearedOutlines.front().get();
      // Only a reference can be read again this way; for anything else the general message above
      // stays.
      if (cleared && cleared->GetType() == PDF_Obj_Reference) {
        try {
          CPDF_Root copy(file, *catalog, nullptr);
          // Built only for the exception its constructor may throw, whose text replaces the
          // general message. If it succeeds, the object is dropped and the general message stands.
          PDFOutlineHierarchy again(file, copy, *static_cast<const PDFObjectReference*>(cleared));
        } catch (const Exception& e) {
          outlinesError = e.GetMessage();
        }
      }
      // Makes the dump print null for the outline next to the reason in "outlineserror".
      outlines = nullptr;
    }
    // The catalog has the entry but the document produced no object for it. Without the entry, a
    // missing object is normal and the error stays empty.
    if (root->m_OCProperties && !oc) ocError = "the optional content could not be read";
  }
};

// A title whose bytes are UTF-8 with its mark: not a PDF 1.7 text string.
bool StoredAsUtf8(PDFOutlineHierarchy& h, PDFOutlineHierarchy::Node* n) {
  PDFFile& file = h.GetCPDF_Root().GetPdfFile();
  // The raw string object is needed here, because a decoded title no longer shows which bytes it
  // was stored with.
  const auto* item = file.GetObjByRef(*n->value)->GetDirect<PDFObjectDict>(file);
  const auto* title = item ? item->FindDirectP<PDFObjectString>(file, "Title") : nullptr;
  // An item without a title yields an empty vector, which fails the size test below and gives
  // false.
  const auto& bytes = title ? title->GetValue() : ByteVector();
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

void DumpOutlines(std::ostream& out, PDFOutlineHierarchy& h) {
  // Depth first without recursion: an outline may be as deep as a file makes it.
  using Node = PDFOutlineHierarchy::Node;
  out << "[";
  // Holds the items whose "kids" array is still open, outermost first; its size is the current
  // depth.
  std::vector<Node*> stack;
  Node* n = h.GetFirstChild(nullptr);
  bool first = true;
  while (n || !stack.empty()) {
    // The end of a list of siblings: close the parent's "kids" array and object, then go on with
    // the parent's next sibling. For A with child B, followed by C, the order is: open A, push A,
    // write B whole, reach null, close A, write C. The loop ends when the top list is finished and
    // the stack is empty.
    if (!n) {
      out << "]}";
      n = stack.back()->next;
      stack.pop_back();
      first = false;
      continue;
    }
    // Here first means that nothing has been written yet in the array now open: true on entering a
    // list, false after an item has been closed.
    if (!first) out << ",";
    auto dest = h.GetDestination(n);
    out << "{\"object\":" << Ref(*n->value) << ",\"title\":" << Json(h.GetNodeTitle(n))
        << ",\"utf8\":" << Bool(StoredAsUtf8(h, n))
        << ",\"count\":" << h.GetCount(n) << ",\"open\":" << Bool(h.IsExpanded(n)) << ",\"color\":" << h.GetColor(n)
        << ",\"style\":" << h.GetStyle(n) << ",\"destpage\":"
        << (dest && dest->GetPageRef() ? Ref(*dest->GetPageRef()) : std::string("null"))
        << ",\"actions\":" << (h.GetActionTree(n) ? "true" : "false") << ",\"kids\":[";
    // An item with children is left open after "kids":[ and is closed when the loop pops it; one
    // without is closed at once.
    if (n->first) {
      stack.push_back(n);
      n = n->first;
      first = true;
    } else {
      out << "]}";
      n = n->next;
      first = false;
    }
  }
  out << "]";
}

void DumpNames(std::ostream& out, const CPDF_Root& root) {
  out << "{";
  // Writes one array for each tree index, also when the tree is empty, so each key in kKeys is
  // present in the output. Only the names are written, not their values.
  for (int i = 0; i < CPDF_Names::TreeCount; ++i) {
    if (i) out << ",";
    out << "\"" << CPDF_Names::kKeys[i] << "\":[";
    bool first = true;
    for (const auto& [key, value] : root.m_Names->GetTree(CPDF_Names::TreeIndex(i)).GetMap()) {
      out << (first ? "" : ",") << Json(key);
      first = false;
    }
    out << "]";
  }
  out << "}";
}

// Writes the object piece by piece straight to the stream, so an exception midway leaves
// incomplete JSON on out. The variable first is reset before each list that uses it to place
// commas.
int Dump(Structures& s, std::ostream& out) {
  const CPDF_Root& root = *s.root;
  out << "{\"version\":\"" << int(s.file.GetMajorVersion()) << "." << int(s.file.GetMinorVersion()) << "\"";
  out << ",\"catalog\":{\"version\":" << Json(root.m_Version) << ",\"pagelayout\":" << Json(root.m_PageLayout)
      << ",\"pagemode\":" << Json(root.m_PageMode) << ",\"needsrendering\":" << Bool(root.m_NeedsRendering)
      << ",\"metadata\":" << Bool(root.m_Metadata != nullptr) << ",\"openaction\":"
      << Bool(root.m_OpenActionRef || root.m_OpenActionArray || root.m_OpenActionDict) << ",\"others\":[";
  bool first = true;
  for (const auto& [key, value] : root.m_Others) {
    out << (first ? "" : ",") << Json(key);
    first = false;
  }
  out << "]}";
  out << ",\"pagecount\":" << s.pages.size() << ",\"labelsloaded\":" << Bool(s.labels->IsLoaded()) << ",\"pages\":[";
  for (size_t i = 0; i < s.pages.size(); ++i) {
    const PDFPage& p = *s.pages[i];
    out << (i ? "," : "") << "{\"object\":" << Ref(p.GetReference()) << ",\"mediabox\":" << Box(p.GetMediaBox())
        << ",\"cropbox\":" << Box(p.GetCropBox()) << ",\"bleedbox\":" << Box(p.GetBleedBox())
        << ",\"trimbox\":" << Box(p.GetTrimBox()) << ",\"artbox\":" << Box(p.GetArtBox())
        << ",\"rotate\":" << p.GetRotate() << ",\"userunit\":" << Number(p.GetUserUnit())
        << ",\"resources\":" << Bool(p.GetResources() && p.GetResources()->GetDirect<PDFObjectDict>(s.file))
        << ",\"label\":" << Json(s.labels->GetPageLabel(int(i) + 1)) << "}";
  }
  out << "],\"outlines\":";
  if (s.outlines) DumpOutlines(out, *s.outlines);
  else out << "null";
  out << ",\"outlineserror\":" << Json(s.outlinesError) << ",\"names\":";
  DumpNames(out, root);
  out << ",\"nameddests\":[";
  first = true;
  // Collected in a set so that the names come out sorted, whatever order the dictionary keeps them
  // in.
  std::set<std::string> named;
  if (root.m_NamedDests)
    if (const auto* d = root.m_NamedDests->GetValue()->GetDirect<PDFObjectDict>(s.file))
      for (const auto& [key, value] : d->Entries()) named.insert(key);
  for (const auto& key : named) {
    out << (first ? "" : ",") << Json(key);
    first = false;
  }
  out << "],\"attachments\":[";
  first = true;
  for (const auto& name : s.files->EnumFiles()) {
    auto spec = s.files->GetFile(name);
    out << (first ? "" : ",") << "{\"name\":" << Json(name) << ",\"title\":" << Json(spec->GetTitle())
        << ",\"embedded\":" << Bool(spec->GetFile() != nullptr) << ",\"size\":" << spec->GetFileSize(s.file)
        << ",\"desc\":" << Json(spec->GetDescription()) << "}";
    first = false;
  }
  const FileInfo& info = *s.info;
  out << "],\"info\":{\"Title\":" << Json(info.Get_Title()) << ",\"Author\":" << Json(info.Get_Author())
      << ",\"Subject\":" << Json(info.Get_Subject()) << ",\"Keywords\":" << Json(info.Get_Keywords())
      << ",\"Creator\":" << Json(info.Get_Creator()) << ",\"Producer\":" << Json(info.Get_Producer())
      << ",\"Trapped\":" << Json(info.Get_Trapped()) << ",\"CreationDate\":"
      << (info.HasCreationDate() ? Json(info.Get_CreationDate().ToPDString()) : std::string("null"))
      << ",\"ModDate\":" << (info.HasModDate() ? Json(info.Get_ModDate().ToPDString()) : std::string("null"))
      << ",\"others\":{";
  first = true;
  for (const auto& [key, value] : info.GetOtherEntries()) {
    // An entry that isn't a string is still listed, with null as its value.
    const auto* str = value->GetDirect<PDFObjectString>(s.file);
    out << (first ? "" : ",") << Json(key) << ":" << (str ? Json(str->GetTextString()) : std::string("null"));
    first = false;
  }
  out << "}},\"oc\":";
  if (s.oc) {
    // Visibility and locks are read from this one configuration, though a file may hold several;
    // "configs" below gives their number.
    auto config = s.oc->GetConfig();
    out << "{\"groups\":[";
    first = true;
    for (auto g = s.oc->GetFirstOCG(); g; g = s.oc->GetNextOCG(g.get())) {
      out << (first ? "" : ",") << "{\"object\":" << (g->GetSelfRef() ? Ref(*g->GetSelfRef()) : "null")
          << ",\"name\":" << Json(g->GetName()) << ",\"visible\":" << Bool(config->GetOCGVisibleState(g.get()))
          << ",\"locked\":" << Bool(config->IsLocked(g.get())) << "}";
      first = false;
    }
    out << "],\"configs\":" << s.oc->GetConfigs().size() << ",\"order\":"
        << (config->GetOrderCollection() ? config->GetOrderCollection()->GetCount() : -1) << "}";
  } else {
    out << "null";
  }
  out << ",\"ocerror\":" << Json(s.ocError) << "}\n";
  return 0;
}

int Rewrite(Structures& s, const Arguments& a, std::ostream& out) {
  // Marks the whole page tree changed, so that the save does not treat it as untouched. This and
  // the new attachments must be in place before Save is called.
  s.tree->GetRootNode()->SetAllChanged();
  for (const auto& [name, path] : a.attach)
    s.files->AddFile(Utf8ToWideChar(name), s.files->NewFile(MultiByteToWideCharWrapper(path)));
  const int result = s.document.Save(MultiByteToWideCharWrapper(a.out), false, nullptr, FileInfoCtx{});
  // The number is the save's own result code. With Failure the command ends with 1 and the
  // "written" line is not printed.
  if (result != kSaveOK) throw Failure{a.out + ": the save failed with " + std::to_string(result)};
  out << a.out << ": written, root " << s.root->m_RootReference->GetNumber() << "\n";
  return 0;
}

int ExtractAttachment(Structures& s, const std::string& name, std::ostream& out) {
  // SaveFile puts the attachment into a file on disk and returns its path; an empty path is taken
  // to mean that no attachment has that name.
  const std::wstring path = s.files->SaveFile(Utf8ToWideChar(name));
  if (path.empty()) throw Failure{"no attachment " + name};
  const std::string narrow = WideCharToMultiByteWrapper(path);
  // Binary mode on reading, so that the bytes are not changed by line-end translation on Windows.
  std::ifstream in(narrow, std::ios::binary);
  out << in.rdbuf();
  // Closed before the removal, since Windows does not delete a file that is still open this way.
  // The file on disk was only a step on the way to out, so it is removed after copying.
  in.close();
  std::remove(narrow.c_str());
  return 0;
}

}  // namespace

int ZuviDumpStructure(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Arguments a;
  if (!Parse(argc, argv, a)) {
    err << "usage: zuvi-dump structure [--password PW] [--attachment NAME] FILE\n"
           "       zuvi-dump structure [--password PW] [--attach NAME PATH]... --rewrite IN OUT\n";
    return 2;
  }
  try {
    StructureDocument document(Utf8ToWideChar(a.password));
    // Declared after the document and thus destroyed before it, as its references require.
    Structures s(document);
    s.Load(a.in);
    // When both are given, --rewrite wins and --attachment is ignored; the dump is what remains
    // when neither is.
    if (a.rewrite) return Rewrite(s, a, out);
    if (!a.attachment.empty()) return ExtractAttachment(s, a.attachment, out);
    return Dump(s, out);
  } catch (const Failure& f) {
    // Failure has no base class, so the std::exception handler would not catch it; it needs this
    // one.
    err << "zuvi-dump structure: " << f.message << "\n";
  } catch (const Exception& e) {
    err << "zuvi-dump structure: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "zuvi-dump structure: " << e.what() << "\n";
  }
  return 1;
}
