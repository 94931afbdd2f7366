// Command-line words by the Windows rules, the same on every system:
// blanks and tabs separate words, double quotes group, a backslash run
// followed by a quote escapes (2n backslashes + quote: n backslashes and a
// grouping quote; 2n+1: n backslashes and a literal quote), other backslashes
// are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Quotes one word so that SplitCommandLine gives it back intact, whatever it
// holds (blanks, quotes, backslashes, non-ASCII letters). A word without
// quotes and without trailing backslashes is simply put between quotes.
std::string QuoteArgument(std::string_view word);
