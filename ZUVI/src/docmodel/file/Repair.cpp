// The repair scan: rebuilds the cross-reference table of a damaged file by
// reading it from front to back, noting where every indirect object begins
// and merging the classic trailers it meets. Objects kept inside object
// streams are entered too, and the catalog is looked for when no trailer
// names it, so that damaged files with cross-reference streams keep their
// objects and their Root.
#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/ScanLexer.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace Core {

namespace {

bool HasType(const PDFObjectDict* dict, const char* type) {
  const PDFObject* t = dict ? dict->Find("Type") : nullptr;
  return t && t->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(t)->GetName() == type;
}

// An object stream by its type, or by the counts only an object stream has
// when its type was damaged: no table names it for what it is any more.
bool IsObjectStreamDict(const PDFObjectDict* dict) {
  if (HasType(dict, "ObjStm")) return true;
  if (!dict || HasType(dict, "XRef")) return false;
  const PDFObject* n = dict->Find("N");
  const PDFObject* first = dict->Find("First");
  return n && n->GetType() == PDF_Obj_Int && first && first->GetType() == PDF_Obj_Int;
}

const PDFObjectDict* DictOf(const PDFObject* o) {
  if (!o) return nullptr;
  if (o->GetType() == PDF_Obj_Dict) return static_cast<const PDFObjectDict*>(o);
  if (o->GetType() == PDF_Obj_Stream) return static_cast<const PDFObjectStream*>(o)->GetDict();
  return nullptr;
}

}  // namespace

void PDFFile::Repair() { LoadAllXrefsManually(); }

void PDFFile::LoadAllXrefsManually() {
  if (repaired_) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);

  // The last "%PDF-" of the file is taken as its header.
  {
    int64_t found = -1;
    const int64_t size = FileSize();
    std::vector<uint8_t> block(1 << 16);
    for (int64_t pos = 0; pos < size;) {
      uint64_t got = 0;
      if (!file_.Read_From(block.data(), block.size(), pos, got) || got == 0) break;
      for (uint64_t i = 0; i + 5 <= got; ++i)
        if (std::memcmp(block.data() + i, "%PDF-", 5) == 0) found = pos + int64_t(i);
      // Overlap by four bytes so that a header across two blocks is seen.
      pos += got > 4 && pos + int64_t(got) < size ? int64_t(got) - 4 : int64_t(got);
    }
    headerOffset_ = found < 0 ? 0 : found;
  }

  table_ = std::make_unique<CPDF_Xref_Table>();
  failedReads_.clear();
  recoveredObjStreams_.clear();
  recoveredCatalogs_.clear();
  recoveredTrailers_.clear();
  ScanLexer scan(OpenDocReadStream(0, -1));
  Lexer& lexer = scan.GetLexer();
  try {
    Token token;
    for (;;) {
      lexer.SkipWhitespaces();
      int64_t position = lexer.GetPos();
      lexer.NextToken(&token);
      if (token.kind == Token_EOF) break;
      if (LoadOneObjectManually(scan, token, position)) continue;
      if (IsKeyword(token, "xref") && scan.SkipLinesUntilKeyword("trailer")) {
        lexer.NextToken(&token);
        if (token.kind != Token_DictOpen) throw Exception("Dictionary", 15);
        recoveredTrailers_.emplace_back(position, ParseDictionary(lexer, token, 0, 0));
      } else if (IsKeyword(token, "trailer")) {
        // A trailer without a table before it, as damaged files and some
        // writers have: its Root is the one other readers take.
        lexer.NextToken(&token);
        if (token.kind != Token_DictOpen) continue;
        try {
          recoveredTrailers_.emplace_back(position, ParseDictionary(lexer, token, 0, 0));
        } catch (const Exception&) {
          // A broken trailer gives nothing; the scan goes on.
        }
      }
    }
  } catch (...) {
    // What was found so far stands.
  }
  AddHeadersAtLineStarts();
  if (table_->Get_Table_Size() == 0) throw Exception("File structure is illegal.", 9);
  repaired_ = true;
  ExamineRecoveredObjects();
  if (cache_) cache_->Update(*table_);
}

