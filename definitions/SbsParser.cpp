// SBS definitions, XML and user CSV, read into a stage.
#include <cstdio>

#include "definitions/Stage.h"

namespace definitions {
namespace {

using SbsStage = CXmlFile::SbsStage;

// Reads a hex code through ReadHex and accepts it only up to 0xFF; e.g. "1A" gives 26, while "100"
// gives 256 and fails with a message naming the field and record.
bool ReadCommandCode(std::string_view text, std::string_view field, std::string_view record, int& code,
                     std::string& err) {
    if (!ReadHex(text, field, record, code, err)) return false;
    if (code <= 0xFF) return true;
    err = ConfigError(std::string(field) + " = " + std::string(text) + " is not a command code (00 to FF)",
                      record);
    return false;
}

// A customer command code: absent or empty gives ABSENT_CMD_CODE.
bool ReadCustomerCode(std::string_view text, const char* field, int& code, std::string& err) {
    // Blank text, after trimming, means the customer command is unused rather than being an error.
    if (Trim(text).empty()) {
        code = ABSENT_CMD_CODE;
        return true;
    }
    // Errors name the Info record, which is where these codes are given.
    return ReadCommandCode(text, field, "Info", code, err);
}

bool FillCommand(ST_SBS_XML_TBL& c, std::string_view cmd, std::string_view name, std::string_view unit,
                 std::string_view unit2, std::string_view base, std::string_view access, std::string& err) {
    int code = 0;
    if (!ReadCommandCode(cmd, "cmd", name, code, err)) return false;
    // Stored as two upper-case hex digits, e.g. code 10 becomes "0A".
    std::snprintf(c.Code, sizeof c.Code, "%02X", code);
    if (!CopyChecked(c.Name, name, "Name", name, err) || !CopyChecked(c.Unit, unit, "Unit", name, err) ||
        !CopyChecked(c.Unit2, unit2, "Unit2", name, err))
        return false;
    // BaseCode and AccessCode return a negative value for a text they do not know, which is the
    // failure signal here.
    c.Base = BaseCode(base);
    if (c.Base < 0) {
        err = UnknownBase(base, name);
        return false;
    }
    c.Access = AccessCode(access);
    if (c.Access < 0) {
        err = "Unknown format!\n<access = " + std::string(access) + ">\nParameter name is [" +
              std::string(name) + "]";
        return false;
    }
    return true;
}

bool SetBitName(ST_SBS_XML_TBL& c, int index, std::string_view text, std::string_view field,
                std::string& err) {
    // The index comes from an attribute name or a CSV column and can exceed the do_ table, so it
    // is checked before c.do_ is indexed.
    if (index >= SBS_BIT_NAME_MAX) {
        err = ConfigError(std::string(field) + " is beyond the 32 bit names", c.Name);
        return false;
    }
    return CopyChecked(c.do_[index], text, field, c.Name, err);
}

bool AddStatusText(std::vector<ST_STATUS_TEXT>& list, const char* kind, std::string_view number,
                   std::string_view text, const char* textField, std::string& err) {
    // Each table is capped at SBS_STATUS_TEXT_MAX, the same bound Lookup applies when searching
    // it.
    if (list.size() >= SBS_STATUS_TEXT_MAX) {
        err = ConfigError(std::string("More than 256 ") + kind + " entries");
        return false;
    }
    ST_STATUS_TEXT e{};
    if (!ReadHex(number, "number", text, e.number, err) || !CopyChecked(e.text, text, textField, text, err))
        return false;
    list.push_back(e);
    return true;
}

bool SetAlertName(SbsStage& st, std::string_view kind, int index, std::string_view text, std::string& err) {
    // The field name, e.g. GaugeBit_3, is built before the range check so the message names the
    // entry as written.
    std::string field = std::string(kind) + "_" + std::to_string(index);
    if (index >= ALERT_BIT_MAX) {
        err = ConfigError(field + " is beyond the 32 bit names", "Alert");
        return false;
    }
    // Any kind other than GaugeBit selects SafetyBit; both callers pass only these two.
    char(&dst)[ALERT_BIT_MAX][32] = kind == "GaugeBit" ? st.GaugeBit : st.SafetyBit;
    return CopyChecked(dst[index], text, field, "Alert", err);
}

// Set only by "True" (or "1"); any other text leaves the lifetime-extension reads on their usual path.
int FlashReadFunc(std::string_view text) { return ParseFlag(text) == 1 ? 1 : 0; }

bool ReadAlert(std::string_view text, int& alert, std::string& err) {
    // A negative ParseFlag result marks unreadable text; any other value is stored as it is.
    alert = ParseFlag(text);
    if (alert >= 0) return true;
    err = "Unknown format!\n<alert = " + std::string(text) + ">";
    return false;
}

// ---- XML ----

bool StageDetail(pugi::xml_node node, ST_SBS_DETAIL& d, std::string_view cmdName, std::string& err) {
    // The bit text is trimmed, kept as written in d.bit, and read as a decimal width of at most
    // 32; empty text passes with width 0.
    std::string_view bit = Trim(node.attribute("bit").value());
    if (!CopyChecked(d.bit, bit, "bit", cmdName, err)) return false;
    int width = 0;
    if (!bit.empty() && !ReadDec(bit, "bit", cmdName, width, err)) return false;
    if (width > 32) {
        err = ConfigError("bit = " + std::string(bit) + " is wider than 32 bits", cmdName);
        return false;
    }
    if (!CopyChecked(d.param_name, node.attribute("param_name").value(), "param_name", cmdName, err))
        return false;
    // Only attributes named b_ followed by an index are state texts; others are ignored, and an
    // index past SBS_DETAIL_STATE_MAX is an error.
    for (pugi::xml_attribute a : node.attributes()) {
        int i = 0;
        if (!IndexedName(a.name(), "b_", i)) continue;
        if (i >= SBS_DETAIL_STATE_MAX) {
            err = ConfigError(std::string(a.name()) + " is beyond the 16 state texts", cmdName);
            return false;
        }
        if (!CopyChecked(d.b_[i], a.value(), a.name(), cmdName, err)) return false;
    }
    return true;
}

bool StageExtension(pugi::xml_node ext, ST_SBS_XML_TBL& c, std::string& err) {
    // The Extension status must parse as a flag before any bit names or details are read.
    if (!ReadFlag(ext.attribute("status").value(), "Extension status", c.Name, c.Extension, err))
        return false;
    for (pugi::xml_attribute a : ext.attributes()) {
        int i = 0;
        // Attributes that are not do_ with an index, status among them, are skipped.
        if (IndexedName(a.name(), "do_", i) && !SetBitName(c, i, a.value(), a.name(), err)) return false;
    }
    // Records which Detail indices have appeared, so a repeated index is refused instead of
    // overwriting the earlier entry.
    bool seen[SBS_DETAIL_MAX] = {};
    for (pugi::xml_node d : ext.children()) {
        int i = 0;
        // Children that are not Detail followed by an index are skipped.
        if (!IndexedName(d.name(), "Detail", i)) continue;
        if (i >= SBS_DETAIL_MAX || seen[i]) {
            err =
                ConfigError(std::string(d.name()) + (i >= SBS_DETAIL_MAX ? " is beyond the 16 detail entries"
                                                                         : " is given twice"),
                            c.Name);
            return false;
        }
        seen[i] = true;
        if (!StageDetail(d, c.Detail[i], c.Name, err)) return false;
    }
    return true;
}

bool StageDivide(pugi::xml_node div, ST_SBS_XML_TBL& c, std::string& err) {
    if (!ReadFlag(div.attribute("status").value(), "Divide status", c.Name, c.Divide, err)) return false;
    int count = 0;
    // Fields are counted first so the bound is checked before any DivideField slot is written.
    for (pugi::xml_node f = div.child("Field"); f; f = f.next_sibling("Field")) ++count;
    if (count > SBS_DIVIDE_MAX) {
        err = "The number of data that can be divided and displayed exceeds the maximum value!";
        return false;
    }
    std::string_view numText = div.attribute("num").value();
    // Without a num attribute the field count stands in; a given num is hex and must equal the
    // count, e.g. num="0A" needs ten Field elements.
    int num = count;
    if (!Trim(numText).empty() && !ReadHex(numText, "Divide num", c.Name, num, err)) return false;
    // A num over the maximum gets the maximum message rather than the mismatch one.
    if (num > SBS_DIVIDE_MAX) {
        err = "The number of data that can be divided and displayed exceeds the maximum value!";
        return false;
    }
    if (num != count) {
        err = ConfigError("Divide num = " + std::string(numText) + " does not match the " +
                              std::to_string(count) + " Field elements",
                          c.Name);
        return false;
    }
    c.num = count;
    int k = 0;
    // k stays below SBS_DIVIDE_MAX because count was checked above.
    for (pugi::xml_node f = div.child("Field"); f; f = f.next_sibling("Field"), ++k) {
        ST_SBS_DIVIDE& d = c.DivideField[k];
        // Divide_Name identifies the field in the error messages of its later attributes.
        std::string_view name = f.attribute("Divide_Name").value();
        if (!CopyChecked(d.Divide_Name, name, "Divide_Name", c.Name, err) ||
            !ReadHex(f.attribute("Divide_Size").value(), "Divide_Size", name, d.Divide_Size, err) ||
            !CopyChecked(d.Divide_Unit, f.attribute("Divide_Unit").value(), "Divide_Unit", name, err))
            return false;
        std::string_view disp = f.attribute("Divide_Disp").value();
        d.Divide_Disp = BaseCode(disp);
        if (d.Divide_Disp < 0) {
            err = UnknownBase(disp, name);
            return false;
        }
    }
    return true;
}

bool StageCode(pugi::xml_node code, ST_SBS_XML_TBL& c, std::string& err) {
    // The command fields are filled first, so c.Name is set before any nested message names it.
    if (!FillCommand(c, code.attribute("cmd").value(), code.attribute("Name").value(),
                     code.attribute("Unit").value(), code.attribute("Unit2").value(),
                     code.attribute("Base").value(), code.attribute("Access").value(), err))
        return false;
    pugi::xml_node ext = code.child("Extension");
    pugi::xml_node div = code.child("Divide");
    // At most one Extension and one Divide per Code; a second of either is an error, not ignored.
    if (ext.next_sibling("Extension") || div.next_sibling("Divide")) {
        err = ConfigError("Extension or Divide is given twice", c.Name);
        return false;
    }
    // Each nested element is read only when present, Extension before Divide; the first failure
    // stops the read.
    return (!ext || StageExtension(ext, c, err)) && (!div || StageDivide(div, c, err));
}

bool StageCustomerXml(pugi::xml_node root, pugi::xml_node info, SbsStage& st, std::string& err) {
    // Each customer code may be absent; the first unreadable one stops the read with its message.
    if (!ReadCustomerCode(info.attribute("ExtraFuncCmd").value(), "ExtraFuncCmd", st.ExtraFuncCmd, err) ||
        !ReadCustomerCode(info.attribute("OperationStatusCmd").value(), "OperationStatusCmd",
                          st.OperationStatusCmd, err) ||
        !ReadCustomerCode(info.attribute("SealCmd").value(), "SealCmd", st.SealCmd, err) ||
        !ReadCustomerCode(info.attribute("PfCmd").value(), "PfCmd", st.PfCmd, err))
        return false;
    st.FlashReadFunc = FlashReadFunc(info.attribute("FlashReadFunc").value());
    // Mode and Failure entries are appended in document order, so ModeTextOf's first match is the
    // first element with that number.
    for (pugi::xml_node m = root.child("Mode"); m; m = m.next_sibling("Mode"))
        if (!AddStatusText(st.modes, "Mode", m.attribute("number").value(), m.attribute("name").value(),
                           "name", err))
            return false;
    for (pugi::xml_node f = root.child("Failure"); f; f = f.next_sibling("Failure"))
        if (!AddStatusText(st.failures, "Failure", f.attribute("number").value(),
                           f.attribute("reason").value(), "reason", err))
            return false;
    pugi::xml_node alert = root.child("Alert");
    // Without an Alert element, the alert fields keep their stage defaults.
    if (!alert) return true;
    if (alert.next_sibling("Alert")) {
        err = ConfigError("Alert is given twice");
        return false;
    }
    if (!ReadAlert(alert.attribute("status").value(), st.Alert, err)) return false;
    // An attribute name can match at most one of the two prefixes; others, such as status, fall
    // through.
    for (pugi::xml_attribute a : alert.attributes()) {
        int i = 0;
        if (IndexedName(a.name(), "GaugeBit_", i) && !SetAlertName(st, "GaugeBit", i, a.value(), err))
            return false;
        if (IndexedName(a.name(), "SafetyBit_", i) && !SetAlertName(st, "SafetyBit", i, a.value(), err))
            return false;
    }
    return true;
}

// ---- CSV ----

bool StageCsvCode(const std::vector<std::string>& f, int line, SbsStage& st, std::string& err) {
    // A Code line holds the tag, six command fields and up to SBS_BIT_NAME_MAX bit names; further
    // columns are allowed only when empty.
    if (!CsvFieldCount(f, 7, 7 + SBS_BIT_NAME_MAX, line, err)) return false;
    if (st.cmds.size() >= SBS_CMD_MAX) {
        err = ConfigError("More than 256 Code lines");
        return false;
    }
    // The record is appended before it is filled, so a failed fill leaves it in st.cmds while the
    // read returns false.
    ST_SBS_XML_TBL& c = st.cmds.emplace_back();
    if (!FillCommand(c, f[1], f[2], f[3], f[4], f[5], f[6], err)) return false;
    for (size_t i = 7; i < f.size() && i < 7 + SBS_BIT_NAME_MAX; ++i) {
        int bit = static_cast<int>(i - 7);
        if (!SetBitName(c, bit, f[i], "do_" + std::to_string(bit), err)) return false;
        // Any non-empty bit name turns the extension on, the CSV counterpart of an Extension
        // element's status.
        if (!f[i].empty()) c.Extension = 1;
    }
    return true;
}

}  // namespace

bool StageSbsXml(std::string_view xml, bool customer, CXmlFile::SbsStage& st, std::string& err) {
    pugi::xml_document doc;
    pugi::xml_node info;
    // LoadXml requires the root element to be SBS.
    if (!LoadXml(doc, xml, "SBS", err)) return false;
    pugi::xml_node root = doc.document_element();
    if (!FindInfo(root, info, err)) return false;
    size_t count = 0;
    // Code elements are counted before any is staged, so the count can be checked against both the
    // table bound and Info num.
    for (pugi::xml_node c = root.child("Code"); c; c = c.next_sibling("Code")) ++count;
    if (count > SBS_CMD_MAX) {
        err = ConfigError("More than 256 Code elements");
        return false;
    }
    int num = -1;
    // num is hex and must equal the number of Code elements, e.g. num="1F" for 31 codes; a missing
    // or unreadable num also fails here, since num stays -1.
    if (!ParseHex(info.attribute("num").value(), num) || num != static_cast<int>(count)) {
        err = "Configuration File Error!\n<Command Number Unmatch>";
        return false;
    }
    // Reserved to the checked count, so the appends below do not reallocate.
    st.cmds.reserve(count);
    for (pugi::xml_node c = root.child("Code"); c; c = c.next_sibling("Code"))
        if (!StageCode(c, st.cmds.emplace_back(), err)) return false;
    // Customer fields (command codes, Mode, Failure, FlashReadFunc, Alert) are read only for a
    // customer definition; otherwise they keep their stage defaults.
    return !customer || StageCustomerXml(root, info, st, err);
}

bool StageSbsCsv(std::string_view csv, CXmlFile::SbsStage& st, std::string& err) {
    CsvLines lines(csv);
    ST_CSV_INFO info{};
    // The Device, Version and SubVersion lines come first; every later line is dispatched on its
    // first field.
    if (!ReadCsvInfo(lines, info, err)) return false;
    std::vector<std::string> f;
    while (lines.Next(f, err)) {
        const std::string& tag = f[0];
        int line = lines.LineNumber();
        // A tag naming one of the four customer codes selects where its value goes; any other tag
        // leaves code null.
        int* code = tag == "ExtraFuncCmd"         ? &st.ExtraFuncCmd
                    : tag == "OperationStatusCmd" ? &st.OperationStatusCmd
                    : tag == "SealCmd"            ? &st.SealCmd
                    : tag == "PfCmd"              ? &st.PfCmd
                                                  : nullptr;
        bool ok;
        if (tag == "Code") {
            ok = StageCsvCode(f, line, st, err);
        } else if (tag == "Mode" || tag == "Failure") {
            ok = CsvFieldCount(f, 3, 3, line, err) &&
                 AddStatusText(tag == "Mode" ? st.modes : st.failures, tag.c_str(), f[1], f[2],
                               tag == "Mode" ? "name" : "reason", err);
        } else if (code) {
            ok = CsvFieldCount(f, 2, 2, line, err) && ReadCustomerCode(f[1], tag.c_str(), *code, err);
        } else if (tag == "FlashReadFunc") {
            ok = CsvFieldCount(f, 2, 2, line, err);
            st.FlashReadFunc = FlashReadFunc(f[1]);
        } else if (tag == "Alert") {
            ok = CsvFieldCount(f, 2, 2, line, err) && ReadAlert(f[1], st.Alert, err);
        } else if (tag == "GaugeBit" || tag == "SafetyBit") {
            int bit = 0;
            // The bit index is decimal here, unlike the hex command codes, e.g. the fields
            // GaugeBit, 3, Name set GaugeBit[3].
            ok = CsvFieldCount(f, 3, 3, line, err) && ReadDec(f[1], tag, "Alert", bit, err) &&
                 SetAlertName(st, tag, bit, f[2], err);
        } else {
            err = CsvError(line, "unknown line tag " + tag);
            ok = false;
        }
        if (!ok) return false;
    }
    // Next returns false both at the end of the text and on a line it cannot read; a message left
    // in err tells the two apart.
    return err.empty();
}

}  // namespace definitions
