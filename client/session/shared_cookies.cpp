#include "client/session/shared_cookies.h"

#include "foundation/string_converter.h"
#include "ieplug/settings/account_settings.h"
#include "ieplug/settings/registry_helpers.h"

#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t kSessionKey[] = L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session";
constexpr wchar_t kMutexName[] = L"RefloomWebMutex";
constexpr wchar_t kWindowClass[] = L"TRNB_PQClient";
constexpr wchar_t kCookiePath[] = L";path=/";
constexpr DWORD kMaxRecordBytes = 8192;
constexpr DWORD kMaxCookieFileBytes = 4096;
constexpr DWORD kCookieBufferChars = 8192;
constexpr DWORD kCommandBufferChars = 2048;

// The record exactly as stored. A value that does not fit into 8192 bytes is not a record any reader
// of this system accepts, so it fails like a missing one.
bool ReadStoredText(HKEY key, std::wstring& text) {
    std::vector<unsigned char> buffer(kMaxRecordBytes);
    DWORD size = kMaxRecordBytes;
    if (::RegQueryValueExW(key, nullptr, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) return false;
    if (size > kMaxRecordBytes) return false;
    std::wstring stored = RecordTextFromValue(buffer.data(), size);
    if (stored.empty()) return false;
    text = std::move(stored);
    return true;
}

// The module that holds the window procedure: the plug-in is a DLL, and its window class must belong
// to it rather than to the browser's executable.
HINSTANCE CodeModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&CodeModule), &module);
    return module;
}

// The class lives while any window of it does: a plug-in DLL that is unloaded must not leave a class
// behind whose procedure points into freed code.
std::mutex& WindowClassLock() {
    static std::mutex lock;
    return lock;
}
int g_windowCount = 0;

}  // namespace

CSharedCookies::CSharedCookies(Variant variant) : m_variant(variant) {}

CSharedCookies::~CSharedCookies() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_attached) {
        try {
            ResetWhenAlone();
        } catch (...) {
            // A destructor has nobody to report to; the record then stays as it was.
        }
    }
    if (m_window) {
        // The window may outlive us when we are destroyed on another thread than the one that made it
        // (DestroyWindow then fails): it must not reach a store that is gone.
        ::SetWindowLongPtrW(m_window.get(), GWLP_USERDATA, 0);
        m_window.reset();
        std::lock_guard<std::mutex> classGuard(WindowClassLock());
        if (--g_windowCount == 0) ::UnregisterClassW(kWindowClass, CodeModule());
    }
}

void CSharedCookies::Attach(void* soapContext, const std::wstring& cookieUrl) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_attached) return;
    m_attached = true;
    m_soapContext = soapContext;
    ResetWhenAlone();
    m_cookieUrl = cookieUrl;
    Import();
}

void CSharedCookies::Attach(bool createNotificationWindow) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_attached) return;
    m_attached = true;
    ResetWhenAlone();
    m_annotationsDisabled = AnnotationsDisabled();
    LoadAccountSettings();
    m_cookieUrl = CurrentAccountSettings().serverAddress;
    Import();
    if (createNotificationWindow) CreateNotificationWindow();
}

void CSharedCookies::Import() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached) return;
    std::wstring cookies;
    long sequence = 0;
    if (ReadRecord(cookies, sequence) && sequence != m_sequence) ApplyCookies(cookies, sequence);
}

void CSharedCookies::Export() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached || !IsPlugin()) return;
    std::wstring cookies;
    long sequence = 0;
    if (!ReadRecord(cookies, sequence)) return;
    if (sequence == m_sequence) {
        const std::wstring collected = CollectCookies();
        if (collected != cookies) WriteRecord(collected, kNextSequence);
    } else {
        // Someone stored a newer session: ours is older and is not stored.
        Import();
    }
}

void CSharedCookies::ResetWhenAlone() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached) return;
    // Our own handle must go first, or we would always find the mutex existing.
    m_mutex.reset();
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kMutexName);
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!mutex) return;
    m_mutex.reset(mutex);
    if (existed) return;  // ownership is granted only to the creator
    ::ReleaseMutex(mutex);
    WriteRecord(L"", kResetSequence);
    if (IsPlugin()) SignOutCleanUp();
}

