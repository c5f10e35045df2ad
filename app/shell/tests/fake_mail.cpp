// A stand-in mail library: present (all three functions) and enciphering a password by reversing it.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int KTX_MAIL_GetDriverVersion() { return 0; }

extern "C" __attribute__((visibility("default"))) int KTX_MAIL_EncryptParam(char* plain, char* enciphered) {
    const size_t n = strnlen(plain, 255);
    for (size_t i = 0; i < n; ++i) enciphered[i] = plain[n - 1 - i];
    enciphered[n] = '\0';
    return 0;
}

extern "C" __attribute__((visibility("default"))) int KTX_MAIL_Send() { return 0; }
