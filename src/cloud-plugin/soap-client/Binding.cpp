#include "soap-client/Binding.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <thread>

#include "curl-lib/Transfer.h"
#include "logger/Logger.h"
#include "main-queue/MainQueue.h"
#include "soap-client/ValueCoding.h"
#include "support-proxy/conv.h"

#ifndef ORLO_VERSION
#error "ORLO_VERSION names the program's version"
#endif

namespace soap {
namespace {

constexpr LogSeverity kErrorSeverity = 1;
constexpr LogSeverity kTraceSeverity = 3;
constexpr long kFirstHttpError = 400;
constexpr const char* kUserAgent = "OrloPDF/" ORLO_VERSION;
constexpr const char* kXslNamespace = "http://www.w3.org/1999/XSL/Transform";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kMask = "***";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

bool IsSecretElement(const std::string& local) {
  return local == "Password" || local == "NewPassword" || local == "SessionId";
}

bool IsSecretHeader(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "cookie" || lower == "set-cookie" || lower == "authorization" || lower == "proxy-authorization";
}

std::string HeaderText(const std::vector<curl_lib::HeaderField>& fields) {
  std::string text;
  for (const auto& f : fields) text += f.name + ": " + (IsSecretHeader(f.name) ? kMask : f.value) + "\n";
  return text;
}

bool CookieTextIsSafe(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || c == ';') return false;
  }
  return true;
}

// The cookie that one Set-Cookie value sets, if any.
std::optional<Cookie> ParseSetCookie(const std::string& line) {
  const std::string pair = line.substr(0, line.find(';'));
  const size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  auto trim = [](std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  Cookie c{trim(pair.substr(0, eq)), trim(pair.substr(eq + 1))};
  if (c.name.empty() || !CookieTextIsSafe(c.name) || !CookieTextIsSafe(c.value)) return std::nullopt;
  // A cookie sent with a zero or negative lifetime is removed, not set.
  std::string attrs = line.substr(pair.size());
  for (auto& ch : attrs) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const size_t max_age = attrs.find("max-age=");
  if (max_age != std::string::npos) {
    const size_t v = max_age + std::strlen("max-age=");
    if (v < attrs.size() && (attrs[v] == '-' || attrs[v] == '0')) return std::nullopt;
  }
  return c;
}

struct ParseState {
  bool had_dtd = false;
};

// SOAP messages carry no document type declaration; one that does is
// refused before any of its entities are declared.
void RefuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(ctxt->_private)->had_dtd = true;
  xmlStopParser(ctxt);
}

xmlDocPtr ParseAnswer(const std::string& bytes) {
  if (bytes.size() > curl_lib::kMaxAnswerBytes) return nullptr;
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!ctxt) return nullptr;
  ParseState state;
  ctxt->_private = &state;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ctxt->sax->internalSubset = RefuseDtd;
  ctxt->sax->externalSubset = nullptr;
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  const bool ok = ctxt->wellFormed && !state.had_dtd && doc;
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (!ok) {
    if (doc) xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

std::optional<std::string> ChildText(xmlNodePtr parent, const char* local) {
  for (xmlNodePtr c = parent->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && LocalName(c) == local) return TextContent(c);
  }
  return std::nullopt;
}

xmlNodePtr Child(xmlNodePtr parent, const char* local) {
  for (xmlNodePtr c = parent->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && LocalName(c) == local) return c;
  }
  return nullptr;
}

std::shared_ptr<Fault> ReadFault(xmlNodePtr element) {
  auto fault = std::make_shared<Fault>();
  const std::string ns = element->ns ? S(element->ns->href) : std::string();
  if (ns == kSoap11.envelope_uri) {
    fault->code = ChildText(element, "faultcode");
    fault->reason = ChildText(element, "faultstring");
    fault->actor = ChildText(element, "faultactor");
    fault->detail = ChildText(element, "detail");
  } else if (ns == kSoap12.envelope_uri) {
    if (xmlNodePtr code = Child(element, "Code")) fault->code = ChildText(code, "Value");
    fault->reason = ChildText(element, "Reason");
    fault->actor = ChildText(element, "Node");
    fault->detail = ChildText(element, "Detail");
  }
  return fault;
}

bool SamePrefix(xmlNsPtr a, xmlNsPtr b) {
  if (!a->prefix || !b->prefix) return !a->prefix && !b->prefix;
  return xmlStrEqual(a->prefix, b->prefix);
}

struct PendingReport {
  std::shared_ptr<Operation> operation;
};

void DeliverOnMain(void* context) {
  std::unique_ptr<PendingReport> pending(static_cast<PendingReport*>(context));
  pending->operation->Report();
}

}  // namespace

