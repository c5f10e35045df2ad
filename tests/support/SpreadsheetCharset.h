#pragma once
// What a spreadsheet makes of a file that it opens in a character set and saves again in UTF-8. Opened in
// Latin-1 or Windows-1252 (the default under a C or Latin locale), every byte becomes the character that
// character set has for it, so the UTF-8 "café" comes back as "cafÃ©"; opened in UTF-8, as the README
// advises, a byte that is no part of a UTF-8 character becomes U+FFFD, the replacement character. Written
// apart from the tool's own text rules, so that a round trip through it tests them.
#include <algorithm>
#include <string>
#include <string_view>

namespace sheet {

enum class Charset { Utf8, Latin1, Windows1252 };

// The bytes of the UTF-8 character a text starts with; 0 when it starts none (a stray byte, a sequence cut
// short, an overlong form or a surrogate).
inline size_t Utf8Length(std::string_view text) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    const size_t n = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xF0 && lead < 0xF5 ? 4
                                                   : 0;
    if (n == 0 || n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((at(k) & 0xC0) != 0x80) return 0;
    // The second byte's range that the lead allows.
    if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0) || (lead == 0xF0 && at(1) < 0x90) ||
        (lead == 0xF4 && at(1) >= 0x90))
        return 0;
    return n;
}

// The character of a UTF-8 text at i, and i moved past it (a byte that starts none as its own code).
inline char32_t NextCodePoint(std::string_view utf8, size_t& i) {
    const size_t n = std::max<size_t>(Utf8Length(utf8.substr(i)), 1);
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = n == 1 ? lead : char32_t(lead & (0x7F >> n));
    for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    return c;
}

// Windows-1252's characters of the bytes 0x80 to 0x9F; the five it has none for read as in Latin-1.
inline constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

// The text of a file so opened and saved again.
inline std::string ResavedFrom(Charset charset, std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (charset == Charset::Utf8) {
            const size_t n = Utf8Length(text.substr(i));
            out += n == 0 ? std::string("\xEF\xBF\xBD") : std::string(text.substr(i, n));
            i += n == 0 ? 0 : n - 1;
            continue;
        }
        const char32_t c =
            charset == Charset::Windows1252 && b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text of a UTF-8 file that a spreadsheet opened as UTF-8 and saved again in Latin-1 or Windows-1252:
// each character the byte that character set has for it, "?" for one it has none for.
inline std::string SavedIn(Charset charset, std::string_view utf8) {
    if (charset == Charset::Utf8) return std::string(utf8);
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        int byte = c < 0x100 ? int(c) : -1;
        if (charset == Charset::Windows1252) {
            if (c >= 0x80 && c < 0xA0 && kWindows1252[c - 0x80] != c) byte = -1;
            for (int b = 0; b < 32; ++b)
                if (kWindows1252[b] == c) byte = 0x80 + b;
        }
        out += byte < 0 ? '?' : char(byte);
    }
    return out;
}

// The forms of Unicode that a spreadsheet or a text editor also saves a text in, each behind its byte-order
// mark (LibreOffice's "Unicode (UTF-16)" writes FF FE and UTF-16LE).
enum class UnicodeForm { Utf16Le, Utf16Be, Utf32Le, Utf32Be };

inline const char* NameOf(UnicodeForm form) {
    static const char* const kNames[] = {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
    return kNames[int(form)];
}

// A UTF-8 text saved in such a form.
inline std::string SavedIn(UnicodeForm form, std::string_view utf8) {
    const bool wide = form == UnicodeForm::Utf32Le || form == UnicodeForm::Utf32Be;
    const bool little = form == UnicodeForm::Utf16Le || form == UnicodeForm::Utf32Le;
    std::string out;
    const auto unit = [&](char32_t u) {
        const int bytes = wide ? 4 : 2;
        for (int k = 0; k < bytes; ++k) out += char(u >> 8 * (little ? k : bytes - 1 - k) & 0xFF);
    };
    unit(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        if (wide || c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace sheet
