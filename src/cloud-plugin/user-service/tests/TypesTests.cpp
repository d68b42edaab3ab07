// The user service's data types written to and read from XML in memory.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "soap-client/ValueCoding.h"
#include "user-service/UserService.h"

namespace {

constexpr const char* kNamespace = "urn:orlo-test:services/";

// A parsed document with the service prefix and xsi declared on its root.
class Doc {
 public:
  explicit Doc(const std::string& inner) {
    UserServiceApiSvc::Register(kNamespace);
    const std::string text = std::string("<root xmlns:UserServiceApiSvc=\"") + kNamespace +
                             "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:q1=\"" + kNamespace +
                             "\" xmlns:other=\"urn:elsewhere\">" + inner + "</root>";
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
  }
  ~Doc() { xmlFreeDoc(doc_); }
  // The first element child of the root.
  xmlNodePtr First() const {
    for (xmlNodePtr n = xmlDocGetRootElement(doc_)->children; n; n = n->next)
      if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
  }

 private:
  xmlDocPtr doc_ = nullptr;
};

// The element a data type writes, as compact text.
std::string Written(const soap::DataType& value, const char* name, const char* prefix = nullptr) {
  UserServiceApiSvc::Register(kNamespace);
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  xmlNodePtr element = value.ToElement(doc, name, prefix);
  xmlDocSetRootElement(doc, element);
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, element, 0, 0);
  std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return text;
}

std::vector<std::string> Children(const std::string& written) {
  std::vector<std::string> out;
  Doc doc(written);
  for (xmlNodePtr n = doc.First()->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) out.push_back(reinterpret_cast<const char*>(n->name));
  return out;
}

template <class T>
std::unique_ptr<T> Read(const std::string& xml) {
  Doc doc(xml);
  return T::FromElement(doc.First());
}

