#pragma once
// The text of one mail as it goes over SMTP, and the address check. Outside text never reaches a header
// line unchecked: addresses with a line end or an angle bracket are refused, a subject's line ends become
// blanks and a subject beyond ASCII is sent as an RFC 2047 encoded word.
#include <ctime>
#include <string>
#include <vector>

namespace ktx {

// local@domain: a local part without blanks, brackets, commas or line ends; domain labels of letters,
// digits and '-'.
bool ValidAddress(const std::string& address);

// Headers (Date, From, To, Subject, Message-ID, MIME) and the body, every line ended by CR LF.
std::string BuildMessage(const std::string& from, const std::vector<std::string>& to,
                         const std::string& subject, const std::string& body, std::time_t when);

}  // namespace ktx
