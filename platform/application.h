// The application object: one per program, whose start-up step does the program's work. A program
// with no main window (the export helper) does everything in InitInstance and ends when it returns.
#pragma once

#include "platform/win.h"

#include <string>

namespace platform {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's work; false ends the program at once.
    virtual bool InitInstance() = 0;
    // The message loop for programs that keep a window; the export helper never gets here.
    virtual int Run();

    HINSTANCE Instance() const noexcept { return m_instance; }
    // Everything after the program name, as the system passed it.
    const std::wstring& CommandLine() const noexcept { return m_commandLine; }

    // A string resource of the program, empty when missing.
    std::wstring LoadResourceString(UINT id) const;
    // Modal message box with the application title as caption.
    int ShowMessage(const std::wstring& text, UINT flags = MB_OK | MB_ICONEXCLAMATION) const;
    void SetTitle(std::wstring title) { m_title = std::move(title); }
    const std::wstring& Title() const noexcept { return m_title; }

    static Application* Current() noexcept;

    // The body of wWinMain: runs the one application object; gives the exit code.
    friend int RunApplication(HINSTANCE instance, const wchar_t* commandLine);

private:
    HINSTANCE m_instance = nullptr;
    std::wstring m_commandLine;
    std::wstring m_title;
};

int RunApplication(HINSTANCE instance, const wchar_t* commandLine);

}  // namespace platform
