/*
 * Turns the transcoder's piped console text into lines and sorts them. LineSplitter cuts bytes at
 * "\n" or "\r" and holds an unfinished line in partial_ across Feed calls until a later break or
 * Flush. TextTail keeps a byte-bounded window of recent lines and folds back-to-back progress
 * lines into one. ConsoleReader must see the lines in order: inBlock_ and nameLinesLeft_ carry
 * state from one line to the next while it collects input and output blocks. FailureLine walks
 * kept message lines from the newest back to pick the one that names the cause.
 */
#include "engine/console_text.h"

#include "engine/time_text.h"

// Each "\n" or "\r" closes a line, and an empty span between two breaks (as in "\r\n") is dropped.
// Example: with partial_ "fra", the bytes "me=1\rx" pass "frame=1" and leave "x" held.
void LineSplitter::Feed(std::string_view bytes, const LineFn& onLine) {
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // With nothing held, a line lying wholly inside bytes is passed as a view into bytes, with
        // no copy.
        if (partial_.empty()) {
            if (i > start)
                onLine(bytes.substr(start, i - start));
        } else {
            // The line began in an earlier Feed, so the held start and this part are joined before
            // being passed on. Clearing afterwards lets the next line start fresh.
            partial_.append(bytes.substr(start, i - start));
            onLine(partial_);
            partial_.clear();
        }
        start = i + 1;
    }
    // Text after the last break waits for a later Feed or Flush to complete it.
    if (start < bytes.size())
        partial_.append(bytes.substr(start));
}

// A second call in a row sends nothing, since partial_ is left empty.
void LineSplitter::Flush(const LineFn& onLine) {
    if (partial_.empty())
        return;
    const std::string last = std::move(partial_);
    // A moved-from std::string is only valid but unspecified, so the clear makes partial_ surely
    // empty before the callback runs.
    partial_.clear();
    onLine(last);
}

// size_ counts each kept line plus one byte for its "\n", just as Text writes them. Example: with
// limit_ 10, lines "abc" and "defg" make size_ 9; adding "hi" makes 12, so "abc" is dropped and
// size_ becomes 8.
void TextTail::Add(std::string_view line) {
    const bool progress = IsProgressLine(line);
    // Only the line just before is replaced. Any other line resets lastWasProgress_, so progress
    // lines with a message between them are all kept.
    if (progress && lastWasProgress_ && !lines_.empty()) {
        size_ -= lines_.back().size() + 1;
        lines_.pop_back();
    }
    lastWasProgress_ = progress;
    // A single line longer than the whole limit keeps its end.
    if (line.size() > limit_)
        line = line.substr(line.size() - limit_);
    lines_.emplace_back(line);
    size_ += line.size() + 1;
    // The oldest lines go first, but the newest always stays. Because a cut line may be limit_
    // bytes long, size_ can end at limit_ + 1.
    while (size_ > limit_ && lines_.size() > 1) {
        size_ -= lines_.front().size() + 1;
        lines_.pop_front();
    }
}

std::string TextTail::Text() const {
    std::string text;
    // size_ already counts every line and its newline, so the reserve fits the result exactly.
    text.reserve(size_);
    for (const auto& l : lines_) {
        text += l;
        text += '\n';
    }
    return text;
}

// The statistics prefix must stand at the very start (rfind at 0 is a starts-with test), while
// "time=" may be anywhere. A line such as "size= 5kB" with no "time=" is not progress.
bool IsProgressLine(std::string_view line) {
    const bool statistics =
        line.rfind("frame=", 0) == 0 || line.rfind("size=", 0) == 0 || line.rfind("Lsize=", 0) == 0;
    return statistics && line.find("time=") != std::string_view::npos;
}

bool ParseEncoderPosition(std::string_view line, double& seconds) {
    if (!IsProgressLine(line))
        return false;
    size_t p = line.rfind("time=");
    while (p != std::string_view::npos) {
        const size_t start = p + 5;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        if (ParsePositionText(line.substr(start, end - start), seconds))
            return true;
        // At 0, computing p - 1 would wrap to the largest size_t.
        if (p == 0)
            break;
        p = line.rfind("time=", p - 1);
    }
    return false;
}

