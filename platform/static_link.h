// A static text that reads as a hyperlink and opens its address in the browser when clicked.
#pragma once

#include "platform/win.h"

#include <functional>
#include <string>

namespace platform {

class CStaticLink {
public:
    // Opens an address; the default asks the shell. Tests put their own in.
    using Opener = std::function<void(const std::wstring&)>;

    explicit CStaticLink(std::wstring target) : m_target(std::move(target)) {}

    // Binds to the dialog's static control (which needs SS_NOTIFY to report clicks).
    void Attach(HWND dialog, int controlId);
    // Feed the dialog's WM_COMMAND and WM_CTLCOLORSTATIC here; each gives true when it was the link's.
    bool OnCommand(WORD id, WORD code);
    bool OnCtlColor(HDC dc, HWND control, INT_PTR& brush);

    const std::wstring& Target() const noexcept { return m_target; }
    static void SetOpener(Opener opener);

private:
    std::wstring m_target;
    HWND m_control = nullptr;
    int m_id = 0;
};

}  // namespace platform
