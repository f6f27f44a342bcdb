// main() of every test executable: GoogleTest with the project's test logger.
#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kiz_core::base::set_logger(&kiz_testing::test_logger());
  kiz_core::base::set_max_level(kiz_core::base::LevelFilter::Trace);
  return RUN_ALL_TESTS();
}
