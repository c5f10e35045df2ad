#pragma once
// Test support of the memory function: the process-wide objects over the simulated gauge in a fresh
// application folder (virtual time, scripted user), memory definitions built in code or taken from the
// sample configuration, and an editor whose dialogs answer without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/LinkHandOff.h"
#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "memory/MemConvert.h"
#include "memory/MemEditor.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "tests/support/TestFolders.h"

namespace memtest {

inline std::string ReadFile(const std::string& path) { return platform::ReadWholeFile(path); }

inline std::string SamplePath(const std::string& relative) {
    return std::string(testfolders::SourceDir()) + "/resources/config/" + relative;
}

// One parameter of a definition built in code.
struct P {
    std::string name;
    int size;
    int disp = DISP_HEX;
    std::string unit = "-";
    std::string genre = "";
    std::vector<std::string> bits = {};  // bit names from bit 0; none: no bit names
    std::string def = "-";
};

// Memory definitions written straight into the store's tables.
class DefBuilder {
  public:
    DefBuilder() {
        XmlFile.MemParamNum = 0;
        for (auto& a : XmlFile.MemArea) a = ST_MEM_AREA_INFO{0, -1, -1, 0, 0, -1, -1, 0, 0};
        XmlFile.indexNum = 0;
        XmlFile.FlexibleNew = 0;
        XmlFile.Adr_Info = ST_ADR_INFO{-1, -1, -1, -1, -1, -1, -1, -1};
        XmlFile.FW = ST_FW_INFO{0, 0xD7FF, -1, -1, 0, 0x36, -1, -1};
        XmlFile.FW_Update = ST_FW_UPDATE{};
    }
    DefBuilder& Area(MEM_AREA area, int start, const std::vector<P>& params) {
        ST_MEM_AREA_INFO& a = XmlFile.MemArea[area];
        int size = 0;
        for (const P& p : params) size += p.size;
        a.present = 1;
        a.start = start;
        a.end = start + size - 1;
        a.size = size;
        const bool data = start >= int(DATA_FLASH_START);
        a.startBlock = data ? (start - int(DATA_FLASH_START)) / 0x400 : start / 0x400;
        a.endBlock = data ? (a.end - int(DATA_FLASH_START)) / 0x400 : a.end / 0x400;
        a.firstParam = XmlFile.MemParamNum;
        a.paramNum = int(params.size());
        std::vector<std::string> genres;
        for (const P& p : params) {
            ST_MEM_XML_TBL& e = XmlFile.MemParam[XmlFile.MemParamNum++];
            e = ST_MEM_XML_TBL{};
            std::snprintf(e.Name, sizeof e.Name, "%s", p.name.c_str());
            std::snprintf(e.Byte, sizeof e.Byte, "%d", p.size);
            e.Disp = p.disp;
            std::snprintf(e.Unit, sizeof e.Unit, "%s", p.unit.c_str());
            std::snprintf(e.Default_v, sizeof e.Default_v, "%s", p.def.c_str());
            std::snprintf(e.Genre, sizeof e.Genre, "%s", p.genre.c_str());
            e.Extension = p.bits.empty() ? 0 : 1;
            for (size_t b = 0; b < p.bits.size() && b < 16; ++b)
                std::snprintf(e.Bit[b], sizeof e.Bit[b], "%s", p.bits[b].c_str());
            if (p.name == "Index") XmlFile.indexNum += area == AREA_FLEXIBLE ? p.size : 0;
            if (!p.genre.empty() && std::find(genres.begin(), genres.end(), p.genre) == genres.end())
                genres.push_back(p.genre);
        }
        a.genreNum = int(genres.size());
        return *this;
    }
    DefBuilder& FlexibleNew(int flag) {
        XmlFile.FlexibleNew = flag;
        return *this;
    }
    DefBuilder& FixedSum(int address) {
        XmlFile.Adr_Info.Fixed_SUM = address;
        return *this;
    }
};

inline constexpr const char* kDefaultIni =
    "[COMMON]\nAUTO_ESCAPE=0\nAUTO_UNSEAL=1\nAUTO_SEAL=0\n[OPTIONS]\nUNCHECK_DEVICE=0\nERASE_WAIT=10\n"
    "FLASH_NORMAL=0\nWAIT_TIME_AFTER_FU=777\nCUSTOM_EXPORT_FORMAT=0\n[UNSEAL]\nCMD1=0414\nCMD2=3672\n";

// The process-wide objects over a simulated gauge in a fresh application folder.
class MemWorld {
  public:
    explicit MemWorld(const std::string& ini = kDefaultIni, sim::GaugeConfig config = {})
        : previousFolder_(platform::AppFolder()) {
        platform::SetAppFolder(dir.Path());
        dir.Write(kIniFileName, ini);
        dir.Write("configuration/tvkcrypt.key", ReadFile(SamplePath("configuration/tvkcrypt.key")));
        gauge = std::make_shared<sim::CSimGauge>(std::move(config));
        board = std::make_unique<sim::CSimBoard>(gauge);
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
        std::snprintf(XmlFile.curInfo.ver, sizeof XmlFile.curInfo.ver, "1.05");
        std::snprintf(XmlFile.curInfo.sub_ver, sizeof XmlFile.curInfo.sub_ver, "1A");
        XmlFile.curDest = 1;
        SetCommonCmd();
        gauge->SetSealed(false);
    }
    ~MemWorld() {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        SetStopLoggingGuard({});
        platform::SetAppFolder(previousFolder_);
    }
    MemWorld(const MemWorld&) = delete;
    MemWorld& operator=(const MemWorld&) = delete;

