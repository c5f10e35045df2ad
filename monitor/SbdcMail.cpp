/*
 * Builds mails from the settings in MailCtrl.ini and hands them to the mail library's send entry,
 * either on the calling thread (SendMail) or on one detached worker thread (CMailPost).
 * PrepareMailJob checks that the library is there, fills the mail through PrepareMail and refuses
 * addresses the library's record cannot hold; DeliverMail copies the mail into the library's
 * records and calls the send. CMailPost shares one STATE with its thread through a shared_ptr:
 * Post queues a job and counts it as posted, the thread pops it, sends it with the mutex released,
 * stores the result texts and counts it as done, and TakeResults hands those texts to the window's
 * thread.
 */
#include "monitor/SbdcMail.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "app/TVK_RAZA2App.h"
#include "link/Serial.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcFormat.h"
#include "optional/KtxCtrl.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// Size limit handed to every read of MailCtrl.ini.
constexpr int kMailValueChars = 254;
// Recipients are read from the keys Address_1 to Address_10; empty keys are skipped.
constexpr int kMailRecipientKeys = 10;

std::string DateText(const std::tm* now) {
    // Without a local time the mail still goes, with this placeholder date.
    if (now == nullptr) return "XXXX/XX/XX XX:XX:XX";
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 prints as 01.
    return sbdc::Format("%04d/%02d/%02d %02d:%02d:%02d", now->tm_year + 1900, now->tm_mon + 1, now->tm_mday,
                        now->tm_hour, now->tm_min, now->tm_sec);
}

// An unlisted cause leaves the body's Cause line empty.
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
    // Reset first, so a return on a missing setting leaves no fields from an earlier call.
    mail = SBDC_MAIL{};
    mail.address = GetProfileString(mailIniPath, "MAIL_USER_INFO", "Address", "", kMailValueChars);
    if (mail.address.empty()) return kMailNoAddress;
    mail.password = GetProfileString(mailIniPath, "MAIL_USER_INFO", "Password", "", kMailValueChars);
    if (mail.password.empty()) return kMailNoPassword;
    const std::string date = DateText(now);
    // The test mail goes only to the own address and ignores the recipients, the Subject setting
    // and the port.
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
    // Address and password are set but no Address_n key holds a value.
    if (mail.to.empty()) return kMailNoRecipient;
    mail.subject =
        GetProfileString(mailIniPath, "MAIL_SETTING", "Subject", kDefaultMailSubject, kMailValueChars);
    mail.body =
        sbdc::Format("Date\t : %s\nPort\t : %s\nCause\t : %s", date.c_str(), port.c_str(), CauseText(cause));
    return {};
}

// Any result not listed here, including unknown codes, gets the generic failure text.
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

bool PrepareMailJob(int state, int cause, SBDC_MAIL_JOB& job) {
    // The library must be present before its entry is looked up.
    if (!TheAppAlive() || theApp.mailPresent != 1) return false;
    job.send = theApp.MailEntry<KTX_MAIL_Send_t>(MAIL_KTX_MAIL_Send);
    if (job.send == nullptr) return false;
    std::tm local{};
    const bool haveTime = CSbdcDoc::Now(local);
    // With the Serial object gone, the body's Port line is empty.
    const std::string port = SerialObjectAlive() ? std::string(Serial.currentPort) : std::string();
    const std::string problem = PrepareMail(state, cause, platform::JoinPath(theApp.appFolder, kMailIniName),
                                            port, haveTime ? &local : nullptr, job.mail);
    if (!problem.empty()) {
        platform::Message(problem);
        return false;
    }
    // A cut address could reach somebody else: such a mail is not sent.
    for (const std::string& to : job.mail.to)
        if (to.size() >= KTX_MAIL_ADDRESS_SIZE) {
            platform::Message(MailResultText(KTX_MAIL_INVALID_DOMAIN));
            return false;
        }
    return true;
}

