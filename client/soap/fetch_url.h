// A plain request through the SOAP context's transport: the export helper opens its sign-in address
// this way, so that the web site's session cookies land in the same cookie store as its SOAP calls.
#pragma once

#include <string>

struct soap;

namespace client {

// Opens the address (the transport sends it as a POST with an empty body) and reads the body.
// Redirections that the Internet layer leaves alone are followed, at most 10 rounds, from the
// context's current endpoint. Gives the toolkit's error code, or a redirection status still
// pending after the last round; 0 on success. The context's input and output modes are restored.
int FetchUrl(struct soap* soap, const std::string& address, std::string& body);

}  // namespace client