// A run of breaks counts once, matching LineSplitter, which drops the empty lines between
// consecutive breaks. Example: "a\r\nb\nc" has two runs and gives 3.
int LinesOfName(std::string_view name) {
    int lines = 1;
    bool inBreak = false;
    for (const char c : name) {
        const bool isBreak = c == '\n' || c == '\r';
        if (isBreak && !inBreak)
            ++lines;
        inBreak = isBreak;
    }
    return lines;
}

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool IsIndented(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// "Input #3, ..., from '" or "Output #3, ..., to '": the block's number,
// else -1.
int HeaderIndex(std::string_view line, std::string_view word, std::string_view before) {
    if (!StartsWith(line, word))
        return -1;
    size_t i = word.size();
    int index = 0;
    const size_t digits = i;
    // At least one digit and then a comma must follow the word. The index < 100000 test stops
    // reading before the int can overflow, and any digits left over then fail the comma test.
    // Example: "Input #12, avi, from 'a.avi':" gives 12.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && index < 100000)
        index = index * 10 + (line[i++] - '0');
    if (i == digits || i >= line.size() || line[i] != ',')
        return -1;
    // The phrase is searched only after the comma, so "from '" or "to '" must come after the
    // number.
    return line.find(before, i) == std::string_view::npos ? -1 : index;
}

// The kinds a stream line names: "  Stream #0:1[0x2](und): Audio: aac ...".
// Its language tag is the user's text and stands before the kind, so the
// last kind on the line is the stream's own.
void AddStream(std::string_view line, StreamKinds& kinds) {
    // count rises for every stream line, whatever its kind.
    ++kinds.count;
    size_t best = std::string_view::npos;
    std::string_view kind;
    for (std::string_view k :
         {": Video: ", ": Audio: ", ": Subtitle: ", ": Data: ", ": Attachment: "}) {
        const size_t at = line.rfind(k);
        if (at != std::string_view::npos && (best == std::string_view::npos || at > best)) {
            best = at;
            kind = k;
        }
    }
    // A video stream marked "(attached pic)" after its kind adds only to count. Subtitle, data and
    // attachment streams set neither flag.
    if (kind == ": Video: " && line.find("(attached pic)", best) == std::string_view::npos)
        kinds.video = true;
    if (kind == ": Audio: ")
        kinds.audio = true;
}

}  // namespace

ConsoleReader::ConsoleReader(std::vector<std::string> inputs, std::vector<std::string> outputs)
    : inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}

// A linear search that returns the first block matching both fields, so the earlier block wins if
// a header was read twice.
const ReportBlock* ConsoleReader::Block(bool output, int index) const {
    for (const ReportBlock& b : blocks_)
        if (b.output == output && b.index == index)
            return &b;
    return nullptr;
}

LineKind ConsoleReader::ReadHeader(std::string_view line) {
    // The input header is tried first; output is true only when it fails, and an output header is
    // tried next. Any other unindented line is a Message.
    int index = HeaderIndex(line, "Input #", ", from '");
    const bool output = index < 0;
    if (output)
        index = HeaderIndex(line, "Output #", ", to '");
    if (index < 0)
        return LineKind::Message;
    ReportBlock block;
    block.output = output;
    block.index = index;
    // The new block is appended, and the indented lines that follow attach to blocks_.back().
    blocks_.push_back(block);
    inBlock_ = true;
    const std::vector<std::string>& names = output ? outputs_ : inputs_;
    // A name with k runs of line breaks spans k more lines after the header, and that many
    // following lines are taken as Report whatever they say. Example: an input named "a\nb"
    // swallows one line. An index past the given names swallows none.
    nameLinesLeft_ = static_cast<size_t>(index) < names.size()
                         ? LinesOfName(names[static_cast<size_t>(index)]) - 1
                         : 0;
    return LineKind::Report;
}

LineKind ConsoleReader::Read(std::string_view line) {
    // Lines inside a multi-line name are handled before any test, so text in a name is never read
    // as progress or as a header.
    if (nameLinesLeft_ > 0) {
        --nameLinesLeft_;
        return LineKind::Report;
    }
    // Indented lines are always Report, but they add to a block only while inBlock_. The banner
    // and the stream mapping, which are indented too, therefore leave the blocks alone.
    if (IsIndented(line)) {
        if (inBlock_) {
            ReportBlock& block = blocks_.back();
            // Only a block's first Duration line is kept, and the value ends at its first comma. "
            // Duration: 00:01:00.00, start: 0" keeps "00:01:00.00".
            if (StartsWith(line, "  Duration: ") && block.durationText.empty()) {
                const std::string_view rest = line.substr(12);
                block.durationText = std::string(rest.substr(0, rest.find(',')));
            } else if (StartsWith(line, "  Stream #")) {
                AddStream(line, block.streams);
            }
        }
        return LineKind::Report;
    }
    // Any unindented line closes the current block before it is tested.
    inBlock_ = false;
    if (IsProgressLine(line))
        return LineKind::Status;
    return ReadHeader(line);
}

