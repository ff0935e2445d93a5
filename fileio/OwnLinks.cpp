#include "fileio/OwnLinks.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

namespace {

// As many links as the kernel follows for one name.
constexpr int kMaxLinks = 40;
// A folder made on the way and gone again before it could be walked into, so many times.
constexpr int kMakeAttempts = 16;

// Puts the parts of Path on Parts so that the first part is taken first (from the back). A name
// ending in '/' names a folder, as if it ended in "/.".
void PushParts(std::string_view Path, std::vector<std::string>& Parts) {
    std::vector<std::string> Forward;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        const std::size_t Slash = Path.find('/', Start);
        const std::size_t End = Slash == std::string_view::npos ? Path.size() : Slash;
        if (End > Start) {
            Forward.emplace_back(Path.substr(Start, End - Start));
        }
        Start = End + 1;
    }
    if (!Forward.empty() && Path.back() == '/') {
        Forward.emplace_back(".");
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

// The walked name as the user would write it, for messages.
std::string Join(const std::string& Folder, const std::string& Part) {
    std::string Joined = Folder;
    if (!Joined.empty() && Joined.back() != '/') {
        Joined += '/';
    }
    Joined += Part;
    return Joined;
}

std::string Parent(const std::string& Folder) {
    const std::size_t Slash = Folder.rfind('/');
    // Above the working folder (or one more step above it): one ".." more.
    if (Folder.empty() || Folder == ".." || Folder.ends_with("/..")) {
        return Join(Folder, "..");
    }
    if (Slash == std::string::npos) {
        return "";
    }
    return Slash == 0 ? "/" : Folder.substr(0, Slash);
}

// Reads the link that Link (an O_PATH descriptor of the link itself) is: the same link whose
// owner was checked, whatever happens to its name meanwhile.
int ReadLink(int Link, std::string& Target) {
    Target.assign(PATH_MAX, '\0');
    const ssize_t N = ::readlinkat(Link, "", Target.data(), Target.size());
    if (N < 0) {
        return errno;
    }
    if (static_cast<std::size_t>(N) >= Target.size()) {
        return ENAMETOOLONG;
    }
    Target.resize(static_cast<std::size_t>(N));
    return Target.empty() ? ENOENT : 0;
}

int OpenFolder(const char* Name, TDescriptor& Dir, int At = AT_FDCWD) {
    Dir.Reset(::openat(At, Name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return Dir.Valid() ? 0 : errno;
}

} // namespace

int WalkToFolder(const std::string& FileName, TFolders Folders, TFolderWalk& Walk) {
    if (FileName.empty()) {
        return ENOENT;
    }
    const bool Absolute = FileName.front() == '/';
    // From the working folder by its descriptor: its name may be longer than PATH_MAX.
    TDescriptor Dir;
    if (const int Error = OpenFolder(Absolute ? "/" : ".", Dir); Error != 0) {
        return Error;
    }
    std::string Shown = Absolute ? "/" : "";
    std::vector<std::string> Parts;
    PushParts(FileName, Parts);
    int Links = 0;
    int Makes = 0;
    while (!Parts.empty()) {
        std::string Part = std::move(Parts.back());
        Parts.pop_back();
        const bool Last = Parts.empty();
        if (Part == "." || Part == "..") {
            if (Part == "..") {
                TDescriptor Up;
                if (const int Error = OpenFolder("..", Up, Dir.Get()); Error != 0) {
                    return Error;
                }
                Dir = std::move(Up);
                Shown = Parent(Shown);
            }
            if (Last) {
                return EISDIR;
            }
            continue;
        }
        TDescriptor Node(::openat(Dir.Get(), Part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!Node.Valid()) {
            if (errno != ENOENT) {
                return errno;
            }
            if (Last) {
                Walk.Folder = std::move(Dir);
                Walk.BaseName = std::move(Part);
                return 0;
            }
            // "missing/." names no file to make.
            if (Folders == TFolders::Existing || OnlyDots(Parts) || ++Makes > kMakeAttempts) {
                return ENOENT;
            }
            if (::mkdirat(Dir.Get(), Part.c_str(), 0777) != 0 && errno != EEXIST) {
                return errno;
            }
            // Walked into like any folder: whatever stands there by then is checked.
            Parts.push_back(std::move(Part));
            continue;
        }
        struct stat Status {};
        if (::fstat(Node.Get(), &Status) != 0) {
            return errno;
        }
        if (S_ISLNK(Status.st_mode)) {
            if (Status.st_uid != ::geteuid() && Status.st_uid != 0) {
                Walk.RefusedLink = Join(Shown, Part);
                return EACCES;
            }
            if (++Links > kMaxLinks) {
                return ELOOP;
            }
            std::string Target;
            if (const int Error = ReadLink(Node.Get(), Target); Error != 0) {
                return Error;
            }
            if (Target.front() == '/') {
                if (const int Error = OpenFolder("/", Dir); Error != 0) {
                    return Error;
                }
                Shown.assign(1, '/');
            }
            PushParts(Target, Parts);
            continue;
        }
        if (Last) {
            Walk.Folder = std::move(Dir);
            Walk.BaseName = std::move(Part);
            return 0;
        }
        if (!S_ISDIR(Status.st_mode)) {
            return ENOTDIR;
        }
        Dir = std::move(Node);
        Shown = Join(Shown, Part);
        // The attempts are for one folder: a deep new path may need many folders made.
        Makes = 0;
    }
    // The name is the root, or a link to it.
    return EISDIR;
}

} // namespace fileio
