// The string rule: a string parameter holds one byte per character, the character's code, and its texts are
// UTF-8 (ValueEntry.h says which characters and why).
#include "definitions/ValueEntryString.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "definitions/XmlFile.h"
#include "platform/SheetText.h"

namespace {

using Refusal = EntryRefusal;

// The bytes of the UTF-8 sequence a byte starts; 0 for a byte that starts none.
int SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

// The code points of a UTF-8 text; false when the text is not UTF-8 (an overlong form, a surrogate, a
// sequence cut short or a byte that starts none).
bool Utf8CodePoints(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        const int length = SequenceLength(lead);
        if (length == 0 || i + size_t(length) > text.size()) return false;
        char32_t c = length == 1 ? lead : char32_t(lead & (0x7F >> length));
        for (int k = 1; k < length; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += size_t(length);
    }
    return true;
}

// The characters of a string's text: UTF-8, or one per byte for text that is not UTF-8.
std::vector<char32_t> StringCharacters(std::string_view text) {
    std::vector<char32_t> chars;
    if (Utf8CodePoints(text, chars)) return chars;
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

ENTRY_RESULT EntryEnterString(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r,
                              uint8_t* out) {
    const bool plus = s.disp == DISP_STRING_PLUS;
    // A file's text that a spreadsheet would have changed was written with a "'" before it.
    if (r.from == ENTRY_FROM::File) text = platform::SheetTextOf(text);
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
