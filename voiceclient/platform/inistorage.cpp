#include "platform/errorlog.h"
#include "platform/inistorage.h"
#include "platform/settingsfile.h"
#include "platform/textnumbers.h"
#include "platform/texttrim.h"

#include <utility>
#include <vector>

namespace VESK {
namespace VoiceClient {

namespace {

bool equalsIgnoringCase(std::string const& a, std::string const& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool hasLineBreak(std::string const& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

/// One line of the file as read, with what it means.
struct Line {
    enum Kind { OTHER, SECTION, KEY };

    explicit Line(std::string line) : text(std::move(line)) {
        std::string const trimmed = trimBlanks(text);
        if (!trimmed.empty() && trimmed[0] == '[') {
            std::size_t const close = trimmed.find(']');
            if (close != std::string::npos) {
                kind = SECTION;
                name = trimBlanks(trimmed.substr(1, close - 1));
            }
            return;
        }
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
            return;
        }
        std::size_t const equals = trimmed.find('=');
        if (equals == std::string::npos || equals == 0) {
            return;
        }
        kind = KEY;
        name = trimBlanks(trimmed.substr(0, equals));
        value = trimBlanks(trimmed.substr(equals + 1));
    }

    std::string text;  ///< as in the file, without its line end
    Kind kind = OTHER;
    std::string name;
    std::string value;
};

/// The file's lines and line-end style.
struct IniDocument {
    std::vector<Line> lines;
    bool crlf = false;

    /// Splits `content`, the whole file, into lines.
    static IniDocument parse(std::string const& content) {
        IniDocument document;
        std::size_t const firstBreak = content.find('\n');
        document.crlf = firstBreak != std::string::npos && firstBreak > 0 && content[firstBreak - 1] == '\r';
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            std::size_t const next = end == std::string::npos ? content.size() : end + 1;
            if (end == std::string::npos) {
                end = content.size();
            } else if (end > start && content[end - 1] == '\r') {
                --end;
            }
            document.lines.emplace_back(content.substr(start, end - start));
            start = next;
        }
        return document;
    }

    /// The lines of `section`: [first, end) after its section line; `found` false when the
    /// file has no such section. The section "" is the part before the first section line.
    void findSection(std::string const& section, std::size_t& first, std::size_t& end, bool& found) const {
        found = section.empty();
        first = 0;
        std::size_t i = 0;
        if (!found) {
            for (; i < lines.size(); ++i) {
                if (lines[i].kind == Line::SECTION && equalsIgnoringCase(lines[i].name, section)) {
                    found = true;
                    first = ++i;
                    break;
                }
            }
        }
        end = lines.size();
        if (!found) {
            return;
        }
        for (; i < lines.size(); ++i) {
            if (lines[i].kind == Line::SECTION) {
                end = i;
                return;
            }
        }
    }

    /// The line of `key` in `section`; null when there is none.
    Line* findKey(std::string const& section, std::string const& key) {
        std::size_t first;
        std::size_t end;
        bool found;
        findSection(section, first, end, found);
        for (std::size_t i = first; found && i < end; ++i) {
            if (lines[i].kind == Line::KEY && equalsIgnoringCase(lines[i].name, key)) {
                return &lines[i];
            }
        }
        return nullptr;
    }

    void set(std::string const& section, std::string const& key, std::string const& value) {
        if (Line* line = findKey(section, key)) {
            *line = Line(line->name + "=" + value);
            return;
        }
        std::size_t first;
        std::size_t end;
        bool found;
        findSection(section, first, end, found);
        if (!found) {
            lines.emplace_back("[" + section + "]");
            lines.emplace_back(key + "=" + value);
            return;
        }
        std::size_t at = end;
        while (at > first && trimBlanks(lines[at - 1].text).empty()) {
            --at;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line(key + "=" + value));
    }

    std::string text() const {
        std::string out;
        for (Line const& line : lines) {
            out += line.text;
            out += crlf ? "\r\n" : "\n";
        }
        return out;
    }
};

/// Reads `path` into `document`; a missing file gives an empty one. False when the file is
/// refused: `document` is then empty and must not be written back. `refusal` (out) is the text
/// to report, left empty while `reported` (in/out) says the refusal went out already, so that a
/// form reading twenty keys does not log it twenty times. The caller reports it after leaving
/// its gate: the error sink runs with no lock of the client held.
bool loadDocument(std::string const& path, IniDocument& document, bool& reported, std::string& refusal) {
    std::string content;
    std::string why;
    if (readSettingsFile(path, IniStorage::MAX_FILE_BYTES, content, why) == SETTINGS_REFUSED) {
        if (!reported) {
            reported = true;
            refusal = "settings file \"" + path + "\" refused (" + why +
                      "): its settings read as defaults and it is not written to";
        }
        document = IniDocument();
        return false;
    }
    reported = false;
    document = IniDocument::parse(content);
    return true;
}

void reportRefusal(std::string const& refusal) {
    if (!refusal.empty()) {
        ErrorLog::report(refusal);
    }
}

}  // namespace

IniStorage::IniStorage(std::string path) : mPath(std::move(path)) {}

void IniStorage::setSection(std::string const& section) {
    GateEntry entry(mGate, WAIT_FOREVER);
    mSection = section;
}

std::string IniStorage::getSection() {
    GateEntry entry(mGate, WAIT_FOREVER);
    return mSection;
}

std::string IniStorage::readText(std::string const& key, std::string const& defaultValue) {
    std::string value = defaultValue;
    std::string refusal;
    {
        GateEntry entry(mGate, WAIT_FOREVER);
        IniDocument document;
        loadDocument(mPath, document, mRefusalReported, refusal);
        if (Line const* line = document.findKey(trimBlanks(mSection), trimBlanks(key))) {
            value = line->value;
        }
    }
    reportRefusal(refusal);
    return value;
}

int IniStorage::readInt(std::string const& key, int defaultValue) {
    return textToInt(readText(key).c_str(), defaultValue);
}

bool IniStorage::readBool(std::string const& key, bool defaultValue) {
    std::string const value = readText(key);
    // Every int may be stored: two different defaults tell a number from none.
    int const number = textToInt(value.c_str(), 0);
    if (number != textToInt(value.c_str(), 1)) {
        return defaultValue;
    }
    return number != 0;
}

bool IniStorage::writeText(std::string const& key, std::string const& value) {
    std::string refusal;
    bool written = false;
    {
        GateEntry entry(mGate, WAIT_FOREVER);
        std::string const name = trimBlanks(key);
        std::string const section = trimBlanks(mSection);
        if (name.empty() || name.find('=') != std::string::npos || name[0] == '[' || name[0] == ';' ||
            name[0] == '#' || hasLineBreak(name) || hasLineBreak(value) || hasLineBreak(section) ||
            section.find(']') != std::string::npos) {
            return false;
        }
        IniDocument document;
        // Writing back what a refused file read as would drop every setting it holds.
        if (loadDocument(mPath, document, mRefusalReported, refusal)) {
            document.set(section, name, value);
            std::string const text = document.text();
            // A file past the read limit would be refused from then on: every setting in it lost
            // to the defaults and every later write refused.
            if (text.size() > MAX_FILE_BYTES) {
                refusal = "settings file \"" + mPath + "\" not written: with \"" + name +
                          "\" set it would be larger than " + std::to_string(MAX_FILE_BYTES) + " bytes";
            } else {
                written = writeSettingsFile(mPath, text);
            }
        }
    }
    reportRefusal(refusal);
    return written;
}

bool IniStorage::writeInt(std::string const& key, int value) {
    return writeText(key, std::to_string(value));
}

bool IniStorage::writeBool(std::string const& key, bool value) {
    return writeText(key, value ? "-1" : "0");
}

}  // namespace VoiceClient
}  // namespace VESK
