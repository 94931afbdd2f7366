/*
 * Checks the time texts in both directions, with writers paired against readers. FormatSeconds
 * writes a time to tenths, while FormatCutSeconds and SecondsArgument write a cut to the
 * millisecond, as a time and as a plain number. ParseTimeText returns -1 and ParsePositionText
 * returns false for any text they refuse. Round-trip cases tie the writers to the readers, and
 * bound cases pin kMaxTimeSeconds and kFormatLimitSeconds. One RunClock case set checks the
 * remaining-time estimate.
 */
#include "engine/time_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/run_clock.h"

// The cases show rounding to the nearest tenth, with a half going to the even tenth: 90.25 gives
// "30.2" and 90.75 gives "30.8". A carry rolls upward, so 59.96 becomes "00:01:00". A zero tenth
// is dropped, hours may exceed two digits, and negative values take a leading "-".
TEST(FormatSeconds, WritesHoursMinutesSecondsAndTenths) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},       {3725, "01:02:05"},    {83.4, "00:01:23.4"}, {90.25, "00:01:30.2"},
        {90.75, "00:01:30.8"}, {360000, "100:00:00"}, {59.96, "00:01:00"},  {59.95, "00:01:00"},
        {3599.97, "01:00:00"}, {0.05, "00:00:00"},    {12.5, "00:00:12.5"}, {86399.9, "23:59:59.9"},
        {-5, "-00:00:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSeconds(c.seconds), c.text) << c.seconds;
}

// Only three colon-separated fields of plain digits are read, with a fraction allowed only on the
// seconds. Minutes and seconds may exceed 59, so "0:90:00" is 5400. "99999:60:00" is also
// accepted, which shows the 100,000-hour bound applies to the total.
TEST(ParseTimeText, ReadsTimesAndRefusesEverythingElse) {
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"00:01:23.45", 83.45},
        {"0:0:5", 5},
        {"1:2:3", 3723},
        {"00:00:00.0", 0},
        {"100:00:00", 360000},
        {"12:30", -1},
        {"", -1},
        {"a:b:c", -1},
        {"00:00:.5", -1},
        {"1:2:3:4", -1},
        {"1:2:", -1},
        {"1:2:3 ", -1},
        {"1:2:3,5", -1},
        {"::", -1},
        {"00:00:10.00", 10},
        {"00:00:05.20", 5.2},
        {"0:90:00", 5400},
        // Numbers the fields must not hold: exponents, signs, blanks,
        // hexadecimal, non-finite values.
        {"00:00:1e300", -1},
        {"00:00:1E3", -1},
        {"00:00:5e-1", -1},
        {"00:00:inf", -1},
        {"00:00:nan", -1},
        {"00:00:-5", -1},
        {"-1:00:00", -1},
        {"+1:00:00", -1},
        {" 1:00:00", -1},
        {"$A:00:00", -1},
        {"0x10:00:00", -1},
        {"00:00:5.-2", -1},
        // The longest time: 100,000 hours, and not a millisecond more.
        {"100000:00:00", 360000000},
        {"100000:00:00.001", -1},
        {"99999:60:00", 360000000},
        {"100001:00:00", -1},
        {"0:6000001:00", -1},
        {"0:0:360000001", -1},
        {"99999999999999999999:00:00", -1},
        {"0:0:99999999999999999999.5", -1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseTimeText(c.text), c.seconds) << c.text;
}

// Every text FormatSeconds writes for these values parses back within 1e-9, so tenths survive the
// round trip.
TEST(ParseTimeText, ReadsBackEveryTextTheProgramWrites) {
    for (double s : {0.0, 0.1, 9.9, 59.0, 59.9, 60.0, 3599.9, 3600.0, 7325.4, 359999.9}) {
        const double back = ParseTimeText(FormatSeconds(s));
        EXPECT_NEAR(back, s, 1e-9) << s;
    }
}

// Both a plain seconds number and a full time text are accepted. A refusal returns false, so its
// seconds are not checked.
TEST(ParsePositionText, TakesSecondsOrTimeText) {
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"5.20", true, 5.2},
        {"00:00:05.20", true, 5.2},
        {"01:00:00.00", true, 3600},
        {"N/A", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12", true, 12},
    };
    for (const auto& c : cases) {
        double s = -99;
        EXPECT_EQ(ParsePositionText(c.text, s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.text;
        }
    }
}

