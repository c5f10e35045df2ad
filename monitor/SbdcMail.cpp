#include "monitor/SbdcMail.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/TVK_RAZA2App.h"
#include "link/Serial.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcFormat.h"
#include "optional/KtxCtrl.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

constexpr int kMailValueChars = 254;
constexpr int kMailRecipientKeys = 10;

std::string DateText(const std::tm* now) {
    if (now == nullptr) return "XXXX/XX/XX XX:XX:XX";
    return sbdc::Format("%04d/%02d/%02d %02d:%02d:%02d", now->tm_year + 1900, now->tm_mon + 1, now->tm_mday,
                        now->tm_hour, now->tm_min, now->tm_sec);
}

const char* CauseText(int cause) {
    switch (cause) {
        case MAIL_CAUSE_COM_OPEN:
            return "Failed to OPEN COM Port.";
        case MAIL_CAUSE_ABORT_COUNT:
            return "Reached specified ABORT count.";
        default:
            return "";
    }
}

}  // namespace

std::string PrepareMail(int state, int cause, const std::string& mailIniPath, const std::string& port,
                        const std::tm* now, SBDC_MAIL& mail) {
    using platform::GetProfileString;
    mail = SBDC_MAIL{};
    mail.address = GetProfileString(mailIniPath, "MAIL_USER_INFO", "Address", "", kMailValueChars);
    if (mail.address.empty()) return kMailNoAddress;
    mail.password = GetProfileString(mailIniPath, "MAIL_USER_INFO", "Password", "", kMailValueChars);
    if (mail.password.empty()) return kMailNoPassword;
    const std::string date = DateText(now);
    if (state == MAIL_STATE_TEST) {
        mail.to.push_back(mail.address);
        mail.subject = sbdc::Format("Test Mail from TVK_RAZA2 (%s)", date.c_str());
        mail.body = "This mail is \"Test Mail\" from you.";
        return {};
    }
    for (int n = 1; n <= kMailRecipientKeys; ++n) {
        std::string to = GetProfileString(mailIniPath, "MAIL_SEND_INFO", sbdc::Format("Address_%d", n), "",
                                          kMailValueChars);
        if (!to.empty()) mail.to.push_back(std::move(to));
    }
    if (mail.to.empty()) return kMailNoRecipient;
    mail.subject =
        GetProfileString(mailIniPath, "MAIL_SETTING", "Subject", kDefaultMailSubject, kMailValueChars);
    mail.body =
        sbdc::Format("Date\t : %s\nPort\t : %s\nCause\t : %s", date.c_str(), port.c_str(), CauseText(cause));
    return {};
}

std::string MailResultText(int result) {
    switch (result) {
        case KTX_MAIL_SUCCESS:
            return {};
        case KTX_MAIL_INVALID_DOMAIN:
            return "[Mail Function Error]\nSpecified Invalid Domain!";
        case KTX_MAIL_DECRYPT_FAILED:
            return "[Mail Function Error]\nFailed to decrypt DS Password!";
        case KTX_MAIL_AUTH_FAILED:
            return "[Mail Function Error]\nAuthentication failure!!";
        default:
            return "[Mail Function Error]\nFailed to send e-mail!";
    }
}

bool SendMail(int state, int cause) {
    if (!TheAppAlive() || theApp.mailPresent != 1) return false;
    auto send = theApp.MailEntry<KTX_MAIL_Send_t>(MAIL_KTX_MAIL_Send);
    if (send == nullptr) return false;
    std::tm local{};
    const bool haveTime = CSbdcDoc::Now(local);
    const std::string port = SerialObjectAlive() ? std::string(Serial.currentPort) : std::string();
    SBDC_MAIL mail;
    const std::string problem = PrepareMail(state, cause, platform::JoinPath(theApp.appFolder, kMailIniName),
                                            port, haveTime ? &local : nullptr, mail);
    if (!problem.empty()) {
        platform::Message(problem);
        return false;
    }
    ST_MY_ACCOUNT_INFO account{
        .address = mail.address.data(), .password = mail.password.data(), .encrypted = 1};
    // Large: not on the stack of the interface thread.
    auto info = std::make_unique<ST_SEND_MAIL_INFO>();
    std::memset(info.get(), 0, sizeof *info);
    for (const std::string& to : mail.to) {
        // A cut address could reach somebody else: such a mail is not sent.
        if (to.size() >= KTX_MAIL_ADDRESS_SIZE) {
            platform::Message(MailResultText(KTX_MAIL_INVALID_DOMAIN));
            return false;
        }
        std::snprintf(info->to[info->count++], KTX_MAIL_ADDRESS_SIZE, "%s", to.c_str());
    }
    info->subject = mail.subject.data();
    info->body = mail.body.data();
    info->reserved = 0;
    const int result = send(&account, info.get());
    const std::string text = MailResultText(result);
    if (!text.empty()) platform::Message(text);
    return result == KTX_MAIL_SUCCESS;
}

void OnBnClickedButtonTestMail() {
    if (platform::Ask(kTestMailQuestion) == platform::Answer::Yes) SendMail(MAIL_STATE_TEST, 0);
}
