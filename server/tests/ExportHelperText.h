// The export helper's string output, shared by the tests and the benchmark that play it.
#pragma once

#include <string>

namespace refloom::test {

// "&<>" escaped, CR and LF as character references, every byte >= 0x80 written
// as the UTF-8 of its Latin-1 character.
std::string exportHelperText(const std::string &bytes);

}  // namespace refloom::test
