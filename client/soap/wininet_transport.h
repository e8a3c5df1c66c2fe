// The SOAP context's transport over WinINet: every request of the export helper, SOAP or plain,
// goes through the system's Internet layer, its proxy settings and its cookie store — the store that
// the shared session's cookies are applied to.
#pragma once

struct soap;

namespace client {

// Registers the transport on the context; gives the toolkit's error code (0 on success).
int RegisterWinInetTransport(struct soap* soap);

// For tests: how many times the transport showed the Internet error dialog on this context.
int WinInetErrorDialogsShown(struct soap* soap);

}  // namespace client
