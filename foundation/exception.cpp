/*
 * Maps each kind of conversion error to a fixed English message. An unknown kind gives an empty
 * string, never a null pointer.
 */
#include "foundation/exception.h"

namespace Tarnby::CP {

const char* CException::what() const noexcept {
    switch (m_kind) {
    case NullPointer: return "Attempt to access a NULL pointer.";
    case OutOfMemory: return "Memory is too low to complete the operation.";
    case BufferTooSmall: return "Buffer is too small to hold requested data.";
    case BadParameters: return "Bad params were used.";
    default: return "";
    }
}

}  // namespace Tarnby::CP
