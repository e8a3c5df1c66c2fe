/*
 * Loads the plug-in's account record once per process under a lock. It reads the server address,
 * the e-mail address and the enciphered password from the shared preference group.
 */
#include "ieplug/settings/account_settings.h"

#include "foundation/encrypted_pref.h"
#include "product_settings.h"

#include <mutex>

namespace {

constexpr wchar_t kGroup[] = L"Plugins\\WebServices";

AccountSettings& Record() {
    static AccountSettings record;
    return record;
}

std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

bool LoadAccountSettings() {
    std::lock_guard<std::mutex> guard(RecordLock());
    AccountSettings& record = Record();
    if (record.loaded) return record.loadResult;

    Common::CPrefString server(kGroup, L"Server Address", L"");
    std::wstring address = server.GetValue();
    // An unset server address falls back to the build-time default server, so the load fails only
    // when that default is empty too.
    if (address.empty()) address = REFLOOM_PLUGIN_DEFAULT_SERVER_W;
    record.applicationUrl = address;
    record.emailAddress = Common::CPrefString(kGroup, L"Email Address", L"").GetValue();
    record.password = Common::CEncryptedPrefString(kGroup, L"User Password", L"").GetValue();
    record.loadResult = !record.applicationUrl.empty();
    // serverAddress is filled only on success, and then it equals the application address.
    if (record.loadResult) record.serverAddress = record.applicationUrl;
    record.loaded = true;
    return record.loadResult;
}

const AccountSettings& CurrentAccountSettings() { return Record(); }
