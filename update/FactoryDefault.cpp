#include "update/FactoryDefault.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/GaugeProtocol.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"
#include "update/AreaCheck.h"

namespace {

struct CELL_ROW {
    const char* devices;  // space-separated
    CELL_CHOICE cells;
};
constexpr CELL_ROW kCells[] = {
    {.devices = "GLX7-M", .cells = {.first = 3, .last = 8}},
    {.devices = "GLX7-N", .cells = {.first = 3, .last = 10}},
    {.devices = "GLX7-A GLX7-C GLX7-P", .cells = {.first = 2, .last = 4}},
    {.devices = "GLX7-L GLX7-K", .cells = {.first = 2, .last = 5}},
    {.devices = "GLX7-S GLX7-T", .cells = {.first = 3, .last = 7}},
    {.devices = "GLX7-R GLX7-D GLX7-E", .cells = {.first = 2, .last = 4}},
};

bool Listed(const char* list, const std::string& device) {
    const std::string padded = std::string(" ") + list + " ";
    return !device.empty() && padded.find(" " + device + " ") != std::string::npos;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* ExitText(int code) {
    switch (code) {
        case THREAD_EXIT_INTO_FU:
            return "Failed to move to SMBus boot F/W.";
        case THREAD_EXIT_ESCAPE_FU:
            return "Failed to escape from SMBus boot F/W.";
        case THREAD_EXIT_ERASE:
            return "Failed to Erase data.";
        case THREAD_EXIT_WRITE:
            return "Failed to Write data.";
        case THREAD_EXIT_READ:
            return "Failed to Read data.";
        case THREAD_EXIT_VERIFY:
            return "Failed to Verify data.";
        default:
            return "Operation failure.(Open com port/...)";
    }
}

}  // namespace

CELL_CHOICE CellChoiceFor(const std::string& device) {
    for (const CELL_ROW& row : kCells)
        if (Listed(row.devices, device)) return row.cells;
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
    const std::string name = device + "_" + Lower(destination) + "_default.mot";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path().string();
    return platform::JoinPath(folder, name);
}

CFactoryDefaultEngine::CFactoryDefaultEngine(IFactoryDefaultSink* sink)
    : code(CODEROM_SIZE, 0xFF), data(DATAFLASH_SIZE, 0xFF), sink_(sink), sequencer_(*this) {
    const std::string device = XmlFile.curInfo.Device;
    defaultPath = FindDefaultFile(platform::AppFolder(), device, XmlFile.curInfo.Destination);
    instruction = InstructionTextFor(device);
    cells = CellChoiceFor(device);
    cellCount = cells.last;
}

void CFactoryDefaultEngine::Changed() {
    if (sink_ != nullptr) sink_->Changed();
}

bool CFactoryDefaultEngine::PrepareImage() {
    const update::UPDATE_GEOMETRY g = update::GeometryFromStore();
    std::vector<update::SPAN> spans;
    const std::string notCorrect = defaultPath + " is not correct !";
    if (update::ScanFile(defaultPath, false, true, spans) != update::ScanResult::Ok ||
        !update::AllInside(spans, g.fw.start, long(g.own.end) + 1) ||
        !update::NoneOverlaps(spans, long(g.fixed.end) + 1, long(g.own.start) - 1)) {
        platform::Message(notCorrect);
        return false;
    }
    std::fill(code.begin(), code.end(), 0xFF);
    std::fill(data.begin(), data.end(), 0xFF);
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
    // "Series Number of Cell" sits at the Fixed start plus the sizes of the parameters before it.
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    int offset = 0;
    bool found = false;
    for (int i = std::max(0, fixed.firstParam); i < XmlFile.MemParamNum && offset < fixed.size; ++i) {
        const int size = platform::ParseInt(XmlFile.MemParam[i].Byte, 10);
        if (std::strcmp(XmlFile.MemParam[i].Name, "Series Number of Cell") == 0) {
            for (int b = 0; b < size && fixed.start + offset + b < CODEROM_SIZE; ++b)
                code[size_t(fixed.start + offset + b)] = uint8_t(b < 4 ? uint32_t(cellCount) >> (8 * b) : 0);
            found = true;
            break;
        }
        offset += size;
    }
    if (!found || !fixed.present) {
        platform::Message("Do not detect \"Series Number of Cell\" !");
        return false;
    }
    records.assign(srec::WRITE_RECORD_MAX, ST_WRITE_RECORD{});
    int count = 0;
    if (!srec::BuildWriteRecords(code.data(), code.size(), 0, records.data(), srec::WRITE_RECORD_MAX,
                                 count) ||
        !srec::BuildWriteRecords(data.data(), data.size(), DATAFLASH_START, records.data(),
                                 srec::WRITE_RECORD_MAX, count)) {
        records.clear();
        platform::Message(srec::MessageFor(srec::Status::TooManyRecords, m));
        return false;
    }
    records.resize(size_t(count));
    return true;
}

WRITE_PLAN CFactoryDefaultEngine::Plan() const {
    WRITE_PLAN plan;
    plan.records = records.data();
    plan.count = int(records.size());
    plan.pec = pec_;
    return plan;
}

// The fixed erase plan: firmware (both ranges), Fixed, Q7V, then the Own data-flash blocks.
int CFactoryDefaultEngine::Erase() {
    const ST_FW_INFO& fw = XmlFile.FW;
    auto code = [](int first, int last) {
        return first >= 0 && last >= first && Flash.BlockErase(uint8_t(first), uint8_t(last));
    };
    bool ok = code(fw.start / 1024, fw.end / 1024);
    if (ok && fw.start_2 != -1) ok = code(fw.start_2 / 1024, fw.end_2 / 1024);
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    const ST_MEM_AREA_INFO& q7v = XmlFile.MemArea[AREA_Q7V];
    const ST_MEM_AREA_INFO& own = XmlFile.MemArea[AREA_OWN];
    if (ok && fixed.present) ok = code(fixed.start / 1024, fixed.end / 1024);
    if (ok && XmlFile.curInfo.Q7V == 1 && q7v.present) ok = code(q7v.start / 1024, q7v.end / 1024);
    for (int b = (own.start - int(DATAFLASH_START)) / 1024;
         ok && own.present && b <= (own.end - int(DATAFLASH_START)) / 1024; ++b)
        ok = Flash.BlockErase_DF(uint8_t(b)) != 0;
    return ok ? 0 : int(THREAD_EXIT_ERASE);
}

int CFactoryDefaultEngine::ReadBack() {
    struct {
        uint8_t command;
        std::string* box;
        const char* failure;
    } reads[] = {{gauge::kCmdFirmwareVersion, &version, "Failed to read F/W Version"},
                 {gauge::kCmdFirmwareChecksum, &fwChecksum, "Failed to read F/W Checksum"},
                 {gauge::kCmdFixedChecksum, &fixedChecksum, "Failed to read Fixed data Checksum"}};
    for (auto& r : reads) {
        long value = 0, status = 0;
        if (!Serial.ReadCom(READ_WORD, theApp.smbusAddress, r.command, &value, nullptr, &status)) {
            *r.box = "error";
            readBackText_ = r.failure;
            return THREAD_EXIT_READ;
        }
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", unsigned(value & 0xFFFF));
        *r.box = text;
    }
    readBackText_ = "Complete !";
    return 0;
}

void CFactoryDefaultEngine::OnBnClickedButtonExec() {
    if (Busy() || !PrepareImage()) return;
    pec_ = pecChecked && Serial.CheckPecCapability([this] {
        status = "Now is checking comm board version for whether corresponding to communicate with PEC...";
        Changed();
    }) != 0;
    if (!pec_) pecChecked = false;
    update::UPDATE_PLAN plan;
    plan.prepare = [this] {
        if (!sequencer_.OpenPort()) return int(THREAD_EXIT_PORT);
        Serial.PecControl(pec_ ? 1 : 0);
        return Flash.SetFlashUpdateMode() == INTO_FU_OK ? 0 : int(THREAD_EXIT_INTO_FU);
    };
    plan.erase = [this] { return Erase(); };
    plan.write = [this] {
        progress.Start(0);
        return Flash.WritePages(Plan(), progress) ? 0 : int(THREAD_EXIT_WRITE);
    };
    plan.verify = [this] {
        THREAD_EXIT code = THREAD_EXIT_SUCCESS;
        Flash.VerifyPages(Plan(), progress, &code);
        return int(code);
    };
    plan.finish = [] { return Flash.EscapeFlashUpdateMode() ? 0 : int(THREAD_EXIT_ESCAPE_FU); };
    plan.successPauseMs = theApp.waitAfterEscape;
    plan.after = [this] { return ReadBack(); };
    version = fwChecksum = fixedChecksum = "";
    bar = 0;
    barRed = false;
    readBackText_.clear();
    if (sequencer_.Start(std::move(plan))) status = "Erase...";
    Changed();
}

void CFactoryDefaultEngine::OnTimer() {
    if (!Busy()) return;
    sequencer_.Tick();
    if (Busy()) {
        const int count = std::max(1, int(records.size()));
        switch (sequencer_.CurrentPhase()) {
            case update::Phase::Erase:
                status = "Erase...";
                break;
            case update::Phase::Write:
                status = "Write...";
                bar = std::min(100, int(progress.recordsDone) * 100 / count);
                break;
            case update::Phase::Verify:
                status = "Verify...";
                bar = std::min(100, int(progress.recordsDone) * 100 / count);
                break;
            default:
                break;
        }
    }
    Changed();
}

void CFactoryDefaultEngine::RunToEnd() {
    while (Busy()) sequencer_.RunToEnd();
}

void CFactoryDefaultEngine::OnFinished(update::Phase phase, int code, int) {
    bar = 100;
    if (phase == update::Phase::Done) {
        status = readBackText_;
    } else if (phase == update::Phase::After) {
        status = readBackText_;
        barRed = true;
    } else if (phase == update::Phase::Prepare && code == THREAD_EXIT_PORT) {
        status = "Failed to open com port !";
        barRed = true;
    } else {
        status = ExitText(code);
        barRed = true;
        std::string text = status;
        if (phase == update::Phase::Erase || phase == update::Phase::Write ||
            phase == update::Phase::Verify) {
            const AreaLeft left = phase == update::Phase::Erase ? AreaLeft::Erased
                                  : phase == update::Phase::Verify && code == THREAD_EXIT_READ
                                      ? AreaLeft::WrittenUnverified
                                      : AreaLeft::PartlyWritten;
            text += "\n" + AreaLeftText("the firmware, Fixed and Calibration data", left);
        }
        platform::Message(text);
    }
    Changed();
}
