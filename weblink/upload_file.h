// The pieces of an upload that depend only on the path and the file's bytes.
#pragma once

#include <cstdint>
#include <string>

namespace weblink {

// A file of this size or larger is refused before it is read.
constexpr std::uint64_t kUploadSizeLimit = 1024000;

// Removes a leading double quote and, only then, the last remaining one.
std::string CleanPath(const std::string& path);
// The text after the last "." of the path wherever it stands; the whole path when there is none.
std::string FileType(const std::string& path);
// Text-mode reading of the stream library: CR LF becomes LF and a 0x1A byte ends the content.
std::string TextModeContent(const std::string& bytes);
// What is sent of a file: its text-mode content. A file that starts with a UTF-16 byte-order mark
// is first turned into UTF-8 (with its mark): its zero bytes would otherwise end the text that goes
// on the wire after the first character.
std::string UploadContent(const std::string& bytes);

}  // namespace weblink
