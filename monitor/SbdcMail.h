#pragma once
// The logger's mail over the optional mail library: the test mail to the own address and the abnormality
// mail to the recipients of MailCtrl.ini when acquisition stops on a port failure or the ABORT count.
#include <ctime>
#include <string>
#include <vector>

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
// The whole sending with its messages; true when the library sent the mail.
bool SendMail(int state, int cause);
// The Test Mail button: asks, then sends the test mail.
void OnBnClickedButtonTestMail();
