#include <kiz_platform_windows/com.hpp>

#include <gtest/gtest.h>

namespace {

using namespace kiz_platform_windows::com;

TEST(Com, HresultTextStartsWithTheCode) {
  std::string text = hresult_text(E_INVALIDARG);
  EXPECT_EQ(text.rfind("0x80070057", 0), 0u) << text;
  EXPECT_EQ(hresult_text(static_cast<HRESULT>(0x8765ABCD)).rfind("0x8765ABCD", 0), 0u);
}

TEST(Com, CheckNamesTheFailedCall) {
  EXPECT_TRUE(check(S_OK, "Anything").has_value());
  EXPECT_TRUE(check(S_FALSE, "Anything").has_value());
  auto failed = check(E_OUTOFMEMORY, "CreateThing");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, E_OUTOFMEMORY);
  EXPECT_EQ(failed.error().message.rfind("CreateThing failed: 0x8007000E", 0), 0u) << failed.error().message;
}

}  // namespace
