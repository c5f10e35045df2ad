/*
 * Turns sequence CSV files into named lists of up to SEQUENCE_STEP_MAX steps and runs them over
 * Serial. LoadSequenceFileInfo collects the folder's csv files in sorted order and keeps each text
 * that ParseSequenceText accepts: banner on the first line, name from the third, steps from the
 * sixth line on, each through ParseStep. ExecuteSequenceSteps walks the steps in order, skips
 * empty or unreadable ones, sleeps for Wait and stops at the first write that fails.
 */
#include "monitor/SbdcSequence.h"

#include <algorithm>
#include <filesystem>

#include "link/Serial.h"
#include "monitor/SbdcFormat.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"

namespace {

// Splits at most four fields: in "WriteBlock,44,Hex,0102,x" the text after the fourth comma is
// dropped.
ST_SEQUENCE_STEP ParseStep(std::string_view line) {
    ST_SEQUENCE_STEP step;
    // Fields from left to right; those after a missing comma stay 0.
    std::string_view fields[4];
    int n = 0;
    size_t start = 0;
    while (n < 4) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields[n++] = line.substr(start);
            break;
        }
        fields[n++] = line.substr(start, comma - start);
        start = comma + 1;
    }
    const std::string_view op = fields[0];
    // Matched by substring in this order; a text matching none stays SEQ_NONE and is skipped when
    // run.
    if (op.find("WriteWord") != std::string_view::npos)
        step.operation = SEQ_WRITE_WORD;
    else if (op.find("WriteBlock") != std::string_view::npos)
        step.operation = SEQ_WRITE_BLOCK;
    else if (op.find("Wait") != std::string_view::npos)
        step.operation = SEQ_WAIT;
    // A missing field stays 0 (radix 0 is Hex).
    step.radix = SEQ_RADIX_HEX;
    if (n >= 2) step.command = platform::ParseInt(fields[1], 16);
    // A third field naming neither Hex nor Dec makes the step SEQ_RADIX_INVALID, skipped when run,
    // with data left 0.
    if (n >= 3) {
        if (fields[2].find("Hex") != std::string_view::npos)
            step.radix = SEQ_RADIX_HEX;
        else if (fields[2].find("Dec") != std::string_view::npos)
            step.radix = SEQ_RADIX_DEC;
        else
            step.radix = SEQ_RADIX_INVALID;
    }
    const std::string_view data = n < 4 ? std::string_view() : sbdc::Trim(fields[3]);
    if (step.radix == SEQ_RADIX_HEX)
        step.data = platform::ParseInt(data, 16);
    else if (step.radix == SEQ_RADIX_DEC)
        step.data = platform::ParseInt(data, 10);

    switch (step.operation) {
        case SEQ_WRITE_WORD:
            step.length = 1;
            // A word must fit 16 bits; a negative decimal value is invalid.
            step.dataValid = step.data >= 0 && step.data <= 0xFFFF;
            break;
        case SEQ_WRITE_BLOCK:
            if (step.radix == SEQ_RADIX_HEX) {
                std::string digits(data);
                // An odd digit count gets a leading zero: "ABC" becomes "0ABC", bytes 0x0A and
                // 0xBC.
                if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
                // The first non-hex pair ends the loop through dataValid.
                for (size_t i = 0; i + 1 < digits.size() && step.dataValid; i += 2) {
                    int hi = sbdc::HexDigit(digits[i]), lo = sbdc::HexDigit(digits[i + 1]);
                    if (hi < 0 || lo < 0)
                        step.dataValid = false;
                    else
                        step.bytes.push_back(uint8_t(hi * 16 + lo));
                }
                // Clearing the bytes of an invalid block makes its length 0.
                if (step.bytes.empty() || step.bytes.size() > size_t(SMBUS_BLOCK_MAX)) step.dataValid = false;
                if (!step.dataValid) step.bytes.clear();
                step.length = int(step.bytes.size());
            } else {
                // A block cannot be spelled in decimal: the step is refused when it runs.
                step.dataValid = false;
            }
            break;
        default:
            break;
    }
    return step;
}

}  // namespace

