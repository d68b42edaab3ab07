// The conversion server's answers read into records: lenient fields, the
// status table, the upload answer and the table of extensions, with the
// failures a broken answer gives.
#include <gtest/gtest.h>

#include <stdexcept>

#include "convert-service/ConvertServerAnswers.h"
#include "convert-service/ConvertService.h"
#include "online-services/Exception.h"

namespace {

using OnlineServicesNS::OnlineConvertServiceImpl;
using online_services::ConnectionException;
using EStatus = OnlineConvertServiceImpl::EStatus;

// Wraps the given parts in the ServiceResult root that the parsers require. The default head makes
// the answer a success; a test passes its own head to vary the outer Result alone.
std::string Status(const std::string& fileInfo, const std::string& head = "<Result>true</Result>") {
  return "<ServiceResult>" + head + fileInfo + "</ServiceResult>";
}

TEST(ConvertAnswers, StatusTextsMapExactly) {
  // The match is case-sensitive, and an unknown text gives the same value as the text "None", so a
  // caller cannot tell the two apart.
  const std::pair<const wchar_t*, EStatus::Type> cases[] = {
      {L"None", EStatus::None},         {L"InProcess", EStatus::InProcess}, {L"Complete", EStatus::Complete},
      {L"Error", EStatus::Error},       {L"Deleted", EStatus::Deleted},     {L"NotStarted", EStatus::NotStarted},
      {L"complete", EStatus::None},     {L"COMPLETE", EStatus::None},       {L"Done", EStatus::None},
      {L"", EStatus::None},
  };
  // The enum value is printed on a failure because the wide text would not be readable there.
  for (const auto& [text, type] : cases) EXPECT_EQ(EStatus::FromString(text), type) << static_cast<int>(type);
}

TEST(ConvertAnswers, StatusAnswerFillsTheRecordAndTheDownloadAddress) {
  OnlineConvertServiceImpl service;
  // Result, ResultCode and ResultInfo occur both in the root and in ConvertFileInfo, with
  // different values (-7 outside, 3 inside), so a parser that mixed up the two levels would fail.
  // The bytes c3 a9 are one UTF-8 character and must arrive as the single wide character U+00E9.
  const auto full = service._ParseConvertServerResponseResult(Status(
      "<ResultCode>-7</ResultCode><ResultInfo>caf\xc3\xa9</ResultInfo><ConvertFileInfo><Result>true</Result>"
      "<ResultCode>3</ResultCode><ID>12</ID><CreateDate>2026-12-31</CreateDate><Status>Complete</Status>"
      "<ResultInfo>done</ResultInfo><FileGuid>g-1</FileGuid><FileName>a.pdf</FileName>"
      "<DownloadUrl>https://127.0.0.1/d/1</DownloadUrl></ConvertFileInfo>"));
  EXPECT_TRUE(full.result);
  EXPECT_EQ(full.resultCode, -7);
  EXPECT_EQ(full.resultInfo, L"caf\u00e9");
  EXPECT_TRUE(full.convertFileInfo.result);
  EXPECT_EQ(full.convertFileInfo.resultCode, 3);
  EXPECT_EQ(full.convertFileInfo.id, 12);
  EXPECT_EQ(full.convertFileInfo.createDate, L"2026-12-31");
  EXPECT_EQ(full.convertFileInfo.status, EStatus::Complete);
  EXPECT_EQ(full.convertFileInfo.resultInfo, L"done");
  EXPECT_EQ(full.convertFileInfo.fileGuid, L"g-1");
  EXPECT_EQ(full.convertFileInfo.fileName, L"a.pdf");
  // The download address is no field of the returned record; the parser leaves it on the service
  // object, which is why the same object is used again below.
  EXPECT_EQ(service.DownloadUrl(), "https://127.0.0.1/d/1");

  // A later answer without an address, or with an empty one, keeps it.
  for (const char* info : {"<ConvertFileInfo><Status>InProcess</Status></ConvertFileInfo>",
                           "<ConvertFileInfo><DownloadUrl></DownloadUrl></ConvertFileInfo>", ""}) {
    const auto later = service._ParseConvertServerResponseResult(Status(info, "<Result>True</Result>"));
    // "True" with a capital is not "true", so the outer result reads as false without an error.
    EXPECT_FALSE(later.result);
    EXPECT_EQ(service.DownloadUrl(), "https://127.0.0.1/d/1") << info;
  }
  // An element that is present but empty counts as 0, unlike a text that is not a number, which
  // throws. The missing ConvertFileInfo leaves its record at the defaults.
  const auto empty = service._ParseConvertServerResponseResult("<ServiceResult><ResultCode/></ServiceResult>");
  EXPECT_EQ(empty.resultCode, 0);
  EXPECT_EQ(empty.convertFileInfo.status, EStatus::None);
  EXPECT_TRUE(empty.convertFileInfo.fileGuid.empty());
}

TEST(ConvertAnswers, UploadAnswer) {
  OnlineConvertServiceImpl service;
  const auto upload = service._ParseUploadServerResponse(
      "<ServiceResult><Result>true</Result><ResultCode>5</ResultCode><FileGuid>abc</FileGuid>"
      "<ResultInfo>stored</ResultInfo></ServiceResult>");
  EXPECT_TRUE(upload.result);
  EXPECT_EQ(upload.resultCode, 5);
  EXPECT_EQ(upload.fileGuid, L"abc");
  EXPECT_EQ(upload.resultInfo, L"stored");
  // A missing Result means false, so an answer that says nothing about success is not taken for
  // one.
  const auto bare = service._ParseUploadServerResponse("<ServiceResult><FileGuid/></ServiceResult>");
  EXPECT_FALSE(bare.result);
  EXPECT_TRUE(bare.fileGuid.empty());
}

TEST(ConvertAnswers, BrokenAnswersThrowWhatTheCallerExpects) {
  OnlineConvertServiceImpl service;
  // The exception is caught by hand because its fields are checked as well as its type.
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    service._ParseUploadServerResponse("<ServiceResult><Result>true");
    ADD_FAILURE() << "unfinished XML was read";
  } catch (const ConnectionException& e) {
    EXPECT_EQ(e.GetErrorType(), ConnectionException::Response);
    // A parser failure carries a non-zero error, while well-formed XML with the wrong root, tested
    // next, carries 0. The pair lets a caller tell the two apart although both have the type
    // Response.
    EXPECT_NE(e.GetError(), 0);
    EXPECT_FALSE(e.GetErrorMessage().empty());
  }
  try {
    service._ParseConvertServerResponseResult("<Answer><Result>true</Result></Answer>");
    ADD_FAILURE() << "an answer without ServiceResult was read";
  } catch (const ConnectionException& e) {
    EXPECT_EQ(e.GetErrorType(), ConnectionException::Response);
    EXPECT_EQ(e.GetError(), 0);
    EXPECT_EQ(e.GetErrorMessage(), L"Node 'ServiceResult' not found");
  }
  // The whole text has to be a number: "12abc" and "1.5" begin with valid digits, and a plain
  // std::stoi would accept them as 12 and 1.
  for (const char* code : {"x", "12abc", "1.5"})
    EXPECT_THROW(service._ParseUploadServerResponse(std::string("<ServiceResult><ResultCode>") + code +
                                                    "</ResultCode></ServiceResult>"),
                 std::invalid_argument)
        << code;
  // 99999999999 is made of digits but exceeds the 32-bit maximum of 2147483647, so the error is
  // out_of_range and not invalid_argument.
  EXPECT_THROW(service._ParseConvertServerResponseResult(Status("<ConvertFileInfo><ID>99999999999</ID>"
                                                                "</ConvertFileInfo>")),
               std::out_of_range);
}

