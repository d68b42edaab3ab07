#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "content/ContentBuilder.h"
#include "content/PageElement.h"
#include "file/ContentParser.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/resources/FontResource.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/XObject.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Notes a failing read of the stream under it, which the parser may swallow
// inside an operator, before passing the failure on. It lends the source's
// windows on, so that the lexer takes the content a window at a time rather
// than a byte per call down the filter chain.
class WatchedStream : public InputStream {
 public:
  WatchedStream(std::shared_ptr<InputStream> source, bool& failed) : source_(std::move(source)), failed_(failed) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    try {
      return source_->Read(buffer, length);
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    try {
      return source_->Borrow(data, available);
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
  void Consume(uint64_t n) override { source_->Consume(n); }
  void Finalize() override {}

 private:
  std::shared_ptr<InputStream> source_;
  bool& failed_;
};

// Several content streams read as one; each joint is one blank, so that no
// token runs from one stream into the next. A stream that fails to decode
// ends where it failed and the next one is read: one damaged stream of a page
// must not hide the others. Its member's watch has noted the failure, so the
// content counts as incomplete. The members' windows are lent on; a member
// that lends none is read into a window of this stream's own.
class SequentialInputStream : public InputStream {
 public:
  uint64_t Read(uint8_t* buffer, uint64_t size) override {
    uint64_t count = 0;
    const uint8_t* data = nullptr;
    uint64_t available = 0;
    while (count < size && Borrow(data, available) && available) {
      const uint64_t n = std::min(size - count, available);
      std::memcpy(buffer + count, data, n);
      Consume(n);
      count += n;
    }
    return count;
  }
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    lent_ = Lent::kNothing;
    while (m_Current < m_Streams.size()) {
      if (blank_) {
        data = &kBlank;
        available = 1;
        lent_ = Lent::kBlank;
        return true;
      }
      if (ownAt_ < ownFill_) {
        data = own_.data() + ownAt_;
        available = ownFill_ - ownAt_;
        lent_ = Lent::kOwn;
        return true;
      }
      InputStream& member = *m_Streams[m_Current];
      try {
        if (member.Borrow(data, available)) {
          if (available) {
            lent_ = Lent::kMember;
            return true;
          }
        } else {
          if (own_.empty()) own_.resize(kOwnWindow);
          ownAt_ = 0;
          ownFill_ = member.Read(own_.data(), own_.size());
          if (ownFill_) continue;
        }
      } catch (const std::exception&) {
      }
      // This member has ended: a blank joins it to the next one.
      ownAt_ = ownFill_ = 0;
      if (++m_Current < m_Streams.size()) blank_ = true;
    }
    data = nullptr;
    available = 0;
    return true;
  }
  void Consume(uint64_t n) override {
    if (n == 0) return;
    switch (lent_) {
      case Lent::kBlank: blank_ = false; break;
      case Lent::kOwn: ownAt_ += n; break;
      case Lent::kMember: m_Streams[m_Current]->Consume(n); break;
      case Lent::kNothing: break;
    }
    lent_ = Lent::kNothing;
  }
  void Finalize() override {}

  std::vector<std::shared_ptr<InputStream>> m_Streams;
  size_t m_Current = 0;

 private:
  enum class Lent { kNothing, kBlank, kOwn, kMember };
  static constexpr uint8_t kBlank = ' ';
  static constexpr size_t kOwnWindow = 4096;
  Lent lent_ = Lent::kNothing;
  bool blank_ = false;
  std::vector<uint8_t> own_;
  uint64_t ownAt_ = 0;
  uint64_t ownFill_ = 0;
};

// Forms sit below this library and load and write their content through it.
std::shared_ptr<PageElementSequence> LoadFormContent(const PDFObject* stream, std::shared_ptr<PageRepository> pages) {
  return PageElementSequence::Load(stream, std::move(pages), true);
}

std::shared_ptr<PageElementSequence> LoadFormContentWithText(const PDFObject* stream,
                                                             std::shared_ptr<PageRepository> pages,
                                                             const TextParams& text,
                                                             const XObjectForm::InheritedSpaces& spaces) {
  return PageElementSequence::Load(stream, std::move(pages), true, &text, spaces.fill, spaces.stroke);
}

uint32_t FormTextInherited(const PageElementSequence& content) { return content.m_TextInherited; }
uint32_t FormSpacesInherited(const PageElementSequence& content) { return content.m_SpacesInherited; }

// Load reads every field of the state but the text matrix and the inherited
// bits, which it sets itself; the values are compared as bit patterns.
XObjectForm::TextStateKey FormTextStateKey(const TextParams& text) {
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  XObjectForm::TextStateKey key;
  key.values = {bits(text.charSpacing),      bits(text.wordSpacing), bits(text.horizScaling),
                bits(text.leading),          bits(text.rise),        uint32_t(text.renderMode),
                uint32_t(text.knockout),     bits(text.font.GetSize()),
                uint32_t(text.font.IsMissing())};
  key.fontName = text.font.GetResourceName();
  key.font = SharedOwnerOf(text.font.GetFontResource());
  return key;
}

void SaveFormContent(PageElementSequence& content, OutputBuffer& out, std::shared_ptr<PageRepository> pages,
                     PDFFile& file) {
  // The writing starts where the reading started, with nothing set: a colour,
  // line parameter, opacity or blend mode the content set itself, a default
  // included, is written again.
  ParamsStack stack;
  ParamsStack::Item start;
  start.graphics = std::make_unique<GraphicsParams>();
  start.graphics->fillColor = start.graphics->strokeColor = nullptr;
  start.graphics->inherited = kInheritsForFormContent;
  stack.Push(start);
  content.Save(out, std::move(pages), stack, file);
}

bool IsFormContentIncomplete(const PageElementSequence& content) { return content.IsIncomplete(); }
bool ContentNamesResources(const PageElementSequence& content) { return content.NamesResources(); }

[[maybe_unused]] const bool kFormDoorsInstalled =
    (XObjectForm::m_ContentDoors = {LoadFormContent, SaveFormContent, IsFormContentIncomplete, ContentNamesResources,
                                     LoadFormContentWithText, FormTextInherited, FormSpacesInherited,
                                     FormTextStateKey},
     true);

}  // namespace

