/*
 * Checks the SOAP layer from both sides. parseSoapRequest must accept the export helper's
 * named-parameter envelopes and the plug-in's positional ones, and must refuse malformed or
 * mismatched input with an error code. The response and fault builders must produce text that the
 * plug-in's reading rule in TestSupport gives back unchanged.
 */
#include <gtest/gtest.h>

#include "Soap.h"
#include "TestSupport.h"

namespace refloom {
namespace {

TEST(ParseSoapRequest, ReadsBothClientFormsByPosition) {
  SoapRequest req;
  SoapError err;
  ASSERT_TRUE(parseSoapRequest(
      test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "ris"},
                                                  {"data", "a&amp;b&#xA;c&#xD;\xC3\x83\xC2\xA9"}, {"length", "6"}}),
      "\"urn:refloomweb/soapservices/pqserver#DirectImport\"", req, err))
      << err.message;
  EXPECT_EQ(req.client, SoapRequest::Client::ExportHelper);
  EXPECT_EQ(req.operation, "DirectImport");
  ASSERT_EQ(req.params.size(), 4u);
  // The third parameter shows the decoding: "&amp;" becomes "&", "&#xA;" and "&#xD;" become a
  // newline and a carriage return, and the non-ASCII bytes pass through untouched.
  EXPECT_EQ(req.params[2].text, "a&b\nc\r\xC3\x83\xC2\xA9");

  ASSERT_TRUE(parseSoapRequest(test::plugInEnvelope("CaptureCitations", {"http://u", "<p>&", "T", ""}),
                               "\"/refloomweb/soapservices/pqserver#CaptureCitations\"", req, err));
  EXPECT_EQ(req.client, SoapRequest::Client::PlugIn);
  // Four parameters were given, but plugInEnvelope prepends its own "5.0", so five arrive and that
  // one is first.
  ASSERT_EQ(req.params.size(), 5u);
  EXPECT_EQ(req.params[0].text, "5.0");
  EXPECT_EQ(req.params[2].text, "<p>&");

  // An empty SOAPAction is accepted, and a parameter holding <string> children is read into items
  // rather than into text.
  ASSERT_TRUE(parseSoapRequest(test::exportHelperEnvelope("HelpUrl", {{"parameters", "<string>a</string><string>b</string>"}}),
                               "", req, err));
  EXPECT_EQ(req.params[0].items, (std::vector<std::string>{"a", "b"}));
}

TEST(ParseSoapRequest, RefusesBadEnvelopes) {
  const std::pair<const char *, std::string> cases[] = {
      {"not xml", "<soap:Envelope"},
      {"empty", ""},
      {"doctype with entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><ApplicationUrl>&e;</ApplicationUrl>"
       "</s:Body></s:Envelope>"},
      {"not an envelope", "<Envelope><Body><ApplicationUrl/></Body></Envelope>"},
      {"no body element",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body></s:Body></s:Envelope>"},
  };
  for (const auto &c : cases) {
    SoapRequest req;
    SoapError err;
    // Every case must both fail and set a non-empty code, so a refusal that carries no fault code
    // would also fail the test.
    EXPECT_FALSE(parseSoapRequest(c.second, "", req, err)) << c.first;
    EXPECT_FALSE(err.code.empty()) << c.first;
  }
  SoapRequest req;
  SoapError err;
  // The body names HelpUrl while the action ends in ApplicationUrl, so the request is refused even
  // though the envelope itself is well formed.
  EXPECT_FALSE(parseSoapRequest(test::plugInEnvelope("HelpUrl", {}), "\"x#ApplicationUrl\"", req, err))
      << "a SOAPAction naming another operation than the body";
}

TEST(SoapAnswers, ReadByThePlugInsRule) {
  SoapRequest req;
  req.operation = "CaptureCitations";
  req.ns = kPlugInNs;
  EXPECT_EQ(test::plugInValues(soapArrayResponse(req, "CaptureCitationsResult", {"1", "2", "id&<"})),
            (std::vector<std::string>{"1", "2", "id&<"}));
  req.operation = "ApplicationUrl";
  EXPECT_EQ(test::plugInValues(soapStringResponse(req, "ApplicationUrlResult", "http://h/app")),
            (std::vector<std::string>{"http://h/app"}));
  const std::string fault = soapFault("soap:Server.Authorization.InvalidSession", "x");
  EXPECT_EQ(test::faultCode(fault), "soap:Server.Authorization.InvalidSession");
  EXPECT_NE(fault.find("xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""), std::string::npos);
}

TEST(XmlEscape, KeepsCarriageReturnsAndDropsInvalidControls) {
  // The carriage return becomes "&#xD;", the line feed stays raw, the 0x01 control is dropped and
  // "<" becomes "&lt;".
  EXPECT_EQ(xmlEscape("a\r\nb\x01<"), "a&#xD;\nb&lt;");
}

} // namespace
} // namespace refloom
