/*
 * Supplies ready-made appearance images for stickers, signatures and business stamps. Stickers and
 * the seal are parsed on the calling thread from drawing text held here. Stamps come from PDF
 * files in two stages: a loader thread opens the queued files into m_Parsed, then AdoptParsed, on
 * the caller's thread, imports them into m_Repository and keeps the images in m_Stamps. One lock,
 * m_Lock, guards the queue, both maps, the folder and the parse count. While no repository is set,
 * building a sticker or seal throws and stamps come back null.
 */
#include "annotations/PredefinedAppStreamsMan.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "content/Images.h"
#include "content/PageElement.h"
#include "core/PDFCore.h"
#include "file/PDFObjectStream.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "util/TextConversion.h"

namespace Core {

// Shared by all stores: the stamp build calls open on the loader thread, and AdoptParsed calls
// import on the caller's thread.
StampDoors PredefinedAppStreamsMan::m_Doors;

namespace {

constexpr LogSeverity kStampWarning = 2;
constexpr float kStickerSide = 24.0f;
constexpr float kSealSide = 226.0f;

// Indexed by the value of BusinessStampIcon, so the order has to follow that enumeration. Each
// name keeps its leading slash, because StampPath joins the names to a folder without adding one.
const wchar_t* const kStampFiles[kBusinessStampCount] = {
    L"/BusinessStamp/approved.pdf",
    L"/BusinessStamp/experimental.pdf",
    L"/BusinessStamp/not-approved.pdf",
    L"/BusinessStamp/as-is.pdf",
    L"/BusinessStamp/expired.pdf",
    L"/BusinessStamp/not-for-public-release.pdf",
    L"/BusinessStamp/confidential.pdf",
    L"/BusinessStamp/final.pdf",
    L"/BusinessStamp/sold.pdf",
    L"/BusinessStamp/departmental.pdf",
    L"/BusinessStamp/for-comment.pdf",
    L"/BusinessStamp/top-secret.pdf",
    L"/BusinessStamp/draft.pdf",
    L"/BusinessStamp/for-public-release.pdf",
    L"/BusinessStamp/completed.pdf",
    L"/BusinessStamp/information-only.pdf",
    L"/BusinessStamp/preliminary-results.pdf",
    L"/BusinessStamp/void.pdf",
};

// The speech balloon's inner body (clockwise), filled in the look's body
// colour and cut out of the frame ring.
#define ORLO_STICKER_BODY                                        \
  "3.486 22.002 m\n"                                             \
  "20.516 22.002 l\n"                                            \
  "21.0462 22.002 21.476 21.5722 21.476 21.042 c\n"              \
  "21.476 13.624 l\n"                                            \
  "21.476 13.0938 21.0462 12.664 20.516 12.664 c\n"              \
  "16.96 12.664 l\n"                                             \
  "16.96 11.7306 16.1047 10.974 15.0495 10.974 c\n"              \
  "13.9943 10.974 13.139 11.7306 13.139 12.664 c\n"              \
  "3.486 12.664 l\n"                                             \
  "2.9558 12.664 2.526 13.0938 2.526 13.624 c\n"                 \
  "2.526 21.042 l\n"                                             \
  "2.526 21.5722 2.9558 22.002 3.486 22.002 c h\n"

// The orange text-line bars, then the frame: the outer outline with its
// tail (counter-clockwise) around the body, filled nonzero as a ring.
#define ORLO_STICKER_REST                                        \
  "1 0.6859 0 rg\n"                                              \
  "4.2049 19.596 15.593 0.865 re\n"                              \
  "4.2049 17.7989 15.593 0.865 re\n"                             \
  "4.2049 16.002 15.593 0.865 re\n"                              \
  "4.2049 14.2069 9.1579 0.865 re\n"                             \
  "f\n"                                                          \
  "0.96 10.667 m\n"                                              \
  "12.558 10.667 l\n"                                            \
  "12.102 0 l\n"                                                 \
  "17.831 10.667 l\n"                                            \
  "23.042 10.667 l\n"                                            \
  "23.5722 10.667 24.002 11.0968 24.002 11.627 c\n"              \
  "24.002 23.04 l\n"                                             \
  "24.002 23.5702 23.5722 24 23.042 24 c\n"                      \
  "0.96 24 l\n"                                                  \
  "0.4298 24 0 23.5702 0 23.04 c\n"                              \
  "0 11.627 l\n"                                                 \
  "0 11.0968 0.4298 10.667 0.96 10.667 c h\n" ORLO_STICKER_BODY \
  "f\n"                                                          \
  "Q\n"                                                          \
  "EMC\n"

// Opens a marked-content section and a saved graphics state that ORLO_STICKER_REST closes with Q
// and EMC, so the two have to be used together.
#define ORLO_STICKER_HEAD "/Layer /MC0 BDC\nq\n0 0 24 24 re W n\n1 0 0 1 0 0 cm\n"

const char kStickerNormal[] = ORLO_STICKER_HEAD "1 1 1 rg\n" ORLO_STICKER_BODY "f\n" ORLO_STICKER_REST;
const char kStickerPressed[] =
    ORLO_STICKER_HEAD "0.5329 0.5529 0.5649 rg\n" ORLO_STICKER_BODY "f\n" ORLO_STICKER_REST;

// Left, top, right, bottom, with y upwards. The sides 24 and 226 are repeated as plain numbers in
// the clips of the drawings, so both places have to change together.
const Math::Rectangle kStickerBox(0, kStickerSide, kStickerSide, 0);
const Math::Rectangle kSealBox(0, kSealSide, kSealSide, 0);

// Three fixed decimals avoid exponents, which PDF numbers do not allow. Values that would round to
// zero are flushed first, so -0.0003 gives 0.000 and not -0.000.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::fabs(v) < 0.0005 ? 0.0 : v);
  return text;
}

// A closed curve of n bulges around (c, c): radius r1 at the bulges' tips,
// r0 between them.
std::string Rosette(double c, double r0, double r1, int n) {
  std::string out;
  const double step = 2 * M_PI / n;
  for (int i = 0; i < n; ++i) {
    const double a0 = i * step, a1 = a0 + step, am = a0 + step / 2;
    if (i == 0) out += Number(c + r0 * std::cos(a0)) + " " + Number(c + r0 * std::sin(a0)) + " m\n";
    // Control points lie outside the curve, as a Bezier piece bends towards them without reaching
    // them. For r1 50 and n 12 each piece spans 30 degrees, with its controls at radius 59, 7.5
    // degrees either side of the middle.
    const double reach = r1 * 1.18;
    out += Number(c + reach * std::cos(am - step / 4)) + " " + Number(c + reach * std::sin(am - step / 4)) + " " +
           Number(c + reach * std::cos(am + step / 4)) + " " + Number(c + reach * std::sin(am + step / 4)) + " " +
           Number(c + r0 * std::cos(a1)) + " " + Number(c + r0 * std::sin(a1)) + " c\n";
  }
  return out + "h\n";
}

// A circle of four quarter arcs, counter-clockwise from its rightmost point.
std::string Circle(double cx, double cy, double r) {
  // The factor brings a cubic Bezier close to a quarter circle. For centre 113 and radius 16, k is
  // 8.837: the first arc runs from (129, 113) over (129, 121.837) and (121.837, 129) to (113,
  // 129).
  const double k = 0.5523 * r;
  std::string out = Number(cx + r) + " " + Number(cy) + " m\n";
  for (int i = 0; i < 4; ++i) {
    const double a = i * M_PI / 2, b = a + M_PI / 2;
    const double c1x = cx + r * std::cos(a) - k * std::sin(a), c1y = cy + r * std::sin(a) + k * std::cos(a);
    const double c2x = cx + r * std::cos(b) + k * std::sin(b), c2y = cy + r * std::sin(b) - k * std::cos(b);
    out += Number(c1x) + " " + Number(c1y) + " " + Number(c2x) + " " + Number(c2y) + " " + Number(cx + r * std::cos(b)) +
           " " + Number(cy + r * std::sin(b)) + " c\n";
  }
  return out + "h\n";
}

// The seal: an orange scalloped rosette, a white ring of marks set along
// its rim, and two inner discs in the darker oranges.
std::string MakeSeal() {
  const double c = kSealSide / 2;
  std::string out = "/Layer /MC0 BDC\nq\n0 0 226 226 re W n\n/GS0 gs\n";
  out += "0 0.71 0.835 0 k\n" + Rosette(c, 100, 106, 36) + "f\n";
  out += "0 0 0 0 k\n";
  const int marks = 40;
  // The circles are gathered in one path and filled together after the loop. They sit 9 degrees
  // apart at radius 84 and reach in to 80.8, clear of the disc of radius 70 drawn next.
  for (int i = 0; i < marks; ++i) {
    const double a = 2 * M_PI * i / marks;
    out += Circle(c + 84 * std::cos(a), c + 84 * std::sin(a), 3.2);
  }
  out += "f\n";
  out += "0.122 0.788 1 0.027 k\n" + Circle(c, c, 70) + "f\n";
  out += "0.243 0.867 1 0.204 k\n" + Rosette(c, 44, 50, 12) + "f\n";
  out += "0 0 0 0 k\n" + Circle(c, c, 16) + "f\n";
  return out + "Q\nEMC\n";
}

// Made on first use and kept until the program ends, so the pointer from
// SignatureAppStream::GetBuffer stays valid and belongs to the same text as GetSize.
const std::string& Seal() {
  static const std::string seal = MakeSeal();
  return seal;
}

// The resources the stored drawings name: the marked-content property list
// and the seal's graphics state.
std::unique_ptr<PDFObjectDict> DrawingResources() {
  PDFObjectDict properties;
  PDFObjectDict layer;
  layer.Put("Name", PDFObjectLiteral("Layer"));
  // MC0 and GS0 are spelled out inside the stored drawings, so renaming one means changing it
  // there too.
  properties.Put("MC0", layer);
  PDFObjectDict states;
  PDFObjectDict gs;
  gs.Put("Type", PDFObjectName("ExtGState"));
  gs.Put("CA", PDFObjectReal(1));
  gs.Put("ca", PDFObjectReal(1));
  states.Put("GS0", gs);
  auto resources = std::make_unique<PDFObjectDict>();
  resources->Put("Properties", properties);
  resources->Put("ExtGState", states);
  return resources;
}

std::shared_ptr<XObjectForm> NewForm(Repository& repository, const Math::Rectangle& bbox) {
  auto form = std::make_shared<XObjectForm>();
  form->SetBBox(bbox);
  form->SetRepository(std::make_shared<PageRepository>(repository));
  form->SetSequence(std::make_shared<PageElementSequence>());
  return form;
}

// A form whose content is the stored drawing, parsed with its resources.
std::shared_ptr<XObjectForm> ParsedForm(Repository& repository, const char* buffer, int size, int compression,
                                        const Math::Rectangle& bbox) {
  auto form = std::make_shared<XObjectForm>();
  form->SetBBox(bbox);
  auto pages = std::make_shared<PageRepository>(repository);
  // The resources are loaded before the content is parsed against the same repository, so the
  // names in the text have entries by then.
  pages->Load(*DrawingResources());
  form->SetRepository(pages);
  char* copy = new char[size_t(size)];
  std::memcpy(copy, buffer, size_t(size));
  PDFObjectStream stream(copy, size, static_cast<ECompression_Type>(compression));
  form->SetSequence(PageElementSequence::Load(&stream, pages));
  return form;
}

// The form is first registered as a resource of the target to get a name, then appended as the
// last element, so it paints over what is already there.
void Paint(const std::shared_ptr<XObjectForm>& into, const std::shared_ptr<XObjectForm>& form) {
  const std::string name = into->GetRepository()->InsertResource(form);
  auto& sequence = *into->GetSequence();
  sequence.Insert_Element(std::make_shared<RasterImage>(name, form, GraphicsParams()), int(sequence.m_Elements.size()));
}

}  // namespace

