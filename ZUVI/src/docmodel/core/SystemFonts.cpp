#include "core/SystemFonts.h"

#include "core/Repository.h"

namespace Core {

std::shared_ptr<FontSource> Repository::m_SysFonts;

void Repository::InitSysFonts() {
  // The old catalogue's filling thread ends before the new one starts.
  m_SysFonts.reset();
  // Returns once the catalogue is filled.
  m_SysFonts = std::make_shared<FontSource>();
}

}  // namespace Core