    // The sample configuration's Tamber memory definition (plain XML in the source tree).
    void LoadSample() {
        const std::string xml =
            ReadFile(SamplePath("configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml"));
        ASSERT_FALSE(xml.empty());
        ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1) << ui.LastText();
        theApp.memoryFileName = "GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin";
    }

    // Another sample memory definition: XML, or a user CSV (".csv").
    void LoadSample(const std::string& file) {
        const std::string text = ReadFile(SamplePath("configuration/memory/" + file));
        ASSERT_FALSE(text.empty());
        const bool csv = file.size() > 4 && file.substr(file.size() - 4) == ".csv";
        ASSERT_EQ(csv ? XmlFile.ParseMemCsvText(text) : XmlFile.ParseMemXmlText(text), 1) << ui.LastText();
        theApp.memoryFileName = file;
    }

    platform::ScopedVirtualClock clock;  // before the gauge: it charges its wire time here
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    std::string previousFolder_;
};

// Whether a write of data read from source now asks about the unit on the port: what a user is asked when
// the tool's own write, cut short, left the unit telling another serial number or manufacture date.
inline bool UnitQuestionDue(const std::optional<UNIT_LOOK>& source) {
    if (!source) return false;
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return false;
    const UNIT_MATCH match = unit::Compare(*source, unit::Look(session, &*source));
    return match == UNIT_MATCH::Other || match == UNIT_MATCH::Unknown;
}

// The part of that question every one of its texts holds.
inline constexpr const char* kUnitQuestion = " data were read from";

