// The plug-in's small registry helpers and the settings that go through them: the shared session
// settings that the web service's command cookie sets, and the machine-wide annotation options.
// Every helper fails quietly and answers as if the value were missing.
#pragma once

#include "platform/win.h"

#include <string>

// Reads at most 259 characters and the terminator; gives success and the text (empty on failure).
bool ReadRegString(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, std::wstring& text);
// Gives success and the number (0 on failure).
bool ReadRegNumber(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD& number);
// Stores REG_SZ data of the characters alone, without a terminator.
bool WriteRegString(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, const std::wstring& text);
bool WriteRegNumber(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD number);

// Shared session settings: one key per setting under HKCU\SOFTWARE\Tarnby Software\Refloom Web\Shared,
// the value being the key's default value. A flag is a key whose value is the empty text.
extern const wchar_t* const kSharedSettingNames[7];
std::wstring SharedSettingKey(const wchar_t* name);
bool WriteSharedString(const wchar_t* name, const std::wstring& text);
bool WriteSharedNumber(const wchar_t* name, DWORD number);
bool DeleteSharedSetting(const wchar_t* name);
void ClearSharedSettings();
// Seconds since 1970-01-01 UTC, the low 32 bits.
bool RecordTime(const wchar_t* name);
bool RecordLastAction();

// Machine-wide plug-in options (HKLM\SOFTWARE\Tarnby Software\Refloom Web\IE Plugin), read only.
bool AnnotationsDisabled();
bool DeleteAnnotationsBetweenSessions();
bool GetAnnotationDirectory(std::wstring& directory);
