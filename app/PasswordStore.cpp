#include "app/PasswordStore.h"

#include "app/ConfigFolder.h"
#include "fileio/Descriptor.h"
#include "fileio/OwnLinks.h"
#include "fileio/WholeFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnos {

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct TKeyHolder {
    TKey Key{};
    ~TKeyHolder() { sodium_memzero(Key.data(), Key.size()); }
};

void InitSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("The cryptographic library cannot be initialised");
}

bool ReadAll(int Fd, unsigned char* Buffer, std::size_t Size) {
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::read(Fd, Buffer + Done, Size - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Done += static_cast<std::size_t>(N);
    }
    return true;
}

enum class TKeyState { Read, Missing, Refused };

std::string CannotOpen(int Error, const std::string& RefusedLink = {}) {
    fileio::TWholeFileResult Result;
    Result.Error = Error;
    Result.RefusedLink = RefusedLink;
    return "cannot be opened: " + Result.Reason();
}

// Reads the key. Only a regular file of this user that no one else may access, holding exactly
// one key, is used; Why then tells what is wrong with the file. The name is walked as every
// file's is (the user's own links followed, another user's refused), and the file is opened
// without waiting, so a FIFO in its place cannot hang the program.
TKeyState ReadKey(const std::string& KeyFile, TKey& Key, std::string& Why) {
    fileio::TFolderWalk Walk;
    if (const int Error = fileio::WalkToFolder(KeyFile, fileio::TFolders::Existing, Walk);
        Error != 0) {
        if (Error == ENOENT)
            return TKeyState::Missing;
        Why = CannotOpen(Error, Walk.RefusedLink);
        return TKeyState::Refused;
    }
    const fileio::TDescriptor Fd(::openat(Walk.Folder.Get(), Walk.BaseName.c_str(),
                                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!Fd.Valid()) {
        if (errno == ENOENT)
            return TKeyState::Missing;
        // ELOOP: a link put in place after the walk.
        Why = errno == ELOOP ? "is a symbolic link" : CannotOpen(errno);
        return TKeyState::Refused;
    }
    struct stat St {};
    if (::fstat(Fd.Get(), &St) != 0)
        Why = std::string("cannot be examined: ") + std::strerror(errno);
    else if (!S_ISREG(St.st_mode))
        Why = "is no regular file";
    else if (St.st_uid != ::geteuid())
        Why = "belongs to another user";
    // A key that others could read may be known to them: it protects nothing any more.
    else if ((St.st_mode & 077) != 0)
        Why = "can be accessed by other users";
    else if (St.st_size != static_cast<off_t>(Key.size()) ||
             !ReadAll(Fd.Get(), Key.data(), Key.size()))
        Why = "is damaged";
    return Why.empty() ? TKeyState::Read : TKeyState::Refused;
}

// Makes a new key file by the whole-file rule, its folders too. A new key is linked into place,
// never over an existing one, so two starts never make two keys: when another process won the
// race its key is used. Replace: the regular file in place cannot be used and is replaced.
void CreateKey(const std::string& KeyFile, TKey& Key, bool Replace) {
    randombytes_buf(Key.data(), Key.size());
    const fileio::TWholeFileResult Result = fileio::TryCreateNewFile(
        KeyFile, {reinterpret_cast<const char*>(Key.data()), Key.size()}, 0600,
        Replace ? fileio::TNewFile::Replace : fileio::TNewFile::Exclusive, fileio::TFolders::Make);
    if (!Result.Failed())
        return;
    std::string Why;
    if (!Replace && Result.Error == EEXIST && ReadKey(KeyFile, Key, Why) == TKeyState::Read)
        return;
    throw std::runtime_error("Cannot create key file \"" + KeyFile + "\": " + Result.Reason());
}

std::optional<std::vector<unsigned char>> FromBase64(const std::string& Text) {
    if (Text.empty())
        return std::nullopt;
    std::vector<unsigned char> Bytes(Text.size());
    std::size_t Length = 0;
    if (sodium_base642bin(Bytes.data(), Bytes.size(), Text.data(), Text.size(), nullptr, &Length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    Bytes.resize(Length);
    return Bytes;
}

std::string ToBase64(const std::vector<unsigned char>& Bytes) {
    std::string Text(sodium_base64_ENCODED_LEN(Bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(Text.data(), Text.size(), Bytes.data(), Bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    Text.resize(std::strlen(Text.c_str()));
    return Text;
}

} // namespace

TPasswordStore::TPasswordStore(std::string KeyFile) : FKeyFile(std::move(KeyFile)) {}

std::string TPasswordStore::DefaultKeyFile() {
    return ConfigFile("Varnostelica.key");
}

bool TPasswordStore::IsProtected(const std::string& Value) {
    return Value.rfind(Prefix, 0) == 0;
}

std::string TPasswordStore::Protect(const std::string& Password) const {
    if (Password.empty())
        return {};
    InitSodium();
    TKeyHolder Holder;
    std::string Why;
    const TKeyState State = ReadKey(FKeyFile, Holder.Key, Why);
    if (State != TKeyState::Read)
        CreateKey(FKeyFile, Holder.Key, State == TKeyState::Refused);
    // nonce, then the sealed text with its authentication tag
    std::vector<unsigned char> Sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      Password.size());
    unsigned char* Nonce = Sealed.data();
    randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(Sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(Password.data()), Password.size(),
                          Nonce, Holder.Key.data());
    return std::string(Prefix) + ToBase64(Sealed);
}

std::string TPasswordStore::Unprotect(const std::string& Value, std::string* Notice) const {
    if (!IsProtected(Value))
        return Value;
    if (sodium_init() < 0)
        return {};
    const auto Sealed = FromBase64(Value.substr(std::strlen(Prefix)));
    if (!Sealed || Sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return {};
    TKeyHolder Holder;
    std::string Why;
    if (const TKeyState State = ReadKey(FKeyFile, Holder.Key, Why); State != TKeyState::Read) {
        if (Notice)
            *Notice = "The stored password is not used: its key file \"" + FKeyFile + "\" " +
                      (State == TKeyState::Missing ? std::string("is missing") : Why) + ".";
        return {};
    }
    const std::size_t CipherSize = Sealed->size() - crypto_secretbox_NONCEBYTES;
    std::string Plain(CipherSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Plain.data()),
                                   Sealed->data() + crypto_secretbox_NONCEBYTES, CipherSize,
                                   Sealed->data(), Holder.Key.data()) != 0)
        return {};
    return Plain;
}

} // namespace varnos
