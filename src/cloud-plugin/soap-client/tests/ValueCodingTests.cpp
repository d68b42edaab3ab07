// The value coding's text forms and the masking of secrets in log texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "soap-client/Binding.h"
#include "soap-client/ValueCoding.h"

namespace {

TEST(ValueCoding, NumbersWriteAsRequestsNeedThem) {
  struct Case {
    double value;
    const char* text;
  };
  // The rows cover both ways of writing: 5368709120 no longer fits 32 bits but stays a plain whole
  // number, while 1e300 lies above 2^53 and takes the shortest form.
  const Case cases[] = {{0, "0"},          {-7, "-7"},     {2147483647, "2147483647"}, {5368709120.0, "5368709120"},
                        {0.5, "0.5"},      {-1.25, "-1.25"}, {1e300, "1e+300"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {-std::numeric_limits<double>::infinity(), "-INF"}};
  for (const Case& c : cases) EXPECT_EQ(soap::NumberText(c.value), c.text) << c.text;
}

TEST(ValueCoding, NumbersReadTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that can't continue the number: "0x10" ends at the x and
  // gives 0, "1,5" ends at the comma and gives 1.
  const Case cases[] = {{"42", 42},      {"12abc", 12}, {"", 0},      {"  +3.5", 3.5}, {"-.5e1x", -5}, {"1e", 1},
                        {"0x10", 0},     {"inf", 0},    {"nan", 0},   {"1,5", 1},      {"-", 0},       {"5368709120", 5368709120.0}};
  for (const Case& c : cases) EXPECT_EQ(soap::NumberFromText(c.text), c.value) << c.text;
  // The largest double is about 1.8e308, so an exponent of 400 overflows.
  EXPECT_EQ(soap::NumberFromText("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(soap::NumberFromText("-1e400"), -std::numeric_limits<double>::infinity());
}

TEST(ValueCoding, DatesWriteInUtc) {
  EXPECT_EQ(soap::DateText(std::chrono::system_clock::from_time_t(1394014951)), "2014-03-05T10:22:31Z");
  EXPECT_EQ(soap::DateText(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
  const auto back = soap::DateFromText("1970-01-01T00:00:00Z");
  // Stops the test here on an absent value, since the next line dereferences it.
  ASSERT_TRUE(back);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*back), 0);
}

TEST(ValueCoding, StatusTextsRoundTrip) {
  // Starts at 1 because code 0 has the empty text, checked below. A status added after the last
  // one needs this bound moved.
  for (int32_t code = 1; code <= UserServiceApiSvc_Status_SignatureRequested; ++code) {
    const auto status = static_cast<UserServiceApiSvc_Status>(code);
    const std::string text = UserServiceApiSvc_Status_stringFromEnum(status);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(UserServiceApiSvc_Status_enumFromString(text.c_str()), status) << text;
  }
  EXPECT_EQ(UserServiceApiSvc_Status_stringFromEnum(UserServiceApiSvc_Status_none), "");
  // 11 is one past the last status and has no text.
  EXPECT_EQ(UserServiceApiSvc_Status_stringFromEnum(static_cast<UserServiceApiSvc_Status>(11)), "");
  // The trailing space must prevent a match: texts are compared untrimmed.
  EXPECT_EQ(UserServiceApiSvc_Status_enumFromString("Signed "), UserServiceApiSvc_Status_none);
}

TEST(ValueCoding, LogTextsHideSecretValues) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The rows fix which elements count: NewPassword and the prefixed a:Password are masked, but
  // PasswordHint is not, nor is the word Password inside another element. Start tags keep their
  // attributes and line breaks, and empty elements gain no stars.
  const Case cases[] = {
      {"<a:Password>hunter2</a:Password>", "<a:Password>***</a:Password>"},
      {"<NewPassword>n</NewPassword><Login>me</Login>", "<NewPassword>***</NewPassword><Login>me</Login>"},
      {"<SessionId\n x=\"1\">s&amp;t</SessionId>", "<SessionId\n x=\"1\">***</SessionId>"},
      {"<Password/><Login>me</Login>", "<Password/><Login>me</Login>"},
      {"<Password></Password>", "<Password></Password>"},
      {"<PasswordHint>h</PasswordHint>", "<PasswordHint>h</PasswordHint>"},
      {"<x>Password</x>", "<x>Password</x>"},
      {"<Password>cut off", "<Password>cut off"},
  };
  for (const Case& c : cases) EXPECT_EQ(soap::MaskSecrets(c.in), c.out) << c.in;
}

}  // namespace
