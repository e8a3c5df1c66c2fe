// The web library's SOAP service as the export helper calls it. soapcpp2 generates the binding from
// this header at build time.
//
// Request strings are declared as literal XML: the service expects the text of each byte as its
// Latin-1 character with LF and CR as character references, which is not what the toolkit's own
// string output writes, so callers hand in text that wire_text.h has already escaped. Results are
// plain strings and are read by the toolkit.

//gsoap ns1 service name: pqserverSoapBinding
//gsoap ns1 service style: rpc
//gsoap ns1 service encoding: encoded
//gsoap ns1 service namespace: urn:refloomweb/soapservices/pqserver
//gsoap ns1 service location: http://localhost.invalid/pqserver

//gsoap ns1 service method-action: ApplicationUrl "urn:refloomweb/soapservices/pqserver#ApplicationUrl"
//gsoap ns1 service method-action: IsSessionUserActive "urn:refloomweb/soapservices/pqserver#IsSessionUserActive"
//gsoap ns1 service method-action: HelpUrl "urn:refloomweb/soapservices/pqserver#HelpUrl"
//gsoap ns1 service method-action: GetOutputStyles "urn:refloomweb/soapservices/pqserver#GetOutputStyles"
//gsoap ns1 service method-action: SearchLibrary "urn:refloomweb/soapservices/pqserver#SearchLibrary"
//gsoap ns1 service method-action: FormatBibliography "urn:refloomweb/soapservices/pqserver#FormatBibliography"
//gsoap ns1 service method-action: ExportTravelingLibrary "urn:refloomweb/soapservices/pqserver#ExportTravelingLibrary"
//gsoap ns1 service method-action: CaptureCitations "urn:refloomweb/soapservices/pqserver#CaptureCitations"
//gsoap ns1 service method-action: RisImport "urn:refloomweb/soapservices/pqserver#RisImport"
//gsoap ns1 service method-action: DirectImport "urn:refloomweb/soapservices/pqserver#DirectImport"

#import "stlvector.h"

typedef std::string XML;
typedef std::string xsd__xml;

class ns1__ArrayOfString {
public:
    std::vector<std::string> string;
    struct soap *soap;
};

struct ns1__HelpUrlResponse { std::string HelpUrlResult; };
struct ns1__GetOutputStylesResponse { ns1__ArrayOfString *GetOutputStylesResult; };
struct ns1__CaptureCitationsResponse { ns1__ArrayOfString *CaptureCitationsResult; };
struct ns1__RisImportResponse { ns1__ArrayOfString *RisImportResult; };

int ns1__ApplicationUrl(std::string &ApplicationUrlResult);
int ns1__IsSessionUserActive(XML version, XML username, int &IsActive);
int ns1__HelpUrl(ns1__ArrayOfString *parameters, struct ns1__HelpUrlResponse &result);
int ns1__GetOutputStyles(XML version, struct ns1__GetOutputStylesResponse &result);
int ns1__SearchLibrary(XML version, XML xml, xsd__xml &SearchLibraryResult);
int ns1__FormatBibliography(XML version, XML xml, xsd__xml &FormatBibliographyResult);
int ns1__ExportTravelingLibrary(XML version, XML xml, int &ExportTravelingLibraryResult);
int ns1__CaptureCitations(XML version, XML url, XML html, XML title, XML fileURL,
                          struct ns1__CaptureCitationsResponse &result);
int ns1__RisImport(XML version, XML data, XML filter, XML url, XML fileURL, struct ns1__RisImportResponse &result);
int ns1__DirectImport(XML version, XML mimeType, XML data, int length, int &DirectImportResult);
