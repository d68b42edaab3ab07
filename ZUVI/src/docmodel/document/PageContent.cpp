#include "document/PageContent.h"

#include "content/GraphicsParams.h"
#include "io/OutputBuffer.h"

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

std::shared_ptr<PageElementSequence> LoadPageContent(const PDFObject& contents, PDFFile& file, PageRepository&) {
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
  sequence->m_Elements.push_back(std::make_shared<PageContentBytes>(std::move(bytes)));
  return sequence;
}

bool IsContentLengthEmpty(const PDFObject& contents, PDFFile& file) {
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

void PageContentBytes::Save(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) {
  if (!content_.empty()) out.Save(content_.data(), int64_t(content_.size()));
}

ByteString SavePageContent(PageElementSequence& sequence, std::shared_ptr<PageRepository> resources, PDFFile& file) {
  CMemory_Output_Buffer out;
  ParamsStack stack;
  sequence.Save(out, std::move(resources), stack, file);
  const std::string text = out.String();
  return ByteString(text.begin(), text.end());
}

}  // namespace Core
