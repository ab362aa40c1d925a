#pragma once
// Reading secrets (passwords, password hashes) from files without being fooled: only a regular
// file is read, found without blocking on a FIFO or a device, and a file of the data folder that
// others may read is refused. systemd's credentials come first when the service was given one.

#include <optional>
#include <string>

namespace vantrel::platform {

// The first line of a regular file; with OwnerOnly, one that no one but its owner may read or
// write. What names the file in Error, which never holds the secret.
std::optional<std::string> ReadPasswordFile(const std::string& Path, bool OwnerOnly,
                                            const std::string& What, std::string& Error);
// Whether Path names a regular file, found without blocking on a FIFO or a device; Error says
// what it is instead.
[[nodiscard]] bool IsRegularFile(const std::string& Path, const std::string& What,
                                 std::string& Error);
// The first line of the credential Name in systemd's credentials folder Directory
// ($CREDENTIALS_DIRECTORY, may be null or empty): "" when there is none or it is empty (a unit's
// default when the administrator set none), nothing with Error when it cannot be read. systemd
// gives a credential to its service alone, so its mode is not checked.
std::optional<std::string> ReadCredential(const char* Directory, const std::string& Name,
                                          const std::string& What, std::string& Error);

} // namespace vantrel::platform