bool CSharedCookies::ReadRecord(std::wstring& cookies, long& sequence) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached) return false;
    std::wstring text;
    {
        platform::unique_hkey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSessionKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            return false;
        if (!ReadStoredText(key.get(), text)) return false;
    }
    long readSequence = 0;
    std::wstring readCookies;
    bool read = ParseRecordText(text, readSequence, readCookies);
    if (readCookies.empty()) read = TakeOverCookieFile(readCookies, readSequence) || read;
    if (!read) return false;
    cookies = std::move(readCookies);
    sequence = readSequence;
    return true;
}

// The take-over is given back as the record read, and does not count as taken in by this object: the
// caller then applies the cookies here too. (Counting it as taken in would leave this process without
// the session, and its next Export would overwrite the record with its own empty cookies.)
bool CSharedCookies::TakeOverCookieFile(std::wstring& cookies, long& sequence) {
    const std::wstring path = CookieFilePath();
    if (path.empty()) return false;
    platform::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string bytes(kMaxCookieFileBytes, '\0');
    DWORD total = 0;
    while (total < kMaxCookieFileBytes) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), &bytes[total], kMaxCookieFileBytes - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    if (total == 0) return false;
    bytes.resize(total);
    std::wstring text = Tarnby::CP::CStringConverter(bytes, Tarnby::CP::kAnsi).Wide();
    if (text.size() > total) text.resize(total);

    long written = 0;
    if (!StoreRecord(text, kNextSequence, written)) return false;
    if (IsPlugin()) NotifyOthers();
    cookies = std::move(text);
    sequence = written;
    return true;
}

bool CSharedCookies::WriteRecord(const std::wstring& cookies, long sequence) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached) return false;
    long written = 0;
    if (!StoreRecord(cookies, sequence, written)) return false;
    m_sequence = written;
    if (IsPlugin()) NotifyOthers();
    return true;
}

bool CSharedCookies::StoreRecord(const std::wstring& cookies, long sequence, long& written) {
    platform::unique_hkey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSessionKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    if (sequence < 0) {
        std::wstring stored, ignored;
        long storedSequence = 0;
        if (!ReadStoredText(key.get(), stored) || !ParseRecordText(stored, storedSequence, ignored)) return false;
        sequence = static_cast<long>(static_cast<unsigned long>(storedSequence) + 1u);
    }
    const std::wstring text = FormatRecordText(sequence, cookies);
    if (::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<DWORD>(text.size() * sizeof(wchar_t))) != ERROR_SUCCESS)
        return false;
    written = sequence;
    return true;
}

void CSharedCookies::NotifyOthers() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached || !IsPlugin()) return;
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, kWindowClass, nullptr)) != nullptr) {
        if (window != m_window.get()) ::PostMessageW(window, WM_SESSION_CHANGED, 0, 0);
    }
}

std::function<void(const std::wstring&)> CSharedCookies::CommandHandler() {
    if (!IsPlugin()) return nullptr;
    return [this](const std::wstring& command) { RunCommandCookie(command); };
}

void CSharedCookies::ApplyCookies(const std::wstring& cookies, long sequence) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached) return;
    std::wstring list = cookies, cookie, name, value;
    const auto onCommand = CommandHandler();
    while (NextSessionCookie(list, cookie, onCommand)) {
        SplitCookie(cookie, name, value);
        const std::wstring data = value + kCookiePath;
        if (!::InternetSetCookieW(m_cookieUrl.c_str(), name.c_str(), data.c_str())) return;
        m_sequence = sequence;
    }
}

std::wstring CSharedCookies::CollectCookies() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached || !IsPlugin()) return {};
    std::vector<wchar_t> buffer(kCookieBufferChars, L'\0');
    // The size is in characters; were it taken as bytes, the buffer would only be half used.
    DWORD size = kCookieBufferChars;
    if (!::InternetGetCookieW(m_cookieUrl.c_str(), nullptr, buffer.data(), &size)) return {};
    std::wstring list(buffer.data(), ::wcsnlen(buffer.data(), buffer.size()));
    std::wstring collected, cookie;
    const auto onCommand = CommandHandler();
    while (NextSessionCookie(list, cookie, onCommand)) {
        if (!collected.empty()) collected += L';';
        collected += cookie;
    }
    return collected;
}

