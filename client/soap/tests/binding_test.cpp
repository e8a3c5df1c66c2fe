// The generated binding against canned replies: a context whose transport callbacks record what the
// toolkit writes and hand back a fixed answer, so the wire contract is checked without a network.
#include "client/soap/fault.h"
#include "client/soap/fetch_url.h"
#include "client/soap/wire_text.h"
#include "soappqserverSoapBindingProxy.h"

#include <gtest/gtest.h>

namespace {

// Transport record for one call: what the toolkit wrote, the SOAPAction header it sent, the canned
// reply and how many reply bytes have been handed out so far.
struct Wire {
    std::string request;
    std::string soapAction;
    std::string reply;
    size_t replied = 0;
};

// The context's user pointer carries the Wire, so the capture-less callbacks, stored as plain
// function pointers, can reach it.
Wire* WireOf(struct soap* soap) { return static_cast<Wire*>(soap->user); }

void UseCannedTransport(struct soap* soap, Wire* wire) {
    soap->user = wire;
    // A fixed socket value that is not invalid lets the connect go ahead with no real socket
    // behind it.
    soap->fopen = [](struct soap*, const char*, const char*, int) -> SOAP_SOCKET { return 1; };
    soap->fposthdr = [](struct soap* s, const char* key, const char* value) -> int {
        // Only SOAPAction is kept, as the value the toolkit passes, quotes included.
        if (key && value && !soap_tag_cmp(key, "SOAPAction")) WireOf(s)->soapAction = value;
        return SOAP_OK;
    };
    soap->fsend = [](struct soap* s, const char* data, size_t n) -> int {
        WireOf(s)->request.append(data, n);
        return SOAP_OK;
    };
    // Hands out the reply in chunks of at most n bytes from offset replied. Once the reply is used
    // up it returns 0, which ends the input.
    soap->frecv = [](struct soap* s, char* buffer, size_t n) -> size_t {
        Wire* w = WireOf(s);
        const size_t take = std::min(n, w->reply.size() - w->replied);
        w->reply.copy(buffer, take, w->replied);
        w->replied += take;
        return take;
    };
    soap->fclose = [](struct soap*) -> int { return SOAP_OK; };
    soap->fpoll = [](struct soap*) -> int { return SOAP_EOF; };
}

// Wraps a body in a SOAP 1.1 envelope with the service namespace bound to ns1. The default prefix
// soap differs from the toolkit's SOAP-ENV, and the fault test relies on that.
std::string Envelope(const std::string& body, const std::string& envPrefix = "soap") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + envPrefix + ":Envelope xmlns:" + envPrefix +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"urn:refloomweb/soapservices/pqserver\"><" +
           envPrefix + ":Body>" + body + "</" + envPrefix + ":Body></" + envPrefix + ":Envelope>";
}

class Binding : public testing::Test {
protected:
    // Starts each call from a fresh Wire and reinstalls the callbacks, so the per-case loop in
    // ArrayParametersAreStringChildren can reuse the fixture. The endpoint is a test address that
    // the canned transport never contacts.
    void Reply(const std::string& body) {
        m_wire = Wire{};
        m_wire.reply = body;
        UseCannedTransport(m_proxy.soap, &m_wire);
        m_proxy.soap_endpoint_url = "http://library.test/pqserver";
    }
    pqserverSoapBinding m_proxy;
    Wire m_wire;
};

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

TEST_F(Binding, ApplicationUrlSendsAnEmptyElementAndReadsTheResult) {
    Reply(Envelope("<ns1:ApplicationUrlResponse><ApplicationUrlResult>http://library.test/app</ApplicationUrlResult>"
                   "</ns1:ApplicationUrlResponse>"));
    std::string url;
    ASSERT_EQ(m_proxy.ns1__ApplicationUrl(url), SOAP_OK);
    EXPECT_EQ(url, "http://library.test/app");
    EXPECT_EQ(m_wire.soapAction, "\"urn:refloomweb/soapservices/pqserver#ApplicationUrl\"");
    // The empty request element may be written open-and-close or self-closed, and both forms are
    // accepted.
    EXPECT_TRUE(Contains(m_wire.request, "<ns1:ApplicationUrl></ns1:ApplicationUrl>") ||
                Contains(m_wire.request, "<ns1:ApplicationUrl/>"))
        << m_wire.request;
}

