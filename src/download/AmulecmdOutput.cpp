/*
 * Turns amulecmd's printed output into answers, connection failures and listed hashes, and takes
 * the file hash out of ed2k links. Lines splits the output and drops each line's trailing CR.
 * SessionAnswers groups the answer lines by the prompt before them, and CommandAnswer takes all of
 * them from a single -c run; IsSuccessAnswer and ListedHashes then read such groups. ListedHashes
 * and Ed2kFileHash both give upper case, so their results can be compared directly.
 */
#include "download/AmulecmdOutput.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {
constexpr const char* Prompt = "aMulecmd$ ";
constexpr const char* AnswerStart = " > ";
constexpr std::size_t HashLength = 32;
constexpr std::size_t ShortLinkBytes = 120;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Without this, output with CR LF line ends would never equal AmulecmdSuccess or match the
        // prompt at a line's end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool IsHash(const std::string& text) {
    return text.size() == HashLength &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

std::vector<std::vector<std::string>> SessionAnswers(const std::string& output) {
    std::vector<std::vector<std::string>> answers;
    // The line is taken by value because the prompt is erased from it in place.
    for (std::string line : Lines(output)) {
        if (StartsWith(line, Prompt)) {
            answers.emplace_back();
            // The prompt echoes the command; an answer may follow on the same line when
            // there is no echo.
            line.erase(0, std::string(Prompt).size());
        }
        // Answer lines before the first prompt, such as the connection banner, belong to no
        // command and are dropped.
        if (!answers.empty() && StartsWith(line, AnswerStart))
            answers.back().push_back(line.substr(std::string(AnswerStart).size()));
    }
    return answers;
}

std::vector<std::string> CommandAnswer(const std::string& output) {
    std::vector<std::string> answer;
    for (const std::string& line : Lines(output))
        if (StartsWith(line, AnswerStart)) answer.push_back(line.substr(std::string(AnswerStart).size()));
    return answer;
}

bool IsSuccessAnswer(const std::vector<std::string>& answer) {
    // A success line followed by any other line does not count as success.
    return answer.size() == 1 && answer.front() == AmulecmdSuccess;
}

std::set<std::string> ListedHashes(const std::vector<std::string>& answer) {
    std::set<std::string> hashes;
    for (const std::string& line : answer) {
        // A line of only the 32 digits is skipped, because a space and a file name must follow
        // them.
        if (line.size() > HashLength && line[HashLength] == ' ' && IsHash(line.substr(0, HashLength)))
            hashes.insert(Upper(line.substr(0, HashLength)));
    }
    return hashes;
}

std::string ConnectionFailure(const std::string& output, const std::string& settingsSource) {
    // A password prompt anywhere in the output decides first; after that, the first line that
    // matches any of the three texts decides.
    if (Contains(output, "Enter password"))
        return "amulecmd asked for a password although " + settingsSource + " holds one";
    for (const std::string& line : Lines(output)) {
        if (Contains(line, "wrong password"))
            return "aMule's External Connections refused the password set in " + settingsSource;
        if (Contains(line, "Access denied"))
            return "aMule's External Connections refused access: " + line;
        if (StartsWith(line, "Connection Failed"))
            return "aMule did not answer on External Connections (" + line +
                   "); is aMule running with External Connections on?";
    }
    // Empty output gives the text ending in "its last words: nothing".
    std::string lastLine = "nothing";
    for (const std::string& line : Lines(output))
        if (!line.empty()) lastLine = line;
    return "amulecmd carried out nothing; its last words: " + lastLine;
}

std::string Ed2kFileHash(const std::string& link) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t bar = link.find('|'); bar != std::string::npos; bar = link.find('|', start)) {
        fields.push_back(link.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(link.substr(start));
    // "ed2k://", "file", name, size, hash, ...
    if (fields.size() < 5 || Upper(fields[0]) != "ED2K://" || Upper(fields[1]) != "FILE" || !IsHash(fields[4]))
        return {};
    return Upper(fields[4]);
}

std::string ShortLink(const std::string& link) {
    if (link.size() <= ShortLinkBytes) return link;
    std::size_t cut = ShortLinkBytes;
    // Never between the bytes of one UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(link[cut]) & 0xC0) == 0x80) --cut;
    return link.substr(0, cut) + "...";
}
