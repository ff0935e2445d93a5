// What a folder holds, entry by entry: type, mode, owner, group, a file's content and extended
// attributes, a link's target. Walked by descriptors, so a tree deeper than PATH_MAX is taken
// whole; removed the same way.
#pragma once

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace wholefiletest {

// One folder entry as the tests compare it. The defaulted == makes two snapshots equal only when
// every field of every entry matches.
struct TEntry {
    mode_t Mode = 0; // type and permission bits
    uid_t Owner = 0;
    gid_t Group = 0;
    std::string Data; // a file's content or a link's target
    std::map<std::string, std::string> Attributes;
    bool operator==(const TEntry&) const = default;
};
using TSnapshot = std::map<std::string, TEntry>;

// Gives the names in Dir except . and ..; a folder that cannot be read gives none.
inline std::vector<std::string> FolderEntries(int Dir) {
    std::vector<std::string> Names;
    // Reopens the folder so that closedir closes this copy and Dir stays open for the caller.
    const int Fd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* Stream = Fd < 0 ? nullptr : ::fdopendir(Fd);
    if (Stream == nullptr) {
        if (Fd >= 0)
            ::close(Fd);
        return Names;
    }
    while (const dirent* Item = ::readdir(Stream))
        if (std::string Name = Item->d_name; Name != "." && Name != "..")
            Names.push_back(std::move(Name));
    ::closedir(Stream);
    return Names;
}

inline std::map<std::string, std::string> AttributesOf(int Fd) {
    std::map<std::string, std::string> Result;
    char Names[4096];
    // Names come back as NUL-separated strings; a failure gives a negative Size and so no entries.
    const ssize_t Size = ::flistxattr(Fd, Names, sizeof Names);
    for (ssize_t Start = 0; Start < Size;) {
        const std::string Name = Names + Start;
        Start += static_cast<ssize_t>(Name.size()) + 1;
        char Value[4096];
        const ssize_t N = ::fgetxattr(Fd, Name.c_str(), Value, sizeof Value);
        // A value that fails to read into 4096 bytes is recorded as "?", so the attribute still
        // shows in a comparison.
        Result[Name] = N < 0 ? "?" : std::string(Value, static_cast<size_t>(N));
    }
    return Result;
}

inline std::string ReadFd(int Fd) {
    std::string Text;
    char Buffer[65536];
    ssize_t N;
    while ((N = ::read(Fd, Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, static_cast<size_t>(N));
    return Text;
}

// Keys are paths relative to the root, such as "a/b/file". Links are recorded, not followed, and
// folders are walked through their descriptors, so depth is not bounded by PATH_MAX. An entry that
// fails to open keeps only its stat fields.
inline void SnapshotAt(int Dir, const std::string& Prefix, TSnapshot& Result) {
    for (const std::string& Name : FolderEntries(Dir)) {
        struct stat Status {};
        if (::fstatat(Dir, Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        TEntry& Entry = Result[Prefix + Name];
        Entry = {Status.st_mode, Status.st_uid, Status.st_gid, {}, {}};
        if (S_ISLNK(Status.st_mode)) {
            char Target[4096];
            const ssize_t N = ::readlinkat(Dir, Name.c_str(), Target, sizeof Target);
            // readlinkat adds no terminator, so only N bytes are taken.
            Entry.Data.assign(Target, N < 0 ? 0 : static_cast<size_t>(N));
        } else if (S_ISREG(Status.st_mode) || S_ISDIR(Status.st_mode)) {
            const int Fd = ::openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (Fd < 0)
                continue;
            Entry.Attributes = AttributesOf(Fd);
            if (S_ISREG(Status.st_mode))
                Entry.Data = ReadFd(Fd);
            else
                SnapshotAt(Fd, Prefix + Name + "/", Result);
            ::close(Fd);
        }
    }
}

// A folder that cannot be opened gives an empty snapshot.
inline TSnapshot Snapshot(const std::string& Folder) {
    TSnapshot Result;
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
        SnapshotAt(Fd, "", Result);
        ::close(Fd);
    }
    return Result;
}

inline std::string Describe(const TSnapshot& Files) {
    std::string Text;
    for (const auto& [Name, Entry] : Files) {
        char Line[96];
        std::snprintf(Line, sizeof Line, " %06o %u:%u %zu bytes %zu attributes\n",
                      static_cast<unsigned>(Entry.Mode), static_cast<unsigned>(Entry.Owner),
                      static_cast<unsigned>(Entry.Group), Entry.Data.size(),
                      Entry.Attributes.size());
        // A name over 120 characters keeps only its last 117 after "...", so the end of a deep
        // path still shows.
        Text += (Name.size() > 120 ? "..." + Name.substr(Name.size() - 117) : Name) + Line;
    }
    return Text;
}

// Removes everything in Dir, however deep.
inline void EmptyFolder(int Dir) {
    for (const std::string& Name : FolderEntries(Dir)) {
        // O_DIRECTORY with O_NOFOLLOW opens only real folders, so a link to a folder is unlinked
        // rather than followed and emptied.
        const int Fd = ::openat(Dir, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd >= 0) {
            EmptyFolder(Fd);
            ::close(Fd);
            ::unlinkat(Dir, Name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(Dir, Name.c_str(), 0);
        }
    }
}

inline void RemoveTree(const std::string& Folder) {
    // The root is opened with O_NOFOLLOW as well, and rmdir removes it once it is empty.
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd >= 0) {
        EmptyFolder(Fd);
        ::close(Fd);
    }
    ::rmdir(Folder.c_str());
}

} // namespace wholefiletest
