/*
 * Tests the splitting of a command line into the words a child would receive and the quoting that
 * builds such lines. A table of lines and their expected words pins the backslash and quote rules.
 * A table of words checks QuoteArgument's exact spelling and that splitting it gives the word
 * back. Two further tests put many quoted words on one line, first hand-picked and then generated,
 * and demand that splitting returns them all in order.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// `name` becomes the case's test name, so it must be unique and made only of letters, digits and
// underscores.
struct SplitCase {
    const char* name;
    std::string line;
    Words words;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsTheChildWouldSee) {
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words) << "line: " << GetParam().line;
}

// A backslash written in C++ below is one backslash on the command line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"only_blanks_and_tabs", " \t  ", {}},
        SplitCase{"probe_line_leading_blank_gives_no_empty_word",
                  " -i \"/videos/my clip.avi\"",
                  {"-i", "/videos/my clip.avi"}},
        SplitCase{"conversion_line_output_last",
                  " -y -i \"/in/a b.avi\" -vcodec mpeg4 -b 800k -ss 00:00:10.0 -t 12 "
                  "\"/out/a b.mp4\"",
                  {"-y", "-i", "/in/a b.avi", "-vcodec", "mpeg4", "-b", "800k", "-ss", "00:00:10.0",
                   "-t", "12", "/out/a b.mp4"}},
        SplitCase{"tabs_and_runs_of_blanks_separate", "a\tb  \t c", {"a", "b", "c"}},
        SplitCase{"tab_inside_quotes_kept", "\"a\tb\"", {"a\tb"}},
        SplitCase{"empty_quoted_word", "a \"\" b", {"a", "", "b"}},
        SplitCase{"quotes_inside_a_word_group", "ab\"c d\"ef", {"abc def"}},
        SplitCase{"unclosed_quote_runs_to_the_end", "\"a b", {"a b"}},
        SplitCase{"escaped_quote", "\"say \\\"hi\\\"\"", {"say \"hi\""}},
        SplitCase{"escaped_quote_outside_group_does_not_group", "a\\\"b c", {"a\"b", "c"}},
        SplitCase{"two_backslashes_then_grouping_quote", "a\\\\\"b c\"", {"a\\b c"}},
        SplitCase{"three_backslashes_then_literal_quote", "a\\\\\\\"b", {"a\\\"b"}},
        SplitCase{
            "backslashes_not_before_a_quote_are_literal", "C:\\dir\\\\file", {"C:\\dir\\\\file"}},
        SplitCase{"trailing_backslash_without_quote", "C:\\dir\\", {"C:\\dir\\"}},
        SplitCase{
            "trailing_backslash_inside_quotes", "\"C:\\my dir\\\\\" x", {"C:\\my dir\\", "x"}},
        // Two quotes inside a group: one literal quote, the group goes on
        // (current C runtime rule).
        SplitCase{"doubled_quote_inside_group", "\"a\"\"b c\"", {"a\"b c"}},
        SplitCase{"three_quotes", "\"\"\"", {"\""}},
        SplitCase{"non_ascii_letters", "\"/Vidéos/Füße ½.avi\" ü", {"/Vidéos/Füße ½.avi", "ü"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
    const char* name;
    std::string word;
    std::string quoted;
};

class QuoteArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgumentTest, QuotesAndSplitsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(QuoteArgument(c.word), c.quoted);
    // The leading blank mirrors how the program joins words; the probe-line case above shows it
    // yields no empty word.
    EXPECT_EQ(SplitCommandLine(" " + QuoteArgument(c.word)), Words{c.word});
}

INSTANTIATE_TEST_SUITE_P(
    Words, QuoteArgumentTest,
    ::testing::Values(
        // An ordinary path is simply put between quotes.
        QuoteCase{"plain_path", "/videos/my clip.avi", "\"/videos/my clip.avi\""},
        QuoteCase{"windows_path", "C:\\Videos\\clip.avi", "\"C:\\Videos\\clip.avi\""},
        QuoteCase{"non_ascii", "/Vidéos/Füße.avi", "\"/Vidéos/Füße.avi\""},
        QuoteCase{"empty", "", "\"\""},
        QuoteCase{"inner_quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
        QuoteCase{"trailing_backslash_doubled", "C:\\out\\", "\"C:\\out\\\\\""},
        QuoteCase{"backslash_before_quote", "a\\\"b", "\"a\\\\\\\"b\""},
        QuoteCase{"backslashes_in_the_middle_untouched", "a\\\\b", "\"a\\\\b\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Words a user's file names can hold, put on one line the way the program
// builds its command lines, come back one by one and intact.
TEST(QuoteArgument, LineOfQuotedWordsSplitsBackIntoTheSameWords) {
    // Empty and blank-only words, lone and doubled quotes and backslashes, a network path,
    // non-ASCII text and a line feed: each has to come back as exactly one word.
    const Words words = {"",
                         " ",
                         "\t",
                         "\"",
                         "\"\"",
                         "\\",
                         "\\\\",
                         "\\\"",
                         "a b",
                         "ends with \\",
                         "ends with \\\\",
                         "\\\\server\\share\\clip.avi",
                         "Füße \"été\" – \\½\\",
                         "new\nline",
                         "a\"\"b c"};
    std::string line;
    // One blank before each word, as in the lines the program builds.
    for (const auto& w : words)
        line += " " + QuoteArgument(w);
    EXPECT_EQ(SplitCommandLine(line), words) << "line: " << line;
}

// Many generated words made of the characters that matter to the rules.
TEST(QuoteArgument, GeneratedWordsRoundTrip) {
    const std::string alphabet[] = {"a", " ", "\t", "\"", "\\", "é", "'"};
    // The fixed seed makes all 2000 rounds the same on every run, so a failing line can be
    // reproduced.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> len(0, 8);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(alphabet)) - 1);
    for (int round = 0; round < 2000; ++round) {
        // One to three words per round, cycling with the round number; each word gets 0 to 8
        // characters from the alphabet, so empty words come up too.
        Words words(1 + round % 3);
        std::string line;
        for (auto& w : words) {
            for (int i = len(rng); i > 0; --i)
                w += alphabet[pick(rng)];
            line += " " + QuoteArgument(w);
        }
        // ASSERT stops at the first failing line instead of reporting up to 2000 of them.
        ASSERT_EQ(SplitCommandLine(line), words) << "line: " << line;
    }
}

}  // namespace
