/*
 * Turns the definition's extension commands into per-register bit-field descriptions. Each logger
 * tick then renders them as rows from the logger's raw register values. BuildFrom fills regs once,
 * and Rows matches each register by name against the logger's commands. A single global callback
 * lets the logger ask an open detail view to refresh.
 */
#include "monitor/SbdcDetail.h"

#include <cstdio>
#include <cstring>

#include "definitions/XmlFile.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcFormat.h"
#include "platform/Numbers.h"

namespace {

// One callback for the whole program; setting a new one replaces the old.
std::function<void()> g_refresh;

template <size_t N>
void CopyText(char (&dest)[N], const char* src) {
    std::snprintf(dest, N, "%s", src);
}

}  // namespace

void SetDetailRefresh(std::function<void()> refresh) { g_refresh = std::move(refresh); }

// Does nothing while no view has set a callback.
void NotifyDetailRefresh() {
    if (g_refresh) g_refresh();
}

int CSbdcDetailDoc::OnNewDocument() {
    if (!XmlFileObjectAlive()) return 0;
    return BuildFrom(XmlFile);
}

int CSbdcDetailDoc::BuildFrom(const ST_XML_FILE_TABLES& tables) {
    // regs is rebuilt from scratch, holding at most SBDC_DETAIL_MAX registers, with the command
    // count clamped like the bit grid's.
    regs.clear();
    const int n =
        tables.SbsCmdNum < 0 ? 0 : (tables.SbsCmdNum > SBS_CMD_MAX ? SBS_CMD_MAX : tables.SbsCmdNum);
    for (int i = 0; i < n && int(regs.size()) < SBDC_DETAIL_MAX; ++i) {
        const ST_SBS_XML_TBL& s = tables.SbsCmd[i];
        if (s.Extension != 1) continue;
        ST_SBDC_DETAIL_INFO info{};
        CopyText(info.name, s.Name);
        info.code = platform::ParseInt(s.Code, 16);
        for (int k = 0; k < 16; ++k) {
            CopyText(info.entry[k].width, s.Detail[k].bit);
            CopyText(info.entry[k].name, s.Detail[k].param_name);
            for (int v = 0; v < 16; ++v) CopyText(info.entry[k].state[v], s.Detail[k].b_[v]);
        }
        regs.push_back(info);
    }
    return 1;
}

std::vector<SBDC_DETAIL_ROW> CSbdcDetailDoc::Rows(const CSbdcDoc* logger) const {
    std::vector<SBDC_DETAIL_ROW> rows;
    for (size_t r = 0; r < regs.size(); ++r) {
        const ST_SBDC_DETAIL_INFO& reg = regs[r];
        uint32_t raw = 0;
        bool stale = false;  // the logger's last read of the register failed: its old value is no news
        // The first logger command with the same name supplies the value; without a match, raw
        // stays 0 and the row is not stale.
        if (logger != nullptr)
            for (int i = 0; i < logger->cmdCount; ++i)
                if (std::strcmp(logger->cmd[i].name, reg.name) == 0) {
                    raw = uint32_t(logger->cmd[i].rawValue);
                    stale = logger->cmd[i].rawStale == 1;
                    break;
                }
        const size_t first = rows.size();
        // Fields are laid out from bit 0 upward in entry order: widths 1, 2 and 4 give [0], [1-2]
        // and [3-6].
        int pos = 0;
        for (const ST_SBDC_DETAIL_ENTRY& e : reg.entry) {
            if (e.width[0] == '\0') continue;
            // A width that does not parse to at least 1 is skipped without moving pos.
            int width = platform::ParseInt(e.width, 10);
            // Widths beyond the register would shift past its 32 bits.
            if (width < 1 || pos >= kDetailRegisterBits) continue;
            // A field that crosses the top is cut: at pos 30, a width of 4 becomes 2.
            if (pos + width > kDetailRegisterBits) width = kDetailRegisterBits - pos;
            if (std::strcmp(e.name, "Reserved") == 0) {
                for (int b = 0; b < width; ++b)
                    rows.push_back({int(r), "", sbdc::Format("[%d]%s\n", pos + b, e.name),
                                    sbdc::Format("%d", int((raw >> (pos + b)) & 1)), "-"});
            } else {
                const std::string range = std::strcmp(e.width, "1") == 0
                                              ? sbdc::Format("%d", pos)
                                              : sbdc::Format("%d-%d", pos, pos + width - 1);
                SBDC_DETAIL_ROW row{int(r), "", "[" + range + "]" + e.name + "\n", "", ""};
                // Only widths 1, 2 and 4 get bit text and a state, and their field value is at
                // most 15, so state[field] stays in range. With raw 0x68, pos 3 and width 4, the
                // field is 13, which shows "1101" and state[13].
                if (width == 1 || width == 2 || width == 4) {
                    const uint32_t field = (raw >> pos) & ((1u << width) - 1);
                    for (int b = width - 1; b >= 0; --b) row.value += (field >> b) & 1 ? '1' : '0';
                    row.status = e.state[field];
                }
                rows.push_back(std::move(row));
            }
            pos += width;
        }
        // A stale register keeps its rows but shows "Error" with no state.
        for (size_t k = first; stale && k < rows.size(); ++k) {
            rows[k].value = kDetailNoValue;
            rows[k].status.clear();
        }
        // Only the register's first row carries its name.
        if (rows.size() > first) rows[first].description = reg.name;
    }
    return rows;
}
