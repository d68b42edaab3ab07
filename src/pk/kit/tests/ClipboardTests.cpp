// The pasteboard on the desktop clipboard (Qt's offscreen clipboard here),
// reached through the desktop hub's clipboard objects as every module
// reaches it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <string>

#include "pk/Clipboard.h"
#include "ClipboardTestSupport.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support/HostServices.h"

namespace {

using pk::test::Ptr;

// Status the size query gives when there is content to copy: a null buffer of length 0 is too
// short for it, so this value is the expected answer to the first of the two calls.
constexpr unsigned long kBufferTooSmall = 10;

using pk::test::NewClipboard;

// Reads a format with two calls: the first passes no buffer and learns the size, the second fills
// a string of that size. Content of zero length comes back as "<absent>" too, so a caller can't
// tell it from a missing format.
std::string Read(SLClipboard* c, uint32_t format) {
  unsigned long needed = 0;
  // Absent reads as nothing to copy.
  if (c->GetData(format, nullptr, 0, &needed) != kBufferTooSmall || needed == 0) return "<absent>";
  std::string bytes(needed, '\0');
  EXPECT_EQ(c->GetData(format, bytes.data(), needed, &needed), 0);
  // The second call writes needed again, so the result takes the length that call reports.
  bytes.resize(needed);
  return bytes;
}

// A 3 × 2 image with one half transparent pixel at (1, 1), so a clipboard path that dropped the
// alpha or encoded the image anew would show. ARGB32 is not premultiplied, which lets 255, 0, 0,
// 128 come back exactly.
std::string SmallPng() {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(0x8C, 0x92, 0x9B));
  image.setPixelColor(1, 1, QColor(255, 0, 0, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class DesktopClipboard : public ::testing::Test {
 protected:
  // The platform is chosen before anything touches the clipboard, and a failed assertion here
  // keeps the test body from running without one.
  void SetUp() override {
    pk::test::UseOffscreenPlatform();
    ASSERT_TRUE(pk::DesktopClipboardInstalled());
    clipboard = NewClipboard();
  }
  QClipboard* Desktop() { return QGuiApplication::clipboard(); }
  Ptr<SLClipboard> clipboard;
};

TEST_F(DesktopClipboard, ContentRoundTripsAndTheDesktopSeesItsOwnNames) {
  // Text outside the basic plane.
  const std::wstring text = std::wstring(1, wchar_t(0x1D11E)) + L" clef, " + std::wstring(1, wchar_t(0x65E5));
  // wchar_t has 32 bits on Linux, so the clef is one element here and size() is 9: two single
  // characters and the seven of " clef, ".
  ASSERT_EQ(clipboard->PutUnicodeText(text.data(), text.size()), 0);
  EXPECT_EQ(Desktop()->text().toStdU32String(), U"\U0001D11E clef, \u65E5");
  EXPECT_TRUE(Desktop()->mimeData()->hasFormat("text/plain;charset=utf-8"));
  unsigned long needed = 0;
  ASSERT_EQ(clipboard->GetUnicodeText(nullptr, 0, &needed), kBufferTooSmall);
  std::wstring back(needed, L'\0');
  ASSERT_EQ(clipboard->GetUnicodeText(back.data(), needed, &needed), 0);
  // back still has the length from the size query, so equality also shows that needed counts wide
  // characters, without a terminator.
  EXPECT_EQ(back, text);

  // Private bytes under their own name.
  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  ASSERT_EQ(clipboard->RegisterFormat(annot), 0);
  // The explicit 12 keeps the zero bytes at both ends: 3 leading bytes, 8 characters and the
  // closing zero. Built from the literal alone, the string would be empty.
  const std::string bytes("\x00\x01\xFF private\x00", 12);
  ASSERT_EQ(clipboard->PutData(annot, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(Desktop()->mimeData()->data("EditCoreAnnotData").toStdString(), bytes);
  EXPECT_EQ(Read(clipboard.get(), annot), bytes);
  bool can = false;
  // Putting the private bytes replaced the text put earlier, so text can no longer be pasted.
  ASSERT_EQ(clipboard->CanPaste(SL::AtomOf(kPasteboardTextType), &can), 0);
  EXPECT_FALSE(can);

  // A bitmap as image/png.
  const uint32_t bitmap = SL::AtomOf(kPasteboardBitmapType);
  ASSERT_EQ(clipboard->RegisterFormat(bitmap), 0);
  const std::string png = SmallPng();
  ASSERT_EQ(clipboard->PutData(bitmap, png.data(), png.size()), 0);
  EXPECT_EQ(Desktop()->mimeData()->data("image/png").toStdString(), png);
  EXPECT_EQ(Read(clipboard.get(), bitmap), png);
  const QImage decoded = QImage::fromData(QByteArray::fromStdString(Read(clipboard.get(), bitmap)), "PNG");
  EXPECT_EQ(decoded.pixelColor(1, 1), QColor(255, 0, 0, 128));

  // What another program puts reads back; emptied, nothing is there.
  Desktop()->setText(QString::fromUtf8("from elsewhere"));
  ASSERT_EQ(clipboard->GetUnicodeText(nullptr, 0, &needed), kBufferTooSmall);
  EXPECT_EQ(needed, 14u);
  Desktop()->clear();
  EXPECT_EQ(Read(clipboard.get(), annot), "<absent>");
}

// A size query pins the content it measured until the data call that follows it. Both halves
// change the desktop between the two calls and expect the old content, complete.
TEST_F(DesktopClipboard, AChangeBetweenTheSizeAndTheDataCallNeverMixesContents) {
  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  ASSERT_EQ(clipboard->RegisterFormat(annot), 0);
  const std::string first(64, 'a');
  ASSERT_EQ(clipboard->PutData(annot, first.data(), first.size()), 0);
  unsigned long needed = 0;
  ASSERT_EQ(clipboard->GetData(annot, nullptr, 0, &needed), kBufferTooSmall);
  ASSERT_EQ(needed, 64u);
  // The desktop changes to a content of the same size in between.
  auto* other = new QMimeData();
  other->setData("EditCoreAnnotData", QByteArray(64, 'b'));
  // The desktop clipboard takes ownership of other, so nothing deletes it here.
  Desktop()->setMimeData(other);
  std::string got(needed, '\0');
  ASSERT_EQ(clipboard->GetData(annot, got.data(), needed, &needed), 0);
  EXPECT_EQ(got, first);
  // The next read sees the new content whole.
  EXPECT_EQ(Read(clipboard.get(), annot), std::string(64, 'b'));

  // Text likewise, the new content being longer.
  ASSERT_EQ(clipboard->PutUnicodeText(L"short", 5), 0);
  ASSERT_EQ(clipboard->GetUnicodeText(nullptr, 0, &needed), kBufferTooSmall);
  Desktop()->setText(QString::fromUtf8("a much longer text"));
  std::wstring text(needed, L'\0');
  // The buffer holds 5 characters and the new text has 18, so success here means the pinned text
  // was served.
  ASSERT_EQ(clipboard->GetUnicodeText(text.data(), needed, &needed), 0);
  EXPECT_EQ(text, L"short");
}

TEST_F(DesktopClipboard, ADesktopChangeFiresOnUpdated) {
  int updates = 0;
  auto subscription = clipboard->SubscribeEvent_OnUpdated([&] { ++updates; });
  Desktop()->setText(QString::fromUtf8("changed"));
  pk::test::RunUntilIdle();
  // One change may be announced more than once, so the count has only a lower bound.
  EXPECT_GE(updates, 1);
  const int before = updates;
  // A clipboard object gone hears nothing more, and nothing breaks.
  subscription.reset();
  clipboard.reset();
  Desktop()->setText(QString::fromUtf8("again"));
  pk::test::RunUntilIdle();
  EXPECT_EQ(updates, before);
}

TEST_F(DesktopClipboard, AnItemAbove256MiBIsAbsent) {
  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  ASSERT_EQ(clipboard->RegisterFormat(annot), 0);
  auto* huge = new QMimeData();
  // 256 << 20 is 268435456, so the item is one byte over the limit.
  huge->setData("EditCoreAnnotData", QByteArray(int((256 << 20) + 1), 'h'));
  Desktop()->setMimeData(huge);
  EXPECT_EQ(Read(clipboard.get(), annot), "<absent>");
  auto* fits = new QMimeData();
  fits->setData("EditCoreAnnotData", QByteArray(16, 'f'));
  Desktop()->setMimeData(fits);
  // Refusing the huge item leaves no lasting state: the next small one reads normally.
  EXPECT_EQ(Read(clipboard.get(), annot), std::string(16, 'f'));
}

}  // namespace
