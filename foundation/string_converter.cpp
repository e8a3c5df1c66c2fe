/*
 * Converts one text between its narrow and wide forms, keeping the form the constructor was given
 * and making the other on first demand through Narrow or Wide, which cache the result. ToNarrow
 * and ToWide follow the same path: clear the output, accept an empty input, refuse the
 * no-conversion kind, hand the cipher kind to the cipher functions, and otherwise cut the text at
 * its first zero and call the Win32 code page converters.
 */
#include "foundation/string_converter.h"

#include "foundation/cipher.h"
#include "foundation/exception.h"
#include "platform/win.h"

#include <algorithm>
#include <new>

namespace Tarnby::CP {
namespace {

// Maps a conversion kind to a Win32 code page; kCodePage and any kind not listed fall back to the
// code page given to the constructor.
UINT CodePageOf(int kind, std::uint32_t given) {
    switch (kind) {
    case kAnsi: return CP_ACP;
    case kUtf8: return CP_UTF8;
    case kMacintosh: return CP_MACCP;
    case kSymbol: return CP_SYMBOL;
    default: return given;
    }
}

// Code pages that reject a default character: WideCharToMultiByte fails outright when given one.
bool RefusesReplacement(std::uint32_t codePage) {
    switch (codePage) {
    case CP_SYMBOL:
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:
    case 52936: case 54936: case 65000: case 65001:
        return true;
    default:
        return codePage >= 57002 && codePage <= 57011;
    }
}

}  // namespace

CStringConverter::CStringConverter(const std::string& narrow, int kind, std::uint32_t codePage)
    : m_codePage(codePage), m_narrow(narrow), m_kind(kind) {}

CStringConverter::CStringConverter(const std::wstring& wide, int kind, std::uint32_t codePage)
    : m_codePage(codePage), m_wide(wide), m_kind(kind) {}

bool CStringConverter::ToWide(const std::string& narrow, std::wstring& wide) {
    wide.clear();
    if (narrow.empty()) return true;
    // Fails with the output already cleared, so Narrow and Wide then hold the empty text.
    if (m_kind == kNoConversion) return false;
    if (m_kind == kEnciphered) return DecipherBytes(narrow, wide);

    // The input is taken as a zero-terminated text.
    const std::string text(narrow.c_str());
    // Reached when the input starts with a zero, such as "\0abc": a non-empty input that cuts to
    // nothing counts as failure, unlike a truly empty one.
    if (text.empty()) return false;
    const UINT codePage = CodePageOf(m_kind, m_codePage);
    // Each input byte gives at most one UTF-16 unit, so the byte count plus slack is enough and no
    // measuring call is needed.
    std::wstring buffer(text.size() + 16, L'\0');
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), buffer.data(),
                                        static_cast<int>(buffer.size()));
    if (n <= 0) return false;
    buffer.resize(static_cast<size_t>(n));
    wide = std::move(buffer);
    return true;
}

bool CStringConverter::ToNarrow(const std::wstring& wide, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    if (m_kind == kNoConversion) return false;
    if (m_kind == kEnciphered) return EncipherText(wide, narrow);

    const std::wstring text(wide.c_str());
    if (text.empty()) return false;
    const UINT codePage = CodePageOf(m_kind, m_codePage);
    // Also for the UTF-8 and symbol kinds: Windows refuses the whole conversion rather than the character.
    const bool useReplacement = m_replacementChar != 0 && !RefusesReplacement(codePage);
    // Best-fit mapping is turned off only when there is a replacement, so code page 1252 turns
    // U+0100 into that character instead of "A".
    const DWORD flags = useReplacement ? WC_NO_BEST_FIT_CHARS : 0;
    const char* replacement = useReplacement ? &m_replacementChar : nullptr;

    // The first call only measures the output; the second fills a buffer of exactly that size.
    const int size = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           replacement, nullptr);
    if (size <= 0) return false;
    std::string buffer(static_cast<size_t>(size), '\0');
    const int n = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), buffer.data(),
                                        size, replacement, nullptr);
    if (n <= 0) return false;
    buffer.resize(static_cast<size_t>(n));
    narrow = std::move(buffer);
    return true;
}

const std::string& CStringConverter::Narrow() {
    try {
        // The result of ToNarrow is not checked: on failure it has cleared made, so the empty text
        // is cached and later calls do not try again.
        if (!m_narrow) {
            std::string made;
            ToNarrow(m_wide ? *m_wide : std::wstring(), made);
            m_narrow = std::move(made);
        }
    } catch (const std::bad_alloc&) {
        throw CException(CException::NullPointer);
    }
    return *m_narrow;
}

const std::wstring& CStringConverter::Wide() {
    try {
        if (!m_wide) {
            std::wstring made;
            ToWide(m_narrow ? *m_narrow : std::string(), made);
            m_wide = std::move(made);
        }
    } catch (const std::bad_alloc&) {
        throw CException(CException::NullPointer);
    }
    return *m_wide;
}

}  // namespace Tarnby::CP
