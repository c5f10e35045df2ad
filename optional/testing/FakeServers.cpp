/*
 * An SMTP server on top of LineServer: the base class's polling thread passes each received line
 * to OnLine, which dispatches on the client's state to an authentication step, to DATA collection
 * or to Command for ordinary verbs. Login decodes a PLAIN response and checks it; the login name
 * it accepts is kept in the client's scratch, which MAIL FROM checks when a user is configured and
 * which is stamped on each finished mail. The mail in progress lives in current_ until the lone
 * "." line appends it to mails_ under mutex_, and Mails and FailedLogins copy under the same mutex
 * for the test's thread.
 */
#include "optional/testing/FakeServers.h"

#include <cstdio>
#include <mutex>

namespace ktxtest {
namespace {

// Kept in Client::state; kCommand is 0 so that a new client, whose state starts at 0, begins in
// the command state.
enum SmtpState { kCommand = 0, kAuthPlain, kAuthLoginUser, kAuthLoginPassword, kData };

std::string Upper(std::string s) {
    // Goes through unsigned char because std::toupper is undefined for negative char values other
    // than EOF.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The address between '<' and '>' of "MAIL FROM:<a@b>".
std::string Bracketed(const std::string& line) {
    const size_t open = line.find('<');
    // Searching from open means a '>' before the '<' is not taken; if open is npos, find from npos
    // also gives npos, so both misses land in "". Example: "MAIL FROM:<a@b> SIZE=10" gives "a@b".
    const size_t close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? ""
                                                                   : line.substr(open + 1, close - open - 1);
}

}  // namespace

FakeSmtpServer::FakeSmtpServer(std::string user, std::string password, int port)
    : LineServer(port), user_(std::move(user)), password_(std::move(password)) {
    // Started last, once user_ and password_ are set, because the thread may call OnConnect and
    // OnLine at once.
    Start();
}

std::vector<ReceivedMail> FakeSmtpServer::Mails() {
    // Returns a copy taken under the lock, so the caller can iterate while the server thread
    // appends more mails.
    std::lock_guard<std::mutex> g(mutex_);
    return mails_;
}

int FakeSmtpServer::FailedLogins() {
    std::lock_guard<std::mutex> g(mutex_);
    return failedLogins_;
}

void FakeSmtpServer::OnConnect(Client& c) { Reply(c, "220 fake.test ESMTP"); }

void FakeSmtpServer::Login(Client& c, const std::string& plainResponse) {
    // "authzid NUL user NUL password"
    const std::string decoded = Base64Decode(plainResponse);
    // Example: a decoded "\0bob\0pw" has first = 0 and second = 4, so the user is substr(1, 3) =
    // "bob" and the password is substr(5) = "pw". Without a second NUL the login fails even when
    // any user is taken.
    const size_t first = decoded.find('\0');
    const size_t second = first == std::string::npos ? first : decoded.find('\0', first + 1);
    const bool ok = second != std::string::npos &&
                    (user_.empty() || (decoded.substr(first + 1, second - first - 1) == user_ &&
                                       decoded.substr(second + 1) == password_));
    std::lock_guard<std::mutex> g(mutex_);
    // Every outcome returns to the command state, so a failed login can simply be retried.
    c.state = kCommand;
    if (ok) {
        // On success scratch holds the login name, which MAIL FROM compares with user_ and which
        // the finished mail records.
        c.scratch = user_.empty() ? decoded.substr(first + 1, second - first - 1) : user_;
        Reply(c, "235 2.7.0 Authentication successful");
    } else {
        ++failedLogins_;
        Reply(c, "535 5.7.8 Authentication credentials invalid");
    }
}

void FakeSmtpServer::OnLine(Client& c, const std::string& line) {
    switch (c.state) {
        case kAuthPlain:
            Login(c, line);
            return;
        case kAuthLoginUser:
            // The decoded user name waits in scratch until the password line comes, then both go
            // through Login.
            c.scratch = Base64Decode(line);
            c.state = kAuthLoginPassword;
            Reply(c, "334 UGFzc3dvcmQ6");
            return;
        case kAuthLoginPassword:
            // Rebuilt as a PLAIN response ("NUL user NUL password", encoded) so that both
            // mechanisms share Login's single check.
            Login(c, Base64Encode(std::string(1, '\0') + c.scratch + '\0' + Base64Decode(line)));
            return;
        case kData:
            // A lone "." ends DATA; the mail gets the login name from scratch and current_ is
            // reset for the next transaction.
            if (line == ".") {
                std::lock_guard<std::mutex> g(mutex_);
                current_.user = c.scratch;
                mails_.push_back(current_);
                current_ = ReceivedMail{};
                c.state = kCommand;
                Reply(c, "250 2.0.0 Queued");
            } else {
                // Dot-unstuffing: a line "..x" is stored as ".x". CR LF is added back because
                // LineServer strips it from each line.
                current_.data += (line.starts_with('.') ? line.substr(1) : line) + "\r\n";
            }
            return;
        default:
            Command(c, line);
    }
}

void FakeSmtpServer::Command(Client& c, const std::string& line) {
    // The verb runs up to the first space (the whole line if there is none); the upper-cased line
    // serves the prefix checks that include a colon, such as "MAIL FROM:".
    const std::string verb = Upper(line.substr(0, line.find(' ')));
    const std::string upper = Upper(line);
    if (verb == "EHLO") {
        Reply(c, "250-fake.test");
        Reply(c, "250-AUTH PLAIN LOGIN");
        Reply(c, "250 8BITMIME");
    } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
        Reply(c, "250 OK");
    } else if (upper.starts_with("AUTH PLAIN")) {
        // "AUTH PLAIN " is 11 characters, so a longer line carries the initial response after it;
        // otherwise the server prompts and takes the response from the next line in kAuthPlain.
        if (line.size() > 11) {
            Login(c, line.substr(11));
        } else {
            c.state = kAuthPlain;
            Reply(c, "334 ");
        }
    } else if (upper.starts_with("AUTH LOGIN")) {
        c.state = kAuthLoginUser;
        Reply(c, "334 VXNlcm5hbWU6");
    } else if (upper.starts_with("MAIL FROM:")) {
        // With a configured user, a transaction may start only after Login has put that user into
        // scratch.
        if (!user_.empty() && c.scratch != user_) {
            Reply(c, "530 5.7.0 Authentication required");
            return;
        }
        // A new MAIL FROM drops any recipients and data left from an unfinished transaction.
        current_ = ReceivedMail{};
        current_.from = Bracketed(line);
        Reply(c, "250 OK");
    } else if (upper.starts_with("RCPT TO:")) {
        current_.to.push_back(Bracketed(line));
        Reply(c, "250 OK");
    } else if (verb == "DATA") {
        c.state = kData;
        Reply(c, "354 End data with <CR><LF>.<CR><LF>");
    } else if (verb == "QUIT") {
        Reply(c, "221 Bye");
        // Run stops handing this client lines and closes its socket at the end of the round.
        c.closing = true;
    } else {
        Reply(c, "502 5.5.2 Command not recognized");
    }
}

}  // namespace ktxtest
