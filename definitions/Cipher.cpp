/*
 * Converts between hexadecimal text and bytes, checks that text is UTF-8 without NUL bytes, loads
 * the cipher keys from an INI key file, and runs Triple-DES CBC through OpenSSL. Decipher goes hex
 * to bytes in the Impl buffer, checks length and block alignment, decrypts into the caller's
 * string and then rejects non-UTF-8 output. Encipher reverses this and writes the bytes buffer out
 * as hex. Both calls reuse one Impl's context and buffer, and every Cipher shares the cipher
 * fetched once by TripleDesCbc.
 */
#include "definitions/Cipher.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/AppFolder.h"
#include "platform/Profile.h"

namespace definitions {
namespace {

// Marker values in the digit table: both exceed 15, so a single "> 15" test rejects blanks and bad
// characters alike, while HexToBytes still tells blanks apart.
constexpr uint8_t kBlank = 0x10;
constexpr uint8_t kBad = 0xFF;
constexpr int kBlockBytes = 8;

constexpr std::array<uint8_t, 256> MakeHexTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kBad;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (char c : {' ', '\t', '\r', '\n', '\v', '\f'}) t[static_cast<unsigned char>(c)] = kBlank;
    return t;
}
constexpr std::array<uint8_t, 256> kHex = MakeHexTable();

const EVP_CIPHER* TripleDesCbc() {
    // Fetched once: a per-call fetch costs more than deciphering a small file.
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
    return cipher;
}

// Exactly `bytes` bytes from exactly 2*bytes hex digits.
bool FixedHex(const std::string& text, unsigned char* out, int bytes) {
    // The length must match exactly, so blanks are refused here. For example, bytes 2 and "0aFF"
    // give 0x0A, 0xFF.
    if (text.size() != static_cast<size_t>(bytes) * 2) return false;
    for (int i = 0; i < bytes; ++i) {
        uint8_t hi = kHex[static_cast<unsigned char>(text[2 * i])];
        uint8_t lo = kHex[static_cast<unsigned char>(text[2 * i + 1])];
        // Bytes before a bad digit are already stored in out when this returns false.
        if (hi > 15 || lo > 15) return false;
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

std::string DefaultKeyFilePath() { return platform::PathIn("configuration/tvkcrypt.key"); }

bool LoadKeyFile(const std::string& path, CipherKeys& keys, std::string& err) {
    // The file is opened first so that a missing or unreadable file gets its own message instead
    // of a missing-Key0 one.
    if (!std::ifstream(path, std::ios::binary)) {
        err = "The key file of the cipher cannot be read!\n - " + path;
        return false;
    }
    // A result equal to this default given to the lookup is treated as an absent entry, which
    // keeps it apart from an entry that is present but empty.
    static const char kMissing[] = "\x01";
    struct Item {
        const char* name;
        unsigned char* out;
        int bytes;
    };
    const Item items[] = {{"Key0", keys.key[0], kCipherKeyBytes},
                          {"Key1", keys.key[1], kCipherKeyBytes},
                          {"IV", keys.iv, kCipherIvBytes}};
    // Items are written straight into keys, so on failure the entries before the failing one are
    // already filled in.
    for (const Item& item : items) {
        std::string value = platform::GetProfileString(path, "tvkcrypt", item.name, kMissing, 256);
        if (value == kMissing) {
            err = std::string("The key file of the cipher has no ") + item.name +
                  " in section [tvkcrypt]!\n - " + path;
            return false;
        }
        if (!FixedHex(value, item.out, item.bytes)) {
            err = std::string("The key file of the cipher is invalid: ") + item.name + " must be " +
                  std::to_string(item.bytes * 2) + " hexadecimal digits!\n - " + path;
            return false;
        }
    }
    return true;
}

bool HexToBytes(std::string_view hexText, std::string& bytes, std::string& err) {
    // Each byte needs two digits, so size/2 + 1 is an upper bound. The buffer is trimmed to the
    // real count at the end.
    bytes.resize(hexText.size() / 2 + 1);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(hexText.data());
    const auto* end = p + hexText.size();
    int hi = -1;
    for (; p < end; ++p) {
        uint8_t v = kHex[*p];
        if (v <= 15) {
            if (hi < 0) {
                // The high digit is kept across blanks, so "0a 1\nB" gives 0x0A, 0x1B. Empty or
                // all-blank input gives zero bytes and true.
                hi = v;
            } else {
                out[n++] = static_cast<unsigned char>(hi << 4 | v);
                hi = -1;
            }
        } else if (v != kBlank) {
            err = "not hexadecimal text";
            return false;
        }
    }
    if (hi >= 0) {
        err = "odd number of hexadecimal digits";
        return false;
    }
    bytes.resize(n);
    return true;
}

void BytesToHex(std::string_view bytes, std::string& hexText) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Two upper-case digits per byte, for example 0x3C becomes "3C".
    hexText.resize(bytes.size() * 2);
    char* out = hexText.data();
    for (unsigned char b : bytes) {
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 15];
    }
}

bool IsUtf8Text(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // ASCII runs go eight bytes at a time: no high bit and no zero byte.
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            bool highBit = (w & 0x8080808080808080ull) != 0;
            // This is nonzero when some byte of w is zero. Both tests break to the byte-by-byte
            // path below, which rejects the zero byte or decodes the multibyte sequence.
            bool zeroByte = ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0;
            if (highBit || zeroByte) break;
            p += 8;
        }
        if (p == end) break;
        unsigned char c = *p;
        if (c == 0) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more;
        uint32_t cp;
        // C0 and C1 are left out because they can only start overlong two-byte forms. F5 and above
        // would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte must be followed by all of its continuation bytes inside the text.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // For example, E0 80 80 decodes to 0, which is below 0x800 and is rejected above. ED A0 80
        // decodes to 0xD800, a surrogate, and is rejected too.
        p += more + 1;
    }
    return true;
}

