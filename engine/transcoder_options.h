// What the program knows of the transcoder's (ffmpeg's) options, so that a
// profile's switches can be read word by word: which options take a value,
// which take none, and which a profile must never hold because they would
// add an input or an output, decide over overwriting, read or write another
// file, or change the console text the program reads.
//
// ffmpeg takes every word that does not begin with "-" and is no option's
// value for an output file. A profile only adds options to a command line
// that names its own input and output, so such a word, an option the program
// does not know (it cannot tell whether the word after it is its value or a
// file), and every option of the kinds above are refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a profile's switches hold, checked word by word; empty when they
// only add options. Otherwise the reason, naming the option or the word
// ("adds the output file \"/home/u/victim.mp4\"").
std::string SwitchesProblem(const std::vector<std::string>& words);

// An option's name without its "-" and its stream specifier: "c" for
// "-c:v", "metadata" for "-metadata:s:a:0". Empty for a word that is no
// option ("-" alone, "-5", a word without "-").
std::string OptionName(std::string_view word);

// Whether a known option takes a value: +1 yes, 0 no, -1 not known.
int OptionTakesValue(std::string_view name);
