#include "platform/win.h"
#include "weblink/weblink_app.h"

namespace {
CRZWebLinkApp theApp;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    // The exit status is 0 after every run: the outcome reaches the user through message boxes.
    platform::RunApplication(instance, commandLine);
    return 0;
}
