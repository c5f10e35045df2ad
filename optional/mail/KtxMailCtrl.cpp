// libKtxMailCtrl.so: the mail password's cipher and SMTP sending through libcurl. The server comes from
// KtxMailCtrl.ini beside the library (see the README); the password is enciphered with the definition
// store's file cipher (key variant 1, the key file configuration/tvkcrypt.key beside the library), so the
// tool's MailCtrl.ini never holds it in clear.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "definitions/Cipher.h"
#include "optional/KtxCtrl.h"
#include "optional/OwnFolder.h"
#include "optional/mail/MailMessage.h"
#include "platform/Profile.h"

namespace {

// These are the numbers KTX_MAIL_GetDriverVersion reports.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
// EncryptParam and Send both use this variant, so a password enciphered by one can be deciphered
// by the other.
constexpr int kCipherVariant = 1;
// 255 hexadecimal digits hold 127 bytes, so at most 15 cipher blocks: 119 plain bytes and the padding.
constexpr size_t kMaxPlainPassword = 119;

// Both the key file and KtxMailCtrl.ini are looked up in this folder. ktx::OwnFolder is given the
// address of an exported function of this library.
std::string OwnFolder() { return ktx::OwnFolder(reinterpret_cast<const void*>(&KTX_MAIL_GetDriverVersion)); }

// The error text is dropped; callers only learn success or failure.
bool LoadKeys(definitions::CipherKeys& keys) {
    std::string error;
    return definitions::LoadKeyFile(OwnFolder() + "/configuration/tvkcrypt.key", keys, error);
}

struct ServerOptions {
    std::string server;
    std::string port;
    std::string security;  // NONE, STARTTLS, TLS
    std::string user;
    long timeoutSec = 30;
    bool verifyPeer = true;
    std::string caFile;
};

ServerOptions ReadServerOptions() {
    const std::string path = OwnFolder() + "/KtxMailCtrl.ini";
    auto text = [&](const char* key, const char* fallback) {
        return platform::GetProfileString(path, "SMTP", key, fallback, 254);
    };
    ServerOptions o;
    o.server = text("SERVER", "");
    o.security = text("SECURITY", "STARTTLS");
    std::transform(o.security.begin(), o.security.end(), o.security.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    o.port = text("PORT", o.security == "TLS" ? "465" : "587");
    o.user = text("USER", "");
    // A timeout of 0 or less becomes 1 second.
    o.timeoutSec = std::max(1, platform::GetProfileInt(path, "SMTP", "TIMEOUT_SEC", "30", 10, 10));
    // Only the exact text "0" turns certificate checks off.
    o.verifyPeer = text("VERIFY_PEER", "1") != "0";
    o.caFile = text("CA_FILE", "");
    return o;
}

struct Upload {
    std::string data;
    size_t sent = 0;
};

// libcurl read callback. Each call copies up to size*count bytes from where the last one stopped;
// returning 0 once all is sent ends the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, u->data.size() - u->sent);
    std::memcpy(buffer, u->data.data() + u->sent, n);
    u->sent += n;
    return n;
}

// Codes other than these three all map to KTX_MAIL_FAILURE.
KTX_MAIL_RESULT FromCurl(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return KTX_MAIL_SUCCESS;
        case CURLE_LOGIN_DENIED:
            return KTX_MAIL_AUTH_FAILED;
        case CURLE_COULDNT_RESOLVE_HOST:
            return KTX_MAIL_INVALID_DOMAIN;
        default:
            return KTX_MAIL_FAILURE;
    }
}

