#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "support-proxy/Clipboard.h"
#include "support-proxy/atoms.h"

namespace {

uint32_t Atom(const char* s) {
  uint32_t a = 0xFFFFFFFFu;
  SLGetAtomFromString(s, &a);
  return a;
}

struct Module {
  // Kept mapped: the shared manager runs code of the module that made it,
  // as every module-made shared object does, so its maker must outlive it.
  explicit Module(const char* name) {
    handle = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name).c_str(),
                    RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  ~Module() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F Proc(const char* n) {
    return reinterpret_cast<F>(dlsym(handle, n));
  }
  void* handle;
};

TEST(ClipboardClient, TextRoundTripAndItsErrors) {
  Clipboard clipboard;
  clipboard.PutUnicodeText(L"abc");
  EXPECT_EQ(clipboard.GetUnicodeText(), L"abc");
  // An empty text changes nothing.
  clipboard.PutUnicodeText(L"");
  EXPECT_EQ(clipboard.GetUnicodeText(), L"abc");
  const std::wstring outside = std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"!";
  clipboard.PutUnicodeText(outside);
  EXPECT_EQ(clipboard.GetUnicodeText(), outside);
  clipboard.Clear();
  try {
    clipboard.GetUnicodeText();
    ADD_FAILURE();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 8);
  }
}

TEST(ClipboardClient, FormatsDataAndBitmaps) {
  Clipboard clipboard;
  const uint32_t pdf = Atom("EditCorePDFData");
  EXPECT_FALSE(clipboard.CanPaste(Atom("NeverRegisteredFormat")));
  clipboard.RegisterFormat(pdf);
  EXPECT_THROW(clipboard.RegisterFormat(pdf), ServiceObjectException);
  EXPECT_EQ(clipboard.GetData(pdf), "");
  EXPECT_EQ(clipboard.PutData(pdf, std::string("%PDF\0x", 6)), 0);
  EXPECT_TRUE(clipboard.CanPaste(pdf));
  EXPECT_EQ(clipboard.GetData(pdf), std::string("%PDF\0x", 6));
  clipboard.PutBitmap({});
  EXPECT_FALSE(clipboard.GetBitmap());
  EXPECT_EQ(clipboard.GetData(pdf), std::string("%PDF\0x", 6));  // the bitmap changed nothing
  int calls = 0;
  auto connection = clipboard.AttachEventsListener([&] { ++calls; });
  EXPECT_TRUE(connection.connected());
  EXPECT_EQ(calls, 0);  // the service never reports updates
}

TEST(ClipboardClient, EveryModuleSharesOneManager) {
  Module a("clipboard-user-a.so"), b("clipboard-user-b.so");
  ASSERT_TRUE(a.handle && b.handle);
  auto manager_a = a.Proc<void* (*)()>("clip_manager");
  auto manager_b = b.Proc<void* (*)()>("clip_manager");
  EXPECT_EQ(manager_a(), manager_b());
  EXPECT_EQ(manager_a(), static_cast<void*>(&ClipboardManager::Instance()));
  const uint32_t annot = Atom("EditCoreAnnotData");
  EXPECT_EQ(a.Proc<int (*)(unsigned)>("clip_register")(annot), 0);
  // Registered in one module, known in the other.
  EXPECT_EQ(b.Proc<int (*)(unsigned)>("clip_register")(annot), 12);
  EXPECT_EQ(b.Proc<int (*)(unsigned, const char*)>("clip_put")(annot, "shared bytes"), 0);
  EXPECT_STREQ(a.Proc<const char* (*)(unsigned)>("clip_get")(annot), "shared bytes");
}

}  // namespace
