// libKtxMailCtrl.so against a local SMTP server: the password's cipher, the envelope, headers and body
// that arrive, and the result codes of an authentication failure, an unreachable server, a password that
// cannot be deciphered, a bad address and a server without the STARTTLS it was asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "definitions/Cipher.h"
#include "optional/KtxCtrl.h"
#include "optional/testing/FakeServers.h"
#include "optional/tests/DriverFolder.h"

#ifdef MAIL_LIBRARY
namespace {

using ktxtest::FakeSmtpServer;

constexpr const char* kUser = "tester@example.com";
constexpr const char* kPassword = "s3cret pass";

// Security defaults to NONE, the plain connection the fake server offers; ResultCodes passes
// STARTTLS to meet a server that lacks it.
std::string Options(int port, const char* security = "NONE") {
    return "[SMTP]\nSERVER=127.0.0.1\nPORT=" + std::to_string(port) + "\nSECURITY=" + security +
           "\nTIMEOUT_SEC=5\n";
}

struct Mail {
    explicit Mail(const std::string& options)
        : folder(MAIL_LIBRARY, "libKtxMailCtrl.so", "KtxMailCtrl.ini", options) {}
    int Encrypt(const std::string& plain, std::string& out) {
        char in[KTX_MAIL_TEXT_SIZE] = {};
        char enciphered[KTX_MAIL_TEXT_SIZE];
        // Filled with 'X' so an answer the driver leaves unwritten cannot pass as empty; strnlen
        // stops at the buffer's end when no terminator was written.
        std::memset(enciphered, 'X', sizeof enciphered);
        std::snprintf(in, sizeof in, "%s", plain.c_str());
        const int r = folder.Entry<KTX_MAIL_EncryptParam_t>("KTX_MAIL_EncryptParam")(in, enciphered);
        out.assign(enciphered, strnlen(enciphered, sizeof enciphered));
        return r;
    }
    int Send(const std::string& password, const std::vector<std::string>& to, const char* subject,
             const char* body, int encrypted = 1) {
        // Copies are made because the account and mail structures take non-const char pointers,
        // and they must outlive the call.
        std::string from = kUser, stored = password;
        ST_MY_ACCOUNT_INFO account{.address = from.data(), .password = stored.data(), .encrypted = encrypted};
        auto info = std::make_unique<ST_SEND_MAIL_INFO>();
        // Zeroed so recipient slots past count and every other field start empty.
        std::memset(info.get(), 0, sizeof *info);
        info->count = int(to.size());
        for (size_t k = 0; k < to.size(); ++k)
            std::snprintf(info->to[k], sizeof info->to[k], "%s", to[k].c_str());
        std::string s = subject, b = body;
        info->subject = s.data();
        info->body = b.data();
        return folder.Entry<KTX_MAIL_Send_t>("KTX_MAIL_Send")(&account, info.get());
    }
    std::string Stored() {
        std::string out;
        // Enciphers kPassword with the driver itself, giving the stored form that Send expects
        // when encrypted is 1.
        EXPECT_EQ(Encrypt(kPassword, out), 0);
        return out;
    }
    ktxtest::DriverFolder folder;
};

TEST(MailDriver, EnciphersWithTheStoresCipher) {
    Mail m(Options(25));
    std::string stored;
    ASSERT_EQ(m.Encrypt(kPassword, stored), 0);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    definitions::CipherKeys keys;
    std::string error, plain;
    ASSERT_TRUE(definitions::LoadKeyFile(KEY_FILE, keys, error)) << error;
    definitions::Cipher cipher;
    // The driver's answer deciphers with the application's own Cipher and key file, so both agree
    // on the format.
    ASSERT_TRUE(cipher.Decipher(stored, keys, 1, plain, error)) << error;
    EXPECT_EQ(plain, kPassword);
    // The longest password that fits the 255 characters of the answer, and one beyond: refused whole.
    EXPECT_EQ(m.Encrypt(std::string(119, 'p'), stored), 0);
    // 119 characters give 240, within the 255; 120 are refused, and against the 'X' fill the
    // answer comes back empty.
    EXPECT_EQ(stored.size(), 240u);
    EXPECT_NE(m.Encrypt(std::string(120, 'p'), stored), 0);
    EXPECT_EQ(stored, "");
    EXPECT_NE(m.Encrypt("", stored), 0);
}

TEST(MailDriver, DeliversToEveryRecipient) {
    FakeSmtpServer server(kUser, kPassword);
    Mail m(Options(server.Port()));
    // The subject carries a CRLF and a Bcc line; the body has bare '\n' line ends and a line
    // holding only '.'.
    const int r = m.Send(m.Stored(), {"one@example.org", "two@example.net"}, "Alarm\r\nBcc: spy@evil.test",
                         "Date\t : now\n.\nCause\t : here");
    ASSERT_EQ(r, KTX_MAIL_SUCCESS);
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const ktxtest::ReceivedMail& mail = mails[0];
    // user is the name the server saw at login, from the envelope sender; both must be the account
    // address.
    EXPECT_EQ(mail.user, kUser);
    EXPECT_EQ(mail.from, kUser);
    // Both recipients reach the envelope, in the order given.
    EXPECT_EQ(mail.to, (std::vector<std::string>{"one@example.org", "two@example.net"}));
    const std::string& d = mail.data;
    EXPECT_NE(d.find("\r\nFrom: tester@example.com\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("\r\nTo: one@example.org, two@example.net\r\n"), std::string::npos) << d;
    // The subject's line end could not open a header of its own.
    EXPECT_NE(d.find("\r\nSubject: Alarm  Bcc: spy@evil.test\r\n"), std::string::npos) << d;
    EXPECT_EQ(d.find("\r\nBcc:"), std::string::npos);
    // Bare '\n' arrive as CRLF, and the lone '.' line survives with the text after it, so it did
    // not end the message early.
    EXPECT_NE(d.find("\r\n\r\nDate\t : now\r\n.\r\nCause\t : here\r\n"), std::string::npos) << d;
}

TEST(MailDriver, ResultCodes) {
    FakeSmtpServer server(kUser, kPassword);
    struct Case {
        const char* what;
        std::string options;
        std::string password;  // "" : the correctly enciphered one
        std::vector<std::string> to;
        int result;
    };
    const std::string good = Options(server.Port());
    const Case cases[] = {
        {.what = "wrong password", .options = good, .password = "wrong", .to = {"a@b.org"}, .result = 6},
        {.what = "undecipherable", .options = good, .password = "ZZ01", .to = {"a@b.org"}, .result = 4},
        {.what = "no domain", .options = good, .password = "", .to = {"a@"}, .result = 2},
        {.what = "line end in address",
         .options = good,
         .password = "",
         .to = {"a@b.org\r\nRCPT TO:<x@y.z>"},
         .result = 2},
        {.what = "no recipient", .options = good, .password = "", .to = {}, .result = 1},
        {.what = "unreachable",
         .options = Options(ktxtest::ClosedPort()),
         .password = "",
         .to = {"a@b.org"},
         .result = 1},
        // Asked for STARTTLS, a server without it gets neither the password nor the mail.
        {.what = "no STARTTLS",
         .options = Options(server.Port(), "STARTTLS"),
         .password = "",
         .to = {"a@b.org"},
         .result = 1},
    };
    for (const Case& c : cases) {
        // A new Mail, and so a new driver folder, is made per case because each case can bring its
        // own options.
        Mail m(c.options);
        std::string password = c.password;
        // encrypted stays 1 in every case, so each password goes through the driver's decipher
        // step.
        int encrypted = 1;
        if (password.empty()) password = m.Stored();
        // For the wrong case the literal is replaced by its enciphered form, so the driver
        // deciphers it and the server's login, not the cipher, rejects it.
        if (c.password == "wrong") m.Encrypt("wrong", password);
        EXPECT_EQ(m.Send(password, c.to, "s", "b", encrypted), c.result) << c.what;
    }
    // No case may leave a mail with the server, not even a bad address sent through a working
    // setup.
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_EQ(server.FailedLogins(), 1);  // only the wrong password reached the server's login
}

}  // namespace
#endif
