/*
 * Reads a fault's code and text off a SOAP context, giving "" for a null context or an absent
 * value, and turns one escaped line break into a real one.
 */
#include "client/soap/fault.h"

#include "soapH.h"

namespace client {

std::string FaultCode(struct soap* soap) {
    if (!soap) return {};
    const char** code = soap_faultcode(soap);
    return code && *code ? *code : "";
}

std::string FaultString(struct soap* soap) {
    if (!soap) return {};
    const char** text = soap_faultstring(soap);
    return text && *text ? *text : "";
}

std::string formatFaultString(const std::string& fault) {
    std::string out = fault;
    const size_t at = out.find("\\n");
    if (at != std::string::npos && at != 0) out.replace(at, 2, "\n");
    return out;
}

}  // namespace client
