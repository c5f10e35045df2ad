// The history readers' imports: the black box's decoded CSV, raw and legacy text readers and the Sentry
// text and CSV readers, over texts of any shape. The first input byte chooses:
//   bits 0-2: the reader (black box CSV, raw, text; Sentry first generation text, second generation CSV,
//             definition CSV)
//   bits 3-4: the black-box layout (1.04, 1.08, 4.00, definition-driven)
// A reader either refuses with a message or fills its scratch buffer within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "history/blackbox/BbFiles.h"
#include "history/sentry/SentryFiles.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const bb::Layout& BbLayout(int which) {
    static const auto layouts = [] {
        std::vector<bb::Layout> l(4);
        std::string problem;
        bb::MakeLayout(1.04, {}, l[0], problem);
        bb::MakeLayout(1.08, {}, l[1], problem);
        bb::MakeLayout(4.00, {}, l[2], problem);
        bb::MakeLayout(3.02,
                       {{.packetNum = 1, .name = "A", .size = 2, .disp = 3},
                        {.packetNum = 2, .name = "Reserved", .size = 3},
                        {.packetNum = 2, .name = "B", .size = 4, .disp = 2},
                        {.packetNum = 1, .name = "C", .size = 1, .disp = 3}},
                       l[3], problem);
        return l;
    }();
    return layouts[size_t(which)];
}

std::vector<sentry::Table> DefinitionTables() {
    sentry::Table t{.title = "T"};
    t.cells = {{{.text = ""}, {.text = "a"}, {.text = "b"}},
               {{.text = "r"},
                {.kind = sentry::CellKind::Data, .size = 2, .disp = sentry::DISP_DATE},
                {.kind = sentry::CellKind::Data, .size = 4, .disp = sentry::DISP_STRING_PLUS}},
               {{.text = "s"},
                {.kind = sentry::CellKind::Data, .size = 3, .disp = sentry::DISP_BINARY},
                {.kind = sentry::CellKind::Data, .size = 1, .disp = sentry::DISP_TEMP}}};
    return {t};
}

void Sentry(int reader, const std::string& text) {
    static const auto first = sentry::FirstGenerationTables(true);
    static const auto second = sentry::SecondGenerationTables(true);
    static const auto definition = DefinitionTables();
    const auto& tables = reader == 3 ? first : reader == 4 ? second : definition;
    int size = 0;
    for (const auto& t : tables) size += t.Size();
    std::vector<uint8_t> image(size_t(size), 0);
    sentry::Versions versions;
    std::string message;
    const bool ok = reader == 3 ? sentry::ImportText(text, tables, image, versions, message)
                                : sentry::ImportCsv(text, tables, image, versions, message);
    Check(ok || !message.empty());
    Check(image.size() == size_t(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int reader = data[0] & 7;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (reader >= 3) {
        Sentry(std::min(reader, 5), text);
        return 0;
    }
    const bb::Layout& layout = BbLayout((data[0] >> 3) & 3);
    static const std::vector<std::string> names = bb::FaultNames({});
    bb::Packets packets;
    std::string message;
    bool ok = false;
    if (reader == 0) ok = bb::ImportCsvFile(text, {layout, names}, 0x05, 0xA0, packets, message);
    if (reader == 1) ok = bb::ImportCsvFile_Original(text, layout, 0x05, 0xA0, packets, message);
    if (reader == 2) ok = bb::ImportTxtFile(text, layout, packets, message);
    Check(ok || !message.empty());
    for (const bb::Packet& p : packets.p) Check(p[1] <= bb::kPayloadMax);
    return 0;
}
