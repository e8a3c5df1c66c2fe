#include "platform/application.h"

namespace platform {
namespace {
Application* g_application = nullptr;
}

Application::Application() { g_application = this; }

Application::~Application() {
    if (g_application == this) g_application = nullptr;
}

Application* Application::Current() noexcept { return g_application; }

int Application::Run() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

std::wstring Application::LoadResourceString(UINT id) const {
    const wchar_t* text = nullptr;
    // With a zero length the call hands out a pointer into the resource itself (not terminated).
    const int n = ::LoadStringW(m_instance, id, reinterpret_cast<wchar_t*>(&text), 0);
    return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

int Application::ShowMessage(const std::wstring& text, UINT flags) const {
    return ::MessageBoxW(nullptr, text.c_str(), m_title.c_str(), flags | MB_SETFOREGROUND);
}

int RunApplication(HINSTANCE instance, const wchar_t* commandLine) {
    Application* app = Application::Current();
    if (!app) return 1;
    app->m_instance = instance;
    // Each operation reports its own errors; what still escapes (running out of memory) ends the
    // program quietly instead of through the run time's abort.
    try {
        app->m_commandLine = commandLine ? commandLine : L"";
        if (!app->InitInstance()) return 0;
        return app->Run();
    } catch (...) {
        return 0;
    }
}

}  // namespace platform
