#pragma once
// Replacing a whole file safely: the new content goes to a temporary file in the same folder,
// is flushed to disk and renamed over the old file, so a crash or a full disk never leaves half
// a file and a failed save leaves the old file as it was.

#include <string>
#include <string_view>

namespace vantrel::platform {

// True on success. On failure the old file is untouched and Error (if given) says why.
bool WriteFileAtomically(const std::string& Path, std::string_view Content,
                         std::string* Error = nullptr);

// Reads a whole file; false if it cannot be opened or read.
bool ReadWholeFile(const std::string& Path, std::string& Content);

} // namespace vantrel::platform
