#pragma once
// Argument checks and conversions that every board does the same way.
#include <cstdint>
#include <string>
#include <vector>

namespace board {

// The block text that CBoard::WriteBlock takes: two hexadecimal digits per byte, no separators. False
// (and out empty) for a null text with count > 0, a count outside 0..SMBUS_BLOCK_MAX, or a text that ends
// or holds a non-hexadecimal character within its first 2 * count characters.
bool DecodeBlockText(const char* hexText, long count, std::vector<uint8_t>& out);

// Values a transaction carries: a byte is -128..255, a word -32768..65535 (negative values are the
// two's complement of signed SBS values); a command or an 8-bit address is 0..255.
bool FitsByte(long value);
bool FitsWord(long value);
// A flash address of a page transfer: 24 bits.
bool FitsFlashAddress(long address);

// Copies text into a caller's buffer of size bytes, cut and always terminated. 0 when size < 1.
int CopyText(const std::string& text, char* out, int size);

// Case-insensitive equality of ASCII texts (search keys).
bool SameKey(const std::string& a, const std::string& b);

}  // namespace board
