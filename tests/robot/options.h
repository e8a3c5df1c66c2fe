// The robot's own command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace robot {

struct Options {
    std::wstring scriptPath;
    std::wstring logPath;
    unsigned idleTimeoutSeconds = 60;
    std::vector<std::wstring> environment;  // NAME=VALUE overrides for the program
    std::optional<std::wstring> rawArguments;
    bool lenient = false;
    bool print = false;
    std::vector<std::wstring> program;  // the program and its arguments, after "--"
};

// `arguments` excludes the robot's own name. On failure gives false with a message for the user.
bool ParseOptions(const std::vector<std::wstring>& arguments, Options& options, std::wstring& problem);

extern const wchar_t kUsage[];

}  // namespace robot
