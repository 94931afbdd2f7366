/*
 * Builds the transcoder's two argument strings. Only the input and output go through
 * QuoteArgument, and the other parts are joined with no separator, so each non-empty part must
 * bring its own leading blank.
 */
#include "engine/transcoder.h"

#include "platform/command_line.h"

std::string ProbeCommandLine(const std::string& input) {
    return " -i " + QuoteArgument(input);
}

std::string ConversionCommandLine(const std::string& inputOptions, const std::string& input,
                                  const std::string& streamChoice, const std::string& arguments,
                                  const std::string& output) {
    return " -y" + inputOptions + " -i " + QuoteArgument(input) + streamChoice + arguments + " " +
           QuoteArgument(output);
}
