// DirectImport throughput on loopback: a 1,023,999-byte RIS file (the largest
// the export helper sends) uploaded again and again in the export helper's
// envelope form, through a signed-in session.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../tests/ExportHelperText.h"
#include "LibraryServer.h"
#include "Password.h"
#include "Soap.h"

namespace {

// Whole records are appended until the size is reached, and the last one is then cut off at the
// exact byte count.
std::string makeRisFile(size_t size) {
  std::string out;
  int n = 0;
  while (out.size() < size) {
    out += "TY  - JOUR\nTI  - Benchmark record " + std::to_string(++n) +
           " on the throughput of reference uploads\nAU  - Example, Ann\nAU  - Sample, Bo\nPY  - 2021\n"
           "JO  - Journal of Measured Things\nVL  - 12\nIS  - 3\nSP  - 100\nEP  - 110\n"
           "AB  - An abstract long enough to look like a real one, with a few words about nothing much.\n"
           "ER  - \n\n";
  }
  out.resize(size);
  return out;
}

} // namespace

int main(int argc, char **argv) {
  // The first argument gives the number of rounds, 20 by default; with atoi, text that is not a
  // number gives 0 rounds.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  char dirTemplate[] = "/tmp/refloom-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in the array itself, so dirTemplate then names the created
  // directory.
  if (!mkdtemp(dirTemplate)) return 1;

  refloom::ServerOptions options;
  options.dataDir = dirTemplate;
  refloom::LibraryServer server(options);
  // Port 0 lets the system pick a free port; bind gives back the one it chose.
  const int port = server.bind("127.0.0.1", 0);
  // The server runs on its own thread while this thread acts as the client; stop and join at the
  // end shut it down.
  std::thread listener([&server] { server.run(); });
  server.store().setUser("bench@example.org", refloom::hashPassword("secret"));

  httplib::Client client("127.0.0.1", port);
  // The user name is percent-encoded, with "@" as %40 and "." as %2E.
  auto login = client.Get("/app?func=slogin&username=bench%40example%2Eorg&password=secret&");
  std::string sid;
  for (const auto &h : login->headers)
    if (h.first == "Set-Cookie" && h.second.rfind("SID=", 0) == 0) sid = h.second.substr(4, h.second.find(';') - 4);

  const std::string file = makeRisFile(1023999);
  const std::string envelope =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
      refloom::kEnvelopeNs + "\" xmlns:ns1=\"" + refloom::kExportHelperNs +
      "\"><SOAP-ENV:Body><ns1:DirectImport><version>4.0</version><mimeType>ris</mimeType><data>" +
      refloom::test::exportHelperText(file) + "</data><length>" + std::to_string(file.size()) +
      "</length></ns1:DirectImport></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // The same SOAPAction and session cookie go with every upload, so each round runs as the
  // signed-in user.
  httplib::Headers headers{{"SOAPAction", "\"urn:refloomweb/soapservices/pqserver#DirectImport\""},
                           {"Cookie", "SID=" + sid}};

  std::string lastAnswer;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto res = client.Post("/pqserver", headers, envelope, "text/xml; charset=utf-8");
    // A missing answer or any status other than 200 ends the run with exit code 1.
    if (!res || res->status != 200) {
      std::fprintf(stderr, "request %d failed\n", i);
      return 1;
    }
    lastAnswer = res->body;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The reference count is the text after the 20-character "<DirectImportResult>" up to the next
  // "<", or "?" when the tag is missing.
  const size_t at = lastAnswer.find("<DirectImportResult>");
  std::printf("DirectImport of a %zu-byte RIS file (%zu-byte request): %d requests in %.2f s, %.2f requests/s, "
              "%.1f MB/s of file content; %s references per request\n",
              file.size(), envelope.size(), rounds, seconds, rounds / seconds,
              rounds * file.size() / seconds / 1e6,
              at == std::string::npos ? "?" : lastAnswer.substr(at + 20, lastAnswer.find('<', at + 20) - at - 20).c_str());
  server.stop();
  listener.join();
  // The exit code also reports whether removing the data directory worked.
  std::string cleanup = std::string("rm -rf ") + dirTemplate;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
