#pragma once
// The file cipher of definitions and data images: Triple-DES (DES-EDE3) CBC with PKCS#7 padding, the
// ciphertext stored as upper-case hexadecimal. Two key variants share one IV. The key material comes from
// a key file (a setting), never from the code.
#include <memory>
#include <string>
#include <string_view>

namespace definitions {

constexpr int kCipherKeyBytes = 24;
constexpr int kCipherIvBytes = 8;
constexpr int kCipherVariants = 2;  // 0: definition files, 1: data images and saved enciphered files

struct CipherKeys {
    unsigned char key[kCipherVariants][kCipherKeyBytes] = {};
    unsigned char iv[kCipherIvBytes] = {};
};

// The key file of the configuration folder of the application folder.
std::string DefaultKeyFilePath();

// Reads a key file: an INI file with section [tvkcrypt] and keys Key0, Key1 (48 hex digits each) and IV
// (16 hex digits). On failure err names the file and the problem.
bool LoadKeyFile(const std::string& path, CipherKeys& keys, std::string& err);

// One cipher context with its work buffers, reused across calls so that deciphering many files does not
// allocate per file. Not shared between threads: each thread keeps its own.
class Cipher {
  public:
    Cipher();
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Hexadecimal ciphertext (line ends and blanks anywhere are skipped, both letter cases accepted) to
    // plain text. Fails on a non-hex character, an odd digit count, a length that is not a whole number of
    // blocks, a wrong padding (wrong key or damaged text) or a plain text that is not UTF-8 (or holds a NUL
    // byte), so a wrong key never yields text that is then parsed. variant: 0 or 1.
    bool Decipher(std::string_view hexText, const CipherKeys& keys, int variant, std::string& plain,
                  std::string& err);
    // Plain text to upper-case hexadecimal ciphertext on one line without a line end.
    bool Encipher(std::string_view plain, const CipherKeys& keys, int variant, std::string& hexText,
                  std::string& err);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Hexadecimal text to bytes as Decipher reads it (blanks and line ends skipped). Exposed for tests and
// tools. On failure err says why.
bool HexToBytes(std::string_view hexText, std::string& bytes, std::string& err);
// Bytes to upper-case hexadecimal without separators.
void BytesToHex(std::string_view bytes, std::string& hexText);
// True when text is well-formed UTF-8 without NUL bytes.
bool IsUtf8Text(std::string_view text);

}  // namespace definitions