// One context and one byte buffer per Cipher. Decipher holds the ciphertext bytes in the buffer,
// and Encipher holds its ciphertext output there.
struct Cipher::Impl {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string bytes;
    ~Impl() { EVP_CIPHER_CTX_free(ctx); }
};

Cipher::Cipher() : impl_(std::make_unique<Impl>()) {}
Cipher::~Cipher() = default;

bool Cipher::Decipher(std::string_view hexText, const CipherKeys& keys, int variant, std::string& plain,
                      std::string& err) {
    std::string& bytes = impl_->bytes;
    if (!HexToBytes(hexText, bytes, err)) return false;
    if (bytes.empty()) {
        err = "no enciphered text";
        return false;
    }
    // The limit keeps the size within the int that EVP_DecryptUpdate takes.
    if (bytes.size() > (1u << 30)) {
        err = "the text is too long";
        return false;
    }
    if (bytes.size() % kBlockBytes != 0) {
        err = "the text is not a whole number of cipher blocks";
        return false;
    }
    const EVP_CIPHER* cipher = TripleDesCbc();
    if (!impl_->ctx || !cipher || variant < 0 || variant >= kCipherVariants) {
        err = "the cipher is not available";
        return false;
    }
    EVP_CIPHER_CTX* ctx = impl_->ctx;
    // Update may write up to one block beyond its input. Final then strips the padding, so 32 hex
    // digits (two blocks) yield at most 15 plain bytes.
    plain.resize(bytes.size() + kBlockBytes);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int n1 = 0, n2 = 0;
    // The _ex2 init resets the reused context on every call, so an earlier failure does not carry
    // over.
    if (EVP_DecryptInit_ex2(ctx, cipher, keys.key[variant], keys.iv, nullptr) != 1 ||
        EVP_DecryptUpdate(ctx, out, &n1, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) != 1) {
        err = "the cipher failed";
        plain.clear();
        return false;
    }
    // A padding check failure here is the usual sign of the wrong key variant.
    if (EVP_DecryptFinal_ex(ctx, out + n1, &n2) != 1) {
        err = "wrong key or damaged text";
        plain.clear();
        return false;
    }
    plain.resize(static_cast<size_t>(n1 + n2));
    if (!IsUtf8Text(plain)) {
        err = "wrong key or damaged text (the deciphered text is not UTF-8)";
        plain.clear();
        return false;
    }
    return true;
}

bool Cipher::Encipher(std::string_view plain, const CipherKeys& keys, int variant, std::string& hexText,
                      std::string& err) {
    const EVP_CIPHER* cipher = TripleDesCbc();
    if (!impl_->ctx || !cipher || variant < 0 || variant >= kCipherVariants) {
        err = "the cipher is not available";
        return false;
    }
    if (plain.size() > (1u << 30)) {
        err = "the text is too long";
        return false;
    }
    EVP_CIPHER_CTX* ctx = impl_->ctx;
    std::string& bytes = impl_->bytes;
    // PKCS#7 adds 1 to 8 bytes: 5 plain bytes become 8, and 8 become 16. On failure hexText is
    // left untouched.
    bytes.resize(plain.size() + kBlockBytes);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    int n1 = 0, n2 = 0;
    if (EVP_EncryptInit_ex2(ctx, cipher, keys.key[variant], keys.iv, nullptr) != 1 ||
        EVP_EncryptUpdate(ctx, out, &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, out + n1, &n2) != 1) {
        err = "the cipher failed";
        return false;
    }
    bytes.resize(static_cast<size_t>(n1 + n2));
    BytesToHex(bytes, hexText);
    return true;
}

}  // namespace definitions
