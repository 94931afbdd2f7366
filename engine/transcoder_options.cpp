/*
 * Checks the option words of a profile before they join the transcoder's command line, and
 * describes in words what is wrong with the first word that fails. SwitchesProblem walks the
 * words. OptionName extracts each name, kRefusedOptions is consulted, and OptionTakesValue sorts
 * known options into those with a value and flags. Each value goes to ValueProblem, which checks
 * format names, filter graphs through FilterProblem and encoder parameter strings through
 * FileKeyAmong. Every lookup searches a fixed table by exact text. A problem is a clause that
 * begins with a verb, such as "uses -i, which adds an input"; an empty string means none was
 * found.
 */
#include "engine/transcoder_options.h"

#include <algorithm>
#include <array>

namespace {

using std::string_view;

// Options that take a value: ffmpeg's own that profiles and common use
// need, and the encoders' and muxers' options of the shipped profiles and
// their kin. Names without "-" and without a stream specifier.
constexpr std::array kValueOptions = {
    // streams, codecs, rates, sizes
    "c",
    "codec",
    "vcodec",
    "acodec",
    "scodec",
    "dcodec",
    "b",
    "vb",
    "ab",
    "r",
    "fpsmax",
    "s",
    "aspect",
    "ar",
    "ac",
    "pix_fmt",
    "sample_fmt",
    "channel_layout",
    "ch_layout",
    "tag",
    "vtag",
    "atag",
    "q",
    "qscale",
    "vol",
    "bsf",
    "absf",
    "vbsf",
    "map",
    "map_metadata",
    "map_chapters",
    "metadata",
    "disposition",
    "program",
    // filters
    "vf",
    "af",
    "filter",
    "filter_threads",
    "sws_flags",
    "reinit_filter",
    // what is converted
    "t",
    "to",
    "ss",
    "fs",
    "frames",
    "vframes",
    "aframes",
    "dframes",
    "timelimit",
    "target",
    "force_key_frames",
    "copytb",
    "discard",
    // timing and muxing
    "vsync",
    "fps_mode",
    "async",
    "avoid_negative_ts",
    "max_muxing_queue_size",
    "muxing_queue_data_threshold",
    "muxdelay",
    "muxpreload",
    "max_interleave_delta",
    "fflags",
    "movflags",
    "brand",
    "frag_duration",
    "min_frag_duration",
    "use_editlist",
    "write_tmcd",
    "timecode",
    "f",
    // encoders in general
    "threads",
    "strict",
    "flags",
    "flags2",
    "g",
    "bf",
    "keyint_min",
    "sc_threshold",
    "refs",
    "qmin",
    "qmax",
    "qdiff",
    "qcomp",
    "qblur",
    "maxrate",
    "minrate",
    "bufsize",
    "rc_init_occupancy",
    "rc_max_vbv_use",
    "rc_min_vbv_use",
    "trellis",
    "me_method",
    "me_range",
    "subq",
    "coder",
    "mbd",
    "cmp",
    "subcmp",
    "precmp",
    "dia_size",
    "last_pred",
    "pre_dia_size",
    "mpeg_quant",
    "intra_vlc",
    "non_linear_quant",
    "alternate_scan",
    "dc",
    "b_strategy",
    "bidir_refine",
    "nr",
    "pred",
    "field_order",
    "top",
    "color_primaries",
    "color_trc",
    "colorspace",
    "color_range",
    "chroma_sample_location",
    "profile",
    "level",
    "cutoff",
    "compression_level",
    "frame_size",
    "global_quality",
    "aq",
    "idct",
    "dct",
    "ildctcmp",
    "skip_threshold",
    "skip_factor",
    "skip_exp",
    "skipcmp",
    "lumi_mask",
    "dark_mask",
    "p_mask",
    "tcplx_mask",
    "scplx_mask",
    // H.264 and H.265 (libx264, libx265)
    "preset",
    "tune",
    "crf",
    "crf_max",
    "qp",
    "x264opts",
    "x264-params",
    "x265-params",
    "aq-mode",
    "aq-strength",
    "psy",
    "psy-rd",
    "rc-lookahead",
    "mbtree",
    "deblock",
    "weightb",
    "weightp",
    "partitions",
    "direct-pred",
    "mixed-refs",
    "8x8dct",
    "fast-pskip",
    "nal-hrd",
    "forced-idr",
    "b-bias",
    "b-pyramid",
    "slice-max-size",
    "chromaoffset",
    "udu_sei",
    "a53cc",
    "avcintra-class",
    "motion-est",
    "ssim",
    "intra-refresh",
    "bluray-compat",
    // hardware encoders (NVENC, Quick Sync, VA-API) and their devices
    "cq",
    "rc",
    "global_quality",
    "look_ahead",
    "look_ahead_depth",
    "async_depth",
    "vaapi_device",
    "init_hw_device",
    "filter_hw_device",
    "hwaccel",
    "hwaccel_device",
    "hwaccel_output_format",
    "gpu",
    // VP8, VP9, AV1 (libvpx, libaom, SVT-AV1)
    "deadline",
    "quality",
    "cpu-used",
    "speed",
    "row-mt",
    "tile-columns",
    "tile-rows",
    "frame-parallel",
    "auto-alt-ref",
    "lag-in-frames",
    "arnr-maxframes",
    "arnr-strength",
    "arnr-type",
    "error-resilient",
    "static-thresh",
    "undershoot-pct",
    "overshoot-pct",
    "lossless",
    "tune-content",
    "corpus-complexity",
    "enable-tpl",
    "usage",
    "svtav1-params",
    "aom-params",
    "crf_min",
    // audio encoders (AAC, MP3, Opus, AC-3, MP2, Vorbis)
    "aac_coder",
    "vbr",
    "application",
    "frame_duration",
    "packet_loss",
    "fec",
    "mapping_family",
    "joint_stereo",
    "reservoir",
    "abr",
    "dialnorm",
    "dsur_mode",
    "room_type",
    "mixing_level",
    "center_mixlev",
    "surround_mixlev",
    "stereo_rematrixing",
    "iblock",
    // MPEG-1/2, MPEG-4 part 2
    "gop_timecode",
    "drop_frame_timecode",
    "scan_offset",
    "seq_disp_ext",
    "video_format",
    "intra_matrix",
    "inter_matrix",
    "data_partitioning",
    "max_b_frames",
    "a53cc",
};

// Options that take no value.
constexpr std::array kFlagOptions = {
    "vn",
    "an",
    "sn",
    "dn",
    "bitexact",
    "shortest",
    "copyts",
    "start_at_zero",
    "copy_unknown",
    "ignore_unknown",
    "hide_banner",
    "benchmark",
    "benchmark_all",
    "stats",
    "nostdin",
    "stdin",
    "xerror",
    "intra",
    "psnr",
    "qphist",
    "debug_ts",
    "fix_sub_duration",
    "apad",
    "autoscale",
    "noautoscale",
    "accurate_seek",
    "noaccurate_seek",
    "autorotate",
    "noautorotate",
    "seek_timestamp",
    "abort_on",
    "dump",
    "hex",
};

// One refused option: its name as OptionName returns it, and the clause that SwitchesProblem puts
// after "which".
struct Refused {
    const char* name;
    const char* why;
};

// Options a profile never holds, with what they would do.
constexpr Refused kRefusedOptions[] = {
    {"i", "adds an input"},
    {"y", "decides whether files are overwritten, which the program decides itself"},
    {"n", "decides whether files are overwritten, which the program decides itself"},
    {"filter_complex", "may add inputs and outputs"},
    {"lavfi", "may add inputs and outputs"},
    {"filter_script", "reads another file"},
    {"filter_complex_script", "reads another file"},
    {"attach", "reads another file into the output"},
    {"fpre", "reads another file"},
    {"vpre", "reads another file"},
    {"apre", "reads another file"},
    {"spre", "reads another file"},
    {"dump_attachment", "writes other files"},
    {"vstats", "writes another file"},
    {"vstats_file", "writes another file"},
    {"vstats_version", "belongs to a file the transcoder would write"},
    {"pass", "writes other files (the statistics of the passes)"},
    {"passlogfile", "writes another file"},
    {"sdp_file", "writes another file"},
    {"progress", "writes to another file or address"},
    {"report", "writes another file"},
    {"loglevel", "changes the console text the program reads"},
    {"v", "changes the console text the program reads"},
    {"nostats", "changes the console text the program reads"},
    {"stats_period", "changes the console text the program reads"},
};

// Output formats that write other files than the output named (playlists,
// segments, several outputs), reach devices or the network.
constexpr std::array kRefusedFormats = {
    "hls",
    "dash",
    "segment",
    "ssegment",
    "stream_segment",
    "tee",
    "fifo",
    "fifo_test",
    "webm_chunk",
    "webm_dash_manifest",
    "smoothstreaming",
    "hds",
    "image2",
    "alsa",
    "pulse",
    "oss",
    "sndio",
    "jack",
    "openal",
    "sdl",
    "sdl2",
    "opengl",
    "xv",
    "fbdev",
    "v4l2",
    "caca",
    "decklink",
    "audiotoolbox",
    "rtp",
    "rtp_mpegts",
    "rtsp",
    "sap",
    "udp",
    "tcp",
};

// Filters that read or write files, load code, or add inputs.
constexpr std::array kRefusedFilters = {
    "movie",        "amovie",     "subtitles", "ass",           "sendcmd",
    "asendcmd",     "zmq",        "azmq",      "signature",     "frei0r",
    "frei0r_src",   "ladspa",     "lv2",       "ocr",           "dnn_processing",
    "dnn_classify", "dnn_detect", "sr",        "derain",        "arnndn",
    "lut3d",        "lut1d",      "haldclut",  "vidstabdetect", "vidstabtransform",
    "psnr",         "ssim",       "libvmaf",   "vmafmotion",    "metadata",
    "ametadata",    "cover_rect", "find_rect", "removelogo",    "coreimage",
    "coreimagesrc", "opencl",
};

// Options inside a filter or an encoder's parameters that name files.
constexpr std::array kFileKeys = {
    "file",        "filename",     "textfile",      "fontfile",      "stats_file",
    "log_path",    "result",       "input",         "model",         "stats",
    "dump-yuv",    "csv",          "analysis-save", "analysis-load", "analysis-reuse-file",
    "qpfile",      "cqmfile",      "tcfile-in",     "tcfile-out",    "zonefile",
    "lambda-file", "scaling-list", "recon",         "output",        "dhdr10-info",
    "f",           "logfile",      "fgs-table",
};

// A linear search with exact, case-sensitive comparison, so "VF" does not match "vf".
template <size_t N>
bool In(const std::array<const char*, N>& table, string_view name) {
    return std::any_of(table.begin(), table.end(), [&](const char* t) { return name == t; });
}

std::string Quoted(string_view s) {
    return "\"" + std::string(s) + "\"";
}

// The value without the quotes and backslashes of ffmpeg's own escaping,
// which could otherwise hide a name ("m\ovie").
std::string Unescaped(string_view value) {
    std::string out;
    // Every backslash and quote character is removed, not only the escaping ones: "m\ovie" becomes
    // "movie", and "'a b'" becomes "a b".
    for (const char c : value)
        if (c != '\\' && c != '\'' && c != '"')
            out += c;
    return out;
}

// Splits at any of `separators`.
std::vector<std::string> SplitAt(const std::string& text, string_view separators) {
    // Adjacent or trailing separators give empty parts, and an empty text gives one empty part:
    // "a::" split at ":" gives "a", "" and "".
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find_first_of(separators, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The keys of "key=value" pairs among `parts`.
std::string FileKeyAmong(const std::vector<std::string>& parts) {
    // Only the first pair whose key is in kFileKeys is returned, or an empty string if there is
    // none. Parts without "=" are passed over.
    for (const std::string& part : parts) {
        const size_t eq = part.find('=');
        if (eq != std::string::npos && In(kFileKeys, part.substr(0, eq)))
            return part.substr(0, eq);
    }
    return {};
}

// A filter graph ("scale=640:360,setsar=1", "[in]yadif[out]"): its filters
// and the options they are given.
std::string FilterProblem(string_view option, string_view value) {
    // The value is unescaped, then split at "," (between the filters of a chain) and ";" (between
    // chains).
    for (std::string filter : SplitAt(Unescaped(value), ",;")) {
        // Link labels before and after: "[in]", "[out]".
        while (!filter.empty() && filter.front() == '[') {
            // Each leading label is cut through its "]": "[in]yadif[out]" becomes "yadif[out]". A
            // "[" with no "]" empties the text.
            const size_t close = filter.find(']');
            filter.erase(0, close == std::string::npos ? filter.size() : close + 1);
        }
        // The name is what comes before "=", cut before any "@" instance name or trailing label
        // and trimmed of blanks. " movie=a.mp4 " gives "movie", and "scale@big=640:360" gives
        // "scale".
        const size_t eq = filter.find('=');
        std::string name = filter.substr(0, eq);
        name = name.substr(0, name.find('@'));  // "scale@big"
        name = name.substr(0, name.find('['));
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (In(kRefusedFilters, name))
            return "gives -" + std::string(option) + " the filter " + Quoted(name) +
                   ", which reads or writes other files";
        // Options are split at ":", so "drawtext=fontfile=a.ttf:text=hi" is reported for its key
        // "fontfile". Only options written as key=value are examined.
        if (eq != std::string::npos) {
            const std::string key = FileKeyAmong(SplitAt(filter.substr(eq + 1), ":"));
            if (!key.empty())
                return "gives the filter " + Quoted(name) + " the option " + Quoted(key) +
                       ", which names another file";
        }
    }
    return {};
}

// `name` is the bare option name, `word` is the word as written (such as "-filter:v"), and `value`
// is the word after it.
std::string ValueProblem(string_view name, string_view word, string_view value) {
    if (name == "f") {
        // A format value may hold only ASCII letters, digits, "_" and ","; anything else is
        // refused before the format table is consulted.
        const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == ',';
        });
        if (!plain)
            return "gives -f the value " + Quoted(value) + ", which is no format name";
        if (In(kRefusedFormats, value))
            return "gives -f the format " + Quoted(value) +
                   ", which writes other files or reaches devices or the network";
    }
    if (name == "vf" || name == "af" || name == "filter")
        return FilterProblem(word.substr(1), value);
    // Encoder parameter strings are split at ":" and "," and checked for file keys such as "stats"
    // or "qpfile".
    if (name == "x264opts" || name == "x264-params" || name == "x265-params" ||
        name == "svtav1-params" || name == "aom-params") {
        const std::string key = FileKeyAmong(SplitAt(Unescaped(value), ":,"));
        if (!key.empty())
            return "gives " + std::string(word) + " the option " + Quoted(key) +
                   ", which names another file";
    }
    return {};
}

}  // namespace

