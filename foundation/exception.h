// The error type that the text conversion raises; thrown and caught by value.
#pragma once

#include <exception>

namespace Tarnby::CP {

class CException : public std::exception {
public:
    enum Kind : int {
        NullPointer = 0,
        OutOfMemory = 1,
        BufferTooSmall = 2,
        BadParameters = 3,
    };

    explicit CException(int kind) noexcept : m_kind(kind) {}
    int Kind() const noexcept { return m_kind; }
    const char* what() const noexcept override;

private:
    int m_kind;
};

}  // namespace Tarnby::CP
