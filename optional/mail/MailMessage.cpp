/*
 * Assembles the text of one mail and checks addresses. BuildMessage writes the headers and then
 * the body, and uses MailDate, SubjectHeader and CrLfLines to turn the raw values into valid
 * header and body text. ValidAddress is called by the sender on each address before BuildMessage,
 * which takes the Message-ID domain from the sender address.
 */
#include "optional/mail/MailMessage.h"

#include <cstdio>
#include <random>

namespace ktx {
namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// RFC 5322 date in UTC; the day and month names never follow the user's locale.
std::string MailDate(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char text[64];
    // The % 7 and % 12 keep the table index in range.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[t.tm_wday % 7], t.tm_mday,
                  kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// Each 3 input bytes become 4 characters, and a final 1 or 2 bytes are padded with '='. "ab" gives
// "YWI=".
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (n > 1) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) v |= uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string SubjectHeader(const std::string& subject) {
    std::string clean;
    bool ascii = true;
    for (char c : subject) {
        // Line ends become blanks before any encoding. A single byte of 0x80 or more makes the
        // whole subject one Base64 encoded word.
        clean += c == '\r' || c == '\n' ? ' ' : c;
        if (uint8_t(c) >= 0x80) ascii = false;
    }
    return ascii ? clean : "=?UTF-8?B?" + Base64(clean) + "?=";
}

// Lone LF or CR become CR LF; a line of only "." is escaped by libcurl itself.
std::string CrLfLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A CR LF pair gives one CR LF, so "a\r\n\nb" becomes "a\r\n\r\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    // Every message ends with CR LF; an empty body gives just "\r\n".
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

}  // namespace

bool ValidAddress(const std::string& address) {
    // The last '@' splits the address, so the local part may itself hold '@'.
    const size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return false;
    for (size_t i = 0; i < at; ++i) {
        const unsigned char c = uint8_t(address[i]);
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"' || c == '\\') return false;
    }
    bool labelStart = true;
    for (size_t i = at + 1; i < address.size(); ++i) {
        const char c = address[i];
        if (c == '.') {
            if (labelStart) return false;
            labelStart = true;
            continue;
        }
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
        labelStart = false;
    }
    return !labelStart;
}

std::string BuildMessage(const std::string& from, const std::vector<std::string>& to,
                         const std::string& subject, const std::string& body, std::time_t when) {
    std::string toLine;
    for (const std::string& r : to) toLine += (toLine.empty() ? "" : ", ") + r;
    std::random_device random;
    char id[40];
    // Two random 32-bit values and the send time make the Message-ID; the domain after it is the
    // text after the sender's last '@'.
    std::snprintf(id, sizeof id, "%08x%08x.%lld", unsigned(random()), unsigned(random()), (long long)when);
    const std::string domain = from.substr(from.rfind('@') + 1);
    std::string m;
    m += "Date: " + MailDate(when) + "\r\n";
    m += "From: " + from + "\r\n";
    m += "To: " + toLine + "\r\n";
    m += "Subject: " + SubjectHeader(subject) + "\r\n";
    m += "Message-ID: <" + std::string(id) + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n";
    m += "\r\n";
    m += CrLfLines(body);
    return m;
}

}  // namespace ktx
