// Reading a SOAP fault off the context, and preparing its text for a message box.
#pragma once

#include <string>

struct soap;

namespace client {

// The fault code as the toolkit left it (its own prefix for the envelope namespace), or "".
std::string FaultCode(struct soap* soap);
std::string FaultString(struct soap* soap);

// The service rejects requests without a live session with this code (after the prefix rewrite).
constexpr char kInvalidSessionFaultCode[] = "SOAP-ENV:Server.Authorization.InvalidSession";

// The first backslash-n pair, unless it stands at position 0, becomes a line break; later pairs stay.
std::string formatFaultString(const std::string& fault);

}  // namespace client
