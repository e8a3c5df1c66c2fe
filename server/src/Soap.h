// The SOAP side of the service: reading the requests of both clients (the
// export helper's generated binding and the plug-in's hand-written envelopes)
// and writing answers that both read. Parameters are taken by position because
// the two clients name them differently.
#pragma once

#include <string>
#include <vector>

namespace refloom {

extern const char *const kEnvelopeNs;       // SOAP 1.1 envelope
extern const char *const kExportHelperNs;   // "urn:refloomweb/soapservices/pqserver"
extern const char *const kPlugInNs;         // "/refloomweb/soapservices/pqserver"

struct SoapParam {
  std::string name;
  std::string text;                 // the element's text (UTF-8)
  std::vector<std::string> items;   // texts of child elements, for arrays
};

struct SoapRequest {
  enum class Client { ExportHelper, PlugIn };
  Client client = Client::ExportHelper;
  std::string operation;
  std::string ns;  // namespace of the operation element
  std::vector<SoapParam> params;
};

struct SoapError {
  std::string code;     // qualified with the "soap" prefix
  std::string message;
};

// The operation named by a SOAPAction header ("…#Op", quotes optional); empty
// when the header names none.
std::string operationFromAction(const std::string &soapAction);

// Parses an envelope. Refuses documents with a DOCTYPE (and so any entity
// declaration): nothing in them is expanded or fetched.
bool parseSoapRequest(const std::string &body, const std::string &soapAction, SoapRequest &out, SoapError &err);

// Answers in the response form: <ns:OpResponse><resultName>…</resultName>.
std::string soapStringResponse(const SoapRequest &req, const std::string &resultName, const std::string &value);
std::string soapIntResponse(const SoapRequest &req, const std::string &resultName, long long value);
std::string soapArrayResponse(const SoapRequest &req, const std::string &resultName,
                              const std::vector<std::string> &items);

// A fault envelope written with the prefix "soap" throughout, since the
// plug-in compares the fault code as raw text.
std::string soapFault(const std::string &code, const std::string &message);

std::string xmlEscape(const std::string &text);

} // namespace refloom
