#pragma once
// The engine's file layer: positioned reads and writes on an open file, every failure an
// Error naming the file. All engine I/O goes through here, so tests can make the k-th write,
// sync or read fail (disk full, I/O error) and check what the engine leaves behind.
// Everything that differs between systems lives in this layer: file_posix.cpp and
// file_win32.cpp implement `File` and the local time, one of them chosen at build time;
// file.cpp holds what both share. Paths are UTF-8 on every system.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tables {

class File {
public:
    enum Mode { ReadOnly, ReadWrite, Create }; // Create: a new empty file, or an old one emptied

    File() = default;
    File(const std::string &path, Mode mode);
    // A new file at `path`, created exclusively (on POSIX with the permissions 0666 less the
    // umask): nothing when a file or a link of that name is there (a link is never followed),
    // with `why` empty; on any other failure nothing, with `why` saying it in the user's words.
    static std::optional<File> createNew(const std::string &path, std::string &why);
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    const std::string &path() const { return path_; }
    int64_t size() const;
    // The size the file had when it was opened (no system call).
    int64_t sizeWhenOpened() const { return openedSize_; }
    // Reads up to n bytes at offset; returns how many were there (fewer at the end of the file).
    size_t readAt(void *buffer, size_t n, int64_t offset) const;
    // Writes all n bytes at offset or throws.
    void writeAt(const void *buffer, size_t n, int64_t offset);
    void truncate(int64_t length);
    void sync();
    void close();
    // The one-writer lock: false when another open of the file (in this process or another)
    // holds it. It stops other locks only, never reads or writes; closing releases it.
    bool tryLock();
    // From now on a failure of this open file is told as "Файл «name»: what: reason" (the file
    // it stands in for, in that file's words).
    void reportAs(const std::string &name, const char *what);

private:
    friend class Replacement;
    // Throws "Файл «path»: what: reason" (or without `what` when it is null).
    [[noreturn]] void fail(const char *what, const std::string &reason) const;

    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed; // a file descriptor, or a Windows HANDLE
    bool locked_ = false;
    std::string path_;
    int64_t openedSize_ = 0;
    std::string reportName_;
    const char *reportWhat_ = nullptr;
};

// A file written in place of another whole or not at all: a new file beside `path`, under a fresh
// name and created exclusively (never an existing file, never through a link someone put there),
// written, put on the disk, given the permissions of the file it replaces and renamed over it.
// A link at `path` is followed: the file it leads to is replaced, the link stays. Until
// commit() the file at `path` stays as it was; destroyed uncommitted (a failure, a cancel),
// the new file is removed. Every failure is told naming `path`, as "Файл «path»: WORDS: reason",
// with the `create` words while the new file is made and the `write` words after.
class Replacement {
public:
    struct Words {
        const char *create;
        const char *write;
    };
    static constexpr Words kWriteWords{"не удаётся записать", "не удаётся записать"};

    explicit Replacement(const std::string &path, Words words = kWriteWords);
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Appends `bytes` to the new file.
    void write(std::string_view bytes);
    // Syncs the new file and puts it in the place of `path`.
    void commit();

private:
    [[noreturn]] void fail(const std::string &reason) const;
    // What differs between systems: the old file's permissions kept, the rename over it.
    void placeOver();

    std::string path_;   // as given, for the messages
    std::string target_; // the file replaced: where a link at `path` leads
    std::string temp_;
    Words words_;
    File file_;
    int64_t size_ = 0;
};

// `pieces`, one after another, written whole or not at all to `path` through a Replacement.
void replaceFile(const std::string &path, const std::vector<std::string_view> &pieces,
                 Replacement::Words words = Replacement::kWriteWords);

// Fault injection for tests: the k-th operation of a kind (1-based, counted from the last reset)
// fails with errno `error`. k = 0 switches it off.
namespace faults {
enum Kind { Write, Sync, Read };
void failAt(Kind kind, long k, int error);
void reset();
long count(Kind kind);
} // namespace faults

// The broken-down local time of `t` (for the date stamps tables and indexes carry).
std::tm localTime(std::time_t t);

// The user's words for a system error number (errno), as the file layer's own messages say it:
// "файл не найден", "нет доступа", "нет места на диске" ...
std::string systemErrorText(int error);

// A path of ours (UTF-8; on POSIX systems any bytes) as the standard library's path, and back.
std::filesystem::path fsPath(const std::string &utf8);
std::string utf8Path(const std::filesystem::path &path);

// ASCII letter case (names of files, fields and tags; other bytes are left alone).
std::string asciiUpper(std::string s);
std::string asciiLower(std::string s);

// Where a path splits into folder and file name.
enum class PathStyle {
    Windows,      // after the last backslash or drive colon: how the pick list splits a path
    WindowsFiles, // also after a slash, which the Windows file system takes as a separator too
    Posix,        // after the last slash
};

// The pick list's split, and the split of a path the engine opens.
#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::Windows;
inline constexpr PathStyle nativeFileStyle = PathStyle::WindowsFiles;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::Posix;
inline constexpr PathStyle nativeFileStyle = PathStyle::Posix;
#endif

// A path cut into its folder (up to and including the last separator; empty for a bare name),
// its file name, the name without its extension, and the extension in lower case with its dot
// (or empty). "C:\DATA\CLIENTS.DBF" gives "C:\DATA\", "CLIENTS.DBF", "CLIENTS" and ".dbf".
struct PathParts {
    std::string folder;
    std::string name;
    std::string stem;
    std::string extension;

    bool operator==(const PathParts &) const = default;
};
PathParts splitPath(std::string_view path, PathStyle style = nativeFileStyle);

// The regular files of a folder (links counted as what they lead to), to find a file in any
// letter case without a system call for each. The listing is kept per folder and read again
// only when the folder's modification time changes, so the tables of one folder list it once;
// a folder changed in the last few seconds is listed afresh each time (file systems keep that
// time coarsely, and a second change within its tick would not show).
class FolderFiles {
public:
    using Files = std::vector<std::pair<std::string, std::string>>; // (lower-case name, name), sorted

    // What one listing holds: every file, and the same grouped by extension (lower case, with
    // its dot; files without one are under ""), each group sorted as `files`.
    struct Contents {
        Files files;
        std::map<std::string, Files, std::less<>> byExtension;
    };

    explicit FolderFiles(const std::string &folder); // with its trailing separator, or empty
    // The file named `name` in any letter case: the spelling as given first, else the first in
    // byte order; the whole path (the folder and the name), or empty when there is none.
    std::string find(const std::string &name) const;
    const Files &all() const { return contents_->files; }
    // The files whose extension is `extension` (lower case, with its dot), in any letter case.
    const Files &withExtension(std::string_view extension) const;

private:
    std::string folder_;
    std::shared_ptr<const Contents> contents_;
};

// Finds a file beside `path` named `stem + ext` in any letter case (ext with its dot);
// empty when there is none. Tries the likely spellings (as given, upper case, lower case)
// first; only when `listFolder` is set and none exists does it look through the folder's
// listing (FolderFiles).
std::string findCompanion(const std::string &folder, const std::string &stem, const std::string &ext,
                          bool listFolder = true);

} // namespace tables
