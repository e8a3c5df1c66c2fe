// The text forms of the shared session: the record that crosses processes, the cookie lists of the
// system's Internet layer and the command cookie of the web service. Kept apart from the Win32 side so
// that every rule about these texts can be checked (and fuzzed) without a registry or a cookie store.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Takes the next session cookie ("SID…", "Client_url…", "PQSC…"; case-sensitive prefixes) off the front
// of a cookie list such as "a=1; SID=x; PQSC=y". Other cookies are dropped from the list on the way;
// "PQCMD…" cookies are handed to onCommand when one is given. Gives false when the list is used up, and
// then leaves `cookie` alone.
bool NextSessionCookie(std::wstring& list, std::wstring& cookie,
                       const std::function<void(const std::wstring&)>& onCommand);

// Name and value of one cookie: split at the first "="; with no "=", or one at the very start, the whole
// text is the name and the value is empty.
void SplitCookie(const std::wstring& cookie, std::wstring& name, std::wstring& value);

// The record text as it is stored: the value's characters exactly, without a terminating zero when the
// writer stored one. An odd trailing byte is not a character and is dropped.
std::wstring RecordTextFromValue(const unsigned char* data, std::size_t bytes);

// Reads the sequence number at the start of a record as "%x" reads it (optional white space, an optional
// "0x", hex digits, the low 32 bits), less the sign that "%lx" never writes. The cookies are what
// follows the first space, or the whole text when there is none. Gives false, and leaves both outputs
// alone, when the text starts with no number.
bool ParseRecordText(const std::wstring& text, long& sequence, std::wstring& cookies);
// "%lx %s".
std::wstring FormatRecordText(long sequence, const std::wstring& cookies);

// What one item of a decoded command ("Timeout~90;RefreshDisabled~No") asks for.
struct SessionCommand {
    enum class Action {
        SignOut,             // Status~Off
        ShowPicker,          // Status~AnnPick
        SetAnnotationPath,   // AnnotationPath~<folder>: text
        SetTimeout,          // Timeout~<decimal>: number
        RecordRecache,       // Refresh~True
        SetRefreshDisabled,  // RefreshDisabled~<Yes|other>: flag
        SetTimeoutDisabled,  // TimeoutDisabled~<Yes|other>: flag
    };
    Action action;
    std::wstring text;
    unsigned long number = 0;
    bool flag = false;
};

// Splits a decoded command at ";" and keeps the items that ask for something, in order. Item names and
// the values "On", "Off", "AnnPick", "True", "Yes" are compared without regard to case; the annotation
// items are left out when annotations are disabled.
std::vector<SessionCommand> ParseSessionCommands(const std::wstring& decoded, bool annotationsDisabled);

// The folder of annotation marks inside the annotation directory.
std::wstring MarksFolderPath(const std::wstring& annotationDirectory);
