// The robot's script language: one answer per line, applied to the dialogs in the order they appear.
// Kept free of Win32 so that the language can be tested on its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace robot {

enum class ActionKind { Ok, Cancel, Login, Expect };

// Texts are UTF-8, as read from the script.
struct Action {
    ActionKind kind = ActionKind::Ok;
    std::string email;     // Login
    std::string password;  // Login; never shown anywhere
    std::string caption;   // Expect
    std::size_t line = 0;  // where it stood in the script, for messages
};

struct ScriptError {
    std::size_t line = 0;
    std::string message;
};

// Parses the whole script; on failure gives false, fills `error` and leaves `actions` untouched.
bool ParseScript(const std::string& textUtf8, std::vector<Action>& actions, ScriptError& error);

// The action as the log shows it: the password is masked, an empty value is written as "".
std::string Describe(const Action& action);

}  // namespace robot