// Null for a value outside the table; GetStampByIconName and LoadStamp use that as their range
// check before the icon serves as an index.
const wchar_t* BusinessStampFileName(BusinessStampIcon icon) {
  const int i = static_cast<int>(icon);
  return i >= 0 && i < kBusinessStampCount ? kStampFiles[i] : nullptr;
}

const Math::Rectangle& StickerAppStreams::GetNormalBBox() { return kStickerBox; }
const char* StickerAppStreams::GetNormalBuffer() { return kStickerNormal; }
int StickerAppStreams::GetNormalSize() { return int(sizeof kStickerNormal - 1); }
const Math::Rectangle& StickerAppStreams::GetPressedBBox() { return kStickerBox; }
const char* StickerAppStreams::GetPressedBuffer() { return kStickerPressed; }
int StickerAppStreams::GetPressedSize() { return int(sizeof kStickerPressed - 1); }

const Math::Rectangle& SignatureAppStream::GetBBox() { return kSealBox; }
const char* SignatureAppStream::GetBuffer() { return Seal().data(); }
int SignatureAppStream::GetSize() { return int(Seal().size()); }
int SignatureAppStream::GetCompressionType() { return Compression_None; }

// --- the loader ---

StampLoader::~StampLoader() {
  {
    // The lock is given up before Join, because the thread needs it to see the cleared flag and
    // leave. A file being opened at that moment is finished first.
    std::lock_guard<std::mutex> lock(m_Owner->m_Lock);
    m_Queue.clear();
    m_Running = false;
  }
  Join();
}

