// The cipher's key file as the tool reads it (configuration/tvkcrypt.key of the application folder): a
// refused file names its problem; accepted keys encipher and decipher both variants, and the definition
// store reads the same file with the same result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "definitions/Cipher.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    static const bool ready = [] {
        CreateXmlFileObject();
        return true;
    }();
    (void)ready;
    const std::string path =
        world.folder.Write("configuration/tvkcrypt.key", std::string(fuzzing::Text(data, size)));
    Check(path == definitions::DefaultKeyFilePath());

    definitions::CipherKeys keys;
    std::string err;
    const bool loaded = definitions::LoadKeyFile(path, keys, err);
    Check(loaded == err.empty());
    static definitions::Cipher cipher;
    const std::string plain = "S00600004844521B\nS9030000FC\n";
    if (loaded) {
        for (int variant = 0; variant < definitions::kCipherVariants; ++variant) {
            std::string hex, back;
            Check(cipher.Encipher(plain, keys, variant, hex, err));
            Check(cipher.Decipher(hex, keys, variant, back, err) && back == plain);
        }
    }
    // The store loads the key file afresh after SetKeyFile and shows a box when it cannot.
    XmlFile.SetKeyFile("");
    const size_t boxes = world.ui.boxes;
    std::string enciphered, back;
    const bool stored = XmlFile.Encript(plain, enciphered) == 1;
    Check(stored == loaded && (loaded || world.ui.boxes > boxes));
    if (stored) Check(XmlFile.Decript(enciphered, EN_DECRYPT_DATA, back) == 1 && back == plain);
    return 0;
}
