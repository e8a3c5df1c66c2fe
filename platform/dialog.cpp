/*
 * Runs modal dialogs from resource templates and routes their messages to virtual hooks. DoModal
 * passes the object's pointer as the creation parameter; on WM_INITDIALOG Dispatch stores it in
 * the window's DWLP_USER slot and records the handle, and every later message finds the object
 * there. Messages go to OnMessage first, then WM_COMMAND goes to OnCommand, and only then do IDOK
 * and IDCANCEL fall to OnOK and OnCancel.
 */
#include "platform/dialog.h"

namespace platform {

INT_PTR ModalDialog::DoModal(HWND parent) {
    return ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent, Procedure,
                             reinterpret_cast<LPARAM>(this));
}

// A missing item gives empty text; otherwise the buffer gets one extra slot for the terminator and
// is cut back to the count actually copied.
std::wstring ModalDialog::ItemText(int id) const {
    HWND item = ::GetDlgItem(m_hwnd, id);
    const int length = item ? ::GetWindowTextLengthW(item) : 0;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int n = item ? ::GetWindowTextW(item, text.data(), length + 1) : 0;
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

void ModalDialog::SetItemText(int id, const std::wstring& text) { ::SetDlgItemTextW(m_hwnd, id, text.c_str()); }

void ModalDialog::LimitItemText(int id, int characters) {
    ::SendDlgItemMessageW(m_hwnd, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void ModalDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hwnd, result); }

INT_PTR CALLBACK ModalDialog::Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // No exception may unwind through the system's dialog manager.
    try {
        return Dispatch(hwnd, message, w, l);
    } catch (...) {
        // An exception after initialisation closes the dialog with -1 and marks the message
        // handled; during WM_INITDIALOG the dialog is left open and FALSE is returned.
        if (message != WM_INITDIALOG) ::EndDialog(hwnd, -1);
        return message == WM_INITDIALOG ? FALSE : TRUE;
    }
}

INT_PTR ModalDialog::Dispatch(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    ModalDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(l);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, l);
        self->m_hwnd = hwnd;
        return self->OnInitDialog() ? TRUE : FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get FALSE, the dialog
    // manager's default handling.
    self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    INT_PTR result = 0;
    // OnMessage runs first, so a subclass can take over any message, WM_COMMAND for IDOK included.
    if (self->OnMessage(message, w, l, result)) return result;
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(w);
        // OnCommand can take IDOK or IDCANCEL before the default OnOK and OnCancel see them.
        if (self->OnCommand(id, HIWORD(w), reinterpret_cast<HWND>(l))) return TRUE;
        if (id == IDOK) {
            self->OnOK();
            return TRUE;
        }
        if (id == IDCANCEL) {
            self->OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace platform
