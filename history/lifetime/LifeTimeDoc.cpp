#include "history/lifetime/LifeTimeDoc.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "history/HistoryCommon.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/Ui.h"

using history::Tell;

namespace {

ST_LIFETIME_ITEM ItemOf(const PARAM_PLACE& p, int start) {
    return {.address = start + p.offset,
            .size = p.size,
            .name = p.param->Name,
            .disp = p.param->Disp,
            .unit = p.param->Unit};
}

}  // namespace

LIFETIME_LIST BuildLifeTimeList(const ST_XML_FILE_TABLES& t) {
    LIFETIME_LIST list;
    const ST_MEM_AREA_INFO& area = t.MemArea[AREA_LIFETIME];
    // The category's own parameters: those of the RMA category before them are no part of its layout.
    const PARAM_LAYOUT layout = ParamLayout(t, AREA_LIFETIME);
    // A size that is no positive number ends the list: the gauge's bytes after it have no known owner.
    if (layout.empty() || layout[0].declared < 1) return list;
    const int limit = std::min(area.size - layout[0].size, kLifeTimeBufferSize);
    size_t n = 1;
    while (n < layout.size() && layout[n].offset < limit && n < size_t(kLifeTimeItemMax)) {
        const PARAM_PLACE& p = layout[n];
        if (p.declared < 1 || p.offset + p.size > kLifeTimeBufferSize) break;  // the buffer bounds the read
        ++n;
    }
    for (size_t i = 0; i < n; ++i) list.items.push_back(ItemOf(layout[i], area.start));
    list.count = int(n) - 1;
    list.byteCount = layout[n - 1].offset + layout[n - 1].size;
    list.leftRows = list.count / 2 + list.count % 2;
    list.rightRows = list.count / 2;
    return list;
}

std::string LifeTimeValueText(const ST_LIFETIME_ITEM& item, std::span<const uint8_t> at) {
    if ((item.size != 1 && item.size != 2 && item.size != 4) || at.size() < size_t(item.size)) return "-";
    // A temperature as the raw number it holds.
    constexpr VALUE_FORM kLifeTimeForm{
        .types = ValueTypes({DISP_HEX, DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP}),
        .hex = HexText::Digits,
        .temp = TempText::Number,
        .other = OtherText::Fixed,
        .otherText = "Error"};
    return ValueText(item.disp, at, item.size, kLifeTimeForm);
}

CLifeTimeDoc::CLifeTimeDoc() : list_(BuildLifeTimeList(XmlFile)) {}

int CLifeTimeDoc::GetLifeTimeData(READ_AREA area, ILifeTimeSink& sink) {
    if (!RunStopLoggingGuard(false)) return 0;
    CPortSession session;
    if (!session) return 0;
    // A failed selection would read whatever stream the gauge had going: keep the grids instead.
    if (!session.WriteWord(theApp.smbusAddress, kLifeTimeCmd, LifeTimeSelection(area))) {
        Tell(kLifeTimeReadError);
        return 0;
    }
    std::array<uint8_t, kLifeTimeBufferSize> buffer{};
    for (int pos = 0; pos < list_.byteCount; pos += 2) {
        const std::optional<uint16_t> word = session.ReadWord(theApp.smbusAddress, kLifeTimeCmd);
        if (!word) {
            Tell(kLifeTimeReadError);
            return 0;
        }
        buffer[size_t(pos)] = uint8_t(*word);
        if (pos + 1 < kLifeTimeBufferSize) buffer[size_t(pos + 1)] = uint8_t(*word >> 8);
    }
    session.Close();
    std::vector<std::string> values;
    size_t offset = 0;
    for (int i = 0; i < list_.count; ++i) {
        const ST_LIFETIME_ITEM& item = list_.items[size_t(i)];
        values.push_back(LifeTimeValueText(item, std::span(buffer).subspan(offset)));
        offset += size_t(item.size);
    }
    sink.ShowLifeTime(values);
    return 1;
}
