// The WinINet transport under the generated proxy, against the reference server: what goes over the
// wire, redirections that the Internet layer follows, and the codes of failures.
#include "tests/integration/harness.h"

#include "client/soap/fault.h"
#include "client/soap/fetch_url.h"
#include "client/soap/wininet_transport.h"
#include "soappqserverSoapBindingProxy.h"

#include <gtest/gtest.h>

using namespace it;

namespace {

class Transport : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ServerAddress().empty()) << "REFLOOM_SERVER_ADDRESS is not set: run through with_server.sh";
        ASSERT_EQ(client::RegisterWinInetTransport(m_proxy.soap), SOAP_OK);
    }
    void Point(const std::string& endpoint) {
        m_endpoint = endpoint;
        m_proxy.soap_endpoint_url = m_endpoint.c_str();
    }
    pqserverSoapBinding m_proxy;
    std::string m_endpoint;
};

}  // namespace

TEST_F(Transport, PostsWithTheToolkitsHeadersThroughTheInternetLayer) {
    Point(ServerAddress() + "pqserver");
    std::string url;
    ASSERT_EQ(m_proxy.ns1__ApplicationUrl(url), SOAP_OK);
    EXPECT_EQ(url, ServerAddress() + "app");
    EXPECT_EQ(LastRequestHeader("ApplicationUrl", "SOAPAction"),
              "\"urn:refloomweb/soapservices/pqserver#ApplicationUrl\"");
    EXPECT_EQ(LastRequestHeader("ApplicationUrl", "User-Agent"), "gSOAP");
    EXPECT_EQ(LastRequestHeader("ApplicationUrl", "Content-Type"), "text/xml; charset=utf-8");
    // A second call reuses the context and its connection.
    ASSERT_EQ(m_proxy.ns1__ApplicationUrl(url), SOAP_OK);
}

// Wine's Internet layer drops the body of a POST when it follows a 307, so the redirection is
// checked on the plain request, whose body is empty anyway.
TEST_F(Transport, FollowedRedirectionKeepsTheEndpointCurrent) {
    const std::string moved = ServerAddress() + "app?func=help&";
    QueueReply("old/app", 302, "text/plain", "moved", moved);
    std::string body;
    ASSERT_EQ(client::FetchUrl(m_proxy.soap, ServerAddress() + "old/app", body), SOAP_OK);
    EXPECT_EQ(std::string(m_proxy.soap->endpoint), moved);
    EXPECT_NE(body.find("<html"), std::string::npos) << body;
    // The context goes on with SOAP calls as before.
    Point(ServerAddress() + "pqserver");
    std::string url;
    EXPECT_EQ(m_proxy.ns1__ApplicationUrl(url), SOAP_OK);
}

TEST_F(Transport, PlainRequestsFailWithTheTransportCode) {
    std::string body;
    // What the export helper opens when ApplicationUrl failed: no address to send to.
    EXPECT_EQ(client::FetchUrl(m_proxy.soap, "?func=slogin&username=a&password=b&", body), 29);
    EXPECT_EQ(client::FetchUrl(m_proxy.soap, "http://127.0.0.1:1/app?func=slogin&", body), 29);
    EXPECT_TRUE(body.empty());
}

TEST_F(Transport, FailuresGiveTheirCodes) {
    const struct {
        const char* name;
        std::string endpoint;
        int code;
    } cases[] = {
        {"nothing_listens", "http://127.0.0.1:1/pqserver", 29},
        {"not_an_http_address", "?func=slogin&username=a&password=b&", 29},
        {"no_such_host", "http://no-such-host.invalid/pqserver", 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point(c.endpoint);
        std::string url = "sentinel";
        EXPECT_EQ(m_proxy.ns1__ApplicationUrl(url), c.code);
    }
    // The context is still usable afterwards.
    Point(ServerAddress() + "pqserver");
    std::string url;
    EXPECT_EQ(m_proxy.ns1__ApplicationUrl(url), SOAP_OK);
}

TEST_F(Transport, FaultComesBackWhateverTheStatus) {
    Point(ServerAddress() + "pqserver");
    int count = 0;
    // No session: the service answers with its invalid-session fault (HTTP 500).
    EXPECT_EQ(m_proxy.ns1__DirectImport("4.0", "ris", "TY  - JOUR&#xA;ER  - &#xA;", 20, count), SOAP_FAULT);
    EXPECT_EQ(client::FaultCode(m_proxy.soap), client::kInvalidSessionFaultCode);
    QueueReply("pqserver", 200, "text/xml",
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
               "<faultcode>soap:Client</faultcode><faultstring>Bad\\nrequest</faultstring></soap:Fault></soap:Body>"
               "</soap:Envelope>");
    EXPECT_EQ(m_proxy.ns1__DirectImport("4.0", "ris", "x", 1, count), SOAP_FAULT);
    EXPECT_EQ(client::formatFaultString(client::FaultString(m_proxy.soap)), "Bad\nrequest");
}
