#include "app/shell/ShellState.h"

#include <cstring>

#include "definitions/XmlFile.h"

namespace {

template <size_t N>
std::string Field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

}  // namespace

SHELL_CONFIG CurrentShellConfig() {
    SHELL_CONFIG c;
    const ST_INFO& info = XmlFile.curInfo;
    c.dest = XmlFile.curDest;
    c.kzf = info.KZF;
    c.lifetimeExt = info.Lifetime_ext;
    c.q7v = info.Q7V;
    c.userCsv = XmlFile.userCsvFlag;
    c.device = Field(info.Device);
    c.destination = Field(info.Destination);
    c.version = Field(info.ver);
    // The store keeps the areas of the last memory definition it parsed even after the configuration was
    // cleared out; with nothing current they describe nothing.
    if (!theApp.memoryFileName.empty()) {
        c.fixedGenreNum = XmlFile.MemArea[AREA_FIXED].genreNum;
        c.rmaNew = XmlFile.RmaNew;
        c.sentryTableNum = XmlFile.SENTRY3_info.table_num;
    }
    c.aardvark = theApp.aardvark;
    c.mailPresent = theApp.mailPresent;
    return c;
}

void UpdateDisableFunc() {
    ApplyAvailability(theApp.functionTable, ComputeAvailability(CurrentShellConfig()));
}

FunctionFlags CurrentEnabledFlags() { return EnabledFlags(theApp.functionTable); }
