#include "link/BoardArgs.h"

#include <algorithm>
#include <cstring>

#include "link/Board.h"

namespace board {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool DecodeBlockText(const char* hexText, long count, std::vector<uint8_t>& out) {
    out.clear();
    if (count < 0 || count > SMBUS_BLOCK_MAX || (count > 0 && hexText == nullptr)) return false;
    out.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        const int hi = HexDigit(hexText[2 * i]);
        const int lo = hi < 0 ? -1 : HexDigit(hexText[2 * i + 1]);  // never reads past a terminating NUL
        if (lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

bool FitsByte(long value) { return value >= -128 && value <= 0xFF; }
bool FitsWord(long value) { return value >= -32768 && value <= 0xFFFF; }
bool FitsFlashAddress(long address) { return address >= 0 && address <= 0xFFFFFF; }

int CopyText(const std::string& text, char* out, int size) {
    if (out == nullptr || size < 1) return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return 1;
}

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace board
