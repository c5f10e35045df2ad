// The string rule: a string parameter holds one byte per character, the character's code, and its texts are
// UTF-8 (ValueEntry.h says which characters and why).
#include "definitions/ValueEntryString.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "definitions/XmlFile.h"
#include "platform/SheetText.h"
#include "platform/Text.h"

namespace {

using Refusal = EntryRefusal;

// The characters of a string's text: UTF-8, or one per byte for text that is not UTF-8.
std::vector<char32_t> StringCharacters(std::string_view text) {
    std::vector<char32_t> chars;
    if (platform::Utf8CodePoints(text, chars)) return chars;
    chars.assign(text.begin(), text.end());
    for (char32_t& c : chars) c &= 0xFF;
    return chars;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The text of bytes that are character codes.
std::string TextOfCodes(std::string_view bytes) {
    std::string out;
    for (char b : bytes) AppendUtf8(out, char32_t(uint8_t(b)));
    return out;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// How a refusal names a character: itself in quotes, a control character by its code.
std::string CharacterName(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    if (IsControl(c)) return code;
    std::string quoted = "\"";
    AppendUtf8(quoted, c);
    return quoted + "\" (" + code + ")";
}

// "string+": a blank is the 0x00 between two words, so it stands only between two words; the pieces the
// cell shows end at the first empty one, so a leading blank or two in a row would hide the words after
// them, and a trailing blank would be lost. A cut text ends where the cut fell, its trailing blanks with it.
bool BlanksLost(std::string_view text, bool cut) {
    if (cut)
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    return text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos;
}

}  // namespace

ENTRY_RESULT EntryTextBytes(std::string_view text, bool controls, std::string& codes) {
    codes.clear();
    for (const char32_t c : StringCharacters(text)) {
        if (c > 0xFF) return {ENTRY_OUTCOME::Refused, Refusal::NotHeld, "", CharacterName(c)};
        if (IsControl(c) && !controls)
            return {ENTRY_OUTCOME::Refused, Refusal::ControlCharacter, "", CharacterName(c)};
        codes += char(c);
    }
    return {};
}

ENTRY_RESULT EntryFileCharacters(std::string_view field) {
    // Such a text is, far more often than a user's own text, the tool's UTF-8 saved again by a spreadsheet
    // that read it so; the writers put a "'" before such a text they mean.
    if (const std::optional<std::string> utf8 = platform::SheetMisreadText(field))
        return {ENTRY_OUTCOME::Refused, Refusal::OtherCharacterSet, "",
                "in UTF-8 it reads \"" + *utf8 + "\"; choose UTF-8 when opening the file"};
    return {};
}

ENTRY_RESULT EntryFileCharacterSet(std::string_view text) {
    // The longer marks first: UTF-32LE's begins with UTF-16LE's.
    static constexpr struct {
        std::string_view mark;
        const char* name;
    } kMarks[] = {{{"\xFF\xFE\0\0", 4}, "UTF-32LE"},
                  {{"\0\0\xFE\xFF", 4}, "UTF-32BE"},
                  {"\xFF\xFE", "UTF-16LE"},
                  {"\xFE\xFF", "UTF-16BE"}};
    for (const auto& m : kMarks)
        if (text.substr(0, m.mark.size()) == m.mark)
            return {ENTRY_OUTCOME::Refused, Refusal::UnicodeForm, "", m.name};
    return {};
}

ENTRY_RESULT EntryEnterString(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r,
                              uint8_t* out) {
    const bool plus = s.disp == DISP_STRING_PLUS;
    if (r.from == ENTRY_FROM::File) {
        if (ENTRY_RESULT refused = EntryFileCharacters(text); refused.outcome == ENTRY_OUTCOME::Refused)
            return refused;
        text = platform::SheetTextOf(text);
    }
    std::string codes;
    if (ENTRY_RESULT refused = EntryTextBytes(text, false, codes); refused.outcome == ENTRY_OUTCOME::Refused)
        return refused;
    ENTRY_RESULT result;
    const bool cut = codes.size() > size_t(s.size);
    if (cut) {
        if (r.from == ENTRY_FROM::Cell) return {ENTRY_OUTCOME::Refused, Refusal::TooLong, ""};
        codes.resize(size_t(s.size));
        std::string_view shown = codes;  // a "string+" keeps no trailing blanks
        while (plus && !shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
        result = {ENTRY_OUTCOME::Cut, Refusal::TooLong, TextOfCodes(shown)};
    }
    if (plus && BlanksLost(codes, cut)) return {ENTRY_OUTCOME::Refused, Refusal::LostSpaces, ""};
    for (int i = 0; i < s.size; ++i) {
        uint8_t b = size_t(i) < codes.size() ? uint8_t(codes[size_t(i)]) : 0;
        if (plus && b == ' ') b = 0;
        out[i] = b;
    }
    return result;
}

std::string EntryFileText(std::string_view field) {
    std::string text;
    for (const char32_t c : StringCharacters(field)) AppendUtf8(text, c);
    return text;
}

std::string EntryBytesText(const uint8_t* bytes, int size) {
    return TextOfCodes(std::string_view(reinterpret_cast<const char*>(bytes), size_t(std::max(size, 0))));
}

std::string EntryStringText(const uint8_t* bytes, int size, bool plus) {
    std::string codes;
    int i = 0;
    if (!plus) {
        while (i < size && bytes[i] != 0) codes += char(bytes[i++]);
        return TextOfCodes(codes);
    }
    // Pieces between 0x00 bytes, joined by a blank, up to the first empty piece.
    while (i < size && bytes[i] != 0) {
        if (!codes.empty()) codes += ' ';
        while (i < size && bytes[i] != 0) codes += char(bytes[i++]);
        ++i;  // the separating 0x00
    }
    return TextOfCodes(codes);
}
