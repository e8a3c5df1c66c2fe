// What the export helper's integration tests share: the reference server beside the test (its address
// comes from the environment), the admin requests that set it up and read what it received, the
// stored preferences, and runs of RZWebLink.exe under the UI robot.
#pragma once

#include "platform/win.h"

#include <string>
#include <vector>

namespace it {

struct HttpResult {
    DWORD status = 0;
    std::string body;
};

// The server address ("http://127.0.0.1:PORT/"), from REFLOOM_SERVER_ADDRESS.
std::string ServerAddress();
HttpResult HttpGet(const std::string& url);
// Posts form fields (name, value) url-encoded.
HttpResult HttpPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);

void AddUser(const std::string& email, const std::string& password);
int RequestCount(const std::string& operation);
std::string LastRequest(const std::string& operation);
int LibraryCount(const std::string& email);
void QueueReply(const std::string& pathSuffix, int status, const std::string& contentType, const std::string& body,
                const std::string& location = std::string());
// A header of the latest request of that operation, as the server received it.
std::string LastRequestHeader(const std::string& operation, const std::string& header);

// Preferences as another component (or the installer) would have left them.
void StoreServerAddress(const std::wstring& address);
void StoreCredentials(const std::wstring& email, const std::wstring& password);
void ClearPreferences();
void ClearSessionRecord();
bool ReadSessionRecord(std::wstring& record);

struct Dialog {
    std::string caption;
    std::string text;  // as read from the robot's log, unescaped
};

struct RobotRun {
    int robotExit = -1;
    std::vector<std::string> log;
    std::vector<Dialog> dialogs;
};

// Runs RZWebLink.exe with the command-line text `commandLine` under the robot, answering dialogs
// with `script` (one action per entry).
RobotRun RunWebLink(const std::wstring& commandLine, const std::vector<std::string>& script);

// A file in the test's own temporary folder; gives its Windows path.
std::wstring WriteTempFile(const std::wstring& name, const std::string& bytes);

std::string Utf8(const std::wstring& wide);

}  // namespace it
