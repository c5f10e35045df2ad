#pragma once
// Sealing: unseal with an eight-digit key, seal and read the seal status through the gauge's seal command
// (the words themselves and the auto-unseal are in sealing/).
#include <initializer_list>
#include <string>

inline constexpr const char* kSealTitle = "Sealing";
inline constexpr const char* kSealPortError = "Com Port Open Error !";
inline constexpr const char* kSealInternalError = "Internal Error.";
inline constexpr const char* kSealBootMode = "Now F/W is in FlashUpdate mode";
inline constexpr const char* kSealKeyLength = "Password length is wrong !";
inline constexpr const char* kSealKeyNotHex = "Password must be 8 hexadecimal digits !";
inline constexpr const char* kSealWriteError = "Write Error !";
inline constexpr const char* kSealReadError = "Read failed !";
constexpr int kSealKeyChars = 8;
constexpr int kSealKeyEditMax = 19;  // characters read from the key edit
constexpr int kSealWaitMs = 250;

class CSealDoc {
  public:
    const char* Title() const { return kSealTitle; }

    // The three buttons. Each runs the stop-logging guard (question form), opens the port, refuses a gauge
    // in its boot firmware, does its work and closes the port. 1 when the operation succeeded.
    int Unseal(const std::string& key);
    int Seal();
    int ReadStatus();

    // The status box: "%04X (Unseal)" or "%04X (Seal)" of the last status read; kept when none was read.
    std::string statusText;

    static std::string StatusText(long value);

  private:
    int Frame(bool read, int (CSealDoc::*body)(const std::string&), const std::string& key);
    int DoUnseal(const std::string& key);
    int DoSeal(const std::string& key);
    int DoRead(const std::string& key);
    bool ReadAndShow(long& value);  // reads the status into the status box ("Read failed !" otherwise)
    int WriteAndCheck(std::initializer_list<long> words, long expected, const char* success,
                      const char* failure);
};
