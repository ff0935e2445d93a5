// Keeps the encryption password protected for the current user in the settings file: the text
// is sealed with a secret key that only this user can read (a key file of mode 0600 in the
// configuration folder). A sealed value starts with a prefix that plain hexadecimal text can
// never have, so older files that hold the password as hexadecimal digits keep working.
#pragma once

#include <string>

namespace varnos {

class TPasswordStore {
public:
    // Marks a sealed value; ':' and 'p' are no hexadecimal digits.
    static constexpr const char* Prefix = "protected:";

    // KeyFile: the per-user key file; created with mode 0600 the first time a value is sealed.
    explicit TPasswordStore(std::string KeyFile);

    // The key file beside the settings: <configuration folder>/Varnostelica.key.
    static std::string DefaultKeyFile();

    // Seals Password with the user's key (creating the key file when it is missing, never over
    // a key that appeared meanwhile, and replacing a regular file that cannot be used, see
    // Unprotect; anything else at the name is left alone). The key file is reached as every
    // file is: through the user's own links, never through another user's. An empty password
    // gives the empty value. Raises std::runtime_error when the key cannot be made.
    std::string Protect(const std::string& Password) const;

    // A sealed value is opened with the user's key; one that cannot be opened (no key file,
    // another user's key, damaged text) gives the empty text. Any other value is returned
    // unchanged, so a plain hexadecimal password is still read. The key file is used only when
    // it is a regular file of this user that group and others cannot access (mode 0600):
    // others may know any other key. When the key file is missing or refused, Notice (if
    // given) gets a sentence that says so.
    std::string Unprotect(const std::string& Value, std::string* Notice = nullptr) const;

    static bool IsProtected(const std::string& Value);

private:
    std::string FKeyFile;
};

} // namespace varnos
