// Text shaping at the robot's two edges: the log, where one dialog must stay one line, and the command
// line of the program under test, which the program's own start-up code splits up again.
// Plain C++ so that both can be tested against tables of cases.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace robot {

// Backslash, tab and line breaks (CR LF, LF, lone CR) become \\, \t and \n.
std::string EscapeForLog(const std::string& textUtf8);

// Quotes one argument so that the Microsoft C run-time (and CommandLineToArgvW) give it back unchanged:
// empty and blank-holding arguments are put in quotes, quotes inside are escaped with backslashes, and
// backslashes are doubled only where they come before a quote.
std::wstring QuoteArgument(const std::wstring& argument);

// The program and its arguments, each quoted as needed. With `rawArguments` given, that text follows
// the program verbatim instead, for command lines that quoting cannot produce.
std::wstring BuildCommandLine(const std::vector<std::wstring>& programAndArguments,
                              const std::wstring* rawArguments);

// The child's environment: `current` (NAME=VALUE entries) with each override replacing the entry of the
// same name (names compare case-insensitively, as Windows does) or added at the end.
std::vector<std::wstring> MergeEnvironment(const std::vector<std::wstring>& current,
                                           const std::vector<std::wstring>& overrides);

}  // namespace robot