bool ParseSequenceText(std::string_view text, ST_SEQUENCE_INFO& info) {
    const std::vector<std::string> lines = platform::SplitLines(text, size_t(SEQUENCE_LINE_MAX));
    // The five lines are banner, one line, the name line, one line, and the first step.
    if (lines.size() < 5) return false;
    if (lines[0].find(kSequenceBanner) == std::string::npos) return false;
    const size_t first = lines[2].find(',');
    if (first == std::string::npos) return false;
    const size_t second = lines[2].find(',', first + 1);
    info = ST_SEQUENCE_INFO{};
    // Text between the first and second comma, or to the line's end: "Name,Reset,x" gives "Reset".
    info.name =
        lines[2].substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (info.name.size() > 127) info.name.resize(127);
    // Lines beyond the tenth step are ignored; missing lines leave SEQ_NONE steps.
    for (size_t k = 0; k < size_t(SEQUENCE_STEP_MAX) && 5 + k < lines.size(); ++k)
        info.step[k] = ParseStep(lines[5 + k]);
    return true;
}

std::vector<ST_SEQUENCE_INFO> LoadSequenceFileInfo(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<ST_SEQUENCE_INFO> out;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code form never throws: an unreadable folder gives an empty list, and the first
    // error ends the listing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (it->is_directory(ec)) continue;
        const std::string ext = p.extension().string();
        // Only these three spellings count; ".cSv" is skipped.
        if (ext != ".csv" && ext != ".CSV" && ext != ".Csv") continue;
        files.push_back(p);
    }
    // Path order gives the name order of the list.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        // Only accepted files count; the message appears only when another candidate remains after
        // the limit.
        if (out.size() == size_t(SEQUENCE_MAX)) {
            platform::Message(kSequenceLimitMessage);
            break;
        }
        std::string text;
        // An unreadable file is skipped without a message.
        if (!platform::ReadWholeFile(p.string(), text)) continue;
        ST_SEQUENCE_INFO info;
        if (ParseSequenceText(text, info)) out.push_back(std::move(info));
    }
    return out;
}

// Any operation but WriteWord prints as WriteBlock, any radix but Hex as Dec.
std::string SequenceStepFailure(int index, const ST_SEQUENCE_STEP& step) {
    return sbdc::Format(
        "Operation failure !\n\n<Sequence %d>\nOperation\t: %s\nCmd\t\t: 0x%X\nRadix\t\t: %s\nData\t\t: "
        "0x%04X",
        index, step.operation == SEQ_WRITE_WORD ? "WriteWord" : "WriteBlock", unsigned(step.command),
        step.radix == SEQ_RADIX_HEX ? "Hex" : "Dec", unsigned(step.data));
}

int ExecuteSequenceSteps(const ST_SEQUENCE_INFO& sequence, long address) {
    for (int k = 0; k < SEQUENCE_STEP_MAX; ++k) {
        const ST_SEQUENCE_STEP& step = sequence.step[k];
        // Empty steps and steps with an unreadable radix are skipped, not failed.
        if (step.operation == SEQ_NONE || step.radix == SEQ_RADIX_INVALID) continue;
        if (step.operation == SEQ_WAIT) {
            if (step.data > 0) platform::Sleep(step.data);
            continue;
        }
        long status = 0;
        bool ok = false;
        // Invalid data leaves ok false, so the step fails like a refused write.
        if (step.dataValid) {
            if (step.operation == SEQ_WRITE_WORD) {
                long data = step.data;
                ok = Serial.WriteCom(WRITE_WORD, address, step.command, &data, 1, &status) == 1;
            } else {
                ok = Serial.WriteBlockBytes(address, step.command, step.bytes.data(), int(step.bytes.size()),
                                            &status) == 1;
            }
        }
        if (!ok) {
            // index is the zero-based position of the failing step.
            platform::Message(SequenceStepFailure(k, step));
            return 0;
        }
    }
    return 1;
}