void CSharedCookies::RunCommandCookie(const std::wstring& cookie) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached || !IsPlugin()) return;
    if (cookie.size() < 6) return;
    // Cleared before it runs, so that a command runs once even when it fails halfway.
    ::InternetSetCookieW(m_cookieUrl.c_str(), L"PQCMD", kCookiePath);

    using Action = SessionCommand::Action;
    std::wstring decoded;
    if (DecodeCommandText(cookie.substr(6), decoded)) {
        for (const SessionCommand& command : ParseSessionCommands(decoded, m_annotationsDisabled)) {
            switch (command.action) {
            case Action::SignOut: SignOutCleanUp(); break;
            case Action::ShowPicker: WriteSharedString(L"Show Picker", L""); break;
            case Action::SetAnnotationPath: WriteSharedString(L"Annotation Path", command.text); break;
            case Action::SetTimeout: WriteSharedNumber(L"Timeout", static_cast<DWORD>(command.number)); break;
            case Action::RecordRecache: RecordTime(L"Last Recache"); break;
            case Action::SetRefreshDisabled:
                if (command.flag) WriteSharedString(L"Refresh Disabled", L"");
                else DeleteSharedSetting(L"Refresh Disabled");
                break;
            case Action::SetTimeoutDisabled:
                if (command.flag) WriteSharedString(L"Timeout Disabled", L"");
                else DeleteSharedSetting(L"Timeout Disabled");
                break;
            }
        }
    }
    RecordLastAction();
}

void CSharedCookies::SignOutCleanUp() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_attached || !IsPlugin()) return;
    ClearSharedSettings();
    if (!DeleteAnnotationsBetweenSessions()) return;
    std::wstring directory;
    // An empty directory would make the path "\Marks", a folder at the root of the current drive.
    if (!GetAnnotationDirectory(directory) || directory.empty()) return;
    const std::wstring marks = MarksFolderPath(directory);
    const DWORD attributes = ::GetFileAttributesW(marks.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;

    // The shell takes a list of paths, each ended by a zero, the list by one more.
    std::wstring from = marks;
    from.append(2, L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    ::SHFileOperationW(&operation);
}

bool CSharedCookies::IsAttached() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_attached;
}

long CSharedCookies::Sequence() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_sequence;
}

HWND CSharedCookies::NotificationWindow() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_window.get();
}

void CSharedCookies::CreateNotificationWindow() {
    if (m_window) return;
    const HINSTANCE module = CodeModule();
    std::lock_guard<std::mutex> classGuard(WindowClassLock());
    if (g_windowCount == 0) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &CSharedCookies::WindowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kWindowClass;
        if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    }
    // Top-level (not message-only): other processes find it by its class among the top-level windows.
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, this);
    if (!window) {
        if (g_windowCount == 0) ::UnregisterClassW(kWindowClass, module);
        return;
    }
    ++g_windowCount;
    m_window.reset(window);
}

LRESULT CALLBACK CSharedCookies::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_SESSION_CHANGED) {
        auto* store = reinterpret_cast<CSharedCookies*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (store) {
            try {
                store->Import();
            } catch (...) {
                // Nothing may leave a window procedure; the next notification or Import catches up.
            }
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool DecodeCommandText(const std::wstring& encoded, std::wstring& decoded) {
    std::vector<wchar_t> buffer(kCommandBufferChars, L'\0');
    DWORD length = kCommandBufferChars;
    // The length is only meaningful when the call succeeds; a failed call may leave it at the buffer size.
    if (!::InternetCanonicalizeUrlW(encoded.c_str(), buffer.data(), &length, ICU_DECODE | ICU_NO_ENCODE))
        return false;
    if (length == 0 || length >= kCommandBufferChars) return false;
    decoded.assign(buffer.data(), length);
    return true;
}

std::wstring CookieFilePath() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::wstring(folder, length) + L"pqcookie.tmp";
}
