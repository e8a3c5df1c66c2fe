// Scripts are written by hand next to the tests, so the grammar is forgiving about layout (blank lines,
// comments, CR LF, a byte-order mark) and strict about content: an unknown word or a missing value is
// an error before the program under test is started, not a surprise in the middle of a run.
#include "tests/robot/script.h"

namespace robot {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// Splits login's values. A value in double quotes may hold blanks or be empty; inside the quotes a
// backslash before a quote or a backslash takes that character literally, so any password can be written.
bool SplitValues(const std::string& text, std::vector<std::string>& values, std::string& problem) {
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) return true;
        std::string value;
        if (text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) c = text[i++];
                value += c;
            }
            if (!closed) {
                problem = "missing closing quote";
                return false;
            }
            if (i < text.size() && !IsBlank(text[i])) {
                problem = "text right after a closing quote";
                return false;
            }
        } else {
            while (i < text.size() && !IsBlank(text[i])) value += text[i++];
        }
        values.push_back(value);
    }
}

std::string QuoteIfNeeded(const std::string& value) {
    bool plain = !value.empty();
    for (char c : value) {
        if (IsBlank(c) || c == '"') plain = false;
    }
    if (plain) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

bool ParseScript(const std::string& textUtf8, std::vector<Action>& actions, ScriptError& error) {
    std::string text = textUtf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    std::vector<Action> parsed;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;

        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
        const std::string word = line.substr(0, wordEnd);
        const std::string rest = Trim(line.substr(wordEnd));

        Action action;
        action.line = lineNumber;
        std::string problem;
        if (word == "ok" || word == "cancel") {
            action.kind = word == "ok" ? ActionKind::Ok : ActionKind::Cancel;
            if (!rest.empty()) problem = word + " takes no value";
        } else if (word == "login") {
            action.kind = ActionKind::Login;
            std::vector<std::string> values;
            if (SplitValues(rest, values, problem) && values.size() != 2) {
                problem = "login needs an e-mail address and a password (write \"\" for an empty one)";
            }
            if (problem.empty()) {
                action.email = values[0];
                action.password = values[1];
            }
        } else if (word == "expect") {
            action.kind = ActionKind::Expect;
            // Captions have blanks in them; the whole rest of the line is the caption.
            action.caption = rest;
            if (rest.empty()) problem = "expect needs a caption";
        } else {
            problem = "unknown action '" + word + "'";
        }
        if (!problem.empty()) {
            error.line = lineNumber;
            error.message = problem;
            return false;
        }
        parsed.push_back(action);
    }
    actions = std::move(parsed);
    return true;
}

std::string Describe(const Action& action) {
    switch (action.kind) {
        case ActionKind::Ok:
            return "ok";
        case ActionKind::Cancel:
            return "cancel";
        case ActionKind::Login:
            return "login " + QuoteIfNeeded(action.email) + " ****";
        case ActionKind::Expect:
            return "expect " + action.caption;
    }
    return {};
}

}  // namespace robot
