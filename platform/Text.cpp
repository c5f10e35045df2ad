#include "platform/Text.h"

#include <cstdint>
#include <iterator>

namespace platform {

namespace {

// The bytes of the UTF-8 sequence a byte starts; 0 for a byte that starts none.
int SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

// Windows-1252's characters of the bytes 0x80 to 0x9F; 0 where it has none (those read as in Latin-1).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte that a character read in Latin-1 or Windows-1252 came from; -1 for a character neither has.
int ByteReadAs(char32_t c) {
    if (c <= 0xFF) return int(c);
    for (size_t i = 0; i < std::size(kWindows1252); ++i)
        if (kWindows1252[i] == c) return int(0x80 + i);
    return -1;
}

}  // namespace

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string CutText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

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

std::optional<std::string> MisreadUtf8(std::string_view text) {
    std::vector<char32_t> chars;
    if (!Utf8CodePoints(text, chars)) return std::nullopt;
    std::string bytes;
    for (const char32_t c : chars) {
        const int b = ByteReadAs(c);
        if (b < 0) return std::nullopt;
        bytes += char(b);
    }
    // As many characters as bytes: ASCII alone, which every one of these character sets reads alike.
    std::vector<char32_t> again;
    if (!Utf8CodePoints(bytes, again) || again.size() == bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace platform
