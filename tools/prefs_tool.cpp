// Stores the preferences a user or an installer would have set, so that the demo can run the export
// helper against a local library: the server address and the sign-in credentials. The password is
// read from the environment (REFLOOM_PASSWORD), never from the command line, and stored enciphered.
#include "foundation/cipher.h"
#include "foundation/encrypted_pref.h"
#include "platform/win.h"

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kGroup[] = L"Plugins\\WebServices";

int Usage() {
    std::fputs("usage: refloom-prefs server-address URL\n"
               "       refloom-prefs credentials EMAIL      (password in REFLOOM_PASSWORD)\n",
               stderr);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return Usage();
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
    const std::wstring what = argv[1];
    if (what == L"server-address") {
        Common::CPrefString(kGroup, L"Server Address", L"").SetValue(argv[2]);
        return 0;
    }
    if (what == L"credentials") {
        wchar_t password[256];
        const DWORD n = ::GetEnvironmentVariableW(L"REFLOOM_PASSWORD", password, 256);
        if (n == 0 || n >= 256) {
            std::fputs("refloom-prefs: REFLOOM_PASSWORD is not set\n", stderr);
            return 2;
        }
        Tarnby::CP::CheckCipherProvider();
        Common::CPrefString(kGroup, L"Email Address", L"").SetValue(argv[2]);
        Common::CEncryptedPrefString(kGroup, L"User Password", L"").SetValue(password);
        ::SecureZeroMemory(password, sizeof(password));
        return 0;
    }
    return Usage();
}
