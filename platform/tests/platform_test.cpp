/*
 * Tests the handle owners and the error-text helpers. The handle tests cover keeping the
 * last-error value across close, the effect of move and release, and the invalid value that file
 * handles use. The error tests check system and WinINet message lookup, the numeric fallback and
 * the error_code category.
 */
#include "platform/unique_handle.h"
#include "platform/win_error.h"

#include <gtest/gtest.h>

TEST(UniqueHandle, ClosingKeepsTheLastErrorAndReleaseHandsOwnershipOver) {
    platform::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    event.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(event);

    platform::unique_handle owner(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE raw = owner.get();
    // Moving leaves the source empty, and the target holds the very same handle.
    platform::unique_handle moved = std::move(owner);
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.get(), raw);
    // release empties the owner without closing, so the handle must still work afterwards.
    const HANDLE released = moved.release();
    EXPECT_FALSE(moved);
    // Still open: the owner gave it up instead of closing it.
    EXPECT_TRUE(::SetEvent(released));
    ::CloseHandle(released);
}

TEST(UniqueHandle, FileHandlesUseTheirOwnInvalidValue) {
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null, and unique_file must treat that value
    // as empty.
    platform::unique_file missing(::CreateFileW(L"C:\\no\\such\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                0, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}

TEST(Win32Error, MessagesComeFromTheSystemAndWinInet) {
    EXPECT_NE(platform::win32_message(ERROR_FILE_NOT_FOUND), L"error 2");
    EXPECT_FALSE(platform::win32_message(ERROR_FILE_NOT_FOUND).empty());
    EXPECT_NE(platform::win32_message(ERROR_FILE_NOT_FOUND).back(), L'\n');
    ::LoadLibraryW(L"wininet.dll");
    EXPECT_NE(platform::win32_message(ERROR_INTERNET_NAME_NOT_RESOLVED), L"error 12007");
    // A number the system has no text for falls back to "error" followed by the code in decimal.
    EXPECT_EQ(platform::win32_message(0x2FFFFFFF), L"error 805306367");

    const std::error_code code = platform::win32_error(ERROR_ACCESS_DENIED);
    EXPECT_STREQ(code.category().name(), "win32");
    EXPECT_EQ(code.value(), 5);
    EXPECT_FALSE(code.message().empty());
}
