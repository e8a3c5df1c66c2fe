/*
 * Reads and answers another process's dialogs purely through window messages. VisibleDialogsOf
 * walks the top-level windows and keeps the visible "#32770" windows owned by the process.
 * ReadDialog first waits until the dialog's thread takes messages, then reads the caption and the
 * visible text statics every 100 ms until two reads agree or 40 rounds pass. Each sent message
 * uses a 5-second timeout that aborts on a hung thread, so a stuck target returns false instead of
 * blocking the caller. Buttons are pressed by posting WM_COMMAND, and fields are filled by sending
 * WM_SETTEXT to the control.
 */
#include "tests/robot/dialog.h"

namespace robot {
namespace {

// Bounds every message sent to the target, so a hung or gone thread yields false instead of
// blocking the robot.
constexpr UINT kAnswerTimeoutMs = 5000;

bool WaitUntilPumping(HWND window) {
    // A sent message is only handled when the thread retrieves messages, which a dialog's thread does
    // after WM_INITDIALOG has returned. Until then the controls may still be filled or cleared.
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing; a nonzero return only proves the thread retrieved a message within the
    // timeout.
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &ignored) != 0;
}

// Asks for the length, then for the text, into a buffer one character longer to hold the
// terminator.
bool ReadText(HWND window, std::wstring& text) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &length)) {
        return false;
    }
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                               SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &copied)) {
        return false;
    }
    // If the text grew between the two sends, copied is capped at size − 1: length 5 gives a
    // 6-character buffer, copied 5, and a 5-character result.
    buffer.resize(copied < buffer.size() ? copied : buffer.size() - 1);
    text = buffer;
    return true;
}

// The class name is compared ignoring case; a name longer than the 16-character buffer is cut
// short and fails the compare. Icon, bitmap and metafile statics hold no readable text.
bool IsTextStatic(HWND control) {
    wchar_t className[16] = {};
    if (!::GetClassNameW(control, className, 16) || ::lstrcmpiW(className, L"Static") != 0) return false;
    const LONG_PTR kind = ::GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK;
    return kind != SS_ICON && kind != SS_BITMAP && kind != SS_ENHMETAFILE;
}

// Builds the reading in a local and assigns view only when every read succeeded, so a failure
// leaves the caller's view untouched. Children come in the order GetWindow returns siblings, and
// empty texts are skipped so no " | " is doubled.
bool ReadOnce(HWND dialog, DialogView& view) {
    DialogView read;
    if (!ReadText(dialog, read.caption)) return false;
    bool ok = true;
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c && ok; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (!IsTextStatic(c) || !::IsWindowVisible(c)) continue;
        std::wstring text;
        ok = ReadText(c, text);
        if (!text.empty()) read.text += (read.text.empty() ? L"" : L" | ") + text;
    }
    if (ok) view = read;
    return ok;
}

struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

// Returns TRUE to keep the enumeration going; the "#32770" compare is case-sensitive.
BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    if (owner == search->processId && ::IsWindowVisible(window) && ::GetClassNameW(window, className, 16) &&
        ::lstrcmpW(className, L"#32770") == 0) {
        search->found.push_back(window);
    }
    return TRUE;
}

}  // namespace

// EnumWindows visits top-level windows from the top of the z-order, which is why the first found
// is topmost.
std::vector<HWND> VisibleDialogsOf(DWORD processId) {
    Search search{processId, {}};
    ::EnumWindows(&CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives up after 40 rounds of 100 ms, about four seconds, returning the last reading even if it is
// still changing; any failed wait or read returns false at once.
bool ReadDialog(HWND dialog, DialogView& view) {
    if (!WaitUntilPumping(dialog)) return false;
    DialogView last;
    if (!ReadOnce(dialog, last)) return false;
    // A program may still change the texts after the dialog is up (a status line set on a timer, a box
    // filled in two steps); a person would read it once it holds still.
    for (int round = 0; round < 40; ++round) {
        ::Sleep(100);
        DialogView now;
        if (!WaitUntilPumping(dialog) || !ReadOnce(dialog, now)) return false;
        if (now == last) break;
        last = now;
    }
    view = last;
    return true;
}

bool HasControl(HWND dialog, int id) { return ::GetDlgItem(dialog, id) != nullptr; }

// DM_GETDEFID puts DC_HASDEFID in the high word when a default button exists and its id in the low
// word; without IDOK or a default, IDOK is returned anyway.
int OkButtonId(HWND dialog) {
    if (HasControl(dialog, IDOK)) return IDOK;
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer) &&
        HIWORD(answer) == DC_HASDEFID) {
        return LOWORD(answer);
    }
    return IDOK;
}

// lParam carries the button's handle as a BN_CLICKED notification does; it is null when no such
// control exists.
void PressButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// False when there is no such control, when the send times out, or when WM_SETTEXT reports
// anything but TRUE.
bool SetControlText(HWND dialog, int id, const std::wstring& text) {
    HWND control = ::GetDlgItem(dialog, id);
    DWORD_PTR result = 0;
    return control && ::SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                            SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &result) &&
           result == TRUE;
}

}  // namespace robot
