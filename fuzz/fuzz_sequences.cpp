// The logger's sequence files: the input is cut into files (parts between lines "%%%%") written into
// SequenceFile of the application folder, and the folder is read as the logger reads it at start. The
// first line of each part after the first names its file, so names, extensions and order are fuzzed too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzWorld.h"
#include "link/Board.h"
#include "monitor/SbdcSequence.h"
#include "platform/AppFolder.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A file name from the first line of a part: no folder steps, never empty or hidden by accident.
std::string NameOf(std::string_view line, size_t index) {
    std::string name;
    for (char c : line.substr(0, 100))
        if (c != '/' && c != '\0' && c != '\r') name += c;
    if (name.empty() || name == "." || name == "..") name = "sequence" + std::to_string(index) + ".csv";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    world.Clear();
    const auto parts = fuzzing::SplitParts(fuzzing::Text(data, size), 8);
    // The first part is one file of its own; each later one starts with its file name.
    world.folder.Write(std::string(kSequenceFolder) + "/first.csv", std::string(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t eol = parts[i].find('\n');
        const std::string name = NameOf(parts[i].substr(0, eol), i);
        const std::string_view body =
            eol == std::string_view::npos ? std::string_view() : parts[i].substr(eol + 1);
        world.folder.Write(std::string(kSequenceFolder) + "/" + name, std::string(body));
    }

    const std::vector<ST_SEQUENCE_INFO> sequences =
        LoadSequenceFileInfo(platform::JoinPath(platform::AppFolder(), kSequenceFolder));
    Check(sequences.size() <= size_t(SEQUENCE_MAX));
    for (const ST_SEQUENCE_INFO& s : sequences) {
        Check(s.name.size() <= 127);
        for (int k = 0; k < SEQUENCE_STEP_MAX; ++k) {
            const ST_SEQUENCE_STEP& step = s.step[k];
            Check(step.bytes.size() <= size_t(SMBUS_BLOCK_MAX));
            if (step.operation == SEQ_WRITE_BLOCK && step.dataValid)
                Check(size_t(step.length) == step.bytes.size());
            if (step.operation == SEQ_WRITE_WORD && step.dataValid)
                Check(step.data >= 0 && step.data <= 0xFFFF);
            if (step.operation != SEQ_NONE) (void)SequenceStepFailure(k, step);
        }
    }
    return 0;
}