KTX_MAIL_RESULT Transfer(const ServerOptions& o, const std::string& from, const std::string& password,
                         const std::vector<std::string>& to, const std::string& message) {
    static std::once_flag once;
    // call_once runs curl_global_init once per process, even when several threads send at the same
    // time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return KTX_MAIL_FAILURE;
    const std::string url = (o.security == "TLS" ? "smtps://" : "smtp://") + o.server + ":" + o.port;
    const std::string mailFrom = "<" + from + ">";
    curl_slist* rcpt = nullptr;
    for (const std::string& r : to) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    // READDATA points at this local, so it must outlive curl_easy_perform, which it does because
    // the call stays in this function.
    Upload upload{.data = message, .sent = 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // The connect phase is capped at 30 s inside the whole-transfer timeout. 60 gives connect 30
    // and total 60; 10 gives 10 for both.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(o.timeoutSec, 30L));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, o.timeoutSec);
    // Asked for STARTTLS, never fall back to clear text: the password would travel readable.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(o.security == "NONE" ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    // With verifyPeer off, both the certificate chain check and the host name check are off.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, o.verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, o.verifyPeer ? 2L : 0L);
    if (!o.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str());
    const std::string user = o.user.empty() ? from : o.user;
    // An empty password sends no login at all, for servers that relay without authentication.
    if (!password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl_easy_perform(curl);
    // The recipient list and the handle are freed whatever the result.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return FromCurl(code);
}

}  // namespace

extern "C" {

KTX_MAIL_RESULT KTX_MAIL_GetDriverVersion(int* major, int* minor) {
    if (major == nullptr || minor == nullptr) return KTX_MAIL_FAILURE;
    *major = kVersionMajor;
    *minor = kVersionMinor;
    return KTX_MAIL_SUCCESS;
}

KTX_MAIL_RESULT KTX_MAIL_EncryptParam(const char* plain, char* enciphered) {
    if (plain == nullptr || enciphered == nullptr) return KTX_MAIL_FAILURE;
    // The output is emptied first, so every failure below leaves an empty string.
    enciphered[0] = '\0';
    const size_t n = strnlen(plain, KTX_MAIL_TEXT_SIZE);
    // strnlen stops at KTX_MAIL_TEXT_SIZE. An empty password, or one longer than
    // kMaxPlainPassword, is refused.
    if (n == 0 || n > kMaxPlainPassword) return KTX_MAIL_FAILURE;
    definitions::CipherKeys keys;
    if (!LoadKeys(keys)) return KTX_MAIL_FAILURE;
    definitions::Cipher cipher;
    std::string hex, error;
    if (!cipher.Encipher(std::string_view(plain, n), keys, kCipherVariant, hex, error) ||
        hex.size() >= KTX_MAIL_TEXT_SIZE)
        return KTX_MAIL_FAILURE;
    // Copies the terminating NUL as well; the size check above ensures it fits.
    std::memcpy(enciphered, hex.c_str(), hex.size() + 1);
    return KTX_MAIL_SUCCESS;
}

KTX_MAIL_RESULT KTX_MAIL_Send(const ST_MY_ACCOUNT_INFO* account, const ST_SEND_MAIL_INFO* mail) {
    if (account == nullptr || mail == nullptr || account->address == nullptr || account->password == nullptr)
        return KTX_MAIL_FAILURE;
    const std::string from(account->address, strnlen(account->address, KTX_MAIL_TEXT_SIZE));
    std::vector<std::string> to;
    // A negative count becomes 0, and an empty list fails next.
    const int count = std::clamp(mail->count, 0, KTX_MAIL_MAX_RECIPIENTS);
    for (int k = 0; k < count; ++k) to.emplace_back(mail->to[k], strnlen(mail->to[k], KTX_MAIL_ADDRESS_SIZE));
    if (to.empty()) return KTX_MAIL_FAILURE;
    // Addresses are checked before the password is deciphered or the server options are read, so a
    // bad address costs no key load.
    if (!ktx::ValidAddress(from) || !std::all_of(to.begin(), to.end(), ktx::ValidAddress))
        return KTX_MAIL_INVALID_DOMAIN;

    std::string password(account->password, strnlen(account->password, KTX_MAIL_TEXT_SIZE));
    // Only the value 1 means enciphered; any other value sends the password as given.
    if (account->encrypted == 1) {
        definitions::CipherKeys keys;
        definitions::Cipher cipher;
        std::string plain, error;
        if (!LoadKeys(keys) || !cipher.Decipher(password, keys, kCipherVariant, plain, error))
            return KTX_MAIL_DECRYPT_FAILED;
        password = std::move(plain);
    }
    const ServerOptions options = ReadServerOptions();
    // Without a configured server nothing is sent.
    if (options.server.empty()) return KTX_MAIL_FAILURE;

    // A null subject or body is sent as empty text.
    const std::string subject = mail->subject ? mail->subject : "";
    const std::string body = mail->body ? mail->body : "";
    const std::string message = ktx::BuildMessage(from, to, subject, body, std::time(nullptr));
    return Transfer(options, from, password, to, message);
}

}  // extern "C"
