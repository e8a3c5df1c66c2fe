// The robot's plain-text parts: the script language, the log's escaping, the command line it gives the
// program under test, and its own options.
#include "platform/win.h"
#include "tests/robot/options.h"
#include "tests/robot/script.h"
#include "tests/robot/text.h"

#include <gtest/gtest.h>

namespace robot {
namespace {

// Turns parsed actions into their Describe strings, so a case can compare a whole script's result
// as one vector of readable lines, passwords masked as Describe shows them.
std::vector<std::string> Described(const std::vector<Action>& actions) {
    std::vector<std::string> out;
    for (const Action& a : actions) out.push_back(Describe(a));
    return out;
}

// One parse case: a name for the failure trace, the script text, and the Describe strings expected
// in order; an empty vector means the script yields no actions.
struct ScriptCase {
    const char* name;
    std::string script;
    std::vector<std::string> described;
};

// Parsing ignores '#' lines even after leading blanks, blank lines, a leading UTF-8 byte-order
// mark, CR LF endings, a missing final newline, and tabs or spaces around words; an expect caption
// is trimmed at both ends, and a '#' after other text stays part of the line.
TEST(Script, ParsesActionsInOrder) {
    const ScriptCase cases[] = {
        {"empty", "", {}},
        {"comments and blank lines", "# intro\n\n   \n  # indented\nok\n", {"ok"}},
        {"CR LF, byte-order mark, no final newline", "\xEF\xBB\xBFok\r\ncancel", {"ok", "cancel"}},
        {"blanks around words", "\t ok \t\n  cancel  ", {"ok", "cancel"}},
        {"login plain", "login a@b.c secret", {"login a@b.c ****"}},
        {"login empty e-mail", "login \"\" secret", {"login \"\" ****"}},
        {"login e-mail with a blank", "login \"a b@c\" x", {"login \"a b@c\" ****"}},
        {"expect keeps the whole caption", "expect  Refloom Online \nok", {"expect Refloom Online", "ok"}},
        {"a # inside a line is text", "expect A # B", {"expect A # B"}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Action> actions;
        ScriptError error;
        // ASSERT inside the loop ends the whole test on the first parse failure, so later cases
        // are not run; the parser's message is printed with it.
        ASSERT_TRUE(ParseScript(c.script, actions, error)) << error.message;
        EXPECT_EQ(Described(actions), c.described);
    }
}

TEST(Script, LoginValuesAreTakenLiterallyOrUnquoted) {
    struct Case {
        std::string script, email, password;
    } cases[] = {
        {"login a@b.c secret", "a@b.c", "secret"},
        {"login \"\" \"\"", "", ""},
        {"login x \"pa ss\"", "x", "pa ss"},
        {R"(login x "q\"uo\\te")", "x", "q\"uo\\te"},
        {R"(login x back\slash)", "x", "back\\slash"},
        {"login  \xC3\xA9@b.c\t#1", "\xC3\xA9@b.c", "#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Action> actions;
        ScriptError error;
        ASSERT_TRUE(ParseScript(c.script, actions, error)) << error.message;
        // Exactly one action is required, so reading index 0 below is in range.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, ActionKind::Login);
        EXPECT_EQ(actions[0].email, c.email);
        EXPECT_EQ(actions[0].password, c.password);
    }
}

TEST(Script, RejectsMistakesWithTheirLineAndLeavesActionsAlone) {
    struct Case {
        std::string script;
        std::size_t line;
    } cases[] = {
        {"ok\npress\n", 2},          {"OK", 1},
        {"ok now", 1},               {"# c\n\ncancel 2", 3},
        {"login only@one", 1},       {"login a b c", 1},
        {"login a \"open", 1},       {"login \"a\"b c", 1},
        {"expect", 1},               {"expect   \n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The vector starts with one sentinel element, so the test sees that a failed parse leaves
        // it exactly as it was, neither cleared nor partly filled.
        std::vector<Action> actions(1);
        actions[0].caption = "sentinel";
        ScriptError error;
        EXPECT_FALSE(ParseScript(c.script, actions, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_FALSE(error.message.empty());
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].caption, "sentinel");
    }
}

// CR LF, a lone LF and a lone CR each become \n, so "\n\r" counts as two breaks; a tab becomes \t;
// a backslash is doubled, so "C:\refs\n.ris" cannot be read back as containing a line break. UTF-8
// text passes unchanged.
TEST(LogText, KeepsOneDialogOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"two\r\nlines", "two\\nlines"},
        {"two\nlines", "two\\nlines"},
        {"lone\rCR", "lone\\nCR"},
        {"\r\n\r\n", "\\n\\n"},
        {"\n\r", "\\n\\n"},
        {"a\tb", "a\\tb"},
        {"C:\\refs\\n.ris", "C:\\\\refs\\\\n.ris"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [raw, escaped] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(EscapeForLog(raw), escaped);
    }
}

// Each argument must come back unchanged from the parser that programs use on their command line.
TEST(CommandLine, ArgumentsSurviveTheProgramsOwnSplitting) {
    // Arguments with no blank, tab or quote stay bare, even with a trailing backslash. An empty
    // argument becomes "". Once quoted, trailing backslashes are doubled before the closing quote,
    // and each quote gets a backslash, with the backslashes just before it doubled too.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"C:\\a b\\c.ris", L"\"C:\\a b\\c.ris\""},
        {L"C:\\dir\\", L"C:\\dir\\"},
        {L"C:\\a b\\", L"\"C:\\a b\\\\\""},
        {L"\"C:\\a b\\c.ris\"", L"\"\\\"C:\\a b\\c.ris\\\"\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"back\\\"quote", L"\"back\\\\\\\"quote\""},
        {L"tab\there", L"\"tab\there\""},
        {L"\u00e9t\u00e9", L"\u00e9t\u00e9"},
    };
    for (const auto& [argument, quoted] : cases) {
        SCOPED_TRACE(testing::PrintToString(argument));
        EXPECT_EQ(QuoteArgument(argument), quoted);

        // The argument sits between a program path containing a blank and a plain last argument,
        // so a quoting slip that splits it or swallows a neighbour changes the count, not just the
        // one value.
        const std::wstring line = BuildCommandLine({L"C:\\a dir\\prog.exe", argument, L"last"}, nullptr);
        int count = 0;
        LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(argv, nullptr);
        // The strings live in argv's block, so they are copied before LocalFree releases it.
        std::vector<std::wstring> split(argv, argv + count);
        ::LocalFree(argv);
        EXPECT_EQ(split, (std::vector<std::wstring>{L"C:\\a dir\\prog.exe", argument, L"last"}));
    }
}

// Raw text follows the program and one blank unchanged, unbalanced quote and double blank
// included; with empty raw text the blank is still there, and a program path with a blank is still
// quoted.
TEST(CommandLine, RawArgumentsFollowTheProgramVerbatim) {
    const std::wstring raw = L"\"C:\\a b\\c.ris\"  odd\"quote";
    EXPECT_EQ(BuildCommandLine({L"RZWebLink.exe"}, &raw), L"RZWebLink.exe \"C:\\a b\\c.ris\"  odd\"quote");
    const std::wstring none;
    EXPECT_EQ(BuildCommandLine({L"C:\\x y\\p.exe"}, &none), L"\"C:\\x y\\p.exe\" ");
}

// An override replaces the entry whose name matches ignoring case, in its old position and with
// the override's spelling, so "Path" becomes "PATH=C:\bin". "temp=" keeps TEMP with an empty value
// rather than removing it, and "=C:" is matched as a name too. Unknown names are appended in
// override order, and with no overrides the current block comes back as it was.
TEST(Environment, OverridesReplaceByNameIgnoringCaseOrAppend) {
    const std::vector<std::wstring> current = {L"=C:=C:\\work", L"Path=C:\\windows", L"TEMP=C:\\t"};
    EXPECT_EQ(MergeEnvironment(current, {L"PATH=C:\\bin", L"NEW=1", L"temp=", L"=C:=D:\\"}),
              (std::vector<std::wstring>{L"=C:=D:\\", L"PATH=C:\\bin", L"temp=", L"NEW=1"}));
    EXPECT_EQ(MergeEnvironment(current, {}), current);
}

// Everything after "--" belongs to the program, even an option-like word or an empty string. --env
// may repeat, and its value may hold further '=' signs.
TEST(Options, ReadsEverythingUpToTheProgram) {
    Options o;
    std::wstring problem;
    ASSERT_TRUE(ParseOptions({L"--script", L"s.txt", L"--log", L"l.txt", L"--idle-timeout", L"5", L"--env",
                              L"A=1", L"--env", L"B==2", L"--lenient", L"--print", L"--", L"p.exe", L"--log", L""},
                             o, problem))
        << testing::PrintToString(problem);
    EXPECT_EQ(o.scriptPath, L"s.txt");
    EXPECT_EQ(o.logPath, L"l.txt");
    EXPECT_EQ(o.idleTimeoutSeconds, 5u);
    EXPECT_EQ(o.environment, (std::vector<std::wstring>{L"A=1", L"B==2"}));
    EXPECT_TRUE(o.lenient);
    EXPECT_TRUE(o.print);
    EXPECT_FALSE(o.rawArguments);
    EXPECT_EQ(o.program, (std::vector<std::wstring>{L"p.exe", L"--log", L""}));

    // The same Options object is reused, and the timeout returns to 60 with lenient and print
    // false, so each parse starts from defaults rather than the previous call's values.
    ASSERT_TRUE(ParseOptions({L"--raw-args", L"\"a b\"", L"--log", L"l", L"--script", L"s", L"--", L"p"}, o,
                             problem));
    EXPECT_EQ(o.idleTimeoutSeconds, 60u);
    ASSERT_TRUE(o.rawArguments);
    EXPECT_EQ(*o.rawArguments, L"\"a b\"");
    EXPECT_FALSE(o.lenient || o.print);
}

// Rejected: no --script or no --log, no "--", nothing after "--", an option missing its value, a
// timeout of 0 or with extra characters, an --env value without '=', --raw-args together with
// arguments after the program, an unknown option, and a program given without "--".
TEST(Options, RejectsIncompleteCommandLines) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"--log", L"l", L"--", L"p"},
        {L"--script", L"s", L"--", L"p"},
        {L"--script", L"s", L"--log", L"l"},
        {L"--script", L"s", L"--log", L"l", L"--"},
        {L"--script", L"s", L"--log"},
        {L"--script", L"s", L"--log", L"l", L"--idle-timeout", L"0", L"--", L"p"},
        {L"--script", L"s", L"--log", L"l", L"--idle-timeout", L"5s", L"--", L"p"},
        {L"--script", L"s", L"--log", L"l", L"--env", L"NOVALUE", L"--", L"p"},
        {L"--script", L"s", L"--log", L"l", L"--raw-args", L"x", L"--", L"p", L"y"},
        {L"--script", L"s", L"--log", L"l", L"--verbose", L"--", L"p"},
        {L"--script", L"s", L"--log", L"l", L"p"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Options o;
        o.scriptPath = L"sentinel";
        std::wstring problem;
        EXPECT_FALSE(ParseOptions(arguments, o, problem));
        EXPECT_FALSE(problem.empty());
        // A failed parse must leave the caller's options as they were, which the sentinel path
        // checks.
        EXPECT_EQ(o.scriptPath, L"sentinel");
    }
}

}  // namespace
}  // namespace robot