void StampLoader::Load(BusinessStampIcon icon) {
  std::lock_guard<std::mutex> lock(m_Owner->m_Lock);
  // Nothing is queued for a stamp that is stored, parsed or waiting. A stamp whose file failed is
  // in none of these, so asking again tries again.
  if (m_Owner->m_Stamps.count(icon) || m_Owner->m_Parsed.count(icon)) return;
  for (BusinessStampIcon queued : m_Queue)
    if (queued == icon) return;
  m_Queue.push_back(icon);
  if (m_Running) return;
  // A thread that cleared the flag has left its loop and gives up the lock
  // for good: joining it here cannot wait for this lock.
  if (m_Thread.joinable()) m_Thread.join();
  m_Running = true;
  m_Thread = std::thread([this] { Loading(); });
}

// Waits until the thread has worked off its queue, and must be called without m_Lock held. The id
// check keeps the thread from waiting for itself.
void StampLoader::Join() {
  if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

void StampLoader::Loading() {
  for (;;) {
    BusinessStampIcon icon;
    {
      std::lock_guard<std::mutex> lock(m_Owner->m_Lock);
      if (!m_Running || m_Queue.empty()) {
        // Cleared under the same lock that found the queue empty: a request arriving later sees
        // false and starts a new thread, so no icon is left waiting.
        m_Running = false;
        return;
      }
      // The icon stays at the front while it is built, so Load still finds it and does not queue
      // it twice.
      icon = m_Queue.front();
    }
    // Runs without the lock, which the build takes itself and which is not recursive.
    m_Owner->BuildStampAppearanceStream(icon);
    std::lock_guard<std::mutex> lock(m_Owner->m_Lock);
    // The destructor may have emptied the queue meanwhile.
    if (!m_Queue.empty() && m_Queue.front() == icon) m_Queue.pop_front();
  }
}

// --- the store ---

PredefinedAppStreamsMan::PredefinedAppStreamsMan() : m_Loader(std::make_unique<StampLoader>(*this)) {}

PredefinedAppStreamsMan::~PredefinedAppStreamsMan() {
  // The loader thread uses the lock and the parsed list: it ends first.
  m_Loader.reset();
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::BuildSticker(const char* buffer, int size,
                                                                   const Math::Rectangle& bbox) {
  if (!m_Repository) throw std::logic_error("predefined appearances used before their repository is set");
  auto drawing = ParsedForm(*m_Repository, buffer, size, Compression_None, bbox);
  drawing->SetGroup(true, false, nullptr);
  // The two forms have no elements, so they add entries to the sequence but no marks.
  Paint(drawing, NewForm(*m_Repository, bbox));
  Paint(drawing, NewForm(*m_Repository, bbox));
  return std::make_shared<RasterImage>(std::string(), drawing, GraphicsParams());
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::GetStickerNormal() {
  // Built once and then shared, so callers get the same image. If BuildSticker throws, the cache
  // stays empty and the next call tries again.
  if (!m_StickerNormal)
    m_StickerNormal = BuildSticker(StickerAppStreams::GetNormalBuffer(), StickerAppStreams::GetNormalSize(),
                                   StickerAppStreams::GetNormalBBox());
  return m_StickerNormal;
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::GetStickerPressed() {
  if (!m_StickerPressed)
    m_StickerPressed = BuildSticker(StickerAppStreams::GetPressedBuffer(), StickerAppStreams::GetPressedSize(),
                                    StickerAppStreams::GetPressedBBox());
  return m_StickerPressed;
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::BuildSignatureAppearanceStream() {
  if (!m_Repository) throw std::logic_error("predefined appearances used before their repository is set");
  const Math::Rectangle& box = SignatureAppStream::GetBBox();
  auto s1 = ParsedForm(*m_Repository, SignatureAppStream::GetBuffer(), SignatureAppStream::GetSize(),
                       SignatureAppStream::GetCompressionType(), box);
  auto s2 = NewForm(*m_Repository, box);
  // The drawing is nested twice: s3 shows s2, which shows s1. Only the outermost form gets the
  // group.
  Paint(s2, s1);
  auto s3 = NewForm(*m_Repository, box);
  Paint(s3, s2);
  s3->SetGroup(true, false, nullptr);
  return std::make_shared<RasterImage>(std::string(), s3, GraphicsParams());
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::GetSignatureAppearance() {
  // Unlike the stickers, the seal is built anew on each call; m_Signature keeps the latest.
  m_Signature = BuildSignatureAppearanceStream();
  return m_Signature;
}

void PredefinedAppStreamsMan::SetStampFolder(const std::wstring& folder) {
  // Affects builds that look up their path later; stamps already parsed or stored stay as they
  // are.
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Folder = folder;
}

size_t PredefinedAppStreamsMan::GetParseCount() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_ParseCount;
}

std::wstring PredefinedAppStreamsMan::StampPath(BusinessStampIcon icon) {
  // Built on the first stamp build of the process, from the folder the core
  // was started with.
  static const std::vector<std::wstring> paths = [] {
    std::vector<std::wstring> table;
    for (const wchar_t* file : kStampFiles) table.push_back(PDFCore::GetResourcesDirectory() + file);
    return table;
  }();
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_Folder.empty()) {
    const std::wstring file = kStampFiles[static_cast<int>(icon)];
    // Only the file name is kept: /BusinessStamp/draft.pdf becomes the set folder plus /draft.pdf.
    return m_Folder + file.substr(file.rfind(L'/'));
  }
  return paths[size_t(icon)];
}

void PredefinedAppStreamsMan::BuildStampAppearanceStream(BusinessStampIcon icon) {
  const std::wstring path = StampPath(icon);
  std::shared_ptr<void> parsed;
  // This runs on the loader thread, where an exception that got out would end the program, so
  // failures become log entries.
  try {
    if (m_Doors.open) parsed = m_Doors.open(path);
    if (!parsed) ORLO_LOG(kStampWarning) << L"Stamp file " << path << L" can't be opened";
  } catch (const std::exception& e) {
    parsed.reset();
    ORLO_LOG(kStampWarning) << L"Stamp file " << path << L" can't be read: " << Utf8ToWideChar(e.what());
  }
  std::lock_guard<std::mutex> lock(m_Lock);
  // Counts attempts, failed ones included.
  ++m_ParseCount;
  if (parsed) m_Parsed.emplace(icon, std::move(parsed));
}

void PredefinedAppStreamsMan::AdoptParsed() {
  std::map<BusinessStampIcon, std::shared_ptr<void>> parsed;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Taken out in one step, so the imports below run without the lock and the loader can go on
    // meanwhile.
    parsed.swap(m_Parsed);
  }
  for (auto& [icon, document] : parsed) {
    std::shared_ptr<XObjectForm> form;
    try {
      if (m_Repository && m_Doors.import) form = m_Doors.import(*m_Repository, document.get());
    } catch (const std::exception& e) {
      ORLO_LOG(kStampWarning) << L"Stamp " << BusinessStampFileName(icon) << L" can't be imported: "
                              << Utf8ToWideChar(e.what());
      form.reset();
    }
    if (!form) {
      ORLO_LOG(kStampWarning) << L"Stamp " << BusinessStampFileName(icon) << L" has no page to show";
      continue;
    }
    auto image = std::make_shared<RasterImage>(std::string(), form, GraphicsParams());
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stamps.emplace(icon, std::move(image));
  }
  // The private documents go here, on the caller's thread.
}

std::shared_ptr<RasterImage> PredefinedAppStreamsMan::Stored(BusinessStampIcon icon) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const auto it = m_Stamps.find(icon);
  return it == m_Stamps.end() ? nullptr : it->second;
}

// Blocks until the loader is done, and gives null if the stamp failed. The first AdoptParsed picks
// up what earlier requests finished; the second is needed because the loader only fills m_Parsed.
std::shared_ptr<RasterImage> PredefinedAppStreamsMan::GetStampByIconName(BusinessStampIcon icon) {
  if (!BusinessStampFileName(icon)) return nullptr;
  AdoptParsed();
  if (auto stamp = Stored(icon)) return stamp;
  m_Loader->Load(icon);
  m_Loader->Join();
  AdoptParsed();
  return Stored(icon);
}

// Does not wait for the file: null can mean not ready yet, so the caller asks again later, and
// that call adopts the parsed stamp.
std::shared_ptr<RasterImage> PredefinedAppStreamsMan::LoadStamp(BusinessStampIcon icon) {
  if (!BusinessStampFileName(icon)) return nullptr;
  AdoptParsed();
  if (auto stamp = Stored(icon)) return stamp;
  m_Loader->Load(icon);
  return nullptr;
}

std::vector<Math::Rectangle> PredefinedAppStreamsMan::GetBusinessStampsRects() {
  AdoptParsed();
  std::vector<Math::Rectangle> rects;
  std::lock_guard<std::mutex> lock(m_Lock);
  // Needs each stamp stored beforehand, as at throws std::out_of_range for a missing one. A
  // rectangle's position in the result is its icon's value.
  for (int i = 0; i < kBusinessStampCount; ++i)
    rects.push_back(m_Stamps.at(static_cast<BusinessStampIcon>(i))->GetRect());
  return rects;
}

}  // namespace Core
