// The plug-in's process-wide account record: server address, application address and the stored
// sign-in credentials, loaded once from the preference store shared with the export helper.
#pragma once

#include <string>

struct AccountSettings {
    std::wstring serverAddress;
    std::wstring applicationUrl;
    std::wstring emailAddress;
    std::wstring password;  // deciphered; never logged or shown
    bool loaded = false;
    bool loadResult = false;
};

// Loads the record on the first call of the process and gives the outcome of that load ever after.
// The preference root names must be set before.
bool LoadAccountSettings();
// The process's record (empty until loaded).
const AccountSettings& CurrentAccountSettings();
