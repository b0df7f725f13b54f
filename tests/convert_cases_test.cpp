#include "convert/htm2txt.h"
#include <gtest/gtest.h>
TEST(ConvertPage, EmptyDestinationDoesNothing) {
  EXPECT_EQ(htm2txt::ConvertPage("x", ""), htm2txt::ConvertStatus::NoDestination);
}
