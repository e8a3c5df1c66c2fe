// Modal dialogs from resource templates, with the small part of data exchange the components use:
// reading and writing control texts, and a hook per command.
#pragma once

#include "platform/win.h"

#include <string>

namespace platform {

class ModalDialog {
public:
    ModalDialog(HINSTANCE instance, UINT templateId) noexcept : m_instance(instance), m_templateId(templateId) {}
    virtual ~ModalDialog() = default;
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // IDOK, IDCANCEL, or -1 when the dialog could not be created.
    INT_PTR DoModal(HWND parent = nullptr);

    HWND Handle() const noexcept { return m_hwnd; }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Other commands and messages; give true when handled.
    virtual bool OnCommand(WORD /*id*/, WORD /*code*/, HWND /*control*/) { return false; }
    virtual bool OnMessage(UINT /*message*/, WPARAM /*w*/, LPARAM /*l*/, INT_PTR& /*result*/) { return false; }

    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text);
    void LimitItemText(int id, int characters);
    void EndDialog(INT_PTR result);

private:
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
    static INT_PTR Dispatch(HWND hwnd, UINT message, WPARAM w, LPARAM l);

    HINSTANCE m_instance;
    UINT m_templateId;
    HWND m_hwnd = nullptr;
};

}  // namespace platform
