#include "fileio/OwnLinks.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

namespace {

// As many links as the kernel follows for one name.
constexpr int kMaxLinks = 40;

// Puts the parts of Path on Parts so that the first part is taken first (from the back).
void PushParts(const std::string& Path, std::vector<std::string>& Parts) {
    std::vector<std::string> Forward;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        const std::size_t Slash = Path.find('/', Start);
        const std::size_t End = Slash == std::string::npos ? Path.size() : Slash;
        if (End > Start) {
            Forward.emplace_back(Path, Start, End - Start);
        }
        Start = End + 1;
    }
    Parts.insert(Parts.end(), Forward.rbegin(), Forward.rend());
}

bool OnlyDots(const std::vector<std::string>& Parts) {
    for (const std::string& Part : Parts) {
        if (Part != ".") {
            return false;
        }
    }
    return true;
}

int ReadLink(const std::string& Link, std::string& Target) {
    Target.assign(PATH_MAX, '\0');
    const ssize_t N = ::readlink(Link.c_str(), Target.data(), Target.size());
    if (N < 0) {
        return errno;
    }
    if (static_cast<std::size_t>(N) >= Target.size()) {
        return ENAMETOOLONG;
    }
    Target.resize(static_cast<std::size_t>(N));
    return 0;
}

} // namespace

int FollowOwnLinks(const std::string& FileName, std::string& Real, std::string& RefusedLink) {
    if (FileName.empty()) {
        return ENOENT;
    }
    // Resolved holds no link and never ends in '/'; empty stands for the root.
    std::string Resolved;
    if (FileName.front() != '/') {
        std::string Folder(PATH_MAX, '\0');
        if (::getcwd(Folder.data(), Folder.size()) == nullptr) {
            return errno;
        }
        Resolved = Folder.c_str();
        if (Resolved == "/") {
            Resolved.clear();
        }
    }
    std::vector<std::string> Parts;
    PushParts(FileName, Parts);
    int Links = 0;
    while (!Parts.empty()) {
        const std::string Part = std::move(Parts.back());
        Parts.pop_back();
        if (Part == ".") {
            continue;
        }
        if (Part == "..") {
            Resolved.erase(std::min(Resolved.size(), Resolved.rfind('/')));
            continue;
        }
        std::string Next = Resolved + '/' + Part;
        struct stat Status {};
        if (::lstat(Next.c_str(), &Status) != 0) {
            if (errno == ENOENT && OnlyDots(Parts)) {
                Real = std::move(Next);
                return 0;
            }
            return errno;
        }
        if (!S_ISLNK(Status.st_mode)) {
            Resolved = std::move(Next);
            continue;
        }
        if (Status.st_uid != ::geteuid() && Status.st_uid != 0) {
            RefusedLink = std::move(Next);
            return EACCES;
        }
        if (++Links > kMaxLinks) {
            return ELOOP;
        }
        std::string Target;
        if (const int Error = ReadLink(Next, Target); Error != 0) {
            return Error;
        }
        if (!Target.empty() && Target.front() == '/') {
            Resolved.clear();
        }
        PushParts(Target, Parts);
    }
    Real = Resolved.empty() ? "/" : Resolved;
    return 0;
}

} // namespace fileio
