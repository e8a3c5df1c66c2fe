#include "client/soap/fetch_url.h"

#include "soapH.h"

namespace client {
namespace {

bool IsRedirection(int code) { return code == 301 || code == 302 || code == 303 || code == 307; }

}  // namespace

int FetchUrl(struct soap* soap, const std::string& address, std::string& body) {
    if (!soap) return SOAP_EOM;
    struct RestoreModes {
        struct soap* soap;
        soap_mode input, output;
        ~RestoreModes() {
            soap->imode = input;
            soap->omode = output;
        }
    } restore{soap, soap->imode, soap->omode};
    soap_set_omode(soap, SOAP_IO_KEEPALIVE);

    std::string url = address;
    // The status of the last redirection: what is still pending when the rounds run out.
    int code = SOAP_OK;
    for (int round = 0; round < 10; ++round) {
        soap_begin(soap);
        if (soap_connect_command(soap, SOAP_GET, url.c_str(), nullptr)) return soap->error;
        code = soap_begin_recv(soap);
        if (!IsRedirection(code)) {
            if (code) return code;
            for (soap_wchar c = soap_getchar(soap); c != static_cast<soap_wchar>(EOF); c = soap_getchar(soap))
                body.push_back(static_cast<char>(c));
            return soap_end_recv(soap);
        }
        // The transport's status callback, or the Location of the status, has put the next address
        // into the endpoint.
        url = soap->endpoint;
        soap->error = SOAP_OK;
        if (soap_end_recv(soap)) return soap->error;
        if (!soap->keep_alive) soap_closesock(soap);
    }
    return code;
}

}  // namespace client
