// Command-line words by the rules of the Windows C runtime.
//
// Outside a quoted group, blanks and tabs end a word. A double quote that is
// not escaped opens or closes a group; inside a group blanks and tabs belong
// to the word. A run of backslashes counts only when a double quote follows:
// 2n backslashes give n backslashes and the quote keeps its grouping role,
// 2n+1 give n backslashes and a literal quote. Other backslashes stay as
// they are.
//
// Two quotes in a row inside a group ("") follow the rule of the current C
// runtime (msvcrt since 2008, the Universal CRT): they give one literal quote
// and the group goes on. (CommandLineToArgvW and older runtimes end the group
// after that quote instead.) QuoteArgument never writes "" inside a group, so
// the texts the program builds mean the same under both rules.
//
// A word starts at its first character that is not a blank or a tab, so a
// leading blank gives no empty word; "" on its own is an empty word.
#include "platform/command_line.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    const size_t n = commandLine.size();
    size_t i = 0;
    while (true) {
        while (i < n && IsBlank(commandLine[i]))
            ++i;
        if (i >= n)
            break;

        std::string word;
        bool inQuotes = false;
        while (i < n) {
            const char c = commandLine[i];
            if (!inQuotes && IsBlank(c))
                break;
            if (c == '\\') {
                size_t run = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    word.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        word += '"';  // escaped quote
                        ++i;
                    }
                    // With an even run the quote is handled as a grouping
                    // quote by the next turn of the loop.
                } else {
                    word.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (inQuotes && i + 1 < n && commandLine[i + 1] == '"') {
                    word += '"';  // "" inside a group: one quote, group goes on
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string QuoteArgument(std::string_view word) {
    std::string out;
    out.reserve(word.size() + 2);
    out += '"';
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The backslashes before a quote are doubled, then the quote is
            // escaped with one more.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so that it still closes.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}
