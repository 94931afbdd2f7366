#include <gtest/gtest.h>

#include "engine/time_text.h"

TEST(FormatSeconds, Placeholder) { EXPECT_EQ(FormatSeconds(0), "00:00:00"); }
