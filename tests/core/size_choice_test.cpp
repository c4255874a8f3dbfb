#include "core/size_choice.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

TEST(TypedPieceSize, ReadsTheLeadingNumberInKilobytes) {
  const struct {
    const char* text;
    std::int32_t bytes;
  } cases[] = {
      {"64", 65536},
      {" 64 ", 65536},
      {"1.5", 1536},
      {"1.44M", 1475},  // 1474.56
      {"abc", 0},
      {"", 0},
      {"0.00048828125", 0},  // 0.5 goes to the even neighbour
      {"0.00146484375", 2},  // 1.5 goes to 2
      {"2097151", 2147482624},
      {"-2", -2048},
      {"+3", 3072},
      {".5", 512},
      {"1e1", 10240},
      {"1e", 1024},
      {"2E-1", 205},  // 204.8
      {"12 34", 12288},
      {"1.2.3", 1229},  // 1228.8
      {"- 5", 0},
      {"1e-999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedPieceSize(c.text), c.bytes) << c.text;
}

// Beyond a double's range the number itself says whether it is huge or
// tiny: the digits before the point count as much as the exponent's sign.
TEST(TypedPieceSize, TellsHugeFromTinyByTheValueAtAnyLength) {
  const std::string zeros(400, '0');
  const struct {
    std::string text;
    std::int32_t bytes;
  } small[] = {
      {"0." + zeros + "1", 0},
      {"-0." + zeros + "1", 0},
      {"0." + zeros + "1e-99999999999999999999999", 0},
      {"0." + zeros + "1e402", 10240},
      {"1" + zeros + "e-398", 102400},
      {"1" + zeros + "e-99999999999999999999999", 0},
  };
  for (const auto& c : small) EXPECT_EQ(TypedPieceSize(c.text), c.bytes) << c.text;
  const std::string huge[] = {"1" + zeros + "e-1",          "1" + zeros + "e-",
                              "-1" + zeros + "e-1",         "0." + zeros + "1e999",
                              "1e99999999999999999999999", "00" + zeros + "1" + zeros + "e-300"};
  for (const std::string& text : huge) {
    try {
      TypedPieceSize(text);
      ADD_FAILURE() << text << " must overflow";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::Overflow) << text;
    }
  }
}

TEST(TypedPieceSize, ReportsSizesBeyond32BitsAsOverflow) {
  for (const char* text : {"2097152", "-2097153", "1e300", "1e999", "99999999999"}) {
    try {
      TypedPieceSize(text);
      ADD_FAILURE() << text << " must overflow";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::Overflow) << text;
    }
  }
  EXPECT_EQ(TypedPieceSize("-2097152"), -2147483647 - 1);
}

// Puts a locale with a decimal comma in force for numbers, as a German
// desktop does for the window (Qt takes the user's locale at start-up); the
// machine need not have one installed, so it is compiled into a temporary
// folder when missing.
class CommaLocale {
 public:
  CommaLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
#ifdef _WIN32
    // Windows has its locales built in.
    if (std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr) {
      std::setlocale(LC_NUMERIC, "de-DE");
    }
#else
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return;
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ / "de_DE.UTF-8" +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder_.Path().c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
#endif
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
#ifndef _WIN32
    ::unsetenv("LOCPATH");
#endif
  }
  bool InForce() const { return std::localeconv()->decimal_point == std::string(","); }

 private:
  std::string previous_;
  testing::TempFolder folder_;
};

TEST(TypedPieceSize, ReadsAPointUnderALocaleWithADecimalComma) {
  CommaLocale comma;
  ASSERT_TRUE(comma.InForce()) << "no locale with a decimal comma could be made";
  EXPECT_EQ(TypedPieceSize("1.5"), 1536);
  EXPECT_EQ(TypedPieceSize("1.44M"), 1475);
  EXPECT_EQ(TypedPieceSize("1,5"), 1024);  // the comma is no decimal sign here
}

}  // namespace
}  // namespace trelvo