TEST_F(Binding, EnvelopeDeclaresTheNamespacesAndTheEncoding) {
    Reply(Envelope("<ns1:DirectImportResponse><DirectImportResult>3</DirectImportResult></ns1:DirectImportResponse>"));
    int count = 0;
    // The binding takes request strings as literal XML, so they go through EscapeWireText first.
    ASSERT_EQ(m_proxy.ns1__DirectImport(client::EscapeWireText("4.0"), client::EscapeWireText("ris"),
                                        client::EscapeWireText("a & b\n\xE9"), 7, count),
              SOAP_OK);
    EXPECT_EQ(count, 3);
    const std::string& r = m_wire.request;
    for (const char* declaration :
         {"xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"",
          "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"",
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"", "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"",
          "xmlns:ns1=\"urn:refloomweb/soapservices/pqserver\"",
          "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"})
        EXPECT_TRUE(Contains(r, declaration)) << declaration;
    // Expected escapes: & becomes &amp;, the line feed becomes &#xA;, and byte 0xE9 becomes its
    // two UTF-8 bytes. The int length is written plainly.
    EXPECT_TRUE(Contains(r, "<ns1:DirectImport><version>4.0</version><mimeType>ris</mimeType>"
                            "<data>a &amp; b&#xA;\xC3\xA9</data><length>7</length></ns1:DirectImport>"))
        << r;
    EXPECT_FALSE(Contains(r, "xsi:type")) << r;
    EXPECT_EQ(m_wire.soapAction, "\"urn:refloomweb/soapservices/pqserver#DirectImport\"");
}

TEST_F(Binding, ArrayParametersAreStringChildren) {
    const struct {
        std::vector<std::string> items;
        std::vector<std::string> expected;  // one of these forms
    } cases[] = {
        {{"help", "toolbar"}, {"<parameters><string>help</string><string>toolbar</string></parameters>"}},
        {{}, {"<parameters></parameters>", "<parameters/>"}},
    };
    for (const auto& c : cases) {
        Reply(Envelope("<ns1:HelpUrlResponse><HelpUrlResult>http://h/help</HelpUrlResult></ns1:HelpUrlResponse>"));
        ns1__ArrayOfString parameters;
        parameters.soap = m_proxy.soap;
        parameters.string = c.items;
        ns1__HelpUrlResponse result;
        ASSERT_EQ(m_proxy.ns1__HelpUrl(&parameters, result), SOAP_OK);
        EXPECT_EQ(result.HelpUrlResult, "http://h/help");
        bool found = false;
        // Passes if the request holds any one of the accepted forms, since an empty array may be
        // written either way.
        for (const std::string& form : c.expected) found = found || Contains(m_wire.request, form);
        EXPECT_TRUE(found) << m_wire.request;
        EXPECT_FALSE(Contains(m_wire.request, "arrayType")) << m_wire.request;
    }
}

TEST_F(Binding, ArrayResultsAreReadInOrder) {
    Reply(Envelope("<ns1:CaptureCitationsResponse><CaptureCitationsResult><string>1</string><string>2</string>"
                   "<string>cap-9</string></CaptureCitationsResult></ns1:CaptureCitationsResponse>"));
    ns1__CaptureCitationsResponse result;
    // Plain literals suffice here, since none of them needs escaping.
    ASSERT_EQ(m_proxy.ns1__CaptureCitations("4.0", "http://p", "<html/>", "t", "", result), SOAP_OK);
    ASSERT_NE(result.CaptureCitationsResult, nullptr);
    EXPECT_EQ(result.CaptureCitationsResult->string, (std::vector<std::string>{"1", "2", "cap-9"}));
}

TEST_F(Binding, FaultCodeIsRewrittenToTheToolkitPrefix) {
    Reply(Envelope("<soap:Fault><faultcode>soap:Server.Authorization.InvalidSession</faultcode>"
                   "<faultstring>Your session has expired.\\nPlease sign in.</faultstring></soap:Fault>"));
    int count = 0;
    // A fault body makes the call return SOAP_FAULT. FaultCode then gives the code under the
    // toolkit's SOAP-ENV prefix, although the reply used soap.
    EXPECT_EQ(m_proxy.ns1__DirectImport("4.0", "ris", "x", 1, count), SOAP_FAULT);
    EXPECT_EQ(client::FaultCode(m_proxy.soap), client::kInvalidSessionFaultCode);
    // The faultstring holds a backslash-n pair, which formatFaultString turns into a line break.
    EXPECT_EQ(client::formatFaultString(client::FaultString(m_proxy.soap)),
              "Your session has expired.\nPlease sign in.");
}

TEST_F(Binding, NoContextGivesOutOfMemory) {
    pqserverSoapBinding proxy;
    // The context is freed and set to null, so the call runs with no context at all.
    soap_free(proxy.soap);
    proxy.soap = nullptr;
    std::string url;
    EXPECT_EQ(proxy.ns1__ApplicationUrl(url), 20);
}

