// The update service's messages: the request written, the answer's result
// read by position.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <optional>
#include <string>

#include "update-service/UpdateService.h"

namespace {

constexpr const char* kNamespace = "urn:orlo-test:services/";

// A parsed GetVersionInfoResult element around `inner`, exactly as given
// (no white space added).
class Result {
 public:
  explicit Result(const std::string& inner) {
    const std::string text = std::string("<GetVersionInfoResult xmlns=\"") + kNamespace +
                             "\" xmlns:q1=\"urn:anything\">" + inner + "</GetVersionInfoResult>";
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    value_ = Service_GetVersionInfoResult::FromElement(xmlDocGetRootElement(doc_));
  }
  ~Result() { xmlFreeDoc(doc_); }
  const Service_GetVersionInfoResult& operator*() const { return *value_; }
  const Service_GetVersionInfoResult* operator->() const { return value_.get(); }

 private:
  xmlDocPtr doc_ = nullptr;
  std::unique_ptr<Service_GetVersionInfoResult> value_;
};

std::string Version(const std::string& components) { return "<Version>" + components + "</Version>"; }
std::string Link(const std::string& url) { return "<DownloadLink><url>" + url + "</url></DownloadLink>"; }
const std::string kFull = Version("<main>2</main><minor>1</minor><build1>0</build1><build2>512</build2>");

TEST(UpdateServiceResult, ReadsTheFixedTree) {
  Result r("<Data>" + kFull + Link("https://example.test/get?a=1&amp;b=2") + "</Data>");
  ASSERT_TRUE(r->version());
  EXPECT_EQ(*r->version(), (VersionTable{{0, 2}, {1, 1}, {2, 0}, {3, 512}}));
  EXPECT_EQ(r->downloadLink(), std::optional<std::string>("https://example.test/get?a=1&b=2"));
}

TEST(UpdateServiceResult, DownloadLinkText) {
  struct Case {
    std::string url_element;
    std::optional<std::string> link;
  } cases[] = {
      {"<url>fake</url>", ""},
      {"<url>Fake</url>", "Fake"},
      {"<url> fake</url>", " fake"},
      {"<url></url>", std::nullopt},
      {"<url/>", std::nullopt},
      {"<link>https://x.test</link>", ""},
  };
  for (const auto& c : cases) {
    Result r("<Data>" + kFull + "<DownloadLink>" + c.url_element + "</DownloadLink></Data>");
    EXPECT_EQ(r->downloadLink(), c.link) << c.url_element;
    EXPECT_TRUE(r->version()) << c.url_element;
  }
}

TEST(UpdateServiceResult, ComponentsByPosition) {
  struct Case {
    std::string components;
    VersionTable table;
  } cases[] = {
      {"<main>2</main><build1>3</build1><build2>4</build2>", {{0, 2}, {2, 3}, {3, 4}}},
      {"<main>2</main><build1>3</build1><minor>1</minor><build2>4</build2>", {{0, 2}, {2, 3}}},
      {"<main>7beta</main><minor>-3</minor><build1>99999999999</build1><build2></build2>",
       {{0, 7}, {1, -3}, {2, 2147483647}, {3, 0}}},
      {"<main>-99999999999</main><minor> +5</minor><build1>-</build1>", {{0, -2147483647 - 1}, {1, 5}, {2, 0}}},
      {"<q1:main>1</q1:main><minor>2</minor>", {{0, 1}, {1, 2}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Result r("<Data>" + Version(c.components) + Link("https://x.test") + "</Data>");
    ASSERT_TRUE(r->version()) << c.components;
    EXPECT_EQ(*r->version(), c.table) << c.components;
  }
}

TEST(UpdateServiceResult, MisplacedNodesLeaveFieldsOut) {
  struct Case {
    std::string inner;
    bool version;
    std::optional<std::string> link;
  } cases[] = {
      // An indented answer: white space before Data.
      {"\n  <Data>" + kFull + Link("https://x.test") + "</Data>", false, std::nullopt},
      {"<!-- c --><Data>" + kFull + Link("https://x.test") + "</Data>", false, std::nullopt},
      {"", false, std::nullopt},
      {"<Other/><Data>" + kFull + Link("https://x.test") + "</Data>", false, std::nullopt},
      {"<Data>\n  " + kFull + Link("https://x.test") + "</Data>", false, ""},
      {"<Data>" + Link("https://x.test") + "</Data>", false, ""},
      {"<Data><Other/>" + Link("https://x.test") + "</Data>", false, "https://x.test"},
      {"<Data>" + kFull + "</Data>", true, ""},
      {"<Data>" + kFull + " " + Link("https://x.test") + "</Data>", true, ""},
      {"<Data></Data>", false, ""},
      {"<q1:Data><q1:Version><q1:main>3</q1:main></q1:Version><q1:DownloadLink><q1:url>https://x.test</q1:url>"
       "</q1:DownloadLink></q1:Data>",
       true, "https://x.test"},
  };
  for (const auto& c : cases) {
    Result r(c.inner);
    EXPECT_EQ(r->version().has_value(), c.version) << c.inner;
    EXPECT_EQ(r->downloadLink(), c.link) << c.inner;
  }
}

TEST(UpdateServiceResult, ManyComponentsAndHugeLinkAreRead) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "<Version><main>1</main></Version>";
  Result r("<Data><Version><main>1</main>" + many + "</Version>" + Link(std::string(100 * 1024, 'a')) + "</Data>");
  EXPECT_EQ(*r->version(), (VersionTable{{0, 1}}));
  EXPECT_EQ(r->downloadLink()->size(), 100u * 1024);
}

// The element a data type writes, as compact text.
std::string Written(const soap::DataType& value, const char* name) {
  Service::Register(kNamespace);
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  xmlNodePtr element = value.ToElement(doc, name, nullptr);
  xmlDocSetRootElement(doc, element);
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, element, 0, 0);
  std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return text;
}

TEST(UpdateServiceRequest, Writing) {
  Service_GetVersionInfo request;
  EXPECT_EQ(Written(request, "GetVersionInfo").find("productID"), std::string::npos);
  request.SetproductID(27);
  const std::string text = Written(request, "GetVersionInfo");
  EXPECT_NE(text.find("<Service:GetVersionInfo"), std::string::npos) << text;
  EXPECT_NE(text.find("<Service:productID>27</Service:productID>"), std::string::npos) << text;
  EXPECT_EQ(Written(Service_GetVersionInfoResult(), "GetVersionInfoResult").find("><"), std::string::npos);
}

}  // namespace
