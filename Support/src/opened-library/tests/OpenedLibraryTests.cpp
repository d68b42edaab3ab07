#include "opened-library/OpenedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The maths library is on every system the program runs on, and never
// linked here under this name's handle, so the look-ups below are real.
constexpr const char* kPresentLibrary = "libm.so.6";
constexpr const char* kMissingLibrary = "liborlo-not-installed.so.0";

using Cosine = double (*)(double);

TEST(OpenedLibrary, APresentLibraryGivesItsEntriesAndNamesTheFirstMissingOne) {
  const OpenedLibrary::Library library(kPresentLibrary, "maths");
  ASSERT_TRUE(library.IsOpen());
  EXPECT_TRUE(library.Why().empty());

  std::string why;
  Cosine cosine = nullptr;
  ASSERT_TRUE(library.Resolve(cosine, "cos", &why));
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_TRUE(why.empty());

  Cosine missing = cosine;
  EXPECT_FALSE(library.Resolve(missing, "orlo_no_such_entry", &why));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(why, "libm.so.6 has no orlo_no_such_entry");
  // The first reason stands: a caller reports what failed first.
  EXPECT_FALSE(library.Resolve(missing, "orlo_another_missing_entry", &why));
  EXPECT_EQ(why, "libm.so.6 has no orlo_no_such_entry");
}

TEST(OpenedLibrary, AMissingLibraryGivesNoEntryAndTheLoadersReason) {
  const OpenedLibrary::Library library(kMissingLibrary, "absent");
  EXPECT_FALSE(library.IsOpen());
  EXPECT_NE(library.Why().find(kMissingLibrary), std::string::npos) << library.Why();
  EXPECT_EQ(library.Find<Cosine>("cos"), nullptr);

  std::string why;
  Cosine cosine = nullptr;
  EXPECT_FALSE(library.Resolve(cosine, "cos", &why));
  EXPECT_EQ(why, library.Why());
}

}  // namespace
