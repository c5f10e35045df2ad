#pragma once
// The logger's mail over the optional mail library: the test mail to the own address and the abnormality
// mail to the recipients of MailCtrl.ini when acquisition stops on a port failure or the ABORT count.
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "optional/KtxCtrl.h"

enum EN_MAIL_SEND_STATE : int { MAIL_STATE_TEST = 0, MAIL_STATE_ABNORMALITY = 1 };
enum EN_MAIL_SEND_CAUSE : int { MAIL_CAUSE_COM_OPEN = 1, MAIL_CAUSE_ABORT_COUNT = 2 };

inline constexpr const char* kTestMailQuestion = "Do you send Test Mail ?";
inline constexpr const char* kMailNoAddress = "[Mail]User's Mail Address has not been entered!";
inline constexpr const char* kMailNoPassword = "[Mail]Password has not been entered!";
inline constexpr const char* kMailNoRecipient = "The destination Mail Address has not been specified!";

// A mail ready for the library.
struct SBDC_MAIL {
    std::string address;   // own address
    std::string password;  // as stored (enciphered)
    std::vector<std::string> to;
    std::string subject;
    std::string body;
};

// Reads MailCtrl.ini and builds the mail of state and cause; "" or the message that stops the sending.
// now: the local time, null when it could not be computed. port: the current port's name.
std::string PrepareMail(int state, int cause, const std::string& mailIniPath, const std::string& port,
                        const std::tm* now, SBDC_MAIL& mail);
// The message for a result of the library's send ("" for 0).
std::string MailResultText(int result);
// A mail with the library's send, ready to go to the server.
struct SBDC_MAIL_JOB {
    SBDC_MAIL mail;
    KTX_MAIL_Send_t send = nullptr;
    std::string afterFailure;  // told after the library's own text when the mail was not sent
};
// The mail of state and cause from MailCtrl.ini, the current port and the local time; false, with its
// message shown, when the mail stops before the library (library absent, a setting missing, an address
// too long for the library's record).
bool PrepareMailJob(int state, int cause, SBDC_MAIL_JOB& job);
// The library's send; its result (KTX_MAIL_RESULT). Blocks until the server answered or timed out.
int DeliverMail(const SBDC_MAIL_JOB& job);

// The whole sending with its messages on the calling thread; true when the library sent the mail.
bool SendMail(int state, int cause);

// Sends the logger's mails one after another on a thread of its own, so a server that never answers
// holds neither the window nor the logger's ticks. The texts that tell the result are kept for the
// window's thread (TakeResults), which shows them as the sending on the window's thread did.
class CMailPost {
  public:
    CMailPost() = default;
    ~CMailPost();  // drops the mails not begun; a mail under way finishes on its own, untold
    CMailPost(const CMailPost&) = delete;
    CMailPost& operator=(const CMailPost&) = delete;

    // Prepares the mail now and sends it on the thread; false when it stopped before (message shown).
    bool Post(int state, int cause, std::string afterFailure = {});
    // The texts of the mails finished since, in order; every one a box for the user.
    std::vector<std::string> TakeResults();
    bool Pending() const;  // a mail is under way or its texts are not taken yet
    void WaitIdle();       // blocks until every posted mail went to the server

    struct STATE {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<SBDC_MAIL_JOB> jobs;
        std::vector<std::string> results;
        int posted = 0, done = 0;
        bool closing = false;
    };

  private:
    std::shared_ptr<STATE> state_ = std::make_shared<STATE>();
    bool started_ = false;
};

// The Test Mail button: asks, then hands the test mail to the post.
void OnBnClickedButtonTestMail(CMailPost& post);
