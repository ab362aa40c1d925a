#pragma once
// Reading and writing the program's files safely.
//
// Reading takes only a regular file of a sane size and never blocks: a FIFO, a device or a
// folder at the path is refused with a message instead of hanging or growing without end.
//
// Replacing a whole file: the new content goes to a temporary file in the same folder, is
// flushed to disk and renamed over the old file, so a crash or a full disk never leaves half a
// file and a failed save leaves the old file as it was. A symbolic link at the path is followed
// to its target (the link stays), and a path that holds something other than a regular file is
// refused rather than replaced.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::platform {

// Size limits per kind of file read whole.
inline constexpr size_t MaxSettingsFileSize = 16u << 20;
inline constexpr size_t MaxListFileSize = 64u << 20;
inline constexpr size_t MaxJournalFileSize = 64u << 20;
inline constexpr size_t MaxLanguageFileSize = 16u << 20;
inline constexpr size_t MaxNetworkFileSize = 16u << 20;

// True on success. On failure the old file is untouched and Error (if given) names the file and
// says why. The file keeps the permissions of the one it replaces, or gets Mode when one is given
// (a secret that only its owner may read).
[[nodiscard]] bool WriteFileAtomically(const std::string& Path, std::string_view Content,
                                       std::string* Error = nullptr, int Mode = -1);

// Reads a whole regular file of at most MaxSize bytes. False when the path is missing, not a
// regular file, too large or unreadable; then Error (if given) says why (without the file).
[[nodiscard]] bool ReadWholeFile(const std::string& Path, std::string& Content, size_t MaxSize,
                                 std::string* Error = nullptr);

// The path a write to Path lands on: symbolic links followed to their target, also to a target
// that does not exist yet. False (with the reason in Error) for a loop of links.
[[nodiscard]] bool ResolveWritePath(const std::string& Path, std::string& Target,
                                    std::string* Error = nullptr);

// Removes the temporary files that saves interrupted by a crash left in Folder (only this user's
// regular files, only the names the saving above makes). Returns how many were removed.
int RemoveInterruptedSaves(const std::string& Folder);

} // namespace vantrel::platform
