/*
 * Turns the robot's own arguments into Options by matching each option word in turn, taking a
 * value from the argument after it, and treating everything after "--" as the program line.
 * Results go into a local copy that is moved out only after every check passes, so a failed parse
 * leaves `options` as it was and sets `problem`.
 */
#include "tests/robot/options.h"

namespace robot {

const wchar_t kUsage[] =
    L"usage: robot --script FILE --log FILE [--idle-timeout SECONDS] [--env NAME=VALUE]...\n"
    L"             [--raw-args TEXT] [--lenient] [--print] -- PROGRAM [ARGS...]\n";

bool ParseOptions(const std::vector<std::wstring>& arguments, Options& options, std::wstring& problem) {
    Options parsed;
    std::size_t i = 0;
    // Moves the shared index onto the value, so the loop's own ++i then steps past it; an option
    // given as the last argument has no value and fails.
    auto value = [&](const std::wstring& name, std::wstring& out) {
        if (i + 1 >= arguments.size()) {
            problem = name + L" needs a value";
            return false;
        }
        out = arguments[++i];
        return true;
    };
    for (; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        std::wstring v;
        if (a == L"--") {
            parsed.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        } else if (a == L"--script") {
            if (!value(a, parsed.scriptPath)) return false;
        } else if (a == L"--log") {
            if (!value(a, parsed.logPath)) return false;
        } else if (a == L"--idle-timeout") {
            if (!value(a, v)) return false;
            // Six digits at most keeps std::stoul in range and caps the value at 999999; "90"
            // gives 90, "007" gives 7, and "1e3", "-5" or "0" are refused.
            if (v.empty() || v.size() > 6 || v.find_first_not_of(L"0123456789") != std::wstring::npos ||
                std::stoul(v) == 0) {
                problem = L"--idle-timeout needs a whole number of seconds above 0";
                return false;
            }
            parsed.idleTimeoutSeconds = static_cast<unsigned>(std::stoul(v));
        } else if (a == L"--env") {
            if (!value(a, v)) return false;
            // The search for '=' starts at index 1, so the name has at least one character: "=X"
            // is refused, while "=C:=C:\dir" is accepted.
            if (v.find(L'=', 1) == std::wstring::npos) {
                problem = L"--env needs NAME=VALUE";
                return false;
            }
            parsed.environment.push_back(v);
        } else if (a == L"--raw-args") {
            if (!value(a, v)) return false;
            parsed.rawArguments = v;
        } else if (a == L"--lenient") {
            parsed.lenient = true;
        } else if (a == L"--print") {
            parsed.print = true;
        } else {
            problem = L"unknown option " + a;
            return false;
        }
    }
    // These checks follow the loop, so options may come in any order.
    if (parsed.scriptPath.empty() || parsed.logPath.empty()) {
        problem = L"--script and --log are required";
        return false;
    }
    if (parsed.program.empty()) {
        problem = L"the program to run follows \"--\"";
        return false;
    }
    // With --raw-args, the program name must be the only word after "--".
    if (parsed.rawArguments && parsed.program.size() > 1) {
        problem = L"--raw-args replaces the arguments after the program; give one or the other";
        return false;
    }
    options = std::move(parsed);
    return true;
}

}  // namespace robot