int DeliverMail(const SBDC_MAIL_JOB& job) {
    SBDC_MAIL mail = job.mail;  // the library takes writable texts
    // encrypted = 1 because the password is kept as read, enciphered.
    ST_MY_ACCOUNT_INFO account{
        .address = mail.address.data(), .password = mail.password.data(), .encrypted = 1};
    // Large: not on a thread's stack.
    auto info = std::make_unique<ST_SEND_MAIL_INFO>();
    // Zeroing sets count to 0 before the loop below advances it once per recipient.
    std::memset(info.get(), 0, sizeof *info);
    for (const std::string& to : mail.to)
        std::snprintf(info->to[info->count++], KTX_MAIL_ADDRESS_SIZE, "%s", to.c_str());
    info->subject = mail.subject.data();
    info->body = mail.body.data();
    info->reserved = 0;
    // The record's pointers point into the local copy, which lives until the send returns.
    return job.send(&account, info.get());
}

// Blocks the caller until the server answers or the send times out.
bool SendMail(int state, int cause) {
    SBDC_MAIL_JOB job;
    if (!PrepareMailJob(state, cause, job)) return false;
    const int result = DeliverMail(job);
    const std::string text = MailResultText(result);
    if (!text.empty()) platform::Message(text);
    return result == KTX_MAIL_SUCCESS;
}

namespace {

// The thread holds its own shared_ptr, so STATE outlives the CMailPost that posted to it.
void MailThread(std::shared_ptr<CMailPost::STATE> state) {
    CMailPost::STATE& s = *state;
    std::unique_lock<std::mutex> l(s.mutex);
    for (;;) {
        // Wakes for a queued job or for closing; closing wins, so no job starts after the
        // destructor.
        s.changed.wait(l, [&] { return s.closing || !s.jobs.empty(); });
        if (s.closing) return;
        const SBDC_MAIL_JOB job = std::move(s.jobs.front());
        s.jobs.pop_front();
        // Unlocked during the send, so Post, TakeResults and Pending never wait for the server.
        l.unlock();
        const int result = DeliverMail(job);
        l.lock();
        if (const std::string text = MailResultText(result); !text.empty()) s.results.push_back(text);
        // The caller's text follows the library's own failure text.
        if (result != KTX_MAIL_SUCCESS && !job.afterFailure.empty()) s.results.push_back(job.afterFailure);
        // Counted for success and failure alike; Pending and WaitIdle compare it with posted.
        ++s.done;
        s.changed.notify_all();
    }
}

}  // namespace

// Does not join: a send under way finishes, and the thread returns at its next wakeup.
CMailPost::~CMailPost() {
    std::lock_guard<std::mutex> g(state_->mutex);
    state_->closing = true;
    state_->jobs.clear();
    state_->changed.notify_all();
}

bool CMailPost::Post(int state, int cause, std::string afterFailure) {
    SBDC_MAIL_JOB job;
    if (!PrepareMailJob(state, cause, job)) return false;
    job.afterFailure = std::move(afterFailure);
    std::lock_guard<std::mutex> g(state_->mutex);
    state_->jobs.push_back(std::move(job));
    ++state_->posted;
    state_->changed.notify_all();
    // The thread ends when the post closes, or with the send under way: it owns its state.
    if (!started_) std::thread(&MailThread, state_).detach();
    started_ = true;
    return true;
}

std::vector<std::string> CMailPost::TakeResults() {
    std::lock_guard<std::mutex> g(state_->mutex);
    return std::exchange(state_->results, {});
}

bool CMailPost::Pending() const {
    std::lock_guard<std::mutex> g(state_->mutex);
    // Also true while finished texts wait to be taken.
    return state_->done < state_->posted || !state_->results.empty();
}

void CMailPost::WaitIdle() {
    std::unique_lock<std::mutex> l(state_->mutex);
    // Returns once every posted job is done, whether or not its texts were taken.
    state_->changed.wait(l, [&] { return state_->done == state_->posted; });
}

void OnBnClickedButtonTestMail(CMailPost& post) {
    // A false from Post is ignored here because its message was already shown.
    if (platform::Ask(kTestMailQuestion) == platform::Answer::Yes) post.Post(MAIL_STATE_TEST, 0);
}
