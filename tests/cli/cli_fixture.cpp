#include "cli/cli_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/command_line.h"
#include "support/app_dir.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

CliApp::CliApp(const std::string& transcoder, const std::vector<std::string>& profiles) {
    app = MakeAppDir(tmp, transcoder);
    cli = app + "quillon-cli";
    fs::copy_file(QUILLON_CLI, cli, fs::copy_options::overwrite_existing);
    fs::permissions(cli, fs::perms::owner_all);
    for (const auto& p : profiles)
        fs::copy_file(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles/" + p + ".apf",
                      app + "Profiles/" + p + ".apf");
}

std::string CliApp::Run(const std::vector<std::string>& args, int* exitCode) const {
    return RunToEnd(cli, CommandLineOf(args), exitCode);
}

std::string CliApp::Input(const std::string& name, const std::string& content) const {
    const std::string path = tmp.file(name);
    fs::create_directories(fs::path(path).parent_path());
    WriteTextFile(path, content);
    return path;
}

std::string CommandLineOf(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words)
        line += " " + QuoteArgument(w);
    return line;
}

std::vector<std::string> JsonObjects(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line.front() == '{')
            lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> JsonFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    size_t i = 1;
    auto readString = [&](std::string& out) {
        ++i;  // the opening quote
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                out += line[i];
            }
            ++i;
        }
        ++i;  // the closing quote
    };
    while (i < line.size() && line[i] == '"') {
        std::string key, value;
        readString(key);
        ++i;  // ':'
        if (line[i] == '"') {
            readString(value);
        } else {
            while (i < line.size() && line[i] != ',' && line[i] != '}')
                value += line[i++];
        }
        fields[key] = value;
        if (i < line.size() && line[i] == ',')
            ++i;
    }
    return fields;
}

std::vector<std::string> ShellWords(const std::string& line) {
    const std::string script = "for w in " + line + "; do printf '%s\\n' \"$w\"; done";
    const std::string out = RunToEnd("/bin/sh", " -c " + QuoteArgument(script));
    std::vector<std::string> words;
    std::istringstream in(out);
    std::string w;
    while (std::getline(in, w))
        words.push_back(w);
    return words;
}

int ProcessesHolding(const std::string& text) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(text) != std::string::npos)
            ++n;
    }
    return n;
}
