// libFuzzer target: the decipher step (hexadecimal text, Triple-DES, padding and UTF-8 checks) and the
// round trip through the encipher step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "definitions/Cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static definitions::Cipher cipher;
    static const definitions::CipherKeys keys = [] {
        definitions::CipherKeys k;
        for (int v = 0; v < definitions::kCipherVariants; ++v)
            for (int i = 0; i < definitions::kCipherKeyBytes; ++i)
                k.key[v][i] = static_cast<unsigned char>(i * 37 + v * 101 + 11);
        for (int i = 0; i < definitions::kCipherIvBytes; ++i)
            k.iv[i] = static_cast<unsigned char>(i * 53 + 7);
        return k;
    }();
    if (size == 0) return 0;
    const int variant = data[0] & 1;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string plain, hex, back, err;
    if (cipher.Decipher(text, keys, variant, plain, err) && !definitions::IsUtf8Text(plain)) __builtin_trap();
    // Any UTF-8 text survives the round trip unchanged.
    if (definitions::IsUtf8Text(text)) {
        if (!cipher.Encipher(text, keys, variant, hex, err)) __builtin_trap();
        if (!cipher.Decipher(hex, keys, variant, back, err) || back != text) __builtin_trap();
    }
    return 0;
}