// SBS ManufactureDate.
constexpr uint16_t SbsDate(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

// Two units of one model: A, the world's gauge on COM1, and B on COM2, each telling its own serial number
// and manufacture date.
struct TwoUnits {
    static constexpr uint16_t kSerialA = 0x0A11, kSerialB = 0x0B22;
    static constexpr uint16_t kDateA = SbsDate(2023, 5, 6), kDateB = SbsDate(2024, 7, 8);
    static constexpr const char* kA = "COM1, GLX7-N, serial number 0x0A11, manufacture date 2023-05-06";
    static constexpr const char* kB = "COM2, GLX7-N, serial number 0x0B22, manufacture date 2024-07-08";

    explicit TwoUnits(MemWorld& world)
        : a(*world.gauge), shared(std::make_shared<sim::CSimGauge>(world.gauge->Config())), b(*shared) {
        world.board->AddPort("COM2", shared);
        b.SetSealed(false);
        Tell(a, kSerialA, kDateA);
        Tell(b, kSerialB, kDateB);
    }
    static void Tell(sim::CSimGauge& gauge, uint16_t serial, uint16_t date) {
        gauge.SetWord(0x1C, serial);
        gauge.SetWord(0x1B, date);
    }
    // Setting > Port: the port the next operation opens.
    static void SwitchTo(const char* port) {
        std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", port);
    }
    // The commands of the boot firmware that change the flash, as the gauge's log holds them.
    static int FlashChanges(const sim::CSimGauge& gauge) {
        int n = 0;
        for (const sim::LogEntry& e : gauge.Log())
            n += e.mode == sim::Mode::Boot &&
                 (e.command == boot::kCmdEraseCode || e.command == boot::kCmdEraseData ||
                  e.command == boot::kCmdPageWrite);
        return n;
    }

    sim::CSimGauge& a;
    std::shared_ptr<sim::CSimGauge> shared;
    sim::CSimGauge& b;
};

// An editor over a document of a variant's areas (the memory view's by default), started as the view starts.
struct Editor {
    explicit Editor(const MEM_VARIANT& variant = MemVariant3())
        : doc(std::make_unique<CMemDoc>(variant)), e(std::make_unique<CMemEditor>(*doc)) {
        doc->OnNewDocument();
        e->OnInitialUpdate();
    }
    CMemEditor* operator->() { return e.get(); }
    CMemEditor& operator*() { return *e; }
    std::unique_ptr<CMemDoc> doc;
    std::unique_ptr<CMemEditor> e;
};

// Index of a parameter by name (n-th occurrence from 0) in an area; -1 (and a failure) when there is none.
inline int ParamIndex(CMemEditor& e, int area, const std::string& name, int nth = 0) {
    const auto& params = e.Area(area).params;
    for (size_t i = 0; i < params.size(); ++i)
        if (name == params[i].name && nth-- == 0) return int(i);
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

// What tests read instead of a missing parameter or cell: a failure, not a crash.
inline ST_MEM_PARAM_INFO& MissingParam() {
    static ST_MEM_PARAM_INFO missing;
    missing = ST_MEM_PARAM_INFO{};
    return missing;
}

inline MEM_CELL* MissingCell(const std::string& what) {
    ADD_FAILURE() << "no cell for " << what;
    static MEM_CELL missing;
    missing = MEM_CELL{};
    missing.text = missing.shown = "<no cell>";
    return &missing;
}

inline ST_MEM_PARAM_INFO& Param(CMemEditor& e, int area, const std::string& name, int nth = 0) {
    const int i = ParamIndex(e, area, name, nth);
    return i < 0 ? MissingParam() : e.Area(area).params[size_t(i)];
}

// A cell of one of the two grids; never null.
inline MEM_CELL* GridCell(CMemEditor& e, int g, int row, int col) {
    MEM_CELL* cell = g == GRID_LEFT || g == GRID_RIGHT ? e.grid[g].Cell(row, col) : nullptr;
    return cell != nullptr ? cell : MissingCell("grid " + std::to_string(g) + " row " + std::to_string(row));
}

// The value cell of a parameter in the shown display mode; never null.
inline MEM_CELL* ValueCell(CMemEditor& e, int area, const std::string& name, int nth = 0) {
    const ST_MEM_PARAM_INFO& p = Param(e, area, name, nth);
    const ST_GRID_CELL_POS& pos = e.dispMode == DISP_MODE_ADDRESS ? p.addressPos : p.genrePos;
    if (pos.grid < 0) return MissingCell(name + " (not shown)");
    return GridCell(e, pos.grid, pos.row, pos.col + 1);
}

// Types text into a parameter's value cell as a user would.
inline void Type(CMemEditor& e, int area, const std::string& name, const std::string& text, int nth = 0) {
    ValueCell(e, area, name, nth)->text = text;
}

// Shows the tab of a category in the category view.
inline void ShowTabOf(CMemEditor& e, const std::string& category) {
    for (int t = 0; t < int(e.tabNames.size()); ++t) {
        const int g = e.GenreOfTab(e.shownArea, t);
        if (g >= 0 && g < int(e.genreNames[size_t(e.shownArea)].size()) &&
            e.genreNames[size_t(e.shownArea)][size_t(g)] == category) {
            if (t != e.curTab && e.OnSelChangingTab()) e.OnSelChangeTab(t);
            return;
        }
    }
    ADD_FAILURE() << "no tab " << category;
}

// An area whose every byte is byte, shown as if read from the gauge.
inline void ShowFilled(CMemEditor& e, int area, uint8_t byte) {
    const MEM_DOC_AREA& a = e.Area(area);
    std::fill(e.image.begin() + a.offset, e.image.begin() + a.offset + a.size, byte);
    e.readFlag[size_t(area)] = 1;
    e.EmptyCheck(area);
    e.SaveToInternalStruct(area);
    e.RebuildGrids();
}

// Area bytes of the image.
inline std::vector<uint8_t> AreaBytes(CMemEditor& e, int area) {
    const MEM_DOC_AREA& a = e.Area(area);
    return {e.image.begin() + a.offset, e.image.begin() + a.offset + a.size};
}

// Parameter values a gauge could hold, made of the bytes byte() gives: an "mA250ms" value in whole mAh,
// dates the calendar has, strings of letters, reserved bits clear. Every format's value survives its file
// representation.
template <class Byte>
void GaugeLikeValues(CMemEditor& e, int area, std::mt19937& rnd, Byte byte) {
    const MEM_DOC_AREA& a = e.Area(area);
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        uint8_t* b = e.image.data() + a.offset + a.OffsetOf(p);
        for (int i = 0; i < p.size; ++i) b[i] = byte();
        if (std::string(p.unit) == "mA250ms") MemStoreValue(b, p.size, int64_t(rnd() % 20000) * 14400);
        // A date read back into other bytes is taken only when the calendar has it: a day of any year.
        if ((p.disp == DISP_DATE || p.disp == DISP_DATE_PLUS) && p.size >= 2) {
            const uint32_t monthDay = uint32_t(1 + rnd() % 12) << 5 | uint32_t(1 + rnd() % 28);
            b[0] = uint8_t(monthDay);
            b[1] = uint8_t((b[1] & 0xFE) | monthDay >> 8);
        }
        if (p.disp == DISP_STRING || p.disp == DISP_STRING_PLUS) {
            for (int i = 0; i < p.size; ++i) b[i] = i < p.size / 2 ? uint8_t('A' + rnd() % 26) : 0;
            if (p.disp == DISP_STRING_PLUS && p.size > 4) b[1] = 0;
        }
        if (p.bitNamesFlag) {
            for (int i = 0; i < std::min(16, 8 * p.size); ++i)
                if (std::string(p.bitNames[i]) == "-") b[i / 8] &= uint8_t(~(1 << (i % 8)));
        }
    }
}

// A byte pattern that is never 0xFF, so an area holding it counts as written.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 37 + seed) % 0xFE);
    return v;
}

}  // namespace memtest