TEST(UserServiceTypes, FieldOrdersFollowTheMessageTables) {
  // Copied from the message tables: each type's elements in writing order.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"UserServiceApiSvc_BaseDataResponse", {"Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_AuthorizedBaseDataResponse", {"SessionId", "Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_AuthorizedGetUserFileData",
       {"ID", "CreateDate", "Status", "Type", "DownloadUrl", "PageUrls", "OpenUrl", "FileGuid", "FileName", "Size"}},
      {"UserServiceApiSvc_AuthorizedGetUserFilesDataResponse",
       {"StorageSizeInMB", "FilesInfo", "Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_IsUniqueDataStruct", {"Login"}},
      {"UserServiceApiSvc_CreateUserDataStruct", {"Login", "Password", "Language", "Source", "OptIn", "Params"}},
      {"UserServiceApiSvc_SignInDataStruct", {"Login", "Password"}},
      {"UserServiceApiSvc_SignOutDataStruct", {"SessionId"}},
      {"UserServiceApiSvc_RecoverPasswordDataStruct", {"Login"}},
      {"UserServiceApiSvc_ChangePasswordDataStruct", {"Password", "NewPassword", "SessionId"}},
      {"UserServiceApiSvc_GetUserFilesDataStruct", {"Language", "SessionId"}},
      {"UserServiceApiSvc_GetUserFileDataStruct", {"SessionId", "ID"}},
      {"UserServiceApiSvc_DeleteUserFileDataStruct", {"ID", "SessionId"}},
      {"UserServiceApiSvc_StorageSizeInfoDataStruct", {"SessionId", "Language"}},
      {"UserServiceApiSvc_RenameUserFileDataStruct", {"ID", "SessionId", "FileName"}},
      {"UserServiceApiSvc_FileHashDataStruct", {"ID", "SessionId"}},
      {"UserServiceApiSvc_GetUserInfoDataStruct", {"SessionId"}},
      {"UserServiceApiSvc_UpdateUserInfoDataStruct", {"SessionId", "FirstName", "LastName", "LanguageISO2"}},
      {"UserServiceApiSvc_GetAccountInfoDataStruct", {"Login"}},
      {"UserServiceApiSvc_GetUserFileDataResponse", {"UserFileInfo", "Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_StorageSizeInfoDataResponse",
       {"StorageSizeInBytes", "UsedStorageSizeInBytes", "Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_FileHashDataResponse", {"FileHash", "Version", "Result", "ResultInfo", "ResultCode"}},
      {"UserServiceApiSvc_GetUserInfoDataResponse",
       {"AccountType", "Email", "FirstName", "LastName", "LanguageISO2", "Version", "Result", "ResultInfo",
        "ResultCode"}},
      {"UserServiceApiSvc_UpdateUserInfoDataResponse",
       {"FirstName", "LastName", "LanguageISO2", "Version", "Result", "ResultInfo", "ResultCode"}},
  };
  for (const auto& [name, elements] : expected) {
    const soap::TypeSpec* spec = UserServiceApiSvcTypes.Find(name);
    ASSERT_NE(spec, nullptr) << name;
    std::vector<std::string> actual;
    for (const auto& f : spec->fields) actual.push_back(f.element);
    EXPECT_EQ(actual, elements) << name;
  }
  // Every operation has its request wrapper (field data) and response
  // wrapper (field named by the result element).
  const char* operations[] = {"IsUniqueStruct", "CreateUserStruct", "SignInStruct", "SignOutStruct",
                              "RecoverPasswordStruct", "ChangePasswordStruct", "GetUserFilesStruct",
                              "GetUserFileInfoStruct", "DeleteUserFileStruct", "StorageSizeInfoStruct",
                              "RenameUserFileStruct", "GetUserFileHashStruct", "GetUserInfoStruct",
                              "UpdateUserInfoStruct", "GetAccountInfo"};
  for (const std::string op : operations) {
    const soap::TypeSpec* request = UserServiceApiSvcTypes.Find("UserServiceApiSvc_" + op);
    const soap::TypeSpec* response = UserServiceApiSvcTypes.Find("UserServiceApiSvc_" + op + "Response");
    ASSERT_TRUE(request && response) << op;
    ASSERT_EQ(request->fields.size(), 1u);
    EXPECT_STREQ(request->fields[0].element, "data");
    ASSERT_EQ(response->fields.size(), 1u);
    EXPECT_EQ(response->fields[0].element, op + "Result");
    EXPECT_EQ(response->fields[0].kind, op == "GetAccountInfo" ? soap::Kind::kString : soap::Kind::kNested);
  }
}

TEST(UserServiceTypes, RequestsWriteTheirSetFieldsInTableOrder) {
  UserServiceApiSvc_CreateUserDataStruct create;
  create.SetParams("p");
  create.SetOptIn(false);
  create.SetLanguage("de");
  create.SetPassword("pw");
  create.SetLogin("a@b.c");
  EXPECT_EQ(Written(create, "data"),
            "<UserServiceApiSvc:data><UserServiceApiSvc:Login>a@b.c</UserServiceApiSvc:Login>"
            "<UserServiceApiSvc:Password>pw</UserServiceApiSvc:Password>"
            "<UserServiceApiSvc:Language>de</UserServiceApiSvc:Language>"
            "<UserServiceApiSvc:OptIn>false</UserServiceApiSvc:OptIn>"
            "<UserServiceApiSvc:Params>p</UserServiceApiSvc:Params></UserServiceApiSvc:data>");
  create.SetSource("menu");
  EXPECT_EQ(Children(Written(create, "data")),
            (std::vector<std::string>{"Login", "Password",
                                      "Language", "Source",
                                      "OptIn", "Params"}));

  UserServiceApiSvc_ChangePasswordDataStruct change;
  change.SetSessionId("s");
  change.SetNewPassword("new");
  change.SetPassword("old");
  EXPECT_EQ(Children(Written(change, "data")),
            (std::vector<std::string>{"Password", "NewPassword",
                                      "SessionId"}));

  // File info writes the session first, deletion the identifier first; an
  // identifier of 0 is set and written.
  UserServiceApiSvc_GetUserFileDataStruct info;
  info.SetID_(0);
  info.SetSessionId("s");
  EXPECT_EQ(Written(info, "data"),
            "<UserServiceApiSvc:data><UserServiceApiSvc:SessionId>s</UserServiceApiSvc:SessionId>"
            "<UserServiceApiSvc:ID>0</UserServiceApiSvc:ID></UserServiceApiSvc:data>");
  UserServiceApiSvc_DeleteUserFileDataStruct del;
  del.SetSessionId("s");
  del.SetID_(2147483647);
  EXPECT_EQ(Written(del, "data"),
            "<UserServiceApiSvc:data><UserServiceApiSvc:ID>2147483647</UserServiceApiSvc:ID>"
            "<UserServiceApiSvc:SessionId>s</UserServiceApiSvc:SessionId></UserServiceApiSvc:data>");
  del.SetID_(std::nullopt);
  EXPECT_EQ(Children(Written(del, "data")), (std::vector<std::string>{"SessionId"}));

  // Nothing set: an empty element; a wrapper without data: no children.
  EXPECT_EQ(Written(UserServiceApiSvc_SignInDataStruct(), "data"), "<UserServiceApiSvc:data/>");
  UserServiceApiSvc_GetUserFileHashStruct wrapper;
  EXPECT_EQ(Written(wrapper, "GetUserFileHashStruct"), "<UserServiceApiSvc:GetUserFileHashStruct/>");
  auto hash = std::make_unique<UserServiceApiSvc_FileHashDataStruct>();
  hash->SetID_(7);
  hash->SetSessionId("s");
  wrapper.Setdata(std::move(hash));
  EXPECT_EQ(Written(wrapper, "GetUserFileHashStruct"),
            "<UserServiceApiSvc:GetUserFileHashStruct><UserServiceApiSvc:data><UserServiceApiSvc:ID>7"
            "</UserServiceApiSvc:ID><UserServiceApiSvc:SessionId>s</UserServiceApiSvc:SessionId>"
            "</UserServiceApiSvc:data></UserServiceApiSvc:GetUserFileHashStruct>");
  // Another prefix names the element alone; the children keep the service's.
  EXPECT_EQ(Written(wrapper, "X", "P").substr(0, 30), "<P:X><UserServiceApiSvc:data><");
  EXPECT_EQ(Written(wrapper, "X", "").substr(0, 22), "<UserServiceApiSvc:X><");
}

TEST(UserServiceTypes, ValuesSurviveWritingAndReading) {
  UserServiceApiSvc_SignInDataStruct sign_in;
  sign_in.SetLogin("a&b<c>d");
  sign_in.SetPassword("&amp;");
  const std::string written = Written(sign_in, "data");
  EXPECT_NE(written.find("a&amp;b&lt;c&gt;d"), std::string::npos);
  auto back = Read<UserServiceApiSvc_SignInDataStruct>(written);
  EXPECT_EQ(back->Login(), "a&b<c>d");
  EXPECT_EQ(back->Password(), "&amp;");
  // The empty text is written as an empty element, which reads as absent.
  sign_in.SetLogin("");
  EXPECT_NE(Written(sign_in, "data").find("<UserServiceApiSvc:Login/>"), std::string::npos);
  EXPECT_FALSE(Read<UserServiceApiSvc_SignInDataStruct>(Written(sign_in, "data"))->Login());

  UserServiceApiSvc_AuthorizedGetUserFileData file;
  file.SetCreateDate(std::chrono::system_clock::from_time_t(1394014951));  // 2014-03-05T10:22:31Z
  file.SetStatus(UserServiceApiSvc_Status_Complete);
  auto pages = std::make_unique<UserServiceApiSvc_ArrayOfString>();
  pages->Add(std::string("p1"));
  pages->Add(std::nullopt);
  pages->Add(std::string("p2"));
  file.SetPageUrls(std::move(pages));
  const std::string file_text = Written(file, "UserFileInfo");
  EXPECT_NE(file_text.find("<UserServiceApiSvc:CreateDate>2014-03-05T10:22:31Z</UserServiceApiSvc:CreateDate>"),
            std::string::npos);
  EXPECT_NE(file_text.find("<UserServiceApiSvc:Status>Complete</UserServiceApiSvc:Status>"), std::string::npos);
  auto file_back = Read<UserServiceApiSvc_AuthorizedGetUserFileData>(file_text);
  EXPECT_EQ(file_back->CreateDate(), file.CreateDate());
  EXPECT_EQ(file_back->Status(), UserServiceApiSvc_Status_Complete);
  ASSERT_TRUE(file_back->PageUrls());
  EXPECT_EQ(file_back->PageUrls()->string(), (std::vector<std::string>{"p1", "p2"}));
  // A status code 0 writes nothing, one out of range an empty element.
  file.SetStatus(UserServiceApiSvc_Status_none);
  EXPECT_EQ(Written(file, "F").find("Status"), std::string::npos);
  file.SetStatus(static_cast<UserServiceApiSvc_Status>(11));
  EXPECT_NE(Written(file, "F").find("<UserServiceApiSvc:Status/>"), std::string::npos);
}

TEST(UserServiceTypes, ReadingFollowsTheLenientRules) {
  struct Case {
    const char* what;
    std::string xml;
    std::function<void(const UserServiceApiSvc_SignInDataStruct&)> check;
  };
  const std::vector<Case> cases = {
      {"any prefix or none", "<d><other:Login>x</other:Login></d>", [](auto& d) { EXPECT_EQ(d.Login(), "x"); }},
      {"last one wins", "<d><Login>first</Login><q1:Login>second</q1:Login></d>",
       [](auto& d) { EXPECT_EQ(d.Login(), "second"); }},
      {"unknown children skipped", "<d><Login>l</Login><Nope>n</Nope><!-- c --><Password>p</Password></d>",
       [](auto& d) {
         EXPECT_EQ(d.Login(), "l");
         EXPECT_EQ(d.Password(), "p");
       }},
      {"a schema type leaves a string absent", "<d><Login xsi:type=\"xsd:string\">x</Login></d>",
       [](auto& d) { EXPECT_FALSE(d.Login()); }},
      {"an unbound type prefix leaves it absent", "<d><Login xsi:type=\"nope:string\">x</Login></d>",
       [](auto& d) { EXPECT_FALSE(d.Login()); }},
      {"entities resolved once", "<d><Login>&amp;amp;&#x20AC;</Login></d>",
       [](auto& d) { EXPECT_EQ(d.Login(), "&amp;\xE2\x82\xAC"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(*Read<UserServiceApiSvc_SignInDataStruct>(c.xml));
  }

  struct Flag {
    const char* text;
    std::optional<bool> value;
  };
  for (const Flag& f : {Flag{"true", true}, Flag{"false", false}, Flag{"1", std::nullopt}, Flag{"True", std::nullopt},
                        Flag{" true", std::nullopt}, Flag{"", std::nullopt}}) {
    EXPECT_EQ(Read<UserServiceApiSvc_BaseDataResponse>(std::string("<r><Result>") + f.text + "</Result></r>")->Result(),
              f.value)
        << f.text;
  }
  struct Number {
    const char* text;
    double value;
  };
  for (const Number& n : {Number{"1", 1}, Number{"12abc", 12}, Number{"", 0}, Number{"abc", 0}, Number{" -2.5e1x", -25},
                          Number{"0x1A", 0}, Number{"5368709120", 5368709120.0}}) {
    EXPECT_EQ(Read<UserServiceApiSvc_BaseDataResponse>(std::string("<r><ResultCode>") + n.text + "</ResultCode></r>")
                  ->ResultCode(),
              n.value)
        << n.text;
  }
  EXPECT_TRUE(std::isinf(*Read<UserServiceApiSvc_BaseDataResponse>("<r><ResultCode>1e400</ResultCode></r>")->ResultCode()));

  struct Status {
    const char* text;
    UserServiceApiSvc_Status code;
  };
  for (const Status& s : {Status{"Complete", UserServiceApiSvc_Status_Complete},
                          Status{"complete", UserServiceApiSvc_Status_none}, Status{"", UserServiceApiSvc_Status_none},
                          Status{"SignatureRequested", UserServiceApiSvc_Status_SignatureRequested}}) {
    EXPECT_EQ(Read<UserServiceApiSvc_AuthorizedGetUserFileData>(std::string("<f><Status>") + s.text + "</Status></f>")
                  ->Status(),
              s.code)
        << s.text;
  }
  EXPECT_EQ(UserServiceApiSvc_Status_enumFromString(nullptr), UserServiceApiSvc_Status_none);
  EXPECT_EQ(UserServiceApiSvc_Status_stringFromEnum(UserServiceApiSvc_Status_InProcess), "InProcess");
  EXPECT_EQ(UserServiceApiSvc_Status_stringFromEnum(static_cast<UserServiceApiSvc_Status>(-1)), "");
}

TEST(UserServiceTypes, DatesReadInTheirZoneOrTheLocalOne) {
  const char* saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  struct Case {
    const char* tz;
    const char* text;
    const char* utc;  // nullptr: absent
  };
  const Case cases[] = {
      {"UTC0", "2014-03-05T10:22:31Z", "2014-03-05T10:22:31Z"},
      {"UTC0", "2014-03-05T10:22:31+02:00", "2014-03-05T08:22:31Z"},
      {"EST5", "2014-03-05T10:22:31+0200", "2014-03-05T08:22:31Z"},
      {"UTC0", "2014-03-05T10:22:31-05", "2014-03-05T15:22:31Z"},
      {"UTC0", "2014-03-05T10:22:31", "2014-03-05T10:22:31Z"},
      {"EST5", "2014-03-05T10:22:31", "2014-03-05T15:22:31Z"},
      {"EST5", "2014-03-05", "2014-03-05T05:00:00Z"},
      {"UTC0", "2014-03-05T10:22:31.75Z", "2014-03-05T10:22:31Z"},
      {"UTC0", "99999-01-01T00:00:00Z", nullptr},
      {"UTC0", "2014-13-05", nullptr},
      {"UTC0", "yesterday", nullptr},
      {"UTC0", "", nullptr},
      {"UTC0", "2014-03-05T10:22:31Zjunk", nullptr},
  };
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    const auto file = Read<UserServiceApiSvc_AuthorizedGetUserFileData>(std::string("<f><CreateDate>") + c.text +
                                                                         "</CreateDate></f>");
    if (!c.utc) {
      EXPECT_FALSE(file->CreateDate()) << c.text;
      continue;
    }
    ASSERT_TRUE(file->CreateDate()) << c.text;
    EXPECT_EQ(soap::DateText(*file->CreateDate()), c.utc) << c.tz << " " << c.text;
  }
  if (saved) ::setenv("TZ", restore.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(UserServiceTypes, ResultsReadInAnyOrderAndNestedTypesByName) {
  auto sign_in = Read<UserServiceApiSvc_SignInStructResponse>(
      "<SignInStructResponse><SignInStructResult><ResultCode>0</ResultCode><x/><Version>1</Version>"
      "<SessionId>s1</SessionId><ResultInfo>ok</ResultInfo><Result>true</Result></SignInStructResult>"
      "</SignInStructResponse>");
  ASSERT_TRUE(sign_in->SignInStructResult());
  const auto* r = sign_in->SignInStructResult();
  EXPECT_EQ(r->SessionId(), "s1");
  EXPECT_EQ(r->Version(), "1");
  EXPECT_EQ(r->Result(), true);
  EXPECT_EQ(r->ResultInfo(), "ok");
  EXPECT_EQ(r->ResultCode(), 0);
  EXPECT_FALSE(Read<UserServiceApiSvc_SignInStructResponse>(
                   "<x><SignInStructResult><ResultCode>0</ResultCode></SignInStructResult></x>")
                   ->SignInStructResult()
                   ->SessionId());
  EXPECT_FALSE(Read<UserServiceApiSvc_IsUniqueStructResponse>("<x><Other/></x>")->IsUniqueStructResult());

  // An empty FilesInfo is a present, empty list; none leaves it absent. Items
  // may name their type; an empty nested element is present with no fields.
  auto files = Read<UserServiceApiSvc_AuthorizedGetUserFilesDataResponse>(
      "<r><FilesInfo><AuthorizedGetUserFileData xsi:type=\"q1:AuthorizedGetUserFileData\"><ID>4</ID>"
      "</AuthorizedGetUserFileData><AuthorizedGetUserFileData xsi:type=\"q1:ArrayOfString\"><ID>5</ID>"
      "</AuthorizedGetUserFileData><AuthorizedGetUserFileData/><Other/></FilesInfo></r>");
  ASSERT_TRUE(files->FilesInfo());
  const auto items = files->FilesInfo()->AuthorizedGetUserFileData();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->ID_(), 4);
  EXPECT_FALSE(items[1]->ID_());
  EXPECT_EQ(Read<UserServiceApiSvc_AuthorizedGetUserFilesDataResponse>("<r><FilesInfo/></r>")
                ->FilesInfo()
                ->AuthorizedGetUserFileData()
                .size(),
            0u);
  EXPECT_FALSE(Read<UserServiceApiSvc_AuthorizedGetUserFilesDataResponse>("<r/>")->FilesInfo());
  EXPECT_EQ(Read<UserServiceApiSvc_AuthorizedGetUserFileData>("<f><PageUrls><string/><string>a</string>"
                                                              "<string>b</string></PageUrls></f>")
                ->PageUrls()
                ->string(),
            (std::vector<std::string>{"a", "b"}));

  // The account information is a string; the results of deletion and
  // renaming are base results; storage sizes beyond 32 bits stay exact.
  EXPECT_EQ(Read<UserServiceApiSvc_GetAccountInfoResponse>("<r><GetAccountInfoResult>abc</GetAccountInfoResult></r>")
                ->GetAccountInfoResult(),
            "abc");
  EXPECT_FALSE(Read<UserServiceApiSvc_GetAccountInfoResponse>("<r><GetAccountInfoResult/></r>")->GetAccountInfoResult());
  auto renamed = Read<UserServiceApiSvc_RenameUserFileStructResponse>(
      "<r><RenameUserFileStructResult><ResultCode>6</ResultCode><FileName>x</FileName></RenameUserFileStructResult></r>");
  EXPECT_EQ(renamed->RenameUserFileStructResult()->ResultCode(), 6);
  auto size = Read<UserServiceApiSvc_StorageSizeInfoStructResponse>(
      "<r><StorageSizeInfoStructResult><StorageSizeInBytes>5368709120</StorageSizeInBytes>"
      "</StorageSizeInfoStructResult></r>");
  EXPECT_EQ(static_cast<int64_t>(*size->StorageSizeInfoStructResult()->StorageSizeInBytes()), int64_t{5} << 30);
  // A result that names another record in its type attribute is left absent.
  EXPECT_FALSE(Read<UserServiceApiSvc_GetUserFileHashStructResponse>(
                   "<r><GetUserFileHashStructResult xsi:type=\"q1:BaseDataResponse\"><FileHash>h</FileHash>"
                   "</GetUserFileHashStructResult></r>")
                   ->GetUserFileHashStructResult());
  EXPECT_EQ(Read<UserServiceApiSvc_GetUserFileHashStructResponse>(
                "<r><GetUserFileHashStructResult xsi:type=\"UserServiceApiSvc_FileHashDataResponse\"><FileHash>h"
                "</FileHash></GetUserFileHashStructResult></r>")
                ->GetUserFileHashStructResult()
                ->FileHash(),
            "h");
}

}  // namespace