TEST(ConvertAnswers, BadInputIsReadWithoutHarm) {
  OnlineConvertServiceImpl service;
  // 1 << 20 is 1048576 characters, which must come back without being cut.
  const std::string big(1 << 20, 'r');
  EXPECT_EQ(service._ParseUploadServerResponse("<ServiceResult><ResultInfo>" + big + "</ResultInfo></ServiceResult>")
                .resultInfo.size(),
            big.size());
  // Broken UTF-8 inside a text: the parser takes the bytes, the reader
  // replaces each broken sequence.
  const auto broken = service._ParseUploadServerResponse(
      "<ServiceResult><ResultInfo>a\xff\xfe" "b\xc3</ResultInfo></ServiceResult>");
  // Three replacements are expected: ff and fe can never occur in UTF-8 and count one each, and c3
  // starts a two-byte sequence that has no second byte. The literal is split before "b" because b
  // is a hex digit and would otherwise extend the escape.
  EXPECT_EQ(broken.resultInfo, L"a\ufffd\ufffdb\ufffd");
  // A NUL ends the document early: it is not well-formed any more.
  const std::string withNul("<ServiceResult><ResultInfo>a\0b</ResultInfo></ServiceResult>", 58);
  EXPECT_THROW(service._ParseUploadServerResponse(withNul), ConnectionException);
}

