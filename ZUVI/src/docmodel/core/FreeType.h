// The process-wide FreeType library handle of the font code.
#pragma once

struct FT_LibraryRec_;

namespace Core {

class CFree_Type {
 public:
  // Raises Core::Exception when FreeType cannot start.
  CFree_Type();
  ~CFree_Type();
  CFree_Type(const CFree_Type&) = delete;
  CFree_Type& operator=(const CFree_Type&) = delete;

  FT_LibraryRec_* GetLibrary() const { return library_; }

 private:
  FT_LibraryRec_* library_ = nullptr;
};

}  // namespace Core
