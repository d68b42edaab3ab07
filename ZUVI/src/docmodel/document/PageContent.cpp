/*
 * Serialises page elements by letting the sequence write itself into a memory buffer; raw-byte
 * elements bypass the parameter stack.
 */
#include "document/PageContent.h"

#include "content/GraphicsParams.h"
#include "io/OutputBuffer.h"

#include <algorithm>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "objects/PDFObject.h"
#include "util/Exception.h"

namespace Core {

void PageContentBytes::Save(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) {
  if (!content_.empty()) out.Save(content_.data(), int64_t(content_.size()));
}

ByteString SavePageContent(PageElementSequence& sequence, std::shared_ptr<PageRepository> resources, PDFFile& file) {
  CMemory_Output_Buffer out;
  // Local to the call, so no parameters carry over between saves.
  ParamsStack stack;
  sequence.Save(out, std::move(resources), stack, file);
  const std::string text = out.String();
  // Copied by range, so a zero byte in the text doesn't end the content early.
  return ByteString(text.begin(), text.end());
}

}  // namespace Core
