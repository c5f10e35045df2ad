#pragma once
// The files the spreadsheet tests make, kept for measuring: with TVK_SHEET_DUMP naming a folder, each is
// written there under its case's name, ready to be opened and saved again by a spreadsheet (the fixtures
// of fixtures/in come from such a run). Without it nothing is written.
#include <cstdlib>
#include <fstream>
#include <string>

namespace sheetdump {

inline void Keep(const std::string& name, const std::string& text) {
    const char* folder = std::getenv("TVK_SHEET_DUMP");
    if (folder == nullptr || *folder == '\0') return;
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace sheetdump
