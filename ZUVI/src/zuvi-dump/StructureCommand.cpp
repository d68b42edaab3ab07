#include "StructureCommand.h"

#include <sys/stat.h>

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
#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "io/CoreFile.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;

struct Failure {
  std::string message;
};

// JSON text from UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string Json(const std::wstring& text) {
  std::string out = "\"";
  auto put = [&](uint32_t cp) {
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += char(cp);
    } else if (cp < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
      out += buf;
    } else if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t u = uint32_t(text[i]) & 0xFFFF;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && (uint32_t(text[i + 1]) & 0xFC00) == 0xDC00) {
      put(0x10000 + ((u - 0xD800) << 10) + ((uint32_t(text[i + 1]) & 0xFFFF) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out + "\"";
}

std::string Json(const std::string& narrow) { return Json(MultiByteToWideCharWrapper(narrow)); }

std::string Number(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Ref(const PDFObjectReference& r) {
  return "\"" + std::to_string(r.GetNumber()) + " " + std::to_string(r.GetGeneration()) + " R\"";
}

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
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) a.password = argv[++i];
    else if (arg == "--attachment" && i + 1 < argc) a.attachment = argv[++i];
    else if (arg == "--attach" && i + 2 < argc) a.attach.emplace_back(argv[i + 1], argv[i + 2]), i += 2;
    else if (arg == "--rewrite") a.rewrite = true;
    else if (arg.size() > 1 && arg[0] == '-') return false;
    else files.push_back(arg);
  }
  if (files.size() != (a.rewrite ? 2u : 1u)) return false;
  if (!a.attach.empty() && !a.rewrite) return false;
  a.in = files[0];
  if (a.rewrite) a.out = files[1];
  return true;
}

void Open(PDFFile& file, const std::string& path, const std::string& password) {
  file.Load(MultiByteToWideCharWrapper(path), nullptr);
  auto crypt = file.GetCryptSystem();
  if (crypt && crypt->IsSecured()) {
    if (!crypt->AuthenticateUserPassword(Utf8ToWideChar(password))) throw Failure{"the password is not correct"};
    if (file.IsRepaired()) file.IndexRecoveredObjectStreams();
  }
}

// The structures of one open file, read as the document reads them.
struct Structures {
  explicit Structures(PDFFile& f) : file(f) {}
  PDFFile& file;
  std::unique_ptr<CPDF_Root> root;
  std::unique_ptr<PDFPageTree> tree;
  std::unique_ptr<PDFPageLabels> labels;
  std::unique_ptr<FileInfo> info;
  std::unique_ptr<EmbeddedFileManager> files;
  std::unique_ptr<PDFOutlineHierarchy> outlines;
  std::string outlinesError;
  std::unique_ptr<OCProperties> oc;
  std::string ocError;
  std::vector<PDFPage*> pages;

  void Load() {
    const CPDF_Xref_Table* table = file.GetXrefTable();
    const PDFObject* rootValue = table ? table->GetRoot() : nullptr;
    if (!rootValue || rootValue->GetType() != PDF_Obj_Reference) throw Failure{"the trailer has no Root reference"};
    const auto& rootRef = *static_cast<const PDFObjectReference*>(rootValue);
    const auto* catalog = file.GetObjByRef(rootRef)->GetDirect<PDFObjectDict>(file);
    if (!catalog) throw Failure{"the catalog is no dictionary"};
    root = std::make_unique<CPDF_Root>(file, *catalog, &rootRef);
    if (!root->m_Pages) throw Failure{"the catalog has no Pages"};
    tree = std::make_unique<PDFPageTree>(file, *root->m_Pages);
    pages = tree->GetRootNode()->GetPages();
    const PDFObjectDict* labelTree = root->m_PageLabelsDict.get();
    if (root->m_PageLabelsRef) labelTree = file.GetObjByRef(*root->m_PageLabelsRef)->GetDirect<PDFObjectDict>(file);
    try {
      labels = labelTree ? std::make_unique<PDFPageLabels>(file, *labelTree, int(pages.size()))
                         : std::make_unique<PDFPageLabels>(file);
    } catch (const Exception&) {
      labels = std::make_unique<PDFPageLabels>(file);
    }
    const PDFObject* infoValue = table->GetInfo();
    const auto* infoDict = infoValue ? infoValue->GetDirect<PDFObjectDict>(file) : nullptr;
    info = infoDict ? std::make_unique<FileInfo>(file, *infoDict, FileInfoCtx{})
                    : std::make_unique<FileInfo>(file, FileInfoCtx{});
    files = std::make_unique<EmbeddedFileManager>(file, nullptr);
    files->Load(root->m_Names->GetEmbeddedFiles());
    if (root->m_Outlines && root->m_Outlines->GetType() == PDF_Obj_Dict)
      root->m_Outlines = file.AddIndirectObject(root->m_Outlines->Clone());
    if (root->m_Outlines && root->m_Outlines->GetType() == PDF_Obj_Reference) {
      try {
        outlines = std::make_unique<PDFOutlineHierarchy>(file, *root, *static_cast<PDFObjectReference*>(root->m_Outlines.get()));
      } catch (const Exception& e) {
        outlinesError = e.GetMessage();
      }
    }
    if (root->m_OCProperties) {
      try {
        oc = std::make_unique<OCProperties>(file, root->m_OCProperties.get());
      } catch (const std::exception& e) {
        ocError = e.what();
      }
    }
  }
};