std::shared_ptr<PageElementSequence> PageElementSequence::Load(const PDFObject* contents,
                                                               std::shared_ptr<PageRepository> repository,
                                                               bool inheritsColours, const TextParams* text,
                                                               std::shared_ptr<ColorSpace> fillSpace,
                                                               std::shared_ptr<ColorSpace> strokeSpace) {
  auto result = std::make_shared<PageElementSequence>();
  PDFFile* file = repository ? repository->GetPdfFile() : nullptr;
  if (!contents || !file) return result;
  const PDFObject* direct = contents->GetDirectObj(*file);
  if (!direct) return result;

  bool readFailed = false;
  auto open = [&](const PDFObject* object) -> std::shared_ptr<InputStream> {
    auto* stream = const_cast<PDFObject*>(object)->GetDirect<PDFObjectStream>(*file);
    if (!stream) return nullptr;
    try {
      return std::make_shared<WatchedStream>(stream->OpenRead(*file, Stream_Buffer_Decoded), readFailed);
    } catch (const std::exception&) {
      readFailed = true;
      return nullptr;
    }
  };

  std::shared_ptr<InputStream> content;
  if (direct->GetType() == PDF_Obj_Stream) {
    content = open(direct);
  } else if (direct->GetType() == PDF_Obj_Array) {
    auto sequential = std::make_shared<SequentialInputStream>();
    const auto* array = static_cast<const PDFObjectArray*>(direct);
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* entry = array->Get(i);
      const PDFObject* resolved = entry ? entry->GetDirectObj(*file) : nullptr;
      if (!resolved || resolved->GetType() != PDF_Obj_Stream) continue;
      if (auto s = open(resolved)) sequential->m_Streams.push_back(std::move(s));
    }
    content = sequential;
  } else {
    return result;
  }

  PageElementSequenceBuilder builder(result, repository);
  if (inheritsColours) {
    builder.m_CurrentGraphics.fillColor = builder.m_CurrentGraphics.strokeColor = nullptr;
    builder.m_CurrentGraphics.inherited = kInheritsForFormContent;
    builder.m_CurrentText.inherited = kInheritsTextState;
  }
  if (text) {
    // The text matrices start anew with each BT; the rest is the caller's.
    builder.m_CurrentText = *text;
    builder.m_CurrentText.textMatrix = Math::Matrix();
    builder.m_CurrentText.inherited = 0;
  }
  if (inheritsColours) {
    builder.m_InheritedFillSpace = std::move(fillSpace);
    builder.m_InheritedStrokeSpace = std::move(strokeSpace);
  }
  bool stopped = false;
  if (content) {
    try {
      ParseContent(content, &builder);
    } catch (const Exception&) {
      stopped = true;
    } catch (const std::exception&) {
      if (!readFailed) throw;
      stopped = true;
    }
  }
  // Parsing that stopped early never finished the sequence: marked content
  // still open is closed around what was built.
  if (stopped) builder.FinishSequence();
  result->m_Incomplete = stopped || readFailed || builder.IsIncomplete();
  if (readFailed) result->m_IncompleteReason = "a content stream cannot be read whole";
  else if (stopped) result->m_IncompleteReason = "the content stops at data that cannot be parsed";
  else result->m_IncompleteReason = builder.GetIncompleteReason();
  result->m_NamesResources = builder.NamesResources();
  result->m_TextInherited = builder.TextInherited();
  result->m_SpacesInherited = builder.SpacesInherited();
  return result;
}

bool PageElementSequence::IsContentLengthEmpty(const PDFObject* contents, PDFFile& file) {
  const PDFObject* direct = contents ? contents->GetDirectObj(file) : nullptr;
  if (!direct) return true;
  auto lengthOf = [&](const PDFObject* o) -> int64_t {
    const auto* s = o ? const_cast<PDFObject*>(o)->GetDirect<PDFObjectStream>(file) : nullptr;
    return s ? s->Get_Length(file) : 0;
  };
  if (direct->GetType() == PDF_Obj_Stream) return lengthOf(direct) <= 0;
  if (direct->GetType() != PDF_Obj_Array) return true;
  const auto* array = static_cast<const PDFObjectArray*>(direct);
  for (size_t i = 0; i < array->Count(); ++i) {
    const PDFObject* entry = array->Get(i);
    if (entry && entry->GetType() == PDF_Obj_Reference && lengthOf(entry) > 0) return false;
  }
  return true;
}

}  // namespace Core