namespace {

bool Contains(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

// ffmpeg's closing words, which say nothing of the reason.
bool IsClosingWords(std::string_view line) {
    return line == "Conversion failed!" || line.rfind("Exiting normally", 0) == 0 ||
           line.rfind("video:", 0) == 0 || line.rfind("[q] command received", 0) == 0;
}

// A case-sensitive substring test, which is why both capitalisations are listed. ConversionJob
// feeds FailureLine only Message lines, so names and tags do not reach it.
bool ReadsAsError(std::string_view line) {
    for (std::string_view word :
         {"Error", "error", "Invalid", "invalid", "No such file", "Permission denied",
          "No space left", "not found", "Unknown", "Unrecognized", "Could not", "could not",
          "Cannot", "cannot", "failed", "Failed", "does not contain", "not supported"})
        if (Contains(line, word))
            return true;
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// ffmpeg's own summing-up of a failure, printed after the part that failed
// has said why: it names a stream or a file, never the cause.
bool IsGenericFailure(std::string_view line) {
    for (std::string_view phrase :
         {"Error initializing output stream", "Error while opening encoder",
          "Could not write header for output file", "Error while filtering",
          "Failed to inject frame into filter network", "Error reinitializing filters",
          "Error while processing the decoded data", "Error opening output files",
          "Error initializing filter", "Error configuring filter"})
        if (line.rfind(phrase, 0) == 0)
            return true;
    return false;
}

// A line a part of ffmpeg printed with its name: "[mp2 @ 0x55d0c3a4] bitrate
// 224 is not allowed in mp2". The text after the name, or empty.
std::string_view PartMessage(std::string_view line) {
    if (line.empty() || line.front() != '[')
        return {};
    const size_t close = line.find("] ");
    // The " @ 0x" must come before the first "] ". A bracketed tag without an address gives empty,
    // and a missing one gives npos, which is larger than close.
    if (close == std::string_view::npos || line.find(" @ 0x") > close)
        return {};
    return line.substr(close + 2);
}

}  // namespace

// Walks from the newest line back. Non-error lines are passed over, and the newest of them is
// remembered as the fallback. The first error met that is not a summing-up is returned as it
// stands.
std::string FailureLine(const std::deque<std::string>& lines) {
    std::string_view fallback;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string_view line = Trim(*it);
        if (line.empty() || IsProgressLine(line) || IsClosingWords(line))
            continue;
        if (!ReadsAsError(line)) {
            if (fallback.empty())
                fallback = line;
            continue;
        }
        if (!IsGenericFailure(line))
            return std::string(line);
        // The cause stands before the summing-up: the first error of the
        // parts' lines right above it, else the nearest of them.
        auto cause = it;
        // Several summing-up lines may be stacked. The search for the cause starts above all of
        // them.
        while (std::next(cause) != lines.rend() && IsGenericFailure(Trim(*std::next(cause))))
            ++cause;
        std::string_view nearest, first;
        // Reads the unbroken run of part lines above and stops at the first line without a "[name
        // @ 0x...] " prefix. nearest is the lowest of them, and first ends as the topmost error.
        // Example: "[a @ 0x1] invalid rate" over "[a @ 0x1] note" over the summing-up gives
        // "invalid rate".
        for (auto k = std::next(cause); k != lines.rend(); ++k) {
            const std::string_view message = PartMessage(Trim(*k));
            if (message.empty())
                break;
            if (nearest.empty())
                nearest = message;
            if (ReadsAsError(message))
                first = message;
        }
        if (!first.empty())
            return std::string(first);
        return std::string(nearest.empty() ? line : nearest);
    }
    // No error line at all: the newest line that is neither progress nor closing words, or empty
    // when there is none.
    return std::string(fallback);
}

bool IsWriteFailureLine(std::string_view line) {
    // Each phrase may stand anywhere on the line.
    return Contains(line, "Error writing trailer") || Contains(line, "No space left on device") ||
           Contains(line, "Error closing file") || Contains(line, "Disk quota exceeded");
}