PDFObject* PDFFile::RecoverByScan(uint32_t n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // After a repair the table is the scan already.
  if (repaired_ || !table_ || !cache_) return nullptr;
  if (!scannedHeaders_) {
    // The scan records into table_: it is given a table of its own, and the
    // file's is put back whatever the scan meets.
    struct Restore {
      std::unique_ptr<CPDF_Xref_Table>& table;
      std::unique_ptr<CPDF_Xref_Table> kept;
      ~Restore() { table = std::move(kept); }
    } restore{table_, std::move(table_)};
    table_ = std::make_unique<CPDF_Xref_Table>();
    try {
      ScanLexer scan(OpenDocReadStream(0, -1));
      Lexer& lexer = scan.GetLexer();
      Token token;
      for (;;) {
        lexer.SkipWhitespaces();
        int64_t position = lexer.GetPos();
        lexer.NextToken(&token);
        if (token.kind == Token_EOF) break;
        LoadOneObjectManually(scan, token, position);
      }
    } catch (const std::exception&) {
      // The headers found so far stand.
    }
    try {
      AddHeadersAtLineStarts();
    } catch (const std::exception&) {
    }
    scannedHeaders_ = std::move(table_);
  }
  SXref_Entry entry;
  if (!scannedHeaders_->Get_Xref(n, &entry) || entry.type != 1) return nullptr;
  ParsedObject parsed;
  try {
    parsed = ReadIndirectAt(entry.offset);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (parsed.number != n || !parsed.object) return nullptr;
  // The file no longer reads as written: an update must not copy it.
  readIrregular_.store(true);
  failedReads_.erase(n);
  auto e = cache_->FindObject(n);
  if (!e) e = cache_->MakeObject(n, parsed.generation, std::move(parsed.object));
  return e && e->GetObject() ? e->GetObject().get() : nullptr;
}

bool PDFFile::LoadOneObjectManually(ScanLexer& scan, Token& token, int64_t& position) {
  if (token.kind != Token_Integer) return false;
  Lexer& lexer = scan.GetLexer();
  lexer.SkipWhitespaces();
  int64_t secondPos = lexer.GetPos();
  Token second;
  lexer.NextToken(&second);
  while (second.kind == Token_Integer) {
    lexer.SkipWhitespaces();
    const int64_t thirdPos = lexer.GetPos();
    Token third;
    lexer.NextToken(&third);
    if (IsKeyword(third, "obj")) {
      RecordRecoveredObject(token.number.integer, second.number.integer, position);
      return SkipUntilEndobj(scan);
    }
    token = std::move(second);
    position = secondPos;
    second = std::move(third);
    secondPos = thirdPos;
  }
  token = std::move(second);
  position = secondPos;
  return false;
}

void PDFFile::AddHeadersAtLineStarts() {
  // Damage can leave an unbalanced "(" or "<" where the scan reads tokens:
  // the string it then reads swallows the objects after it. Every line that
  // starts with "N G obj" is an object header, as other readers take it; a
  // number the scan did not find is entered from here, never one it found.
  const int64_t size = FileSize();
  std::vector<uint8_t> block(1 << 16);
  std::string head;
  int64_t headPos = 0;
  bool atLineStart = true;
  auto isWhite = [](int c) { return c == 0 || c == 9 || c == 12 || c == 32; };
  auto take = [&]() {
    size_t i = 0;
    while (i < head.size() && isWhite(uint8_t(head[i]))) ++i;
    auto number = [&](int64_t& value, size_t most) {
      const size_t start = i;
      while (i < head.size() && head[i] >= '0' && head[i] <= '9' && i - start < most) ++i;
      if (i == start || (i < head.size() && head[i] >= '0' && head[i] <= '9')) return false;
      value = std::stoll(head.substr(start, i - start));
      return true;
    };
    auto white = [&]() {
      const size_t start = i;
      while (i < head.size() && isWhite(uint8_t(head[i]))) ++i;
      return i != start;
    };
    int64_t n = 0, g = 0;
    if (!number(n, 10) || !white() || !number(g, 5) || !white()) return;
    if (head.compare(i, 3, "obj") != 0) return;
    if (i + 3 < head.size() && (GetCharType(head[i + 3]) & (Char_Whitespace | Char_Delimiter)) == 0) return;
    if (IsObjectNumber(n) && !table_->Has_Xref(uint32_t(n))) RecordRecoveredObject(n, g, headPos);
  };
  for (int64_t pos = headerOffset_; pos < size;) {
    uint64_t got = 0;
    if (!file_.Read_From(block.data(), block.size(), pos, got) || got == 0) break;
    for (uint64_t k = 0; k < got; ++k) {
      const uint8_t c = block[k];
      if (c == '\n' || c == '\r') {
        if (!head.empty()) take();
        head.clear();
        atLineStart = true;
        continue;
      }
      if (atLineStart) {
        headPos = pos + int64_t(k) - headerOffset_;
        atLineStart = false;
      }
      if (head.size() < 32) head.push_back(char(c));
    }
    pos += int64_t(got);
  }
  if (!head.empty()) take();
}

void PDFFile::RecordRecoveredObject(int64_t n, int64_t generation, int64_t position) {
  // A number outside 1..2^31-1 is no object.
  if (!IsObjectNumber(n) || generation < 0 || generation > 65535) return;
  SXref_Entry entry;
  if (table_->Get_Xref(uint32_t(n), &entry)) {
    // The newest copy, the last in the file, is the one that counts.
    entry.offset = position;
    table_->Put_Xref(uint32_t(n), entry);
  } else {
    table_->Add_Xref(uint32_t(n), SXref_Entry{position, uint16_t(generation), 1});
  }
}

bool PDFFile::SkipUntilEndobj(ScanLexer& scan) {
  // The keywords count only where they stand as keywords: a string such as
  // (\\showstream) must not send the scan past the objects that follow.
  auto standsAlone = [](int before) {
    return before == -1 || (GetCharType(char(before)) & (Char_Whitespace | Char_Delimiter)) != 0;
  };
  auto isWhite = [](int c) { return c >= 0 && (GetCharType(char(c)) & Char_Whitespace) != 0; };
  auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
  char window[6];
  int filled = 0;
  int before = -1;
  // The last characters outside literal strings, for the header of an
  // object whose "endobj" is missing: "N G obj" ends the object before it,
  // and the scan goes on with the new one.
  constexpr size_t kRecent = 40;
  std::string recent;
  int64_t recentStart = scan.GetPos();
  bool dropped = false;
  int parens = 0;
  bool escaped = false;
  auto headerEndsHere = [&]() -> bool {
    // recent ends with "obj", the character after it (current) is no regular one.
    if (recent.size() < 7 || recent.compare(recent.size() - 3, 3, "obj") != 0) return false;
    const int next = scan.Peek();
    if (next != -1 && (GetCharType(char(next)) & (Char_Whitespace | Char_Delimiter)) == 0) return false;
    size_t i = recent.size() - 3;
    auto skipWhite = [&]() {
      size_t k = i;
      while (k > 0 && isWhite(uint8_t(recent[k - 1]))) --k;
      const bool any = k != i;
      i = k;
      return any;
    };
    auto digits = [&](int64_t& value) {
      size_t k = i;
      while (k > 0 && isDigit(uint8_t(recent[k - 1])) && i - k < 10) --k;
      if (k == i || (k > 0 && isDigit(uint8_t(recent[k - 1])))) return false;
      value = std::stoll(recent.substr(k, i - k));
      i = k;
      return true;
    };
    int64_t g = 0, n = 0;
    if (!skipWhite() || !digits(g) || !skipWhite() || !digits(n)) return false;
    // The number stands alone: at the start of what is kept only if nothing came before.
    if (i > 0 && !isWhite(uint8_t(recent[i - 1])) && !(GetCharType(recent[i - 1]) & Char_Delimiter)) return false;
    if (i == 0 && dropped) return false;
    RecordRecoveredObject(n, g, recentStart + int64_t(i));
    return true;
  };
  for (;;) {
    const int c = scan.Get();
    if (c == -1) return false;
    if (escaped) {
      escaped = false;
    } else if (c == '\\' && parens > 0) {
      escaped = true;
    } else if (c == '(') {
      ++parens;
    } else if (c == ')' && parens > 0) {
      --parens;
    }
    if (recent.size() == kRecent) {
      recent.erase(0, 1);
      ++recentStart;
      dropped = true;
    }
    recent.push_back(char(c));
    if (parens == 0 && c == 'j' && headerEndsHere()) {
      filled = 0;
      before = ' ';
      continue;
    }
    if (filled == 6) {
      before = uint8_t(window[0]);
      std::memmove(window, window + 1, 5);
    } else {
      ++filled;
    }
    window[filled - 1] = char(c);
    if (filled < 6 || !standsAlone(before)) continue;
    if (std::memcmp(window, "endobj", 6) == 0) return true;
    if (std::memcmp(window, "stream", 6) == 0) {
      // Stream data is passed over, never tokenized. Many writers put
      // "endstream" right after the data, not on a line of its own. A
      // stream whose "endstream" is missing ends with its object's "endobj".
      const int found = scan.SkipUntilEither("endstream", "endobj");
      if (found == 0) return false;
      if (found == 2) return true;
      filled = 0;
      before = 'm';
      recent.clear();
      recentStart = scan.GetPos();
      dropped = false;
      parens = 0;
      escaped = false;
    }
  }
}

void PDFFile::ExamineRecoveredObjects() {
  // Each object the scan found is read once, without entering the cache:
  // strings are not decrypted yet, and only the kinds of object count here.
  std::vector<std::pair<int64_t, uint32_t>> byPosition;
  for (const auto& [n, e] : table_->GetEntries())
    if (e.type == 1) byPosition.emplace_back(e.offset, n);
  std::sort(byPosition.begin(), byPosition.end());
  for (const auto& [offset, n] : byPosition) {
    ParsedObject parsed;
    try {
      parsed = ReadIndirectAt(offset);
    } catch (const std::exception&) {
      continue;
    }
    if (parsed.number != n) continue;
    const PDFObjectDict* dict = DictOf(parsed.object.get());
    if (!dict) continue;
    if (parsed.object->GetType() == PDF_Obj_Stream && IsObjectStreamDict(dict)) {
      recoveredObjStreams_.emplace_back(n, offset);
    } else if (parsed.object->GetType() == PDF_Obj_Stream && HasType(dict, "XRef")) {
      // A cross-reference stream's dictionary is its trailer.
      recoveredTrailers_.emplace_back(offset, std::unique_ptr<PDFObjectDict>(static_cast<PDFObjectDict*>(dict->Clone())));
    } else if (HasType(dict, "Catalog")) {
      recoveredCatalogs_.push_back(n);
    }
  }
  // Updates are appended, so the later trailer in the file is the newer one
  // and its Root, Info, ID and Encrypt stand, wherever the older ones were.
  std::stable_sort(recoveredTrailers_.begin(), recoveredTrailers_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [position, trailer] : recoveredTrailers_)
    if (trailer) table_->Load_Trailer(*trailer, true);
  recoveredTrailers_.clear();
  // The scan leaves no pending cross-reference stream behind.
  table_->SetXRefStm(0);
}

void PDFFile::IndexRecoveredObjectStreams() {
  if (!repaired_) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Later object streams hold newer copies: they are entered first, and an
  // object found directly by the scan keeps its own entry.
  for (auto it = recoveredObjStreams_.rbegin(); it != recoveredObjStreams_.rend(); ++it) {
    const uint32_t streamNumber = it->first;
    try {
      PDFObject* o = GetObjByID(streamNumber);
      if (o->GetType() != PDF_Obj_Stream) continue;
      auto* stream = static_cast<PDFObjectStream*>(o);
      const auto* count = stream->GetDict()->FindDirectP<PDFObjectNumber>(*this, "N");
      const ByteString data = ReadStreamData(*stream);
      Lexer lexer(std::make_shared<SpanInputStream>(data.data(), data.size()));
      Token token;
      for (int64_t i = 0, n = count ? count->GetInt() : 0; i < n; ++i) {
        lexer.NextToken(&token);
        if (token.kind != Token_Integer) break;
        const int64_t number = token.number.integer;
        lexer.NextToken(&token);
        if (token.kind != Token_Integer) break;
        if (number <= 0 || number >= int64_t(std::numeric_limits<int32_t>::max())) continue;
        if (!table_->Has_Xref(uint32_t(number)))
          table_->Add_Xref(uint32_t(number), SXref_Entry{int64_t(streamNumber), uint16_t(i), 2});
      }
    } catch (const std::exception&) {
      // An object stream that can't be read gives no entries.
    }
  }
  recoveredObjStreams_.clear();
  // Objects of object streams read before their entries were made failed
  // for want of them.
  failedReads_.clear();
  // A Root that does not resolve to a dictionary is no catalog either.
  if (!RootIsCatalog()) {
    // The catalog found last in the file is the newest; one kept in an
    // object stream counts only when none stands on its own.
    if (recoveredCatalogs_.empty()) {
      for (const auto& [n, e] : table_->GetEntries()) {
        if (e.type != 2) continue;
        try {
          if (HasType(DictOf(GetObjByID(n)), "Catalog")) recoveredCatalogs_.push_back(n);
        } catch (const std::exception&) {
        }
      }
    }
    if (!recoveredCatalogs_.empty()) {
      SXref_Entry e;
      table_->Get_Xref(recoveredCatalogs_.back(), &e);
      table_->SetRoot(PDFObjectReference(recoveredCatalogs_.back(), e.type == 1 ? e.generation : 0));
    }
  }
  if (cache_) cache_->Update(*table_);
}

bool PDFFile::RootIsCatalog() {
  const PDFObject* root = table_ ? table_->GetRoot() : nullptr;
  if (!root) return false;
  try {
    return root->GetDirect<PDFObjectDict>(*this) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

bool PDFFile::PageTreeRootFails() {
  const PDFObjectDict* catalog = GetCatalog();
  const PDFObject* pages = catalog ? catalog->Find("Pages") : nullptr;
  if (!pages || pages->GetType() != PDF_Obj_Reference) return false;
  try {
    return DictOf(pages->GetDirectObj(*this)) == nullptr;
  } catch (const std::exception&) {
    return true;
  }
}

bool PDFFile::PageTreeDamaged() {
  std::vector<PageTreeNode> nodes;
  CountPages(nodes);
  return std::any_of(nodes.begin(), nodes.end(), [](const PageTreeNode& n) { return n.damaged; });
}

const PDFObjectDict* PDFFile::GetCatalog() {
  if (!RootIsCatalog()) return nullptr;
  return table_->GetRoot()->GetDirect<PDFObjectDict>(*this);
}

PDFFile::OpenResult PDFFile::Open(const std::wstring& path, const std::wstring& password, ILoadContext* context) {
  Load(path, context);
  if (context && context->IsCancelled()) return OpenResult::Cancelled;
  if (crypt_ && crypt_->IsSecured()) {
    if (!crypt_->AuthenticateUserPassword(password) && !crypt_->AuthenticateOwnerPassword(password))
      return OpenResult::PasswordRefused;
    // The objects of object streams can only be read with the key.
    IndexRecoveredObjectStreams();
  }
  // A page tree root the table places where it is not (a damaged offset)
  // leaves a document without pages that the repair scan finds.
  if ((!RootIsCatalog() || PageTreeRootFails()) && !repaired_) {
    // Objects read through the table that failed may come from the wrong places.
    ClearIndirects();
    Repair();
    IndexRecoveredObjectStreams();
  }
  if (!RootIsCatalog()) throw Exception("Document Catalog root entry not found", kNoCatalogCode);
  return OpenResult::Opened;
}

int64_t PDFFile::CountPages() {
  std::vector<PageTreeNode> nodes;
  return CountPages(nodes);
}

int64_t PDFFile::CountPages(std::vector<PageTreeNode>& nodes) {
  nodes.clear();
  const PDFObjectDict* catalog = GetCatalog();
  if (!catalog) return 0;
  std::set<uint32_t> seen;
  // What a node counts for where it is met again: a page is a page at every
  // place it is listed, as other readers show it there, and a node with kids
  // holds what it held the first time. Not there while it is open, so that
  // a cycle adds nothing.
  std::map<uint32_t, int64_t> heldBy;
  // The pages the reader finds (each node once) and the pages the tree
  // holds (each place a page is listed), the latter kept below a number
  // that a /Count can carry.
  struct Count {
    int64_t pages = 0;
    int64_t held = 0;
    void Add(const Count& c) {
      pages += c.pages;
      held = std::min(held + c.held, kMaxPageCount);
    }
  };
  // The nodes with kids from the top down to the one being walked; each
  // indirect node is entered once, so that a cycle in the tree ends.
  struct Open {
    uint32_t number;  // 0 for a direct node
    const PDFObjectArray* kids;
    size_t next;
    Count count;
    bool damaged;
    std::vector<size_t> loops;
  };
  std::vector<Open> path;
  // The indirect nodes on the path, for the kids that lead back up it.
  std::set<uint32_t> open;
  // What a node counts for where it is a leaf; a node with kids is opened.
  // A node that is there but cannot be walked is damage to its parent.
  auto enter = [&](const PDFObject* node) -> Count {
    if (!node) return {};
    const auto damage = [&] {
      if (!path.empty()) path.back().damaged = true;
      return Count{};
    };
    if (path.size() > size_t(kMaxObjectDepth)) return damage();
    uint32_t number = 0;
    const PDFObjectDict* dict = nullptr;
    try {
      if (node->GetType() == PDF_Obj_Reference) {
        number = static_cast<const PDFObjectReference*>(node)->GetNumber();
        if (!seen.insert(number).second) {
          const auto held = heldBy.find(number);
          return Count{0, held == heldBy.end() ? 0 : held->second};
        }
      }
      dict = DictOf(node->GetDirectObj(*this));
    } catch (const std::exception&) {
      return damage();
    }
    if (!dict) return damage();
    const PDFObject* kids = dict->Find("Kids");
    const PDFObjectArray* array = nullptr;
    try {
      array = kids ? kids->GetDirect<PDFObjectArray>(*this) : nullptr;
    } catch (const std::exception&) {
    }
    if (array) {
      path.push_back(Open{number, array, 0, {}, false, {}});
      if (number) open.insert(number);
      return {};
    }
    // A kid without Kids is a page unless typed Pages; one typed Pages that
    // has content or a page size is the page other readers show there.
    const bool pageLike = dict->Find("Contents") || dict->Find("MediaBox");
    const Count leaf = HasType(dict, "Pages") && !pageLike ? Count{} : Count{1, 1};
    if (number) heldBy[number] = leaf.held;
    return leaf;
  };
  Count total = enter(catalog->Find("Pages"));
  while (!path.empty()) {
    const size_t at = path.size() - 1;
    if (path[at].next < path[at].kids->Count()) {
      const size_t place = path[at].next++;
      const PDFObject* kid = path[at].kids->Get(place);
      if (kid && kid->GetType() == PDF_Obj_Reference &&
          open.count(static_cast<const PDFObjectReference*>(kid)->GetNumber())) {
        path[at].loops.push_back(place);
        continue;
      }
      // enter() may grow the path: the kid's count is taken first.
      const Count count = enter(kid);
      path[at].count.Add(count);
      continue;
    }
    Open done = std::move(path.back());
    path.pop_back();
    if (done.number) {
      open.erase(done.number);
      nodes.push_back(PageTreeNode{done.number, done.count.held, done.damaged, std::move(done.loops)});
      heldBy[done.number] = done.count.held;
    }
    if (path.empty()) {
      total.Add(done.count);
    } else {
      path.back().count.Add(done.count);
      path.back().damaged = path.back().damaged || done.damaged;
    }
  }
  return total.pages;
}

}  // namespace Core
