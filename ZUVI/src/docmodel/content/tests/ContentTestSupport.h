// A bare document with a page repository, and writing elements into a string.
#pragma once

#include <memory>
#include <string>

#include "content/GraphicsParams.h"
#include "content/PageElement.h"
#include "io/OutputBuffer.h"
#include "resources/PageRepository.h"
#include "resources/tests/ResourceTestSupport.h"

namespace Core::testing {

struct ContentFixture {
  ResourceFile f;
  std::shared_ptr<PageRepository> page = std::make_shared<PageRepository>(f.Repo());
  ParamsStack stack;

  // The operators of the elements written one after the other onto this
  // fixture's stack.
  template <class... E>
  std::string Write(E&... elements) {
    CMemory_Output_Buffer out;
    (elements.Save(out, page, stack, f.File()), ...);
    return out.String();
  }
  std::string WriteOne(PageElement& e) { return Write(e); }
};

}  // namespace Core::testing
