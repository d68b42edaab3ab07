/*
 * Edits a document's page list from the command line and saves the result under another name.
 * Parse turns all arguments into Operation values before any file is opened, so a mistake in the
 * last one leaves everything untouched. The operations then run one after another on the same
 * document, and the save follows at the end. Exceptions from opening, editing or saving end in the
 * two handlers at the bottom and give 1.
 */
#include "PagesCommand.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "document-structure/InsertPageContext.h"
#include "document/Document.h"
#include "document/DocumentSave.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/PageRange.h"
#include "util/TextConversion.h"

namespace {

// One parsed step. The meaning of a and b depends on kind: insert uses a as the anchor, move takes
// a as the source and b as the anchor, delete uses a as the index. Only insert fills file and
// pages.
struct Operation {
  enum Kind { kInsert, kMove, kDelete } kind;
  std::string file;
  int a = 0, b = 0;
  std::vector<uint32_t> pages;
};

// The whole text has to be a number: 3x, an empty text or one with a leading space or plus sign
// fails. A minus sign is accepted, which the anchor -1 needs.
bool ToInt(const std::string& text, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Splits at commas and keeps order and repetitions, so 2,0,2 gives 2, 0, 2. The loop also runs for
// a start equal to the size, so an empty text or a trailing comma yields an empty piece, which
// ToInt refuses.
bool ToPages(const std::string& text, std::vector<uint32_t>& pages) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    int page = 0;
    if (!ToInt(text.substr(start, comma - start), page) || page < 0) return false;
    pages.push_back(uint32_t(page));
    start = comma + 1;
  }
  return !pages.empty();
}

bool Parse(int argc, const char* const* argv, std::string& in, std::string& out, std::vector<Operation>& ops) {
  if (argc < 2) return false;
  in = argv[0];
  out = argv[1];
  // Each branch checks that its operands are there and then steps over them together with the word
  // itself. No operations at all is valid and leads to a plain save.
  for (int i = 2; i < argc;) {
    const std::string op = argv[i];
    Operation o{};
    if (op == "insert" && i + 3 < argc) {
      o.kind = Operation::kInsert;
      o.file = argv[i + 1];
      if (!ToInt(argv[i + 2], o.a) || !ToPages(argv[i + 3], o.pages)) return false;
      i += 4;
    } else if (op == "move" && i + 2 < argc) {
      o.kind = Operation::kMove;
      if (!ToInt(argv[i + 1], o.a) || !ToInt(argv[i + 2], o.b)) return false;
      i += 3;
    } else if (op == "delete" && i + 1 < argc) {
      o.kind = Operation::kDelete;
      if (!ToInt(argv[i + 1], o.a)) return false;
      i += 2;
    } else {
      return false;
    }
    ops.push_back(std::move(o));
  }
  return true;
}

class PagesDocument : public Core::Document {
 public:
  // Stops the page loader before the base class and its members are taken down.
  ~PagesDocument() override { StopPageLoader(); }
  // Encrypted files are not this command's: only those that open with the
  // empty user password.
  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    return !crypt || !crypt->IsSecured() || crypt->AuthenticateUserPassword(std::wstring());
  }
};

// A false result from Load is reported here as a missing password and gives null; exceptions pass
// on to the caller's handlers.
std::unique_ptr<PagesDocument> Open(const std::string& path, std::ostream& err) {
  auto document = std::make_unique<PagesDocument>();
  if (!document->Load(MultiByteToWideCharWrapper(path), Core::FileInfoCtx{}, nullptr)) {
    err << path << ": needs a password\n";
    return nullptr;
  }
  return document;
}

}  // namespace

int ZuviDumpPages(int argc, const char* const* argv, std::ostream& err) {
  std::string in, out;
  std::vector<Operation> ops;
  if (!Parse(argc, argv, in, out, ops)) {
    err << "usage: zuvi-dump pages IN OUT [insert FILE AT PAGES | move FROM TO | delete INDEX]...\n";
    return 2;
  }
  try {
    auto document = Open(in, err);
    if (!document) return 1;
    // Sources stay open until the save: copied objects are read from them.
    std::vector<std::unique_ptr<PagesDocument>> sources;
    // Deleted pages are held, as an undo would hold them.
    std::vector<std::shared_ptr<Core::Page>> deleted;
    // Each index refers to the list as the step before left it: delete 0 delete 0 takes out the
    // first two pages of IN.
    for (const Operation& o : ops) {
      switch (o.kind) {
        case Operation::kInsert: {
          auto source = Open(o.file, err);
          if (!source) return 1;
          Common::PageRange range;
          for (uint32_t p : o.pages) range.Add(p);
          Core::InsertPageContext progress(int(o.pages.size()));
          document->InsertPages(*source, o.a, range, progress);
          // Ownership moves only after the insertion, which still needs the source.
          sources.push_back(std::move(source));
          break;
        }
        case Operation::kMove:
          document->MovePage(o.a, o.b);
          break;
        case Operation::kDelete:
          if (auto page = document->DeletePage(o.a)) deleted.push_back(std::move(page));
          else err << "delete " << o.a << ": no such page\n";
          break;
      }
    }
    const int result = document->Save(MultiByteToWideCharWrapper(out), false, nullptr, Core::FileInfoCtx{});
    err << out << ": result " << result << ", pages " << document->GetPageCount() << "\n";
    return result == Core::kSaveOK ? 0 : 1;
  } catch (const Core::Exception& e) {
    err << "pages failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "pages failed: " << e.what() << "\n";
  }
  return 1;
}
