// A program of its own: the document model is started over a resources
// folder without the empty-document template.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "Document.h"
#include "ZUVI/TableClient.h"

namespace fs = std::filesystem;

// The library starts over a Core folder that holds nothing, so the failure comes from making the
// document and not from PDInit. Only the change of the index is checked, not its absolute value.
TEST(NewDocumentsWithoutTemplate, FailWithTheModelsCodeAndStillCount) {
  // mkdtemp replaces the X characters in place, so the path is built from the pattern only after
  // that call.
  std::string pattern = (fs::temp_directory_path() / "model-logic-notemplate-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path work(pattern);
  fs::create_directories(work / "Core");
  // These strings have names because init stores bare pointers into them, which must stay valid
  // through PDInit.
  const std::wstring resources = (work / "Core").wstring(), temp = (work / "temp").wstring(),
                     user = (work / "user").wstring();
  const _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  ASSERT_TRUE(g_DocmodelHFT);
  ASSERT_EQ(ZUVI_DOC(PDInit)(&init), PDResultOK);
  const uint32_t before = model_logic::BLDocument_GetNewDocsIndex();
  int code = 0;
  std::wstring message;
  std::string function;
  try {
    model_logic::BLDocument_New(1, true, true);
  } catch (const ServiceObjectException& e) {
    code = e.GetCode();
    message = e.GetMessage();
    function = e.GetFunction();
  }
  EXPECT_EQ(code, 0x20007);
  EXPECT_EQ(message, L"Failed to create a document");
  EXPECT_EQ(function, "BLDocumentImpl");
  EXPECT_EQ(model_logic::BLDocument_GetNewDocsIndex(), before + 1) << "the title was made first";
  std::error_code ec;
  fs::remove_all(work, ec);
}

// LeakSanitizer finds this hook by its name, hence the C linkage and visibility.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
