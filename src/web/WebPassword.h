#pragma once
// The dashboard's login password, kept only as a crypt(3) hash (yescrypt): in the file
// web-password of the data folder, which only its owner may read, or in systemd's credential of
// the same name, which comes first when it is not empty. The password itself is never stored,
// shown or logged.

#include <optional>
#include <string>

namespace vantrel::web {

// The file of the data folder and the name of systemd's credential.
inline constexpr const char* PasswordFileName = "web-password";
inline constexpr const char* PasswordCredential = "web-password";

// A yescrypt hash of Password with a fresh random salt; empty with Error when none can be made.
std::string HashPassword(const std::string& Password, std::string& Error);
// Whether Password gives Hash; the hashes are compared in constant time.
bool CheckPassword(const std::string& Password, const std::string& Hash);
// Whether Text is a hash this program checks (yescrypt or SHA-512 crypt).
bool IsPasswordHash(const std::string& Text);

// The hash the login checks: the credential's when CredentialsDirectory holds a non-empty one,
// else the data folder's file; "" when neither exists. Nothing, with Error, when the one found
// cannot be read, is not a regular file, may be read by others (the file) or holds no hash.
std::optional<std::string> ReadPasswordHash(const char* CredentialsDirectory,
                                            const std::string& DataDir, std::string& Error);
// Writes Hash into the data folder's file, readable by its owner only.
bool WritePasswordHash(const std::string& DataDir, const std::string& Hash, std::string& Error);

// Whether two texts are equal, in a time that depends on their lengths only.
bool SameText(const std::string& A, const std::string& B);

} // namespace vantrel::web
