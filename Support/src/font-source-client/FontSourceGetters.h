// The doors to the installed-font library (font-source.so), which the
// document model loads by file name on first need instead of linking it.
// Each getter returns that library's process-wide object, or null when the
// library or its export cannot be found; a failed load is tried again on the
// next call.
#pragma once

class IFontSourceInfo;
class IFontMemoryProvider;
class IFontCMapTableFactory;

namespace Apple {
IFontSourceInfo* GetFontSourceInfo();
IFontMemoryProvider* GetFontMemoryProvider();
IFontCMapTableFactory* GetFontCMapTableFactory();
}  // namespace Apple