TEST(ConvertAnswers, ExtensionTableInDocumentOrder) {
  OnlineConvertServiceImpl service;
  // The first entry mixes upper-case extensions with the largest 64-bit size; the second has
  // neither To nor MaxSize.
  const auto table = service._ParseConvertServerExtensionSettingsResponseResult(
      "<ServiceResult><Result>true</Result><ResultCode>1</ResultCode><ResultInfo>i</ResultInfo>"
      "<ExtensionInfo To='.PDF'><From MaxSize='18446744073709551615'><Extension>.DOC</Extension></From>"
      "<From MaxSize='10'><Extension>.rtf</Extension></From></ExtensionInfo>"
      "<ExtensionInfo><From><Extension></Extension></From></ExtensionInfo></ServiceResult>");
  EXPECT_TRUE(table.result);
  EXPECT_EQ(table.resultCode, 1);
  ASSERT_EQ(table.extensionInfos.size(), 2u);
  const auto& first = *table.extensionInfos.front();
  // Extensions are stored in lower case (".PDF" becomes ".pdf"), so lookups can compare lower-case
  // text directly.
  EXPECT_EQ(first.to, L".pdf");
  ASSERT_EQ(first.from.size(), 2u);
  EXPECT_EQ(first.from.front()->extension, L".doc");
  EXPECT_EQ(first.from.front()->maxSize, UINT64_MAX);
  EXPECT_EQ(first.from.back()->maxSize, 10u);
  const auto& second = *table.extensionInfos.back();
  EXPECT_TRUE(second.to.empty());
  ASSERT_EQ(second.from.size(), 1u);
  // A missing MaxSize reads as 0 and raises nothing, in contrast to the malformed values below.
  EXPECT_EQ(second.from.front()->maxSize, 0u);

  // "-1" needs its own check in the parser, since std::stoull accepts a minus sign and wraps to a
  // huge value, which would turn a bad entry into almost no limit. "12 " shows that even a
  // trailing blank is refused.
  for (const char* size : {"lots", "-1", "1e99", "12 "}) {
    EXPECT_THROW(service._ParseConvertServerExtensionSettingsResponseResult(
                     std::string("<ServiceResult><ExtensionInfo To='.pdf'><From MaxSize='") + size +
                     "'/></ExtensionInfo></ServiceResult>"),
                 std::invalid_argument)
        << size;
  }
  // This is UINT64_MAX plus one, the smallest value that no longer fits.
  EXPECT_THROW(service._ParseConvertServerExtensionSettingsResponseResult(
                   "<ServiceResult><ExtensionInfo To='.pdf'><From MaxSize='18446744073709551616'/>"
                   "</ExtensionInfo></ServiceResult>"),
               std::out_of_range);
}

// Searches siblings and their children depth first and returns the first match in document order,
// or null. libxml2 keeps the prefix out of node->name, so "ConvertStatus" also finds
// ConvertService:ConvertStatus.
xmlNodePtr FindElement(xmlNodePtr node, const std::string& name) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name == reinterpret_cast<const char*>(node->name)) return node;
    if (xmlNodePtr inner = FindElement(node->children, name)) return inner;
  }
  return nullptr;
}

TEST(ConvertMessages, RequestCarriesTheDocumentAsText) {
  // The registration holds for the whole process and the first one wins, so tests that share a
  // process have to agree on this namespace.
  ConvertService::Register("urn:orlo-test:services/");
  auto request = std::make_shared<ConvertService_ConvertStatus>();
  auto parameter = std::make_unique<ConvertService_WebParameter>();
  parameter->SetData("<ServiceRequest><FileGuid>a&b</FileGuid></ServiceRequest>");
  request->Setparam(std::move(parameter));
  EXPECT_EQ(request->NamespacePrefix(), "ConvertService");
  // The test asks this binding for its envelope and makes no service call, so nothing has to
  // listen at the address.
  const auto binding = std::make_shared<ConvertServiceSoapBinding>("http://127.0.0.1:1/x");
  const std::string envelope = binding->Envelope({}, {{"ConvertStatus", request}});
  EXPECT_NE(envelope.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
  // The inner document must be escaped exactly once, as text: "<" becomes "&lt;" and "&" becomes
  // "&amp;". Inserted as real elements, it would not be read back into the Data slot as a string.
  EXPECT_NE(envelope.find("&lt;ServiceRequest&gt;&lt;FileGuid&gt;a&amp;b&lt;/FileGuid&gt;&lt;/ServiceRequest&gt;</ConvertService:Data>"), std::string::npos)
      << envelope;

  // The answer's document comes back exactly as the service wrote it.
  xmlDocPtr doc = xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), nullptr, nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr node = FindElement(xmlDocGetRootElement(doc), "ConvertStatus");
  ASSERT_NE(node, nullptr);
  const auto read = ConvertService_ConvertStatus::FromElement(node);
  // Both the nested object and its text may be absent, so they are tested before the dereference
  // below.
  ASSERT_TRUE(read->param() && read->param()->Data());
  EXPECT_EQ(*read->param()->Data(), "<ServiceRequest><FileGuid>a&b</FileGuid></ServiceRequest>");
  // The document owns the node passed to FromElement, so it is freed after the last use of that
  // node.
  xmlFreeDoc(doc);
}

}  // namespace
