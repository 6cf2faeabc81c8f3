/*
 * Reads and writes single keys of an INI file by loading the whole file into lines on every call,
 * so nothing is cached. readLines strips a UTF-8 byte order mark, notes whether the file uses CRLF
 * or LF and whether it ends with a line end, and splits it into lines. readString scans those
 * lines with sectionName and keyOf for the first matching section and key. writeString edits,
 * inserts or appends one line, joins the lines again with the file's own line end and replaces the
 * file through a temporary file beside it.
 */
#include "startup/ini_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "store/codepage.h"
#include "store/text.h"
#include "store/whole_file.h"

namespace startup {

namespace {

using store::trimmed;

// Only the byte structure is checked: the lead byte fixes the length (0xC0-0xDF gives 2, 0xE0-0xEF
// 3, 0xF0-0xF7 4), each following byte must be 10xxxxxx, and a sequence cut short by the end
// fails. A Cp1252 'ç' (0xE7) before 'a' claims three bytes and fails, so readString converts that
// value.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

struct Lines {
    std::vector<std::string> lines;  // without their line ends
    std::string eol = "\r\n";
    bool endsWithEol = true;
};

// A missing or unreadable file yields no lines, CRLF and a final line end, so writeString creates
// new files with CRLF.
Lines readLines(const std::filesystem::path& path) {
    Lines result;
    std::optional<std::string> bytes = store::tryReadWholeFile(path);
    if (!bytes) return result;
    std::string content = std::move(*bytes);
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    // LF is chosen only when the file holds a '\n' and no "\r\n" anywhere.
    if (content.find("\r\n") == std::string::npos && content.find('\n') != std::string::npos) result.eol = "\n";
    result.endsWithEol = content.empty() || content.back() == '\n';
    std::size_t pos = 0;
    // A final '\n' ends the loop without adding an empty line: "a\r\nb\r\n" gives ["a","b"], each
    // '\r' before a '\n' dropped.
    while (pos < content.size()) {
        auto end = content.find('\n', pos);
        std::string line = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return result;
}

// "[NAME]" -> NAME; empty optional-like flag when the line is no section header.
bool sectionName(std::string_view line, std::string& name) {
    // Text after ']' is ignored and blanks inside the brackets are trimmed, so "[ Nfe ] x" gives
    // "Nfe"; "[]" gives an empty name.
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[') return false;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = std::string(trimmed(line.substr(1, close - 1)));
    return true;
}

// "key=value" -> key; false for comments and lines without "=".
bool keyOf(std::string_view line, std::string& key, std::string_view* value = nullptr) {
    // The comment test uses the trimmed line, but the '=' search and the value come from the raw
    // line, so the value keeps its blanks for readString to trim; "=x" yields an empty key.
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';') return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = std::string(trimmed(line.substr(0, eq)));
    if (value) *value = line.substr(eq + 1);
    return true;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    const Lines file = readLines(path_);
    const std::string wantSection = store::lowerCase(trimmed(section));
    const std::string wantKey = store::lowerCase(trimmed(key));
    bool inSection = false;
    bool sectionSeen = false;
    // Within the section the first matching key wins; the next header after the section breaks the
    // loop, so keys of a later section with the same name are never read.
    for (const std::string& line : file.lines) {
        std::string name;
        if (sectionName(line, name)) {
            // Only the first section of a name counts, as with the profile functions.
            if (inSection) break;
            inSection = !sectionSeen && store::lowerCase(name) == wantSection;
            if (inSection) sectionSeen = true;
            continue;
        }
        if (!inSection) continue;
        std::string k;
        std::string_view v;
        if (!keyOf(line, k, &v) || store::lowerCase(k) != wantKey) continue;
        std::string_view value = trimmed(v);
        // One pair of matching quotes is removed after trimming: "  "a b"  " reads as a b, while a
        // value opened with a double quote and closed with a single one keeps both.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string out(value);
        // Files written by the ERP on Windows are ANSI; the program works in UTF-8.
        if (!validUtf8(out)) out = store::toUtf8(out, store::CodePage::Cp1252);
        return out;
    }
    // Reached only when the file, the section or the key is missing; a key present with an empty
    // value returns the empty text, not the default.
    return std::string(defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
    Lines file = readLines(path_);
    const std::string wantSection = store::lowerCase(trimmed(section));
    const std::string wantKey = store::lowerCase(trimmed(key));
    // The key is written trimmed but in the caller's case; the value goes in as given, so blanks
    // or enclosing quotes in it are dropped when readString reads it back.
    const std::string newLine = std::string(trimmed(key)) + "=" + std::string(value);

    std::ptrdiff_t sectionAt = -1;  // header line index
    std::ptrdiff_t lastKeyAt = -1;  // last key line of that section
    std::ptrdiff_t keyAt = -1;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        std::string name;
        if (sectionName(file.lines[i], name)) {
            // The first header after the found section ends the search, so a later section with
            // the same name is never changed.
            if (sectionAt >= 0) break;
            // lastKeyAt starts at the header, so a key added to a section without keys goes
            // directly below it.
            if (store::lowerCase(name) == wantSection) sectionAt = lastKeyAt = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        if (sectionAt < 0) continue;
        std::string k;
        if (keyOf(file.lines[i], k)) {
            lastKeyAt = static_cast<std::ptrdiff_t>(i);
            if (store::lowerCase(k) == wantKey) {
                keyAt = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
    }
    if (keyAt >= 0) {
        file.lines[static_cast<std::size_t>(keyAt)] = newLine;
    } else if (sectionAt >= 0) {
        // The new key goes after the section's last key line, ahead of any blank or comment lines
        // that trail the section.
        file.lines.insert(file.lines.begin() + lastKeyAt + 1, newLine);
    } else {
        // A new section at the end is set off from preceding text by one empty line: "[A]", "x=1"
        // becomes "[A]", "x=1", "", "[B]", "k=v".
        if (!file.lines.empty() && !trimmed(file.lines.back()).empty()) file.lines.push_back("");
        file.lines.push_back("[" + std::string(trimmed(section)) + "]");
        file.lines.push_back(newLine);
    }

    std::string content;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        content += file.lines[i];
        // The last line gets a line end when the file had one or when a line was added, so only an
        // in-place replacement keeps a file that lacked a final line end.
        if (i + 1 < file.lines.size() || file.endsWithEol || keyAt < 0) content += file.eol;
    }
    // Write beside and rename, so a failed write never leaves half a file.
    std::filesystem::path temp = path_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Não foi possível gravar " + path_.string());
        out << content;
        out.flush();
        if (!out) throw std::runtime_error("Não foi possível gravar " + path_.string());
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing target; when it fails the temporary file is
    // removed and its error is ignored.
    std::filesystem::rename(temp, path_, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("Não foi possível gravar " + path_.string());
    }
}

}  // namespace startup