void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string MaskSecrets(const std::string& xml) {
  std::string out;
  out.reserve(xml.size());
  size_t pos = 0;
  while (pos < xml.size()) {
    const size_t lt = xml.find('<', pos);
    if (lt == std::string::npos) break;
    const size_t gt = xml.find('>', lt);
    if (gt == std::string::npos) break;
    out.append(xml, pos, gt + 1 - pos);
    pos = gt + 1;
    if (lt + 1 >= xml.size() || std::strchr("/?!", xml[lt + 1]) || xml[gt - 1] == '/') continue;
    const size_t name_end = xml.find_first_of(" \t\r\n>", lt + 1);
    std::string name = xml.substr(lt + 1, name_end - lt - 1);
    const size_t colon = name.rfind(':');
    if (!IsSecretElement(colon == std::string::npos ? name : name.substr(colon + 1))) continue;
    const size_t next = xml.find('<', pos);
    if (next == std::string::npos) break;
    if (next > pos) out += kMask;
    pos = next;
  }
  out.append(xml, pos, std::string::npos);
  return out;
}

Operation::Operation(std::shared_ptr<Binding> binding, const OperationSpec& spec, std::shared_ptr<DataType> parameters,
                     ResponseDelegate* delegate)
    : binding_(std::move(binding)), spec_(spec), parameters_(std::move(parameters)), delegate_(delegate) {}

void Operation::Report() {
  if (reported_ || !delegate_) return;
  reported_ = true;
  delegate_->OperationCompleted(*this, response_);
}

void Operation::Fail(Error error) {
  if (binding_->logXMLInOut())
    binding_->Log("ResponseError:\n" + error.domain + " " + std::to_string(error.code) + " " + error.description);
  response_.error = std::move(error);
}

void Operation::Run(bool report) {
  response_ = Response{};
  Binding& b = *binding_;
  std::map<std::string, std::shared_ptr<DataType>> body;
  if (parameters_) body.emplace(spec_.request_element, parameters_);
  const std::string envelope = b.Envelope({}, body);
  const std::string address = b.address();

  curl_lib::PostRequest request;
  request.url = address;
  if (const auto& cookies = b.cookies(); cookies && !cookies->empty()) {
    std::string line;
    for (const auto& c : *cookies) line += (line.empty() ? "" : "; ") + c.name + "=" + c.value;
    request.headers.push_back({"Cookie", line});
  }
  request.headers.push_back({"User-Agent", kUserAgent});
  request.headers.push_back({"SOAPAction", b.description().service->ServiceNamespace() + spec_.request_element});
  request.headers.push_back({"Content-Type", b.description().wire->content_type});
  request.headers.push_back({"Content-Length", std::to_string(envelope.size())});
  request.headers.push_back({"Host", curl_lib::HostOf(address)});
  request.body = envelope;
  request.timeout_seconds = b.defaultTimeout();
  request.proxy_user = b.authUsername();
  request.proxy_password = b.authPassword();
  if (b.logXMLInOut()) {
    b.Log("OutputHeaders:\n" + HeaderText(request.headers));
    b.Log("OutputBody:\n" + MaskSecrets(envelope));
  }

  const curl_lib::PostResult result = curl_lib::Post(request);
  if (result.authentication_refused) {
    Fail({kAuthenticationDomain, kAuthenticationCode, kAuthenticationError});
  } else if (result.error != curl_lib::url_error::kNone) {
    Fail({curl_lib::kUrlErrorDomain, result.error, result.error_text});
  } else {
    if (b.logXMLInOut()) {
      b.Log("ResponseStatus: " + std::to_string(result.status) + "\n");
      b.Log("ResponseHeaders:\n" + HeaderText(result.headers));
    }
    std::vector<Cookie> cookies;
    for (const auto& line : result.set_cookies) {
      if (auto c = ParseSetCookie(line)) cookies.push_back(*c);
    }
    b.setCookies(std::move(cookies));
    if (result.mime_type.find(b.description().wire->answer_mime) != std::string::npos) {
      Finish(result.body);
    } else if (result.status < kFirstHttpError) {
      Fail({b.HttpDomain(), kHttpMimeCode, kUnexpectedMime + result.mime_type});
    } else {
      Fail({b.HttpDomain(), result.status, curl_lib::StatusText(result.status)});
    }
  }
  if (report) Report();
}

