/*
 * Connects the host's pasteboard service to Qt's clipboard, translating pasteboard type names into
 * MIME names on the way. Each back end call runs on the main thread and brings its result back
 * through a captured local, which works because the caller waits. Change notices travel the other
 * way, from dataChanged to NotifyPasteboardChanged. Installing and removing pair up through
 * gInstalled and gChanged, and installing needs an existing QGuiApplication.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include "pasteboard-backend/PasteboardBackEnd.h"
#include "pk/Clipboard.h"
#include "pk/RunLoop.h"

namespace pk {

namespace {

constexpr const char* kTextType = "public.utf8-plain-text";
constexpr const char* kBitmapType = "Bitmap";
constexpr const char* kTextMime = "text/plain;charset=utf-8";
constexpr const char* kPngMime = "image/png";

// The desktop's name for a pasteboard type.
QString MimeFor(const std::string& type) {
  if (type == kTextType) return QString::fromLatin1(kTextMime);
  if (type == kBitmapType) return QString::fromLatin1(kPngMime);
  return QString::fromStdString(type);
}

// Qt's clipboard belongs to the main thread: calls from elsewhere wait
// for it there.
class DesktopPasteboard : public HostServices::PasteboardBackEnd {
 public:
  void Write(const std::vector<Item>& items) override {
    RunOnMainThread([&] {
      QClipboard* board = QGuiApplication::clipboard();
      if (!board) return;
      if (items.empty()) {
        board->clear();
        return;
      }
      auto* data = new QMimeData();
      // The desktop offers one content: the first item that has a type wins.
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // Later items are written first and earlier ones overwrite them: if items 0 and 1 both
        // hold text, item 0's text stays.
        for (const auto& [type, bytes] : *it) {
          const QByteArray b = QByteArray::fromStdString(bytes);
          if (type == kTextType) data->setText(QString::fromUtf8(b));
          data->setData(MimeFor(type), b);
        }
      }
      // The clipboard takes ownership of the QMimeData, so it is not deleted here.
      board->setMimeData(data);
    });
  }

  std::optional<std::string> Read(const std::string& type) override {
    std::optional<std::string> out;
    RunOnMainThread([&] {
      const QMimeData* data = Current();
      if (!data) return;
      QByteArray bytes;
      if (type == kTextType) {
        if (!data->hasText() && !data->hasFormat(MimeFor(type))) return;
        // The exact MIME bytes come first; otherwise Qt's decoded text is turned back into UTF-8.
        bytes = data->hasFormat(MimeFor(type)) ? data->data(MimeFor(type)) : data->text().toUtf8();
      } else {
        if (!data->hasFormat(MimeFor(type))) return;
        bytes = data->data(MimeFor(type));
      }
      // An item too large to hold is as good as absent.
      if (size_t(bytes.size()) > HostServices::kMaxPasteboardItemBytes) return;
      out = bytes.toStdString();
    });
    return out;
  }

  bool Has(const std::string& type) override {
    bool has = false;
    RunOnMainThread([&] {
      const QMimeData* data = Current();
      if (!data) return;
      // Plain text counts under either test, matching what Read accepts.
      has = data->hasFormat(MimeFor(type)) || (type == kTextType && data->hasText());
    });
    return has;
  }

  bool OwnsContent() override {
    bool owns = false;
    RunOnMainThread([&] {
      QClipboard* board = QGuiApplication::clipboard();
      owns = board && board->ownsClipboard();
    });
    return owns;
  }

 private:
  static const QMimeData* Current() {
    QClipboard* board = QGuiApplication::clipboard();
    return board ? board->mimeData() : nullptr;
  }
};

QMetaObject::Connection gChanged;
bool gInstalled = false;

}  // namespace

void InstallDesktopClipboard() {
  // A second call does nothing, and neither does one under an application object without a GUI.
  if (gInstalled || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return;
  gInstalled = true;
  HostServices::InstallPasteboardBackEnd(std::make_shared<DesktopPasteboard>());
  gChanged = QObject::connect(board, &QClipboard::dataChanged, [] { HostServices::NotifyPasteboardChanged(); });
}

void RemoveDesktopClipboard() {
  if (!gInstalled) return;
  gInstalled = false;
  // The signal is cut first, so this connection reports no change once the back end is gone.
  QObject::disconnect(gChanged);
  HostServices::InstallPasteboardBackEnd(nullptr);
}

bool DesktopClipboardInstalled() { return gInstalled; }

}  // namespace pk
