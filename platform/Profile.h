#pragma once
// Option files in the classic INI profile format, read and written with the rules the tool's option files
// were always written for:
// - section and key names match without regard to case; blanks around names and values are ignored, and a
//   value enclosed in matching quotes loses them;
// - a key that is present with an empty value is present: its value is "", not the default;
// - a read returns at most maxChars characters (default included): "12345" read with 4 gives "1234";
// - LF and CRLF files read the same;
// - a write changes or adds one line and keeps every other byte of the file (comments, order, line ends).
// Every call reads the file afresh and keeps no state, so worker threads may read at any time.
#include <string>
#include <vector>

namespace platform {

// Value of key in section of the file at path; def when the file, the section or the key is missing.
std::string GetProfileString(const std::string& path, const std::string& section, const std::string& key,
                             const std::string& def, int maxChars);

// GetProfileString followed by ParseInt (base 10 or 16): "0B" read as hexadecimal gives 11, "" gives 0.
int GetProfileInt(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& def, int maxChars, int base = 10);

// Sets key in section to value, creating the file, the section (appended at the end) or the key (after the
// section's last line) as needed. Line breaks in value are dropped so the file keeps its shape. New lines
// take the line end of the file (CRLF for a new file). A write waits for the writer of the file before it,
// of this tool or another. Returns 1 on success, 0 when the file cannot be written, or its write lock not be
// had (no plain file at path that can be opened): the file is then unchanged.
int WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& value);

// Names of the keys of a section, in file order (empty when the file or section is missing).
std::vector<std::string> GetProfileKeys(const std::string& path, const std::string& section);

}  // namespace platform
