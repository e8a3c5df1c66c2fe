/*
 * Reads SOAP 1.1 requests and writes the matching responses and faults as XML text.
 * parseSoapRequest checks the envelope, takes the first element of the Body as the operation,
 * collects its child elements as parameters, and decides from the namespace or parameter names
 * which of the two client kinds sent it. The response builders use the request's operation and
 * namespace to name the response element. Every inserted string except the fixed markup goes
 * through xmlEscape.
 */
#include "Soap.h"

#include <pugixml.hpp>

#include <cstring>

namespace refloom {

const char *const kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
const char *const kExportHelperNs = "urn:refloomweb/soapservices/pqserver";
const char *const kPlugInNs = "/refloomweb/soapservices/pqserver";

namespace {

// "soap:Body" gives "Body"; an unprefixed name comes back unchanged.
std::string localName(const char *qualified) {
  const char *colon = std::strchr(qualified, ':');
  return colon ? colon + 1 : qualified;
}

std::string prefixOf(const char *qualified) {
  const char *colon = std::strchr(qualified, ':');
  return colon ? std::string(qualified, colon) : std::string();
}

// Walks from the node up through its ancestors and returns the nearest xmlns or xmlns:prefix
// declaration; an undeclared prefix gives an empty string.
std::string namespaceOf(pugi::xml_node node) {
  const std::string prefix = prefixOf(node.name());
  const std::string attrName = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (pugi::xml_node n = node; n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(attrName.c_str())) return a.value();
  return {};
}

// Skips text, comments and processing instructions, which may come before the operation element.
pugi::xml_node firstElement(pugi::xml_node parent) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

pugi::xml_node childNamed(pugi::xml_node parent, const char *local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
  return {};
}

// Only direct text and CDATA children are joined, so the text of nested elements is not included.
std::string textOf(pugi::xml_node node) {
  std::string out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

std::string envelopeStart(const std::string &ns) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<soap:Envelope xmlns:soap=\"") +
         kEnvelopeNs +
         "\" xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns1=\"" +
         xmlEscape(ns) + "\"><soap:Body>";
}

std::string wrapResponse(const SoapRequest &req, const std::string &resultName, const std::string &inner) {
  // A request whose operation had no namespace is answered in the export helper's namespace.
  const std::string ns = req.ns.empty() ? kExportHelperNs : req.ns;
  // No white space between elements: the plug-in takes every child node of
  // the result as a value, text nodes included.
  return envelopeStart(ns) + "<ns1:" + req.operation + "Response><" + resultName + ">" + inner + "</" +
         resultName + "></ns1:" + req.operation + "Response></soap:Body></soap:Envelope>";
}

} // namespace

std::string xmlEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    // Written as a character reference because XML parsers turn a literal CR into LF; escaped, it
    // reaches the client as CR.
    case '\r': out += "&#xD;"; break;
    default:
      // Other control characters cannot appear in XML 1.0 at all.
      if (b >= 0x20 || c == '\n' || c == '\t') out.push_back(c);
    }
  }
  return out;
}

// "\"urn:x#getFoo\"" gives "getFoo". An action without '#' gives an empty string, which
// parseSoapRequest treats as nothing to check.
std::string operationFromAction(const std::string &soapAction) {
  std::string a = soapAction;
  while (!a.empty() && (a.front() == '"' || a.front() == ' ')) a.erase(0, 1);
  while (!a.empty() && (a.back() == '"' || a.back() == ' ')) a.pop_back();
  const size_t hash = a.rfind('#');
  return hash == std::string::npos ? std::string() : a.substr(hash + 1);
}

bool parseSoapRequest(const std::string &body, const std::string &soapAction, SoapRequest &out, SoapError &err) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed) {
    err = {"soap:Client", std::string("Malformed request\\nThe XML could not be read: ") + parsed.description()};
    return false;
  }
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      err = {"soap:Client", "Malformed request\\nDocument type declarations are not accepted."};
      return false;
    }
  }
  pugi::xml_node envelope = doc.document_element();
  // SOAP 1.1 requires a VersionMismatch fault when the envelope's name or namespace differs, so
  // this check uses that fault code.
  if (!envelope || localName(envelope.name()) != "Envelope" || namespaceOf(envelope) != kEnvelopeNs) {
    err = {"soap:VersionMismatch", "Malformed request\\nThe document is not a SOAP 1.1 envelope."};
    return false;
  }
  pugi::xml_node soapBody = childNamed(envelope, "Body");
  pugi::xml_node op = soapBody ? firstElement(soapBody) : pugi::xml_node();
  if (!op) {
    err = {"soap:Client", "Malformed request\\nThe request has no body element."};
    return false;
  }
  // out is reset only after the structural checks pass, so a failure before this point leaves the
  // caller's request untouched.
  out = SoapRequest();
  out.operation = localName(op.name());
  out.ns = namespaceOf(op);
  const std::string actionOp = operationFromAction(soapAction);
  // The SOAPAction header and the body element must name the same operation whenever the header
  // names one.
  if (!actionOp.empty() && actionOp != out.operation) {
    err = {"soap:Client", "Malformed request\\nThe SOAPAction names " + actionOp + " but the body holds " +
                              out.operation + "."};
    return false;
  }
  bool allNamedParam = true;
  for (pugi::xml_node c = op.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    SoapParam p;
    p.name = localName(c.name());
    p.text = textOf(c);
    // Each child element of a parameter adds its text as an array item, so one parameter can carry
    // a string list as well as plain text.
    for (pugi::xml_node item = c.first_child(); item; item = item.next_sibling())
      if (item.type() == pugi::node_element) p.items.push_back(textOf(item));
    allNamedParam = allNamedParam && p.name == "param";
    out.params.push_back(std::move(p));
  }
  if (out.ns == kPlugInNs) out.client = SoapRequest::Client::PlugIn;
  else if (out.ns == kExportHelperNs) out.client = SoapRequest::Client::ExportHelper;
  else out.client = !out.params.empty() && allNamedParam ? SoapRequest::Client::PlugIn : SoapRequest::Client::ExportHelper;
  return true;
}

std::string soapStringResponse(const SoapRequest &req, const std::string &resultName, const std::string &value) {
  return wrapResponse(req, resultName, xmlEscape(value));
}

std::string soapIntResponse(const SoapRequest &req, const std::string &resultName, long long value) {
  // Decimal digits and a possible minus sign need no escaping.
  return wrapResponse(req, resultName, std::to_string(value));
}

std::string soapArrayResponse(const SoapRequest &req, const std::string &resultName,
                              const std::vector<std::string> &items) {
  std::string inner;
  // Items are joined with no white space between them, for the reason given in wrapResponse.
  for (const auto &item : items) inner += "<string>" + xmlEscape(item) + "</string>";
  return wrapResponse(req, resultName, inner);
}

// Faults declare only the envelope namespace and need no request, so they can be sent even when
// parsing failed.
std::string soapFault(const std::string &code, const std::string &message) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"") + kEnvelopeNs +
         "\"><soap:Body><soap:Fault><faultcode>" + xmlEscape(code) + "</faultcode><faultstring>" +
         xmlEscape(message) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
}

} // namespace refloom
