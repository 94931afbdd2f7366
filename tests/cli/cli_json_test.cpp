// The JSON lines quillon-cli writes are what strict parsers accept, whatever
// bytes a file name holds; and the check the other tests read them with
// accepts and refuses what such parsers do.
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "cli/cli_text.h"

TEST(JsonCheck, AcceptsAndRefusesAsAStrictParser) {
    struct Case {
        std::string line;
        bool valid;
    };
    const std::vector<Case> cases = {
        {R"({"a":1,"b":"x","c":[true,false,null],"d":{"e":-0.5e+3}})", true},
        {R"({"name":"caf\u00e9 \"q\" \\ / \n"})", true},
        {"{\"name\":\"caf\xC3\xA9 \xF0\x9F\x8E\xAC\"}", true},  // é and a clapper board
        {"{}", true},
        {"", false},
        {"{\"a\":1}{\"b\":2}", false},
        {"{\"a\":1,}", false},
        {"{\"a\":01}", false},
        {"{\"a\":1.}", false},
        {"{\"a\":\"x\ty\"}", false},                // a raw tab inside a string
        {"{\"a\":\"\\x41\"}", false},               // no such escape
        {"{\"a\":\"caf\xE9\"}", false},             // Latin-1 é: no UTF-8
        {"{\"a\":\"\xC3\"}", false},                // a sequence cut short
        {"{\"a\":\"\xC0\xAF\"}", false},            // an overlong "/"
        {"{\"a\":\"\xED\xA0\x80\"}", false},        // a surrogate
        {"{\"a\":\"\xF4\x90\x80\x80\"}", false},    // past U+10FFFF
        {"quillon-cli: Passed over \"x\"", false},  // a message mixed into the log
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string why;
        EXPECT_EQ(ValidJson(c.line, &why), c.valid) << why;
    }
}

TEST(JsonLines, FileNamesOfAnyBytesGiveValidLinesThatKeepTheBytes) {
    struct Case {
        std::string name;
        bool utf8;  // the text alone names the file
    };
    const std::vector<Case> cases = {
        {"/clips/plain.avi", true},
        {"/clips/caf\xC3\xA9 \"quoted\" back\\slash.avi", true},
        {"/clips/tab\tand\nbreak.avi", true},
        {"/clips/caf\xE9.avi", false},             // Latin-1
        {"/clips/\xFF\xFE\x80 stray.avi", false},  // bytes of no sequence
        {"/clips/cut\xE2\x82.avi", false},         // a sequence cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = JsonLine().Text("event", "x").Name("input", c.name).Done();
        std::string why;
        EXPECT_TRUE(ValidJson(line, &why)) << why << " in " << line;
        const auto fields = JsonFields(line);
        if (c.utf8) {
            EXPECT_EQ(fields.at("input"), c.name);
            EXPECT_EQ(fields.count("input_bytes"), 0u) << line;
        } else {
            EXPECT_NE(fields.at("input"), c.name);
            ASSERT_EQ(fields.count("input_bytes"), 1u) << line;
            EXPECT_EQ(FromBase64(fields.at("input_bytes")), c.name);
        }
    }
}

TEST(JsonLines, Base64OfEveryLengthReadsBack) {
    std::string bytes;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(FromBase64(Base64(bytes)), bytes) << n;
        EXPECT_EQ(Base64(bytes).size() % 4, 0u);
        bytes += static_cast<char>(0xF0 + n);
    }
    EXPECT_EQ(Base64("Man"), "TWFu");
    EXPECT_EQ(Base64("Ma"), "TWE=");
    EXPECT_EQ(Base64("M"), "TQ==");
}
