#include "annotations/DefaultAppearance.h"

#include <cmath>
#include <exception>

#include "content/ContentBuilder.h"
#include "content/PageElement.h"
#include "file/ContentParser.h"
#include "file/PDFFile.h"
#include "filters/bytestreams/ByteStreams.h"
#include "fonts/resources/FontResource.h"
#include "io/OutputBuffer.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "util/ByteString.h"

namespace Core {

namespace {
constexpr int kAppearanceBufferSize = 1024;
// An empty text object after the DA, so that its text operators take effect.
constexpr const char* kDaTail = " BT()Tj ET";
}  // namespace

DefaultAppearanceState ParseDefaultAppearance(Repository& document, std::shared_ptr<PageRepository> resources,
                                              const std::string& da) {
  if (!resources) resources = std::make_shared<PageRepository>(document);
  PageElementSequenceBuilder builder(std::make_shared<PageElementSequence>(), resources);
  try {
    ParseContent(std::make_shared<MemoryInputStream>(ToByteString(da + kDaTail)), &builder);
  } catch (const std::exception&) {
    // What was read up to the error stands.
  }
  DefaultAppearanceState state{builder.m_CurrentGraphics, builder.m_CurrentText};
  state.graphics.clipping.reset();
  state.graphics.ctm = Math::Matrix();
  state.text.textMatrix = Math::Matrix();
  // A DA naming a font the resources have not got gets its stand-in as the
  // font itself: the appearance is written anew, with that font in its
  // resources, not under a name nothing defines.
  if (state.text.font.IsMissing()) {
    const float shown = state.text.font.GetSize();
    state.text.font = CCore_Font(state.text.font.GetFontResource(), std::string());
    state.text.font.SetSize(shown);
  }
  const float size = state.text.font.GetSize();
  if (!std::isfinite(size)) state.text.font.SetSize(0);
  else if (size < 0) state.text.font.SetSize(-size);
  return state;
}

std::string WriteDefaultAppearance(Repository& document, DefaultAppearanceState& state,
                                   const std::shared_ptr<PageRepository>& resources,
                                   const std::shared_ptr<PageRepository>& defaults) {
  if (!resources) return std::string();
  resources->Clear();
  CMemory_Output_Buffer out(kAppearanceBufferSize);
  ParamsStack stack;
  PDFFile* file = document.GetPdfFile();
  GraphicsParams graphics = state.graphics;
  graphics.clipping.reset();
  graphics.ctm = Math::Matrix();
  if (file) graphics.Save_Differences(out, resources, stack, *file);
  if (const auto& font = state.text.font.GetFontResource()) {
    if (defaults && defaults->GetResourceName(font).empty()) defaults->InsertResource(font);
    state.text.font.Save(out, resources);
  }
  if (file) state.text.Save_Differences(out, resources, stack, *file);
  return out.String();
}

void ReplaceSubsetFont(Repository& document, TextParams& text) {
  const auto& font = text.font.GetFontResource();
  if (!font || !font->IsEmbeddedSubset()) return;
  if (auto system = document.GetSystemFont(font->GetFamilyHandle(), font->GetFontStyle(), true)) {
    const float size = text.font.GetSize();
    text.font = CCore_Font(system, std::string());
    text.font.SetSize(size);
  }
}

}  // namespace Core
