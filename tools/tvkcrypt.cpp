// tvkcrypt: enciphers and deciphers files with the tool's file cipher, for the build (sample definitions)
// and for users who write their own definitions.
//   tvkcrypt encrypt|decrypt --key-file F --variant 0|1 IN OUT
// Variant 0 is for definition files, 1 for data images and saved enciphered files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "definitions/Cipher.h"
#include "platform/Files.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tvkcrypt encrypt|decrypt --key-file FILE --variant 0|1 IN OUT\n"
                 "  variant 0: definition files, 1: data images and saved enciphered files\n");
    return 2;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, keyFile, variantText, in, out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--key-file" && i + 1 < argc) {
            keyFile = argv[++i];
        } else if (arg == "--variant" && i + 1 < argc) {
            variantText = argv[++i];
        } else if (mode.empty()) {
            mode = arg;
        } else if (in.empty()) {
            in = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return Usage();
        }
    }
    if ((mode != "encrypt" && mode != "decrypt") || keyFile.empty() ||
        (variantText != "0" && variantText != "1") || in.empty() || out.empty())
        return Usage();
    const int variant = variantText == "1" ? 1 : 0;

    definitions::CipherKeys keys;
    std::string err, text, result;
    if (!definitions::LoadKeyFile(keyFile, keys, err)) {
        std::fprintf(stderr, "tvkcrypt: %s\n", err.c_str());
        return 1;
    }
    if (!platform::ReadWholeFile(in, text)) {
        std::fprintf(stderr, "tvkcrypt: cannot read %s\n", in.c_str());
        return 1;
    }
    definitions::Cipher cipher;
    if (mode == "encrypt") {
        // The tool reads back only UTF-8 text; refuse anything else here rather than at load time.
        if (!definitions::IsUtf8Text(text)) {
            std::fprintf(stderr, "tvkcrypt: %s is not UTF-8 text\n", in.c_str());
            return 1;
        }
        if (!cipher.Encipher(text, keys, variant, result, err)) {
            std::fprintf(stderr, "tvkcrypt: %s: %s\n", in.c_str(), err.c_str());
            return 1;
        }
    } else if (!cipher.Decipher(text, keys, variant, result, err)) {
        std::fprintf(stderr, "tvkcrypt: %s: %s\n", in.c_str(), err.c_str());
        return 1;
    }
    if (!WriteFile(out, result)) {
        std::fprintf(stderr, "tvkcrypt: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
