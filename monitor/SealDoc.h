#pragma once
// Sealing: unseal with an eight-digit key, seal and read the seal status through the gauge's seal command,
// and the auto-unseal that the memory, RMA and lifetime-extension readers run before reading protected data.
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

// The auto-unseal, run by a caller on a port it has opened: with AUTO_UNSEAL "1" and a seal status other
// than 1, writes UNSEAL CMD1 and then CMD2 to the seal command. 0 when the status read or a write failed
// (the caller decides what that means), 1 otherwise.
int AutoUnseal();