// A title whose bytes are UTF-8 with its mark: not a PDF 1.7 text string.
bool StoredAsUtf8(PDFOutlineHierarchy& h, PDFOutlineHierarchy::Node* n) {
  PDFFile& file = h.GetCPDF_Root().GetPdfFile();
  const auto* item = file.GetObjByRef(*n->value)->GetDirect<PDFObjectDict>(file);
  const auto* title = item ? item->FindDirectP<PDFObjectString>(file, "Title") : nullptr;
  const auto& bytes = title ? title->GetValue() : ByteVector();
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

void DumpOutlines(std::ostream& out, PDFOutlineHierarchy& h) {
  // Depth first without recursion: an outline may be as deep as a file makes it.
  using Node = PDFOutlineHierarchy::Node;
  out << "[";
  std::vector<Node*> stack;
  Node* n = h.GetFirstChild(nullptr);
  bool first = true;
  while (n || !stack.empty()) {
    if (!n) {
      out << "]}";
      n = stack.back()->next;
      stack.pop_back();
      first = false;
      continue;
    }
    if (!first) out << ",";
    auto dest = h.GetDestination(n);
    out << "{\"object\":" << Ref(*n->value) << ",\"title\":" << Json(h.GetNodeTitle(n))
        << ",\"utf8\":" << Bool(StoredAsUtf8(h, n))
        << ",\"count\":" << h.GetCount(n) << ",\"open\":" << Bool(h.IsExpanded(n)) << ",\"color\":" << h.GetColor(n)
        << ",\"style\":" << h.GetStyle(n) << ",\"destpage\":"
        << (dest && dest->GetPageRef() ? Ref(*dest->GetPageRef()) : std::string("null"))
        << ",\"actions\":" << (h.GetActionTree(n) ? "true" : "false") << ",\"kids\":[";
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
    const auto* str = value->GetDirect<PDFObjectString>(s.file);
    out << (first ? "" : ",") << Json(key) << ":" << (str ? Json(str->GetTextString()) : std::string("null"));
    first = false;
  }
  out << "}},\"oc\":";
  if (s.oc) {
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

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int Rewrite(Structures& s, const Arguments& a, std::ostream& out) {
  s.tree->GetRootNode()->SetAllChanged();
  for (const auto& [name, path] : a.attach)
    s.files->AddFile(Utf8ToWideChar(name), s.files->NewFile(MultiByteToWideCharWrapper(path)));
  // The order of a document's save: attachments, optional content, the page
  // tree, the information and last the catalog.
  s.files->Save(s.root->m_Names->GetEmbeddedFiles(), nullptr);
  if (s.oc) s.root->m_OCProperties = s.oc->Save();
  s.tree->Save();
  s.info->Save(FileInfoCtx{});
  auto rootRef = s.root->Save(s.tree->GetRootNode()->GetReference());
  s.file.SetTrailerRoot(*rootRef);

  const bool existed = Exists(a.out);
  CCore_File destination;
  if (!destination.Create(MultiByteToWideCharWrapper(a.out))) throw Failure{a.out + ": the file can't be created"};
  try {
    s.file.Save(destination, nullptr);
  } catch (...) {
    destination.Close();
    if (!existed) CCore_File::Delete(MultiByteToWideCharWrapper(a.out));
    throw;
  }
  destination.Close();
  out << a.out << ": written, root " << rootRef->GetNumber() << "\n";
  return 0;
}

int ExtractAttachment(Structures& s, const std::string& name, std::ostream& out) {
  const std::wstring path = s.files->SaveFile(Utf8ToWideChar(name));
  if (path.empty()) throw Failure{"no attachment " + name};
  const std::string narrow = WideCharToMultiByteWrapper(path);
  std::ifstream in(narrow, std::ios::binary);
  out << in.rdbuf();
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
    PDFFile file;
    Open(file, a.in, a.password);
    Structures s(file);
    s.Load();
    if (a.rewrite) return Rewrite(s, a, out);
    if (!a.attachment.empty()) return ExtractAttachment(s, a.attachment, out);
    return Dump(s, out);
  } catch (const Failure& f) {
    err << "zuvi-dump structure: " << f.message << "\n";
  } catch (const Exception& e) {
    err << "zuvi-dump structure: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "zuvi-dump structure: " << e.what() << "\n";
  }
  return 1;
}
