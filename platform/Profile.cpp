#include "platform/Profile.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/FileLock.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace platform {
namespace {

// One line of the file with its own line end, so a rewrite puts every untouched byte back.
struct Line {
    std::string text;
    std::string end;  // "\n", "\r\n" or "" for a last line without one
};

std::optional<std::string> ReadFile(const std::string& path) {
    std::string text;
    if (!platform::ReadWholeFile(path, text)) return std::nullopt;  // a folder is no option file either
    return text;
}

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(pos), ""});
            break;
        }
        size_t textEnd = (nl > pos && content[nl - 1] == '\r') ? nl - 1 : nl;
        lines.push_back({content.substr(pos, textEnd - pos), content.substr(textEnd, nl + 1 - textEnd)});
        pos = nl + 1;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// A UTF-8 byte order mark at the start of the file is not part of the first line's text.
std::string_view LineText(const std::vector<Line>& lines, size_t i) {
    std::string_view text = lines[i].text;
    if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

// Key and value of a "key=value" line; comments and lines without '=' have no key.
bool KeyValue(std::string_view text, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(text.substr(0, eq));
    value = Trim(text.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// Lines [first, last) of the first section named section; first == npos when there is none.
struct SectionRange {
    size_t first = std::string::npos;
    size_t last = 0;
};

SectionRange FindSection(const std::vector<Line>& lines, std::string_view section) {
    SectionRange range;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(LineText(lines, i));
        if (!name) continue;
        if (range.first != std::string::npos) {
            range.last = i;
            return range;
        }
        if (SameName(*name, Trim(section))) range.first = i + 1;
    }
    if (range.first != std::string::npos) range.last = lines.size();
    return range;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const SectionRange& range,
                              std::string_view key) {
    if (range.first == std::string::npos) return std::nullopt;
    for (size_t i = range.first; i < range.last; ++i) {
        std::string_view k, v;
        if (KeyValue(LineText(lines, i), k, v) && SameName(k, Trim(key))) return i;
    }
    return std::nullopt;
}

// At most maxChars bytes, never cutting a UTF-8 sequence in two.
std::string Cut(std::string_view s, int maxChars) {
    return maxChars <= 0 ? std::string() : CutText(s, static_cast<size_t>(maxChars));
}

std::string WithoutLineBreaks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Writes go through a temporary file of the writer's own and a rename, so a reader sees the old file or the
// new one, never half of one. The file's write lock makes each writer's read, change and replace one step for
// the threads of this process and for another tool started from the same folder, so none loses another's
// change; a write that cannot have it is not made.
std::mutex& WriteMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string GetProfileString(const std::string& path, const std::string& section, const std::string& key,
                             const std::string& def, int maxChars) {
    auto content = ReadFile(path);
    if (content) {
        std::vector<Line> lines = SplitLines(*content);
        if (auto i = FindKey(lines, FindSection(lines, section), key)) {
            std::string_view k, v;
            KeyValue(LineText(lines, *i), k, v);
            return Cut(v, maxChars);
        }
    }
    return Cut(Trim(def), maxChars);
}

int GetProfileInt(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& def, int maxChars, int base) {
    return ParseInt(GetProfileString(path, section, key, def, maxChars), base);
}

std::vector<std::string> GetProfileKeys(const std::string& path, const std::string& section) {
    std::vector<std::string> keys;
    auto content = ReadFile(path);
    if (!content) return keys;
    std::vector<Line> lines = SplitLines(*content);
    SectionRange range = FindSection(lines, section);
    if (range.first == std::string::npos) return keys;
    for (size_t i = range.first; i < range.last; ++i) {
        std::string_view k, v;
        if (KeyValue(LineText(lines, i), k, v)) keys.emplace_back(k);
    }
    return keys;
}

int WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& value) {
    std::string cleanSection(Trim(WithoutLineBreaks(section)));
    std::string cleanKey(Trim(WithoutLineBreaks(key)));
    if (cleanSection.empty() || cleanKey.empty() || cleanKey.find('=') != std::string::npos) return 0;
    std::string newLine = cleanKey + "=" + WithoutLineBreaks(value);

    std::lock_guard<std::mutex> lock(WriteMutex());
    const FileWriteLock fileLock(path);
    if (!fileLock.Held()) return 0;
    std::vector<Line> lines = SplitLines(ReadFile(path).value_or(std::string()));
    std::string eol = lines.empty() || lines.front().end.empty() ? "\r\n" : lines.front().end;

    SectionRange range = FindSection(lines, cleanSection);
    if (auto i = FindKey(lines, range, cleanKey)) {
        // Keep the key as the file spells it.
        std::string& text = lines[*i].text;
        text = text.substr(0, text.find('=') + 1) + WithoutLineBreaks(value);
    } else {
        size_t at;
        std::vector<Line> added;
        if (range.first == std::string::npos) {
            at = lines.size();
            added.push_back({"[" + cleanSection + "]", eol});
        } else {
            // After the section's last non-blank line, so blank separators stay between sections.
            at = range.last;
            while (at > range.first && Trim(LineText(lines, at - 1)).empty()) --at;
        }
        added.push_back({newLine, eol});
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }

    std::string content;
    for (const Line& line : lines) content += line.text + line.end;
    return ReplaceWholeFile(path, content) ? 1 : 0;
}

}  // namespace platform
