// Upload benchmark of the export helper (not a test): RZWebLink.exe against a minimal WinINet
// program that POSTs the same bytes with the same session, both under Wine, in one run, as a ratio;
// and the export helper's peak memory. Each program is timed from its start until its result: the
// message box for RZWebLink.exe (pressed at once by this program), the exit for the baseline.
// Run through scripts/bench-weblink.sh, which starts the reference server beside it.
#include "tests/integration/harness.h"

#include "platform/unique_handle.h"

#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 4096);
    return std::wstring(buffer, n < 4096 ? n : 0);
}

platform::unique_handle Start(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return {};
    ::CloseHandle(info.hThread);
    return platform::unique_handle(info.hProcess);
}

HWND FindBox(DWORD pid) {
    for (HWND w = ::FindWindowW(L"#32770", L"Refloom Online"); w;
         w = ::FindWindowExW(nullptr, w, L"#32770", L"Refloom Online")) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        if (owner == pid && ::IsWindowVisible(w)) return w;
    }
    return nullptr;
}

struct WebLinkRun {
    bool uploaded = false;  // the box reported references, not an error
    double seconds = 0;
    SIZE_T peakWorkingSet = 0;
    SIZE_T peakPrivate = 0;
};

WebLinkRun RunWebLink(const std::wstring& exe, const std::wstring& file) {
    WebLinkRun run;
    const auto start = Clock::now();
    platform::unique_handle process = Start(L"\"" + exe + L"\" " + file);
    const DWORD pid = ::GetProcessId(process.get());
    HWND box = nullptr;
    while (!(box = FindBox(pid))) {
        if (::WaitForSingleObject(process.get(), 1) == WAIT_OBJECT_0) return run;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(process.get(), &counters, sizeof(counters))) {
        run.peakWorkingSet = counters.PeakWorkingSetSize;
        run.peakPrivate = counters.PeakPagefileUsage;
    }
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);
    run.uploaded = std::wcsstr(text, L"exported to") != nullptr;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ::WaitForSingleObject(process.get(), 30000);
    return run;
}

double RunBaseline(const std::wstring& exe, const std::wstring& url, const std::wstring& bodyFile,
                   const std::wstring& cookie) {
    const auto start = Clock::now();
    platform::unique_handle process = Start(L"\"" + exe + L"\" " + url + L" \"" + bodyFile +
                                            L"\" \"\\\"urn:refloomweb/soapservices/pqserver#DirectImport\\\"\" \"" +
                                            cookie + L"\"");
    ::WaitForSingleObject(process.get(), 60000);
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    return code == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 5;
    const std::string address = it::ServerAddress();
    const std::wstring wideAddress(address.begin(), address.end());
    it::AddUser("bench@refloom.test", "bench-only");
    it::ClearPreferences();
    it::StoreServerAddress(wideAddress);

    // One session for both programs: this process signs in, stores it as another component would,
    // and stays alive (the liveness mutex) so the export helper uploads once, within it.
    it::HttpGet(address + "app?func=slogin&username=bench%40refloom%2Etest&password=bench%2Donly&");
    wchar_t cookies[8192] = {};
    DWORD size = 8192;
    ::InternetGetCookieW(wideAddress.c_str(), nullptr, cookies, &size);
    std::wstring joined;
    for (const wchar_t* p = cookies; *p; ++p)
        if (*p != L' ') joined.push_back(*p);
    platform::unique_handle alive(::CreateMutexW(nullptr, FALSE, L"RefloomWebMutex"));
    const std::wstring record = L"1001 " + joined;
    {
        platform::unique_hkey key;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session",
                          0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr);
        ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(record.c_str()),
                         static_cast<DWORD>(record.size() * sizeof(wchar_t)));
    }

    // 1,023,999 bytes of RIS, the largest file the export helper sends.
    std::string ris;
    for (int i = 0; ris.size() < 1023999 - 200; ++i)
        ris += "TY  - JOUR\nTI  - Benchmark article " + std::to_string(i) + "\nAU  - Writer, A.\nER  - \n\n";
    ris += std::string(1023999 - ris.size() - 8, ' ') + "\nER  - \n";
    ris.resize(1023999, '\n');
    const std::wstring file = it::WriteTempFile(L"bench.ris", ris);

    const std::wstring weblink = Env(L"REFLOOM_WEBLINK_EXE");
    const std::wstring baseline = Env(L"REFLOOM_BASELINE_EXE");
    // The baseline sends exactly the body that the export helper sent.
    WebLinkRun warm = RunWebLink(weblink, file);
    if (!warm.uploaded) {
        std::fprintf(stderr, "RZWebLink.exe did not report an upload\n");
        return 1;
    }
    const std::wstring bodyFile = it::WriteTempFile(L"bench.body", it::LastRequest("DirectImport"));

    std::vector<double> weblinkTimes, baselineTimes;
    SIZE_T peakWorkingSet = 0, peakPrivate = 0;
    for (int i = 0; i < rounds; ++i) {
        const WebLinkRun run = RunWebLink(weblink, file);
        if (!run.uploaded) {
            std::fprintf(stderr, "RZWebLink.exe did not report an upload\n");
            return 1;
        }
        weblinkTimes.push_back(run.seconds);
        peakWorkingSet = std::max(peakWorkingSet, run.peakWorkingSet);
        peakPrivate = std::max(peakPrivate, run.peakPrivate);
        baselineTimes.push_back(RunBaseline(baseline, wideAddress + L"pqserver", bodyFile, joined));
    }
    const double w = Median(weblinkTimes), b = Median(baselineTimes);
    std::printf("upload of 1,023,999 bytes (%d rounds, medians, each from process start to result)\n", rounds);
    std::printf("  RZWebLink.exe          %.3f s\n", w);
    std::printf("  minimal WinINet POST   %.3f s\n", b);
    std::printf("  ratio                  %.2f\n", b > 0 ? w / b : 0.0);
    std::printf("  RZWebLink.exe peak working set %.1f MiB, peak private bytes %.1f MiB\n",
                peakWorkingSet / 1048576.0, peakPrivate / 1048576.0);
    return 0;
}
