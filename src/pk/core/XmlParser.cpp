// libxml2's event parser with a handler that knows only start tags: no
// entity is ever looked up beyond the five predefined ones, no external
// subset or entity is loaded, and the library's own depth and expansion
// limits stay on (no huge-document option).
#include "pk/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>

#include "atomic-file/AtomicFile.h"

namespace pk {

namespace {

// Interface files are small; this bounds what a damaged one costs.
constexpr std::size_t kMaxFileBytes = 64u << 20;
// Interface files nest a few levels; the library's own limit is 256.
constexpr int kMaxDepth = 256;

std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void AppendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Without entity replacement the library hands attribute values over with
// their character references still in them ("&#38;" for "&amp;").
std::string DecodeReferences(const std::string& v) {
  std::string out;
  std::size_t i = 0;
  while (i < v.size()) {
    if (v[i] == '&' && i + 2 < v.size() && v[i + 1] == '#') {
      const std::size_t end = v.find(';', i);
      if (end != std::string::npos) {
        const bool hex = v[i + 2] == 'x';
        const std::string digits = v.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2));
        char* stop = nullptr;
        const unsigned long c = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (!digits.empty() && stop && *stop == '\0' && c <= 0x10FFFF) {
          AppendUtf8(out, c);
          i = end + 1;
          continue;
        }
      }
    }
    out.push_back(v[i++]);
  }
  return out;
}

}  // namespace

struct XmlParserAccess {
  // What the callbacks see: the library hands them its user data.
  struct Session {
    XmlParser* self;
    xmlParserCtxtPtr ctxt;
    int depth;
  };

  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
                           const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
    auto* session = static_cast<Session*>(ctx);
    if (++session->depth > kMaxDepth) {
      if (session->self->error_.empty()) session->self->error_ = "elements nested too deeply";
      xmlStopParser(session->ctxt);
      return;
    }
    std::string name = prefix ? Text(prefix) + ":" + Text(localname) : Text(localname);
    std::vector<std::pair<std::string, std::string>> attrs;
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      std::string attrName = a[1] ? Text(a[1]) + ":" + Text(a[0]) : Text(a[0]);
      std::string value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      attrs.emplace_back(std::move(attrName), DecodeReferences(value));
    }
    if (session->self->delegate_) session->self->delegate_->DidStartElement(name, attrs);
  }

  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    --static_cast<Session*>(ctx)->depth;
  }

  static xmlEntityPtr GetEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

  static void Error(void* ctx, const xmlError* error) {
    auto* session = static_cast<Session*>(ctx);
    XmlParser* self = session ? session->self : nullptr;
    if (self == nullptr || error == nullptr || error->level < XML_ERR_ERROR || !self->error_.empty()) return;
    self->error_ = "line " + std::to_string(error->line) + ": " + (error->message ? error->message : "error");
    while (!self->error_.empty() && self->error_.back() == '\n') self->error_.pop_back();
  }

  static bool Parse(XmlParser* self, const std::string& data) {
    self->error_.clear();
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
      self->error_ = "the document is too large";
      return false;
    }
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &StartElement;
    handler.endElementNs = &EndElement;
    handler.getEntity = &GetEntity;
    handler.serror = reinterpret_cast<xmlStructuredErrorFunc>(&Error);
    Session session{self, nullptr, 0};
    // The user data is not the context, so the library never falls back on
    // its own entity lookup.
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, &session, nullptr, 0, nullptr);
    if (ctxt == nullptr) {
      self->error_ = "cannot set up the parser";
      return false;
    }
    session.ctxt = ctxt;
    // Never the network, never a DTD from outside, no entity substitution.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    const int rc = xmlParseChunk(ctxt, data.data(), static_cast<int>(data.size()), 1);
    const bool ok = rc == 0 && ctxt->wellFormed && self->error_.empty();
    if (!ok && self->error_.empty()) self->error_ = "the document is not well-formed XML";
    // Declarations in an internal subset leave a document behind.
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
    return ok;
  }
};

bool XmlParser::ParseData(const std::string& data) { return XmlParserAccess::Parse(this, data); }

bool XmlParser::ParseFile(const std::string& path) {
  std::string data;
  const int err = atomic_file::ReadWholeFile(path, &data, kMaxFileBytes);
  if (err != 0) {
    error_ = "cannot read " + path + ": " + std::strerror(err);
    return false;
  }
  return ParseData(data);
}

}  // namespace pk