// Returns the name between the leading "-" and the first ":", or an empty string when the word is
// not an option. The second character must be an ASCII letter or "_", so "-", "--x", "-5" and
// "out.mkv" all give an empty string.
std::string OptionName(string_view word) {
    if (word.size() < 2 || word[0] != '-')
        return {};
    const char c = word[1];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter)
        return {};
    // The length is find(':') - 1 because the name starts at index 1: in "-c:v" the colon is at 2,
    // giving "c", and "-b:a:0" gives "b".
    return std::string(word.substr(
        1, word.find(':') == string_view::npos ? string_view::npos : word.find(':') - 1));
}

// Returns 1 for an option with a value, 0 for a flag and -1 for a name in neither table. The value
// table is searched first.
int OptionTakesValue(string_view name) {
    if (In(kValueOptions, name))
        return 1;
    if (In(kFlagOptions, name))
        return 0;
    return -1;
}

// Words are read from left to right. An option that takes a value consumes the next word, and the
// first problem met is returned. For example, {"-c:v", "libx264", "-crf", "23"} gives an empty
// string, while {"-c:v", "libx264", "out.mkv"} stops at "out.mkv" as an added output file.
std::string SwitchesProblem(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::string name = OptionName(word);
        // Where an option is expected, any word that is not one is reported as an output file the
        // transcoder would write.
        if (name.empty())
            return "adds the output file " + Quoted(word) +
                   ": it is no option and no option's value";
        // Refusal is checked on the bare name before any value is looked at, so "-i x" and
        // "-filter_complex:0 …" are refused alike.
        for (const Refused& r : kRefusedOptions)
            if (name == r.name)
                return "uses " + word + ", which " + r.why;
        const int takesValue = OptionTakesValue(name);
        // An unknown option stops the walk: without knowing whether it takes a value, the words
        // after it cannot be sorted into values and options.
        if (takesValue < 0) {
            if (i + 1 < words.size())
                return "uses " + word +
                       ", an option the program does not know: it cannot tell whether " +
                       Quoted(words[i + 1]) + " is its value or an output file";
            return "uses " + word + ", an option the program does not know";
        }
        if (takesValue == 0)
            continue;
        // A value option given as the last word has no value to check.
        if (i + 1 >= words.size())
            return "uses " + word +
                   " without its value (it would take the next word of the command line)";
        // Skipping past the value means a value that begins with "-" is never read as an option,
        // and ValueProblem receives it together with its option's name.
        const std::string& value = words[++i];
        const std::string problem = ValueProblem(name, word, value);
        if (!problem.empty())
            return problem;
    }
    return {};
}
