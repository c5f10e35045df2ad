/*
 * Runs the factory-default reset for the device chosen in the definition store. The device name
 * picks a cell-count choice from a fixed table and the pin named in the instructions.
 * FindDefaultFile finds the device's default .mot image without regard to case. PrepareImage
 * checks that image's addresses, loads it, and writes the cell count into the Fixed area's "Series
 * Number of Cell" field before passing the image on. The exec button prepares first and starts the
 * run only if that succeeds; Erase is the run's fixed erase plan.
 */
#include "update/FactoryDefault.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "update/AreaCheck.h"

namespace {

struct CELL_ROW {
    const char* devices;  // space-separated
    CELL_CHOICE cells;
};
// CellChoiceFor returns the first row that lists the device.
constexpr CELL_ROW kCells[] = {
    {.devices = "GLX7-M", .cells = {.first = 3, .last = 8}},
    {.devices = "GLX7-N", .cells = {.first = 3, .last = 10}},
    {.devices = "GLX7-A GLX7-C GLX7-P", .cells = {.first = 2, .last = 4}},
    {.devices = "GLX7-L GLX7-K", .cells = {.first = 2, .last = 5}},
    {.devices = "GLX7-S GLX7-T", .cells = {.first = 3, .last = 7}},
    {.devices = "GLX7-R GLX7-D GLX7-E", .cells = {.first = 2, .last = 4}},
};

bool Listed(const char* list, const std::string& device) {
    // Padding with spaces matches whole names only, so a device name never matches as part of a
    // longer listed name.
    const std::string padded = std::string(" ") + list + " ";
    return !device.empty() && padded.find(" " + device + " ") != std::string::npos;
}

}  // namespace

CELL_CHOICE CellChoiceFor(const std::string& device) {
    for (const CELL_ROW& row : kCells)
        if (Listed(row.devices, device)) return row.cells;
    // An unlisted device gets a default-constructed CELL_CHOICE.
    return {};
}

std::string InstructionTextFor(const std::string& device) {
    const char* pin = Listed("GLX7-R GLX7-D GLX7-E", device) ? "P137" : "P122";
    return std::string(
               "Resets the FGIC Firmware, Fixed data and Calibration Data to factory default settings.\n"
               "Make sure to connect ") +
           pin + " and the PGM0 pin to GND before supplying power\nto the EVB.";
}

std::string FindDefaultFile(const std::string& appFolder, const std::string& device,
                            const std::string& destination) {
    const std::string folder = platform::JoinPath(appFolder, "DefaultFile");
    // Example: device GLX7-M and destination "Japan" give "GLX7-M_japan_default.mot".
    const std::string name = device + "_" + platform::LowerText(destination) + "_default.mot";
    std::error_code ec;
    // Because an error_code is used, a missing folder gives no entries instead of throwing; names
    // are compared in lower case.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (platform::LowerText(entry.path().filename().string()) == platform::LowerText(name))
            return entry.path().string();
    // When no entry matches, the built path is returned, so PrepareImage's exists check reports
    // the file as missing.
    return platform::JoinPath(folder, name);
}

CFactoryDefaultEngine::CFactoryDefaultEngine(IFactoryDefaultSink* sink) : CImageUpdateEngine(sink) {
    const std::string device = XmlFile.curInfo.Device;
    defaultPath = FindDefaultFile(platform::AppFolder(), device, XmlFile.curInfo.Destination);
    instruction = InstructionTextFor(device);
    cells = CellChoiceFor(device);
    // The cell count starts at the choice's upper bound.
    cellCount = cells.last;
}

bool CFactoryDefaultEngine::PrepareImage() {
    const update::UPDATE_GEOMETRY g = update::GeometryFromStore();
    std::vector<update::SPAN> spans;
    // A missing image is named as missing: "not correct" would send the user looking into a file that is
    // not there.
    std::error_code ec;
    if (!std::filesystem::exists(defaultPath, ec)) {
        platform::Message(defaultPath + " does not exist !");
        return false;
    }
    const std::string notCorrect = defaultPath + " is not correct !";
    // The plain image must reach its end record, keep every record within fw.start..own.end + 1,
    // and leave nothing between Fixed's end and Own's start.
    if (update::ScanFile(defaultPath, false, true, spans) != update::ScanResult::Ok ||
        !update::AllInside(spans, g.fw.start, long(g.own.end) + 1) ||
        !update::NoneOverlaps(spans, long(g.fixed.end) + 1, long(g.own.start) - 1)) {
        platform::Message(notCorrect);
        return false;
    }
    // Images left from an earlier run are cleared before this load.
    ClearImages();
    srec::Messages m;
    m.openError = ".mot file open error!";
    m.readError = ".mot file read error!";
    m.formatError = ".mot file error ! (format wrong)";
    m.addressError = ".mot file address error! ";
    m.sumError = ".mot file error ! (sum error)";
    srec::LoadOptions options;
    options.regions = {{0, code.data(), code.size()}, {DATAFLASH_START, data.data(), data.size()}};
    const srec::Status status = srec::LoadFile(defaultPath, options);
    if (status != srec::Status::Ok) {
        platform::Message(srec::MessageFor(status, m));
        return false;
    }
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    const PARAM_LAYOUT layout = ParamLayout(XmlFile, AREA_FIXED);
    const PARAM_PLACE* series = FindParam(layout, "Series Number of Cell");
    if (series == nullptr) {
        platform::Message("Do not detect \"Series Number of Cell\" !");
        return false;
    }
    // Writes cellCount little-endian into the field, with zeros beyond the fourth byte, and stops
    // at the code-flash end. Example: cellCount 10 in a 2-byte field gives 0x0A, 0x00.
    for (int b = 0; b < series->size && fixed.start + series->offset + b < CODEROM_SIZE; ++b)
        code[size_t(fixed.start + series->offset + b)] = uint8_t(b < 4 ? uint32_t(cellCount) >> (8 * b) : 0);
    // SetBinaryData receives the too-many-records message text.
    return SetBinaryData(srec::MessageFor(srec::Status::TooManyRecords, m));
}

// The fixed erase plan: firmware (both ranges), Fixed, Q7V, then the Own data-flash blocks.
int CFactoryDefaultEngine::Erase() {
    const ST_FW_INFO& fw = XmlFile.FW;
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    const ST_MEM_AREA_INFO& q7v = XmlFile.MemArea[AREA_Q7V];
    const ST_MEM_AREA_INFO& own = XmlFile.MemArea[AREA_OWN];
    // Each erase step runs only if every earlier one succeeded.
    bool ok = Flash.EraseCodeRange(fw.start, fw.end);
    if (ok && fw.start_2 != -1) ok = Flash.EraseCodeRange(fw.start_2, fw.end_2);
    // Progress is set to 60 after firmware and to 80 after the code-flash areas.
    eraseBar = 60;
    if (ok && fixed.present) ok = Flash.EraseCodeRange(fixed.start, fixed.end);
    if (ok && XmlFile.curInfo.Q7V == 1 && q7v.present) ok = Flash.EraseCodeRange(q7v.start, q7v.end);
    eraseBar = 80;
    if (ok && own.present) ok = Flash.EraseDataRange(own.start, own.end);
    // 0 means every erase succeeded; any failure gives THREAD_EXIT_ERASE.
    return ok ? 0 : int(THREAD_EXIT_ERASE);
}

void CFactoryDefaultEngine::OnBnClickedButtonExec() {
    // When busy, or when preparing fails, no run is started.
    if (Busy() || !PrepareImage()) return;
    StartRun();
}
