// The web application's pages. Plain HTML forms; every value that came from a
// user, a page or a file goes through htmlEscape.
#pragma once

#include <string>
#include <vector>

#include "Store.h"

namespace refloom::pages {

std::string signIn(const std::string &appUrl, const std::string &message);
std::string signInResult(const std::string &appUrl, bool ok, const std::string &email);
std::string signUp(const std::string &appUrl, const std::string &message);
std::string signUpDone(const std::string &appUrl, const std::string &email);
// A form for entering one citation by hand, prefilled from the page.
std::string newCitation(const std::string &appUrl, const std::string &charset, const std::string &title,
                        const std::string &url);
std::string captureEditor(const std::string &appUrl, const Capture &capture,
                          const std::vector<StoredReference> &refs, const std::string &message);
std::string library(const std::string &appUrl, const std::string &email, const std::vector<StoredReference> &refs,
                    const std::string &message);
std::string help(const std::string &appUrl);
std::string notFound(const std::string &appUrl, const std::string &what);
std::string checkPage();

} // namespace refloom::pages
