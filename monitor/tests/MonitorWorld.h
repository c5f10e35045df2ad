#pragma once
// Test support of the monitor functions: definition tables built in code, and a world with the four
// process-wide objects over the simulated gauge, on virtual time, with the scripted user.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/LinkHandOff.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "monitor/SbdcDoc.h"
#include "platform/AppFolder.h"
#include "platform/FixedCalendar.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "tests/support/TestFolders.h"

namespace monitortest {

// A command of an SBS definition table.
struct CommandSpec {
    int code;
    std::string name;
    int base = BASE_DEC;
    int access = ACCESS_READ_WORD;
    std::string unit = "";
    std::string unit2 = "";
    std::vector<ST_SBS_DIVIDE> fields = {};
};

inline ST_SBS_XML_TBL& AddCommand(ST_XML_FILE_TABLES& t, const CommandSpec& s) {
    ST_SBS_XML_TBL& c = t.SbsCmd[t.SbsCmdNum++];
    c = ST_SBS_XML_TBL{};
    std::snprintf(c.Code, sizeof c.Code, "%02X", s.code);
    std::snprintf(c.Name, sizeof c.Name, "%s", s.name.c_str());
    std::snprintf(c.Unit, sizeof c.Unit, "%s", s.unit.c_str());
    std::snprintf(c.Unit2, sizeof c.Unit2, "%s", s.unit2.c_str());
    c.Base = s.base;
    c.Access = s.access;
    if (!s.fields.empty()) {
        c.Divide = 1;
        c.num = int(s.fields.size());
        for (size_t k = 0; k < s.fields.size(); ++k) c.DivideField[k] = s.fields[k];
    }
    return c;
}

inline ST_SBS_DIVIDE Field(const char* name, int size, int disp, const char* unit = "-") {
    ST_SBS_DIVIDE f{};
    std::snprintf(f.Divide_Name, sizeof f.Divide_Name, "%s", name);
    f.Divide_Size = size;
    f.Divide_Disp = disp;
    std::snprintf(f.Divide_Unit, sizeof f.Divide_Unit, "%s", unit);
    return f;
}

// Definition tables with an empty SBS part. The tables are large, so one set is allocated and its SBS
// part cleared for each test (AddCommand clears each entry it fills).
struct TablesRef {
    ST_XML_FILE_TABLES* t;
    ST_XML_FILE_TABLES* operator->() const { return t; }
    ST_XML_FILE_TABLES& operator*() const { return *t; }
    ST_XML_FILE_TABLES* get() const { return t; }
};
inline TablesRef NewTables() {
    static std::unique_ptr<ST_XML_FILE_TABLES> tables = std::make_unique<ST_XML_FILE_TABLES>();
    ST_XML_FILE_TABLES& t = *tables;
    t.SbsCmdNum = 0;
    t.ModeNum = 0;
    t.FailureNum = 0;
    t.Alert = 0;
    std::memset(t.GaugeBit, 0, sizeof t.GaugeBit);
    std::memset(t.SafetyBit, 0, sizeof t.SafetyBit);
    std::memset(&t.curInfo, 0, sizeof t.curInfo);
    t.curDest = 0;
    return {&t};
}

// A fixed local time for the log file names: 2024-01-08 09:05:03, a Monday.
using platform::FixedCalendar;

// A whole file, "" when it cannot be read.
inline std::string ReadText(const std::string& path) { return platform::ReadWholeFile(path); }

// The sample configuration's Tamber SBS definition (plain XML in the source tree).
inline std::string SampleSbsXml() {
    const std::string text =
        ReadText(std::string(testfolders::SourceDir()) +
                 "/resources/config/configuration/sbs/GLX7-N_KVR_Tamber_MXQ_1.05#SBS.xml");
    if (text.empty()) ADD_FAILURE() << "missing sample SBS definition";
    return text;
}

inline constexpr const char* kDefaultIni =
    "[COMMON]\nREC_INI=0\nAUTO_UNSEAL=1\n[OPTIONS]\nABORT=0\nDIVIDE_FILE_SIZE=10\n[SELECT]\nLOG=1\nTIMER="
    "500\n"
    "[UNSEAL]\nCMD1=0\nCMD2=0\n";

// The process-wide objects over a simulated gauge in a fresh application folder.
class MonitorWorld {
  public:
    explicit MonitorWorld(const std::string& ini = kDefaultIni, sim::GaugeConfig config = {})
        : previousFolder_(platform::AppFolder()) {
        platform::SetAppFolder(dir.Path());
        CSbdcDoc::SetCalendar(&FixedCalendar);
        dir.Write(kIniFileName, ini);
        gauge = std::make_shared<sim::CSimGauge>(std::move(config));
        board = std::make_unique<sim::CSimBoard>(gauge);
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
    }
    ~MonitorWorld() {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        CSbdcDoc::SetCalendar(nullptr);
        SetStopLoggingGuard({});
        platform::SetAppFolder(previousFolder_);
    }
    MonitorWorld(const MonitorWorld&) = delete;
    MonitorWorld& operator=(const MonitorWorld&) = delete;

    // Loads a customer SBS definition as the current one (destination text and number as given).
    void LoadSbs(const std::string& xml, const char* destination = "Tamber", int dest = 1) {
        ASSERT_EQ(XmlFile.ParseSbsXmlText(xml, true), 1);
        std::snprintf(XmlFile.curInfo.Destination, sizeof XmlFile.curInfo.Destination, "%s", destination);
        XmlFile.curDest = dest;
        SetCommonCmd();
    }
    void LoadSample() { LoadSbs(SampleSbsXml()); }

    std::string Read(const std::string& path) const { return ReadText(path); }
    std::string DefaultLogPath() const { return dir.PathOf("SBLOG20240108090503.csv"); }

    platform::ScopedVirtualClock clock;  // before the gauge: it charges its wire time here
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    std::string previousFolder_;
};

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// CSV rows of a whole text as a CSV reader sees them (quotes honoured; a quoted line end stays in its cell).
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            row.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            row.emplace_back();
        } else if (!quoted && c == '\n') {
            rows.push_back(row);
            row.assign(1, "");
        } else {
            row.back() += c;
        }
    }
    return rows;
}

}  // namespace monitortest
