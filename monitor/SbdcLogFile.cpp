// The logger's log file as the acquisition sees it: the column selection its rows follow, and the file
// name (a new default file when the selection changed, or the one the user chose).
#include <cstring>
#include <string>
#include <vector>

#include "link/UnitIdentity.h"
#include "monitor/SbdcEngine.h"
#include "monitor/SbdcEngineShared.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

void CSbdcEngine::OnBnClickedButtonLogReset() { doc.LogNameClear(); }

void CSbdcEngine::OnBnClickedDisableLogOutput() {
    // A tick under way began under the other setting: its row is left out (RowBelongsToLog).
    ++logSwitches;
    // Logging switched on while acquiring: Start took no selection for the log then, so take it now; a
    // changed selection begins a new file whose header matches the rows.
    if (controls.disableLog != 1 && Acquiring()) {
        RecordExtValid();
        if (CheckCommCmd() == 1) doc.LogNameClear();
        NewFileForOtherUnit();
    }
    buttons.saveAs = controls.disableLog ? 0 : 1;
    sink->StateChanged();
}

void CSbdcEngine::UpdateSelectionForLog() {
    if (controls.disableLog == 1) return;
    const int changed = CheckCommCmd();
    if (controls.saveAs == 1)
        InputNewLogFileName();
    else if (changed == 1)
        doc.LogNameClear();
    NewFileForOtherUnit();
}

bool CSbdcEngine::FileHoldsOtherUnit() const {
    return !doc.BeginsNewFile() && !logPort.empty() && logPort != Serial.currentPort;
}

// One file tells one unit: logging that begins on another port than the file's rows were read on begins a
// new file.
void CSbdcEngine::NewFileForOtherUnit() {
    if (FileHoldsOtherUnit()) doc.LogNameClear();
}

// Setting > Port while acquiring with the log on: the rows of the unit now on the port would go on under
// the header of the file begun for the one before. The acquisition stops instead, the file keeps only the
// first unit's rows, and the next Start begins a new file.
void CSbdcEngine::StopForOtherUnit() {
    const std::string from = logPort;
    const std::string file = doc.LogName();
    StopAcquisition();
    doc.LogNameClear();
    sbdc::engine::Box(unit::LogPortChangeText(from, Serial.currentPort, file), platform::Icon::Warning);
}

void CSbdcEngine::WriteRow(const ST_GPIB_LOG* gpib) {
    if (doc.LogOutput(line.c_str(), extCount, gpib) == 1) {
        logPort = tickPort;
        return;
    }
    // No file took the row: the box names the files tried, and acquiring ends with it.
    std::string text = kLogOutputError;
    if (!doc.LogFailure().empty()) text += "\n" + doc.LogFailure() + (Acquiring() ? kLoggingStopped : "");
    platform::Message(text);
    if (Acquiring()) StopAcquisition();
}

void CSbdcEngine::InputNewLogFileName() {
    doc.LogNameClear();
    const std::vector<platform::FileFilter> filters{{"Log File(*.csv)", {"*.csv"}}};
    for (;;) {
        std::string path = platform::CurrentUi().GetSaveFileName("Save As", theApp.appFolder, filters);
        if (path.empty()) {
            if (doc.SetDefaultLogName()) {
                platform::Message(
                    "The log file is created in the current directory with the default "
                    "name.\n<SBLOGYYYYMMDDHHMMSS.csv>");
                return;
            }
            platform::Message(kTimeZoneError);
            continue;
        }
        // The extension counts against the limit too.
        if (!CSbdcDoc::HasExtension(path)) path += ".csv";
        if (platform::PathTooLong(path)) {
            platform::Message(platform::kPathTooLong);
            return;
        }
        doc.SetLogName(path.c_str());
        return;
    }
}

int CSbdcEngine::CheckCommCmd() {
    int oldMode = 0;
    ST_COMM_INFO oldCmd[SBDC_CMD_MAX];
    ST_COMM_INFO oldExt[SBDC_EXT_INFO_MAX];
    doc.GetCommInfo(&oldMode, oldCmd, oldExt);

    ST_COMM_INFO newCmd[SBDC_CMD_MAX];
    ST_COMM_INFO newExt[SBDC_EXT_INFO_MAX];
    std::memcpy(newCmd, oldCmd, sizeof newCmd);
    std::memcpy(newExt, oldExt, sizeof newExt);
    const int mode = controls.modeTicked == 1 ? 1 : 0;
    bool changed = mode != oldMode;
    int total = mode == 1 ? 2 : 0;
    for (int i = 0; i < doc.cmdCount; ++i) {
        const int logged = controls.ticked[size_t(i)] == 1 ? 1 : 0;
        newCmd[i].code = doc.cmd[i].code;
        newCmd[i].logged = logged;
        changed = changed || logged != oldCmd[i].logged;
        if (logged) total += 1 + (doc.cmd[i].expand == 1 ? doc.cmd[i].nFields : 0);
    }
    for (int k = 0; k < extCount / 2 && 2 * k < SBDC_EXT_INFO_MAX; ++k) {
        const SBDC_EXT_ROW& row = controls.ext[size_t(k)];
        ST_COMM_INFO& e = newExt[2 * k];
        e.logged = row.ticked == 1 ? 1 : 0;
        e.code = platform::ParseInt(row.cmd, 16);
        changed = changed || e.logged != oldExt[2 * k].logged || e.code != oldExt[2 * k].code;
        if (e.logged) ++total;
    }
    doc.SetCommInfo(mode, newCmd, newExt);
    doc.SetTotalLogNum(total);
    return changed ? 1 : 0;
}
