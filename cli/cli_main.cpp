// Entry of quillon-cli, the terminal program.
#include "cli/cli_program.h"

int main(int argc, char** argv) {
    return QuillonCli(std::vector<std::string>(argv + 1, argv + argc));
}
