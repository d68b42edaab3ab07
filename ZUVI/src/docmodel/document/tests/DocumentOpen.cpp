// Opens each file named on the command line as a document and prints one
// JSON line per file: its page count, or the error that stopped it. Every
// page is loaded too (up to --pages N, default 40), so that damaged content
// shows as well. A file that asks for a password is reported as "password".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "document/Document.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace {

class OpenDocument : public Core::Document {
 public:
  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    return !crypt || !crypt->IsSecured() || crypt->AuthenticateUserPassword(L"");
  }
};

// True when some node of the page tree holds fewer kids than its Kids array
// names: the tree skipped a kid it could not use.
bool SkippedKids(Core::Document& doc) {
  std::vector<const Core::PDFPageNode*> nodes{doc.GetPageTree()->GetRootNode()};
  while (!nodes.empty()) {
    const Core::PDFPageNode* node = nodes.back();
    nodes.pop_back();
    const Core::PDFObject* kids = node->GetKids();
    const auto* array = kids ? kids->GetDirect<Core::PDFObjectArray>(doc.GetPDFFile()) : nullptr;
    if (!array || array->Count() != size_t(node->GetNodesCount())) return true;
    for (int i = 0; i < node->GetNodesCount(); ++i)
      if (node->GetNode(i)->GetType() == Core::PDFPageTreeElement::Node)
        nodes.push_back(static_cast<const Core::PDFPageNode*>(node->GetNode(i)));
  }
  return false;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else out += char(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  int maxPages = 40;
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    if (path == "--pages" && i + 1 < argc) {
      maxPages = std::atoi(argv[++i]);
      continue;
    }
    std::string line = "{\"path\": " + Json(path);
    try {
      OpenDocument doc;
      if (!doc.Load(std::wstring(path.begin(), path.end()), Core::FileInfoCtx{}, nullptr)) {
        line += ", \"password\": true";
      } else {
        const int count = doc.GetPageCount();
        for (int p = 0; p < count && p < maxPages; ++p) doc.GetPage_DontLoad(p)->Load();
        line += ", \"pages\": " + std::to_string(count);
        if (SkippedKids(doc)) line += ", \"skipped\": true";
      }
    } catch (const Core::Exception& e) {
      line += ", \"error\": " + Json(e.GetMessage()) + ", \"code\": " + std::to_string(e.GetCode());
    } catch (const std::exception& e) {
      line += ", \"error\": " + Json(e.what()) + ", \"code\": -1";
    }
    std::printf("%s}\n", line.c_str());
    std::fflush(stdout);
  }
  return 0;
}
