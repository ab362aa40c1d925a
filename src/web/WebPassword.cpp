#include "web/WebPassword.h"

#include "platform/AtomicFile.h"
#include "platform/SecretFile.h"

#include <crypt.h>
#include <sys/stat.h>

#include <memory>

namespace vantrel::web {

std::string HashPassword(const std::string& Password, std::string& Error) {
    char Salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // Without given random bytes the library takes them from the kernel itself.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, Salt, sizeof Salt)) {
        Error = "no salt for the password hash can be made";
        return {};
    }
    auto Data = std::make_unique<crypt_data>();
    const char* Hash = crypt_r(Password.c_str(), Salt, Data.get());
    if (!Hash || Hash[0] == '*') {
        Error = "the password cannot be hashed";
        return {};
    }
    return Hash;
}

bool SameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size())
        return false;
    unsigned char Diff = 0;
    for (std::size_t I = 0; I < A.size(); ++I)
        Diff |= static_cast<unsigned char>(A[I] ^ B[I]);
    return Diff == 0;
}

bool CheckPassword(const std::string& Password, const std::string& Hash) {
    if (!IsPasswordHash(Hash))
        return false;
    auto Data = std::make_unique<crypt_data>();
    const char* Computed = crypt_r(Password.c_str(), Hash.c_str(), Data.get());
    return Computed && Computed[0] != '*' && SameText(Computed, Hash);
}

bool IsPasswordHash(const std::string& Text) {
    return (Text.rfind("$y$", 0) == 0 || Text.rfind("$6$", 0) == 0) && Text.size() > 20 &&
           Text.find_first_of(" \t\r\n") == std::string::npos;
}

std::optional<std::string> ReadPasswordHash(const char* CredentialsDirectory,
                                            const std::string& DataDir, std::string& Error) {
    std::optional<std::string> Hash = platform::ReadCredential(
        CredentialsDirectory, PasswordCredential, "web password credential", Error);
    if (!Hash)
        return std::nullopt;
    std::string Where = "web password credential";
    if (Hash->empty()) {
        const std::string Path = DataDir + "/" + PasswordFileName;
        struct stat St {};
        if (lstat(Path.c_str(), &St) != 0)
            return std::string();
        Where = "web password file " + Path;
        Hash = platform::ReadPasswordFile(Path, true, "web password file", Error);
        if (!Hash)
            return std::nullopt;
    }
    if (!IsPasswordHash(*Hash)) {
        Error = Where + " holds no password hash: set the password with vantrel-cli web-password";
        return std::nullopt;
    }
    return Hash;
}

bool WritePasswordHash(const std::string& DataDir, const std::string& Hash, std::string& Error) {
    return platform::WriteFileAtomically(DataDir + "/" + PasswordFileName, Hash + "\n", &Error,
                                         0600);
}

} // namespace vantrel::web
