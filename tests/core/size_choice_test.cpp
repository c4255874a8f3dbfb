#include "core/size_choice.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(TypedPieceSize(c.text), c.bytes) << c.text;
}

TEST(TypedPieceSize, ReportsSizesBeyond32BitsAsOverflow) {
  for (const char* text : {"2097152", "-2097153", "1e300", "1e999", "99999999999"}) {
    try {
      TypedPieceSize(text);
      ADD_FAILURE() << text << " must overflow";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), err::Overflow) << text;
    }
  }
  EXPECT_EQ(TypedPieceSize("-2097152"), -2147483647 - 1);
}

}  // namespace
}  // namespace trelvo
