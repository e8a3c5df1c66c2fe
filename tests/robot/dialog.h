// Looking at and answering another process's dialogs, the way a person at the screen would: only what
// is visible, only through the dialog's own controls.
#pragma once

#include "platform/win.h"

#include <string>
#include <vector>

namespace robot {

struct DialogView {
    std::wstring caption;
    std::wstring text;  // the static texts, top to bottom in tab order, joined by " | "
    bool operator==(const DialogView& o) const { return caption == o.caption && text == o.text; }
};

// Visible dialogs (class "#32770") of the process, topmost first.
std::vector<HWND> VisibleDialogsOf(DWORD processId);

// Reads the dialog once its thread has finished setting it up and its texts have stopped changing.
// False when the dialog went away or its thread does not answer.
bool ReadDialog(HWND dialog, DialogView& view);

bool HasControl(HWND dialog, int id);

// The id that pressing OK sends: IDOK when there is such a button, else the default button's id.
int OkButtonId(HWND dialog);

// Posted, not sent: the handler may open another modal dialog, and a sent message would wait for it.
void PressButton(HWND dialog, int id);

bool SetControlText(HWND dialog, int id, const std::wstring& text);

}  // namespace robot
