#include "document/PageContent.h"

#include <algorithm>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "objects/PDFObject.h"
#include "util/Exception.h"

namespace Core {

namespace {

constexpr int kBadContent = 1;

ByteString Decode(const PDFObject& value, PDFFile& file) {
  auto* stream = const_cast<PDFObject&>(value).GetDirect<PDFObjectStream>(file);
  if (!stream) throw Exception("Page content is not a stream", kBadContent);
  try {
    return stream->GetData(file);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(std::string("Page content can't be decoded: ") + e.what(), kBadContent);
  }
}

}  // namespace

std::shared_ptr<PageElementSequence> PageElementSequence::Load(const PDFObject& contents, PDFFile& file,
                                                               PageRepository&) {
  const PDFObject* direct = contents.GetDirectObj(file);
  if (!direct) throw Exception("Page content is missing", kBadContent);
  ByteString bytes;
  if (const auto* array = direct->GetType() == PDF_Obj_Array ? static_cast<const PDFObjectArray*>(direct) : nullptr) {
    for (size_t i = 0; i < array->Count(); ++i) {
      if (i) bytes.push_back('\n');
      const ByteString part = Decode(*array->Get(i), file);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
  } else {
    bytes = Decode(*direct, file);
  }
  auto sequence = std::make_shared<PageElementSequence>();
  sequence->AddElement(std::make_shared<PageElement>(std::move(bytes)));
  return sequence;
}

bool PageElementSequence::IsContentLengthEmpty(const PDFObject& contents, PDFFile& file) {
  const PDFObject* direct = contents.GetDirectObj(file);
  if (!direct) return true;
  auto lengthOf = [&](const PDFObject* o) -> int64_t {
    const auto* s = o ? const_cast<PDFObject*>(o)->GetDirect<PDFObjectStream>(file) : nullptr;
    return s ? s->Get_Length(file) : 0;
  };
  if (direct->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(direct);
    for (size_t i = 0; i < array->Count(); ++i)
      if (lengthOf(array->Get(i)) > 0) return false;
    return true;
  }
  return lengthOf(direct) == 0;
}

ByteString PageElementSequence::Save() const {
  ByteString out;
  for (const auto& e : elements_) out.insert(out.end(), e->GetContent().begin(), e->GetContent().end());
  return out;
}

bool PageElementSequence::HasElement(const std::shared_ptr<PageElement>& e) const {
  return std::find(elements_.begin(), elements_.end(), e) != elements_.end();
}

bool PageElementSequence::MoveToFront(const std::shared_ptr<PageElement>& e) {
  auto it = std::find(elements_.begin(), elements_.end(), e);
  if (it == elements_.end() || it + 1 == elements_.end()) return false;
  std::iter_swap(it, it + 1);
  return true;
}

bool PageElementSequence::MoveToBack(const std::shared_ptr<PageElement>& e) {
  auto it = std::find(elements_.begin(), elements_.end(), e);
  if (it == elements_.end() || it == elements_.begin()) return false;
  std::iter_swap(it, it - 1);
  return true;
}

}  // namespace Core
