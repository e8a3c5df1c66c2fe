// A second plug-in process for the session store's tests: it attaches the store with its notification
// window and reports, through a file and named events, the cookies it holds when it is ready and after
// each WM_SESSION_CHANGED it receives. When told to quit it ends, and its store's destructor runs.
// Usage: session_peer.exe EVENT_PREFIX REPORT_FILE
//   events EVENT_PREFIX.ready / .changed are set by the peer, EVENT_PREFIX.quit by the test.
#include "client/session/shared_cookies.h"
#include "foundation/preferences.h"
#include "platform/unique_handle.h"

#include <string>
#include <vector>

namespace {

std::wstring HeldCookies(const std::wstring& url) {
    std::vector<wchar_t> buffer(8192, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!::InternetGetCookieW(url.c_str(), nullptr, buffer.data(), &size)) return L"";
    return buffer.data();
}

bool WriteReport(const std::wstring& path, const std::wstring& text) {
    platform::unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    return file && ::WriteFile(file.get(), text.data(), bytes, &written, nullptr) && written == bytes;
}

platform::unique_handle OpenEvent(const std::wstring& name) {
    return platform::unique_handle(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}

int Run(const std::wstring& prefix, const std::wstring& reportPath) {
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
    platform::unique_handle ready = OpenEvent(prefix + L".ready");
    platform::unique_handle changed = OpenEvent(prefix + L".changed");
    platform::unique_handle quit = OpenEvent(prefix + L".quit");
    if (!ready || !changed || !quit) return 2;

    CSharedCookies store(CSharedCookies::Variant::Plugin);
    store.Attach(true);
    if (!store.NotificationWindow()) return 3;
    const std::wstring url = store.CookieUrl();
    std::wstring report = L"ready " + HeldCookies(url) + L"\n";
    if (!WriteReport(reportPath, report)) return 4;
    ::SetEvent(ready.get());

    // Bounded so that a test that dies before it says quit does not leave this process behind.
    const DWORD deadline = ::GetTickCount() + 120000;
    for (;;) {
        const DWORD now = ::GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0) return 5;
        HANDLE handles[] = {quit.get()};
        const DWORD wait = ::MsgWaitForMultipleObjects(1, handles, FALSE, deadline - now, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) break;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
            if (message.message == WM_SESSION_CHANGED && message.hwnd == store.NotificationWindow()) {
                report += L"changed " + HeldCookies(url) + L"\n";
                if (!WriteReport(reportPath, report)) return 4;
                ::SetEvent(changed.get());
            }
        }
    }
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 3) return 1;
    const int result = Run(argv[1], argv[2]);
    ::LocalFree(argv);
    return result;
}