void Operation::Finish(const std::string& body) {
  if (!delegate_ || body.empty()) return;
  Binding& b = *binding_;
  if (b.logXMLInOut()) b.Log("ResponseBody:\n" + MaskSecrets(body));
  InitXml();
  xmlDocPtr doc = ParseAnswer(body);
  if (!doc) {
    response_.error = Error{b.XmlDomain(), kXmlParseCode, kParseError};
    return;
  }
  const std::string response_element = spec_.ResponseElement();
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || LocalName(child) != "Body") continue;
    std::vector<BodyPart> parts;
    for (xmlNodePtr part = child->children; part; part = part->next) {
      if (part->type != XML_ELEMENT_NODE) continue;
      const std::string local = LocalName(part);
      if (local == response_element) {
        parts.push_back({std::shared_ptr<DataType>(DataType::Read(*spec_.response_type, part)), nullptr});
      } else if (part->ns && child->ns && SamePrefix(part->ns, child->ns) && local == "Fault") {
        parts.push_back({nullptr, ReadFault(part)});
      }
    }
    response_.bodyParts = std::move(parts);
  }
  xmlFreeDoc(doc);
}

Binding::Binding(const BindingDescription& description, std::string address)
    : description_(description), address_(std::move(address)) {
  InitXml();
}

Binding::~Binding() = default;

std::string Binding::address() const {
  std::lock_guard lock(mutex_);
  return address_;
}

void Binding::setAddress(std::string address) {
  std::lock_guard lock(mutex_);
  address_ = std::move(address);
}

double Binding::defaultTimeout() const {
  std::lock_guard lock(mutex_);
  return defaultTimeout_;
}

void Binding::setDefaultTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  defaultTimeout_ = seconds;
}

void Binding::addCookie(const Cookie& cookie) {
  if (cookie.name.empty() || !CookieTextIsSafe(cookie.name) || !CookieTextIsSafe(cookie.value)) return;
  if (!cookies_) cookies_.emplace();
  cookies_->push_back(cookie);
}

void Binding::Log(const std::string& text) const { ORLO_LOG(kTraceSeverity) << conv::a2w(text); }

void Binding::OperationCompleted(Operation&, const Response&) { synchronousOperationComplete_ = true; }

std::shared_ptr<Binding> Binding::Holder() {
  // A binding that no shared pointer owns is held without ownership: the
  // call returns before its caller can let it go.
  if (auto owned = weak_from_this().lock()) return owned;
  return std::shared_ptr<Binding>(std::shared_ptr<Binding>(), this);
}

Response Binding::Call(const OperationSpec& spec, std::shared_ptr<DataType> parameters) {
  Operation operation(Holder(), spec, std::move(parameters), this);
  synchronousOperationComplete_ = false;
  operation.Run(true);
  return operation.response();
}

void Binding::CallAsync(const OperationSpec& spec, std::shared_ptr<DataType> parameters, ResponseDelegate* delegate) {
  auto owned = weak_from_this().lock();
  auto operation = std::make_shared<Operation>(owned ? owned : Holder(), spec, std::move(parameters), delegate);
  if (!owned) {
    // Nothing keeps the binding alive for a worker: the transfer runs here,
    // and the completion still reaches the delegate through the main queue.
    operation->Run(false);
    MainQueuePost(DeliverOnMain, new PendingReport{operation});
    return;
  }
  std::thread([operation] {
    operation->Run(false);
    MainQueuePost(DeliverOnMain, new PendingReport{operation});
  }).detach();
}

std::string Binding::Envelope(const std::map<std::string, std::shared_ptr<DataType>>& headers,
                              const std::map<std::string, std::shared_ptr<DataType>>& body) const {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  if (!doc) {
    ORLO_LOG(kErrorSeverity) << L"Error creating the xml document tree";
    return {};
  }
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("Envelope"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr soap = xmlNewNs(root, X(description_.wire->envelope_uri), X("soap"));
  xmlSetNs(root, soap);
  xmlNsPtr xsl = xmlNewNs(root, X(kXslNamespace), X("xsl"));
  xmlNewNs(root, X(kXsiNamespace), X("xsi"));
  xmlNewNsProp(root, xsl, X("version"), X("1.0"));
  xmlNewNs(root, X(kXsdNamespace), X("xsd"));
  const std::string& prefix = description_.service->Prefix();
  xmlNewNs(root, X(description_.service->ServiceNamespace().c_str()), X(prefix.c_str()));
  auto fill = [&](const char* name, const std::map<std::string, std::shared_ptr<DataType>>& elements) {
    if (elements.empty()) return;
    xmlNodePtr part = xmlNewDocNode(doc, soap, X(name), nullptr);
    xmlAddChild(root, part);
    for (const auto& [key, value] : elements) {
      if (value) xmlAddChild(part, value->ToElement(doc, key.c_str(), nullptr));
    }
  };
  fill("Header", headers);
  fill("Body", body);
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc, &buffer, &size, 1);
  std::string text = buffer ? std::string(reinterpret_cast<const char*>(buffer), size) : std::string();
  xmlFree(buffer);
  xmlFreeDoc(doc);
  return text;
}

}  // namespace soap