TEST(WireText, LatinOneBytesWithLineEndsAsReferences) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
        {"\r\n", "&#xD;&#xA;"},
        {"\t\x01\x1F", "\t\x01\x1F"},
        {"\xE9", "\xC3\xA9"},
        {"\xC3\xA9", "\xC3\x83\xC2\xA9"},  // UTF-8 text arrives encoded twice
        {"\x80\x9F\xFF", "\xC2\x80\xC2\x9F\xC3\xBF"},
        {"", ""},
    };
    // Each byte is taken as its Latin-1 character and written as UTF-8, so bytes 0x80-0xFF become
    // two bytes and UTF-8 input is encoded a second time. CR and LF become references, while tab
    // and other controls pass unchanged.
    for (const auto& c : cases) EXPECT_EQ(client::EscapeWireText(c.in), c.out);
}

TEST(FaultText, OnlyTheFirstBackslashNAfterTheStartBreaksTheLine) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"one\\ntwo\\nthree", "one\ntwo\\nthree"},
        {"\\nlead", "\\nlead"},
        {"\\nlead\\nmore", "\\nlead\\nmore"},
        {"plain", "plain"},
        {"", ""},
    };
    // Only the first pair is replaced, and a pair at position 0 blocks any replacement because
    // find stops there, so "\\nlead\\nmore" stays as it is.
    for (const auto& c : cases) EXPECT_EQ(client::formatFaultString(c.in), c.out) << c.in;
}

namespace {

// A server that answers each new connection with the next canned reply, the last one for ever after.
struct Replies {
    // Canned replies by connection. current is the reply being served, replied is its read offset,
    // and opened counts the connections so far.
    std::vector<std::string> replies;
    std::string current;
    size_t replied = 0;
    int opened = 0;
};

Replies* RepliesOf(struct soap* soap) { return static_cast<Replies*>(soap->user); }

void UseRepliesPerConnection(struct soap* soap, Replies* replies) {
    soap->user = replies;
    soap->fopen = [](struct soap* s, const char*, const char*, int) -> SOAP_SOCKET {
        Replies* r = RepliesOf(s);
        // Picks the reply at index opened, clamped to the last one: with three replies, the fifth
        // connection gets the third. replies must not be empty, or size() - 1 would wrap.
        r->current = r->replies[std::min(static_cast<size_t>(r->opened), r->replies.size() - 1)];
        r->replied = 0;
        ++r->opened;
        return 1;
    };
    // Headers and request bytes are dropped, since only the connection count and the replies
    // matter here.
    soap->fposthdr = [](struct soap*, const char*, const char*) -> int { return SOAP_OK; };
    soap->fsend = [](struct soap*, const char*, size_t) -> int { return SOAP_OK; };
    soap->frecv = [](struct soap* s, char* buffer, size_t n) -> size_t {
        Replies* r = RepliesOf(s);
        const size_t take = std::min(n, r->current.size() - r->replied);
        r->current.copy(buffer, take, r->replied);
        r->replied += take;
        return take;
    };
    soap->fclose = [](struct soap*) -> int { return SOAP_OK; };
    soap->fpoll = [](struct soap*) -> int { return SOAP_EOF; };
}

std::string Redirection(int status, const std::string& location) {
    // Content-Length 0 ends each redirection's body at once, leaving only its Location to go on.
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace

TEST(FetchUrl, FollowsRedirectionsTenRoundsAtMostAndReportsOneStillPending) {
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n<html>ok</html>";
    const struct {
        const char* name;
        std::vector<std::string> replies;
        int code;
        int connections;
        std::string body;
    } cases[] = {
        {"page_at_once", {page}, SOAP_OK, 1, "<html>ok</html>"},
        {"page_after_two_redirections",
         {Redirection(302, "http://library.test/b"), Redirection(307, "http://library.test/c"), page}, SOAP_OK, 3,
         "<html>ok</html>"},
        {"page_after_nine_redirections",
         {Redirection(301, "http://library.test/1"), Redirection(301, "http://library.test/2"),
          Redirection(301, "http://library.test/3"), Redirection(301, "http://library.test/4"),
          Redirection(301, "http://library.test/5"), Redirection(301, "http://library.test/6"),
          Redirection(301, "http://library.test/7"), Redirection(301, "http://library.test/8"),
          Redirection(301, "http://library.test/9"), page},
         SOAP_OK, 10, "<html>ok</html>"},
        // A loop of redirections is no success: the pending status comes back.
        {"endless_redirections", {Redirection(302, "http://library.test/again")}, 302, 10, ""},
        {"endless_see_other", {Redirection(303, "http://library.test/again")}, 303, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh proxy per case gives each case its own context and its own connection count.
        pqserverSoapBinding proxy;
        Replies replies;
        replies.replies = c.replies;
        UseRepliesPerConnection(proxy.soap, &replies);
        std::string body;
        // Each round opens one connection. Nine redirections and the page take 10, while an
        // endless loop stops after round 10 and returns its pending status with an empty body.
        EXPECT_EQ(client::FetchUrl(proxy.soap, "http://library.test/app?func=slogin&", body), c.code);
        EXPECT_EQ(replies.opened, c.connections);
        EXPECT_EQ(body, c.body);
    }
}
