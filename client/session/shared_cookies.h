// The shared session store. The system's Internet layer keeps session cookies per process, but the
// user signs in once for the export helper and every browser process together: the store carries the
// web library's session cookies through one per-user record in the registry, a named mutex tells it
// whether any other component is still alive (so that a record left by an ended session is thrown
// away), and the plug-in's hidden notification windows let the other browser processes take a new
// session in at once. The plug-in's variant also runs the commands that the web site sends in a cookie.
#pragma once

#include "client/session/session_text.h"
#include "platform/unique_handle.h"

#include <mutex>
#include <string>

// Posted (both parameters 0) to every other plug-in process's notification window after a new session
// was stored.
#define WM_SESSION_CHANGED (WM_USER + 123)

class CSharedCookies {
public:
    enum class Variant { ExportHelper, Plugin };

    // "Next": WriteRecord takes the stored sequence number plus one.
    static constexpr long kNextSequence = -1;
    // The sequence number of a reset record, and of an object that has taken nothing in.
    static constexpr long kResetSequence = 0x1000;

    explicit CSharedCookies(Variant variant);
    // An attached store ends with ResetWhenAlone, so the last component to go signs the user out.
    virtual ~CSharedCookies();

    CSharedCookies(const CSharedCookies&) = delete;
    CSharedCookies& operator=(const CSharedCookies&) = delete;

    // Export helper: the SOAP context is kept only as the owner; cookieUrl is the completed server
    // address (ending in "/"). Does nothing when already attached.
    void Attach(void* soapContext, const std::wstring& cookieUrl);
    // Plug-in: the cookie URL is the account's server address (LoadAccountSettings); creates the
    // process's "TRNB_PQClient" notification window when asked. Does nothing when already attached.
    void Attach(bool createNotificationWindow);

    // Takes a newer record's cookies into the process's cookie store.
    void Import();
    // Plug-in only: stores the process's session cookies when they changed and nobody stored a newer
    // session meanwhile (which is then taken in instead).
    void Export();
    void ResetWhenAlone();

    // Gives false, and leaves both outputs alone, when there is no readable record. A record without
    // cookies is completed from the cookie file "pqcookie.tmp" in the temporary folder when that has any.
    bool ReadRecord(std::wstring& cookies, long& sequence);
    // sequence kNextSequence (or any negative one) stores the stored sequence number plus one, and
    // nothing when that cannot be read. Gives whether the record was written.
    bool WriteRecord(const std::wstring& cookies, long sequence);
    void NotifyOthers();
    void ApplyCookies(const std::wstring& cookies, long sequence);
    // Plug-in only: the session cookies of the cookie URL joined by ";" (empty in the export helper).
    std::wstring CollectCookies();
    // Plug-in only: runs a "PQCMD=…" cookie once and clears it.
    void RunCommandCookie(const std::wstring& cookie);
    // Plug-in only: clears the shared settings and, when the options ask for it, the annotation marks.
    void SignOutCleanUp();

    bool IsAttached() const;
    long Sequence() const;
    HWND NotificationWindow() const;
    const std::wstring& CookieUrl() const { return m_cookieUrl; }
    void* SoapContext() const { return m_soapContext; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool IsPlugin() const { return m_variant == Variant::Plugin; }
    std::function<void(const std::wstring&)> CommandHandler();
    void CreateNotificationWindow();
    // Writes the record and nothing else; `written` is the sequence number it carries.
    bool StoreRecord(const std::wstring& cookies, long sequence, long& written);
    bool TakeOverCookieFile(std::wstring& cookies, long& sequence);

    mutable std::recursive_mutex m_lock;
    const Variant m_variant;
    bool m_attached = false;
    bool m_annotationsDisabled = false;
    long m_sequence = kResetSequence;
    platform::unique_handle m_mutex;
    std::wstring m_cookieUrl;
    void* m_soapContext = nullptr;
    platform::unique_hwnd m_window;
};

// URL-decodes the commands of a command cookie (the text after "PQCMD=") the way the Internet layer
// decodes addresses, into at most 2047 characters. Gives false, and leaves `decoded` alone, for an
// empty or longer result or when the system cannot decode it.
bool DecodeCommandText(const std::wstring& encoded, std::wstring& decoded);

// The cookie file that ReadRecord falls back on: "pqcookie.tmp" in the temporary folder.
std::wstring CookieFilePath();
