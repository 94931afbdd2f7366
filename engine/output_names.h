// Where a task's output goes: its final name, the temporary name it is
// written under while it converts, and the name a stopped task's partial
// file is kept under.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct OutputNaming {
    std::string outputDir;        // the output folder as typed
    std::string outputExtension;  // with its dot
    bool rename = false;          // never replace an existing file
    // Every input of the list: no output may reach one.
    std::vector<std::string> inputs;
    // Outputs this batch has already given out (final names): taken.
    std::vector<std::string> batchOutputs;
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&, const std::string&)> sameFile;
};

// The output path of task `index` (0-based): output folder + name +
// extension. The indexed name (name + "_" + index + 1) is taken when the
// plain one exists and renaming is chosen, when it would reach an input of
// the list (same text or same file), or when the batch gave it to an earlier
// task. When renaming, or when the indexed name is taken as well, "_2", "_3"
// ... are appended until a free name is found.
std::string NameOutput(const OutputNaming& naming, const std::string& outputName, int index);

// The name an output is written under until it is known to be good: beside
// the final one, ending in the same extension (the transcoder picks the
// format by it), free on disk and no input.
std::string TemporaryOutputName(const std::string& finalPath,
                                const std::function<bool(const std::string&)>& taken);

// The name a stopped task's partial output is kept under: "<name>.partial"
// with the extension, numbered when that is taken.
std::string PartialOutputName(const std::string& finalPath,
                              const std::function<bool(const std::string&)>& taken);
