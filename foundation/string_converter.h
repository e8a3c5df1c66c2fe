// Converts one text between the wide (UTF-16) form that Win32 uses and the narrow form that the SOAP
// layer, file streams and binary registry values use, under a chosen conversion kind. Kind 6 is the
// password cipher, so enciphered preferences go through the same door as every other conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tarnby::CP {

enum ConversionKind : int {
    kAnsi = 0,        // the system's ANSI code page
    kUtf8 = 1,        // 65001
    kMacintosh = 2,   // the system's Macintosh code page
    kSymbol = 3,      // code page 42
    kCodePage = 4,    // the code page given to the constructor
    kNoConversion = 5,
    kEnciphered = 6,  // narrow side: the stored cipher bytes; wide side: the plain text
};

class CStringConverter {
public:
    CStringConverter(const std::string& narrow, int kind, std::uint32_t codePage = 0);
    CStringConverter(const std::wstring& wide, int kind, std::uint32_t codePage = 0);
    virtual ~CStringConverter() = default;

    // Both give success; an empty input converts to an empty output for every kind.
    virtual bool ToNarrow(const std::wstring& wide, std::string& narrow);
    virtual bool ToWide(const std::string& narrow, std::wstring& wide);

    // The text in the other form, made on first demand. A conversion that fails yields the empty text;
    // only running out of memory raises (CException, kind NullPointer).
    const std::string& Narrow();
    const std::wstring& Wide();

    // The character the narrow form uses for what the code page cannot hold; 0 means none.
    void SetReplacementChar(char c) noexcept { m_replacementChar = c; }

private:
    char m_replacementChar = 0;
    std::uint32_t m_codePage;
    std::optional<std::string> m_narrow;
    std::optional<std::wstring> m_wide;
    int m_kind;
};

}  // namespace Tarnby::CP
