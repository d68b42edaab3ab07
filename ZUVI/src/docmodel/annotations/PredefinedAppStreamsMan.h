// The document's store of ready-made appearances: the note icon in its two
// looks, the signature seal and the 18 business stamps. The stamps are PDF
// files in the resources folder; a loader thread opens and parses them into
// private documents, and the caller's thread turns each parsed file into a
// form XObject of the owning document, so that only the document's user ever
// changes that document.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/Geometry.h"

namespace Core {

class PredefinedAppStreamsMan;
class RasterImage;
class Repository;
class XObjectForm;

enum class BusinessStampIcon : int {
  Approved = 0,
  Experimental = 1,
  NotApproved = 2,
  AsIs = 3,
  Expired = 4,
  NotForPublicRelease = 5,
  Confidential = 6,
  Final = 7,
  Sold = 8,
  Departmental = 9,
  ForComment = 10,
  TopSecret = 11,
  Draft = 12,
  ForPublicRelease = 13,
  Completed = 14,
  InformationOnly = 15,
  PreliminaryResults = 16,
  Void = 17,
};
constexpr int kBusinessStampCount = 18;

// The file of a stamp, relative to the resources folder ("/BusinessStamp/...").
const wchar_t* BusinessStampFileName(BusinessStampIcon icon);

// The documents the store reaches sit above this library; the document
// library sets these as soon as it is linked in.
struct StampDoors {
  // Loader thread: the stamp file opened and parsed into a private document
  // that asks for no password; throws or answers empty when it fails.
  std::shared_ptr<void> (*open)(const std::wstring& path) = nullptr;
  // Caller's thread: the private document's first page as a form XObject of
  // the document that owns the repository; empty when it has none.
  std::shared_ptr<XObjectForm> (*import)(Repository& owner, void* parsed) = nullptr;
  // The store of the document that owns the repository; null without one.
  PredefinedAppStreamsMan* (*storeOf)(Repository& repository) = nullptr;
};

// The stored drawings: content streams held in the library as text (kept
// uncompressed: the form writer compresses what it writes).
struct StoredDrawing {
  const char* buffer;
  int size;
  int compression;  // an ECompression_Type value
  Math::Rectangle bbox;
};

class StickerAppStreams {
 public:
  static const Math::Rectangle& GetNormalBBox();
  static const char* GetNormalBuffer();
  static int GetNormalSize();
  static const Math::Rectangle& GetPressedBBox();
  static const char* GetPressedBuffer();
  static int GetPressedSize();
};

class SignatureAppStream {
 public:
  static const Math::Rectangle& GetBBox();
  static const char* GetBuffer();
  static int GetSize();
  static int GetCompressionType();
};

class StampLoader {
 public:
  explicit StampLoader(PredefinedAppStreamsMan& owner) : m_Owner(&owner) {}
  // Clears the queue and waits for a build in progress.
  ~StampLoader();
  StampLoader(const StampLoader&) = delete;
  StampLoader& operator=(const StampLoader&) = delete;

  void Load(BusinessStampIcon icon);
  // Waits until the loader thread has emptied its queue and ended; nothing
  // when called from the loader thread itself.
  void Join();
  // The loader thread's body.
  void Loading();

 private:
  friend class PredefinedAppStreamsMan;
  std::list<BusinessStampIcon> m_Queue;
  bool m_Running = false;
  std::thread m_Thread;
  PredefinedAppStreamsMan* m_Owner;
};

class PredefinedAppStreamsMan {
 public:
  PredefinedAppStreamsMan();
  virtual ~PredefinedAppStreamsMan();
  PredefinedAppStreamsMan(const PredefinedAppStreamsMan&) = delete;
  PredefinedAppStreamsMan& operator=(const PredefinedAppStreamsMan&) = delete;

  static StampDoors m_Doors;

  void Initialize(const std::shared_ptr<Repository>& repository) { m_Repository = repository.get(); }
  Repository* GetRepository() const { return m_Repository; }

  std::shared_ptr<RasterImage> GetStickerNormal();
  std::shared_ptr<RasterImage> GetStickerPressed();
  // A new seal on every call.
  std::shared_ptr<RasterImage> GetSignatureAppearance();

  // Blocking: waits for the loader when the stamp is not here yet; empty
  // when it could not be loaded.
  std::shared_ptr<RasterImage> GetStampByIconName(BusinessStampIcon icon);
  // Non-blocking: empty while the stamp is not here (it is requested).
  std::shared_ptr<RasterImage> LoadStamp(BusinessStampIcon icon);
  // The 18 stamps' rectangles in order; std::out_of_range while one is
  // missing.
  std::vector<Math::Rectangle> GetBusinessStampsRects();

  // Loader thread: opens and parses one stamp file.
  void BuildStampAppearanceStream(BusinessStampIcon icon);

  // Where the stamp files are read from: the resources folder's
  // "/BusinessStamp" unless a folder is set here (tests).
  void SetStampFolder(const std::wstring& folder);
  // How many stamp files the loader opened.
  size_t GetParseCount();

 private:
  friend class StampLoader;
  std::shared_ptr<RasterImage> BuildSticker(const char* buffer, int size, const Math::Rectangle& bbox);
  std::shared_ptr<RasterImage> BuildSignatureAppearanceStream();
  std::wstring StampPath(BusinessStampIcon icon);
  // Caller's thread: the stamps the loader parsed become forms of the
  // owning document.
  void AdoptParsed();
  std::shared_ptr<RasterImage> Stored(BusinessStampIcon icon);

  Repository* m_Repository = nullptr;
  std::map<BusinessStampIcon, std::shared_ptr<RasterImage>> m_Stamps;
  std::shared_ptr<RasterImage> m_StickerNormal;
  std::shared_ptr<RasterImage> m_StickerPressed;
  std::shared_ptr<RasterImage> m_Signature;
  // Guards the queue, the running flag, the parsed files, the stamp map and
  // the folder; held by the loader only between builds.
  std::mutex m_Lock;
  std::map<BusinessStampIcon, std::shared_ptr<void>> m_Parsed;
  std::wstring m_Folder;
  size_t m_ParseCount = 0;
  // Last: destroyed first, so that its thread ends before anything it uses.
  std::unique_ptr<StampLoader> m_Loader;
};

}  // namespace Core