// The cases follow elapsed × (100 − percent) ÷ percent, so 30 s at 25% gives 30 × 75 ÷ 25 = 90. At
// 0% the previous estimate is returned, and at 100% the result is 0.
TEST(RunClock, EstimatesRemainingTimeFromTotalProgress) {
    const struct {
        int elapsed, percent, previous, expected;
    } cases[] = {
        {30, 25, 0, 90},                 // 00:01:30
        {30, 100, 7, 0},                 // done: nothing remains
        {1, 0, 0, 0},                    // before the bar leaves 0 the estimate stays
        {10, 0, 42, 42}, {3, 40, 0, 4},  // 4.5 rounds to the even 4
        {5, 40, 0, 8},                   // 7.5 rounds to the even 8
    };
    for (const auto& c : cases)
        EXPECT_EQ(EstimateRemainingSeconds(c.elapsed, c.percent, c.previous), c.expected)
            << c.elapsed << " s at " << c.percent << "%";
}

// Trailing zeros are dropped from the milliseconds. 0.1234 keeps ".123", and 59.9996 rounds to
// 60.000, which carries into a whole minute.
TEST(FormatCutSeconds, KeepsACutToTheMillisecond) {
    const struct {
        double seconds;
        const char *text, *argument;
    } cases[] = {
        {0, "00:00:00", "0"},
        {1.25, "00:00:01.25", "1.25"},
        {4.5, "00:00:04.5", "4.5"},
        {3.04, "00:00:03.04", "3.04"},
        {65, "00:01:05", "65"},
        {3899.5, "01:04:59.5", "3899.5"},
        {5.75 - 1.25, "00:00:04.5", "4.5"},  // a difference reads as typed
        {0.1234, "00:00:00.123", "0.123"},
        {59.9996, "00:01:00", "60"},  // a millisecond carries into the seconds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCutSeconds(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(SecondsArgument(c.seconds), c.argument) << c.seconds;
        // Reading the written text back lands within half a millisecond of the seconds that were
        // written.
        EXPECT_NEAR(ParseTimeText(FormatCutSeconds(c.seconds)), c.seconds, 0.0005) << c.seconds;
    }
}

// Whatever number a task holds, its texts are written without undefined
// behaviour (the sanitizers' build sees it) and stay short.
TEST(TimeTexts, AnyDoubleGivesATextOfBoundedLength) {
    // Non-finite and huge values are included because a task may hold any double.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x :
         {1e300, -1e300, inf, -inf, nan, 9.3e18, -9.3e18, 1e16, std::numeric_limits<double>::max(),
          std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min(),
          kMaxTimeSeconds}) {
        SCOPED_TRACE(x);
        for (const std::string& text : {FormatSeconds(x), FormatCutSeconds(x), SecondsArgument(x)})
            EXPECT_LT(text.size(), 30u) << text;
    }
    // NaN is written as zero, and 1e300 is written as kFormatLimitSeconds would be, keeping its
    // sign when negative. SecondsArgument gives a fixed capped text for 1e300.
    EXPECT_EQ(FormatSeconds(nan), "00:00:00");
    EXPECT_EQ(SecondsArgument(nan), "0");
    EXPECT_EQ(FormatSeconds(1e300), FormatSeconds(kFormatLimitSeconds));
    EXPECT_EQ(FormatSeconds(-1e300), "-" + FormatSeconds(kFormatLimitSeconds));
    EXPECT_EQ(SecondsArgument(1e300), "1000000000000000");
    EXPECT_EQ(FormatCutSeconds(kMaxTimeSeconds), "100000:00:00");
}

// A typed end time out of range is refused, not turned into a huge time: the
// largest accepted one reads back to the millisecond.
TEST(TimeTexts, TheLongestTimeReadsBackToTheMillisecond) {
    // The longest time, one millisecond under 100,000 hours, comes back unchanged in both written
    // forms.
    const double longest = ParseTimeText("99999:59:59.999");
    EXPECT_EQ(FormatCutSeconds(longest), "99999:59:59.999");
    EXPECT_EQ(SecondsArgument(longest), "359999999.999");
}

TEST(ParsePositionText, RefusesPositionsNoInputHas) {
    // Exponents, non-finite values and anything above 360000000 seconds are refused, even as plain
    // numbers.
    for (const char* text : {"1e300", "inf", "nan", "-1e300", "360000001"}) {
        double s = -99;
        EXPECT_FALSE(ParsePositionText(text, s)) << text;
    }
}
