#pragma once
// Reading what amulecmd prints. Its exit status is 0 whatever happened, so its output
// is the only account of the outcome. Over standard input every command is answered
// after a prompt "aMulecmd$ " (which echoes the command); answer lines start " > ".
#include <set>
#include <string>
#include <vector>

// The answer line of a command that worked.
constexpr const char* AmulecmdSuccess = "Operation was successful.";
// What amulecmd prints after connecting; without it no command was carried out.
constexpr const char* AmulecmdConnected = "Succeeded! Connection established";

// The answer lines (without " > ") after each prompt of a session over standard input,
// one entry per prompt in order: the answer to the first command comes first. The
// prompt after the last command stands for the end of the input.
std::vector<std::vector<std::string>> SessionAnswers(const std::string& output);

// The answer lines (without " > ") of a run with -c.
std::vector<std::string> CommandAnswer(const std::string& output);

// Whether an answer reads exactly as a command that worked.
bool IsSuccessAnswer(const std::vector<std::string>& answer);

// The file hashes, in upper case, that an answer to "show dl" lists: one line
// "<32 hexadecimal digits> <file name>" per file.
std::set<std::string> ListedHashes(const std::vector<std::string>& answer);

// Why amulecmd carried out nothing, in words for the user, from the lines it printed
// (refused password, no connection, a password prompt); a general text when it says
// nothing known.
std::string ConnectionFailure(const std::string& output, const std::string& settingsSource);

// The hash of an ed2k file link ("ed2k://|file|name|size|hash|..."), in upper case;
// empty for any other link.
std::string Ed2kFileHash(const std::string& link);

// A link cut to a length that fits a message.
std::string ShortLink(const std::string& link);
