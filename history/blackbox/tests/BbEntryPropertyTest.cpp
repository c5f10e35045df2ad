// The black-box imports over generated field texts: every number field of the decoded CSV, legacy text and
// raw forms is either stored so that an export writes it back as it was given, or the whole file is refused
// with a message that names the field, the text and the reason. A text names a value when its first word is
// a whole number of the field's radix; the value is kept when an export can write it. The one loss the
// decoded form defines: a gauge's current of 100 mA or more kept in mA comes back in 100 mA units.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "history/blackbox/BbData.h"
#include "history/blackbox/BbFiles.h"
#include "platform/TextLines.h"

namespace {

const char* const kReasons[] = {"not a number", "out of range", "negative for an unsigned value",
                                "finer than the field keeps"};

struct TALLY {
    int cases = 0, stored = 0, hundreds = 0, refused = 0, other = 0;
    void Print(const std::string& what) const {
        std::printf(
            "%-28s %6d generated, %6d stored exactly, %3d kept in 100 mA units, %6d refused by name, "
            "%d other\n",
            what.c_str(), cases, stored, hundreds, refused, other);
    }
};

// The oracle's reading of a field: its first word a whole number of the radix (hex may start with "0x").
bool NumberOf(std::string t, bool dec, long long& v) {
    const size_t from = t.find_first_not_of(" \t");
    if (from == std::string::npos) return false;
    t = t.substr(from);
    t = t.substr(0, t.find_first_of(" \t"));
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    if (!dec && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
    if (t.empty() || t.size() > 12) return false;
    long long u = 0;
    for (char c : t) {
        if (dec ? !std::isdigit(static_cast<unsigned char>(c))
                : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        u = u * (dec ? 10 : 16) +
            (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    v = negative ? -u : u;
    return true;
}

// A field of a readable line: the values an export writes for it.
struct FIELD {
    std::string name;  // as the message names it
    bool dec = true;
    std::function<bool(long long)> written;  // an export may write this value
    std::string unit;                        // what the export writes after the number
};

bool Within(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }
bool Hundreds(long long v, long long lo, long long hi) { return v % 100 == 0 && Within(v / 100, lo, hi); }

std::vector<FIELD> EventFields(bool event400, bool legacy) {
    auto range = [](long long lo, long long hi) { return [=](long long v) { return Within(v, lo, hi); }; };
    std::vector<FIELD> f = {
        {"Packet Fault Type", true, range(0, 127), " (x)"},
        {"Time", true, range(0, 65535), " min"},
        {"Mac Data", false, range(0, 0xFFFF), ""},
        {"Cell Voltage 1", true, range(0, 65535), " mV"},
        {"Cell Voltage 2", true, range(0, 65535), " mV"},
        {"Cell Voltage 3", true, range(0, 65535), " mV"},
        {"Cell Voltage 4", true, range(0, 65535), " mV"},
        {"Current", true, [](long long v) { return Within(v, -128, 127) || Hundreds(v, -128, 127); }, " mA"},
        {"Temperature", true, range(-128, 127), " degC"},
        {"RSOC", true, range(0, 255), " %"},
        {"PackVoltage", true, [](long long v) { return Hundreds(v, 0, 255); }, " mV"},
        {"CycleCount", true, range(0, 255), ""},
        {"FCC", true, [legacy](long long v) { return legacy ? Within(v, 0, 255) : Hundreds(v, 0, 255); },
         " mAh"},
    };
    if (event400 && !legacy) {
        f.push_back({"FET Temperature", true, range(-128, 127), " degC"});
        f.push_back({"Charging Voltage", true, range(0, 65535), " mV"});
        f.push_back({"Charging Current", true, range(0, 65535), " mA"});
    }
    return f;
}

// Texts of every class for a field: each limit and one past it, steps of 100 and between them, far past,
// negatives, with and without the unit, run into a unit, and words that hold no number.
std::vector<std::string> Texts(const FIELD& f) {
    std::vector<std::string> out;
    const long long values[] = {0,          1,          99,         100,          101,   127,   128,
                                150,        254,        255,        256,          12700, 12750, 12800,
                                25500,      25550,      25600,      32767,        32768, 65535, 65536,
                                2147483647, 2147483648, 4294967296, 99999999999LL};
    for (long long v : values)
        for (long long s : {v, -v}) {
            char n[32];
            std::snprintf(n, sizeof n, f.dec ? "%lld" : (s < 0 ? "-%llX" : "%llX"), s < 0 && !f.dec ? -s : s);
            out.push_back(n);
            out.push_back((v == 1 ? std::string(" ") + n + " " : std::string(n)) + f.unit);
        }
    for (const char* t : {"", " ", "abc", "12abc", "12mV", "+12", "1.5", "1e3", "--1", "-", "0x", "0x1F",
                          "G1", "12-", "ffff", " 7\t"})
        out.push_back(t);
    return out;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> f;
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return f;
        start = comma + 1;
    }
}

std::string Joined(const std::vector<std::string>& f) {
    std::string s;
    for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
    return s;
}

std::string Text(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// One generated field: the file is read through its reader; then the field is stored as given (an export
// writes it back, every other line as it was), or the file is refused by the field's name with the text and
// a reason.
struct RUN {
    const bb::Layout& layout;
    const std::vector<std::string>& names;
    std::function<bool(const std::string&, bb::Packets&, std::string&)> read;
    std::function<std::vector<std::string>(const bb::Packets&)> exported;  // the lines a re-export writes
};

void CheckField(const RUN& run, const std::vector<std::string>& lines, size_t line, size_t field,
                const FIELD& f, const std::string& what, const std::string& text,
                const std::vector<std::string>& expectedBack, TALLY& tally) {
    std::vector<std::string> changed = lines;
    std::vector<std::string> fields = Split(changed[line]);
    fields[field] = text;
    changed[line] = Joined(fields);
    bb::Packets out;
    std::string message;
    const bool ok = run.read(Text(changed), out, message);
    ++tally.cases;
    auto where = [&] { return what + " [" + text + "] " + message; };
    long long v = 0;
    const bool named = NumberOf(text, f.dec, v);
    const bool kept = named && f.written(v);
    if (!ok) {
        ++tally.refused;
        EXPECT_FALSE(kept) << "a value an export writes was refused: " << where();
        const std::string head = "Import data is wrong ! (" + what + ": \"" + text + "\", ";
        bool reason = false;
        for (const char* r : kReasons) reason = reason || message == head + r + ")";
        EXPECT_TRUE(reason) << "not refused by name: " << where();
        return;
    }
    std::vector<std::string> back = run.exported(out);
    ASSERT_EQ(back.size(), lines.size()) << where();
    const std::vector<std::string> backFields = Split(back[line]);
    long long shown = 0;
    const bool hundreds = f.name == "Current" && named && !Within(v, -99, 99) && v % 100 != 0;
    if (!kept || !NumberOf(backFields[field], f.dec, shown)) {
        ++tally.other;
        ADD_FAILURE() << "stored what no export writes: " << where();
        return;
    }
    if (hundreds) {  // the form keeps currents beyond 99 mA in 100 mA units
        ++tally.hundreds;
        EXPECT_EQ(shown, v / 100 * 100) << where();
    } else {
        ++tally.stored;
        EXPECT_EQ(shown, v) << where();
    }
    back[line] = lines[line];
    for (size_t i = 0; i < back.size(); ++i)
        if (i != line) {
            EXPECT_EQ(back[i], expectedBack[i]) << "line " << i << " changed: " << where();
        }
}

// Packets whose every field holds a value of its own.
bb::Packets Sample(const bb::Layout& layout) {
    bb::Packets p;
    const std::string ppid = "PPID-7";
    p.SetPayload(0, std::vector<uint8_t>(ppid.begin(), ppid.end()));
    p.SetPayload(1, std::vector<uint8_t>{0x4B, 0x56});
    p.SetPayload(2, std::vector<uint8_t>{3, 10});
    for (int e = 0; e < bb::kEventCount; ++e) {
        std::vector<uint8_t> ev(size_t(layout.EventBytes()));
        for (size_t i = 0; i < ev.size(); ++i) ev[i] = uint8_t(0x11 * (e + 1) + i);
        ev[0] &= 0x7F;  // currents in 100 mA: each comes back as it was
        p.SetPayload(bb::kFirstEvent + e, ev);
    }
    if (layout.byDefinition) {
        for (size_t g = 0; g < layout.groupBytes.size(); ++g)
            p.SetPayload(bb::kFirstLifetime + int(g),
                         std::vector<uint8_t>(size_t(layout.groupBytes[g]), uint8_t(0x21 + g)));
    } else {
        for (int k = 0; k < (layout.v108 ? 3 : 2); ++k)
            p.SetPayload(bb::kFirstLifetime + k, std::vector<uint8_t>(k == 2 ? 14 : 26, uint8_t(0x31 + k)));
    }
    return p;
}

std::vector<bb::DefItem> DefinitionItems() {
    return {{1, "Max Cell V", 2, 1, "mV"},  {1, "Reserved", 1, 1, "-"},      {1, "Min T", 1, 3, "degC"},
            {2, "Max FET T", 2, 3, "degC"}, {2, "Total Time", 4, 1, "hour"}, {3, "Max Dsg I", 2, 2, "mA"},
            {3, "Low T", 2, 3, "degC"}};
}

std::string Date() { return "Mon Jan  8 09:05:03 2024\n"; }

TEST(BbEntryProperty, EveryFieldIsStoredAsGivenOrRefusedByName) {
    struct LAYOUT_CASE {
        const char* name;
        double version;
        bool definition;
    };
    // 4.00: the fixed lifetime items of 1.08 and the events' further fields; the definition's layout: the
    // events without them and the definition's items; the legacy text form: the layout of 1.08.
    const LAYOUT_CASE layouts[] = {{"4.00", 4.00, false}, {"definition", 3.02, true}, {"1.08", 1.08, false}};
    std::map<std::string, TALLY> byForm;
    for (const LAYOUT_CASE& lc : layouts) {
        bb::Layout layout;
        std::string problem;
        ASSERT_TRUE(bb::MakeLayout(lc.version, lc.definition ? DefinitionItems() : std::vector<bb::DefItem>{},
                                   layout, problem))
            << problem;
        const std::vector<std::string> names = bb::FaultNames({});
        const bb::FileLayout fl{layout, names};
        const bb::Packets sample = Sample(layout);
        auto csvLines = [&](const bb::Packets& p) {
            std::string text, why;
            EXPECT_TRUE(bb::ExportCsvFile(p, fl, false, 0, 0, Date(), text, why)) << why;
            return platform::SplitLines(text);
        };
        const std::vector<std::string> csv = csvLines(sample);
        RUN run{layout, names,
                [&](const std::string& t, bb::Packets& out, std::string& m) {
                    return bb::ImportCsvFile(t, fl, 0, 0, out, m);
                },
                csvLines};
        // The decoded form's fields: header numbers, event fields, lifetime values.
        const bool decodedToo = lc.version != 1.08;
        TALLY ignored;
        TALLY& decoded = decodedToo ? byForm[std::string("decoded CSV ") + lc.name] : ignored;
        const FIELD current{"Current Packet Number", true, [](long long v) { return Within(v, 0, 254); }, ""};
        const FIELD interval{"BB interval time", true, [](long long v) { return Within(v, 0, 255); }, ""};
        for (const auto& [line, f] : {std::pair{size_t(4), current}, std::pair{size_t(5), interval}})
            for (const std::string& t : Texts(f))
                if (decodedToo) CheckField(run, csv, line, 1, f, f.name, t, csv, decoded);
        const std::vector<FIELD> fields = EventFields(layout.event400, false);
        for (size_t i = 0; i < fields.size() && decodedToo; ++i)
            for (const std::string& t : Texts(fields[i]))
                CheckField(run, csv, 7 + 2, 1 + i, fields[i], "BB packet:Item2, " + fields[i].name, t, csv,
                           decoded);
        // Items of the same kind share their texts: each item takes every fourth, the items together all.
        int k = 0;
        for (const bb::LtItem& item : layout.items) {
            if (item.reserved || !decodedToo) continue;
            const bb::ValueRange r = bb::ItemRange(item, layout);
            const FIELD f{item.name, true, [r](long long v) { return Within(v, r.min, r.max); },
                          " " + item.unit};
            const std::vector<std::string> texts = Texts(f);
            for (size_t t = size_t(k) % 4; t < texts.size(); t += lc.definition ? 1 : 4)
                CheckField(run, csv, 16 + size_t(k), 1, f, item.name, texts[t], csv, decoded);
            ++k;
        }
        if (lc.definition || layout.event400) continue;
        // The legacy text form: header numbers at fixed columns, events by "Item%d,", FCC as written.
        TALLY& legacy = byForm[std::string("legacy text ") + lc.name];
        std::vector<std::string> txt = {"PPID PPID-7", "ManufacturerData 4B56", "Current Packet Number,3",
                                        "BB interval time,10"};
        for (int e = 0; e < bb::kEventCount; ++e) {
            std::vector<std::string> ev = Split(csv[7 + size_t(e)]);
            ev[0] = "Item" + std::to_string(e);
            ev[13] = std::to_string(bb::DecodeEvent(sample, e).fcc);
            txt.push_back(Joined(ev));
        }
        txt.push_back("Lifetime data");
        for (size_t i = 16; i < csv.size(); ++i) txt.push_back(csv[i]);
        // The legacy form is read, the decoded form written back: the same lines but for their words.
        auto legacyBack = [&](const bb::Packets& p) {
            std::vector<std::string> back = csvLines(p);
            back.erase(back.begin(), back.begin() + 7);
            back.erase(back.begin() + 8);  // "*Lifetime data"
            back.insert(back.begin(), txt.begin(), txt.begin() + 4);
            back[2] = "Current Packet Number," +
                      (p.At(2, 0) == bb::kNoPacket ? std::string("No data") : std::to_string(p.At(2, 0)));
            back[3] = "BB interval time," + std::to_string(p.At(2, 1));
            back.insert(back.begin() + 12, txt[12]);
            for (int e = 0; e < bb::kEventCount; ++e) {
                std::vector<std::string> ev = Split(back[4 + size_t(e)]);
                ev[0] = "Item" + std::to_string(e);
                long long fcc = 0;
                NumberOf(ev[13], true, fcc);
                ev[13] = std::to_string(fcc / 100);
                back[4 + size_t(e)] = Joined(ev);
            }
            return back;
        };
        RUN legacyRun{layout, names,
                      [&](const std::string& t, bb::Packets& out, std::string& m) {
                          return bb::ImportTxtFile(t, layout, out, m);
                      },
                      legacyBack};
        const std::vector<FIELD> legacyFields = EventFields(false, true);
        for (size_t i = 0; i < legacyFields.size(); ++i)
            for (const std::string& t : Texts(legacyFields[i]))
                CheckField(legacyRun, txt, 4 + 2, 1 + i, legacyFields[i],
                           "BB packet:Item2, " + legacyFields[i].name, t, txt, legacy);
        for (const auto& [line, f] : {std::pair{size_t(2), current}, std::pair{size_t(3), interval}})
            for (const std::string& t : Texts(f))
                if (t.find("No data") == std::string::npos)
                    CheckField(legacyRun, txt, line, 1, f, f.name, t, txt, legacy);
    }
    // The raw form: every field is hex digits at fixed columns, stored as they are or refused.
    {
        bb::Layout layout;
        std::string problem;
        ASSERT_TRUE(bb::MakeLayout(4.00, {}, layout, problem));
        auto rawLines = [&](const bb::Packets& p) {
            std::string text, why;
            EXPECT_TRUE(bb::ExportCsvFile_Original(p, layout, Date(), text, why)) << why;
            return platform::SplitLines(text);
        };
        const std::vector<std::string> raw = rawLines(Sample(layout));
        TALLY& tally = byForm["raw 4.00"];
        const int digits[] = {2, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 4, 4};
        const std::vector<FIELD> names = EventFields(true, false);
        size_t column = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const size_t n = size_t(digits[i]);
            std::vector<std::string> texts;
            for (const char* t : {"00", "7F", "80", "ff", "FF", "0G", " 1", "-1", "+1", "1 ", "x1", "Ab"})
                texts.push_back(n == 2 ? std::string(t) : std::string(t) + (t[0] == '0' ? "00" : "5a"));
            for (const std::string& t : texts) {
                std::vector<std::string> changed = raw;
                changed[8].replace(column, n, t);
                bb::Packets out;
                std::string message;
                const bool ok = bb::ImportCsvFile_Original(Text(changed), layout, 0, 0, out, message);
                const bool hex = t.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
                ++tally.cases;
                if (ok) {
                    ++tally.stored;
                    std::string upper = t;
                    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                    std::vector<std::string> expected = raw;
                    expected[8].replace(column, n, upper);
                    EXPECT_TRUE(hex) << t;
                    EXPECT_EQ(rawLines(out), expected) << t;
                } else {
                    ++tally.refused;
                    EXPECT_FALSE(hex) << t;
                    EXPECT_EQ(message, "Import data is wrong ! (BB packet:Item2, " + names[i].name + ": \"" +
                                           t + "\", not a number)");
                }
            }
            column += n;
        }
    }
    TALLY all;
    for (const auto& [name, t] : byForm) {
        t.Print(name);
        all.cases += t.cases, all.stored += t.stored, all.hundreds += t.hundreds, all.refused += t.refused,
            all.other += t.other;
    }
    all.Print("black-box fields");
    EXPECT_EQ(all.other, 0);
    EXPECT_EQ(all.cases, all.stored + all.hundreds + all.refused + all.other);
    EXPECT_GT(all.stored, 0);
    EXPECT_GT(all.refused, 0);
}

}  // namespace
