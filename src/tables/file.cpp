// The part of the file layer both systems share: injected faults, the user's words for a
// failure, path splitting and the companion-file lookup (through std::filesystem).
#include "file.h"
#include "file_p.h"

#include "error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace tables {

namespace faults {
namespace {
struct Slot { std::atomic<long> count{0}; std::atomic<long> at{0}; std::atomic<int> error{0}; };
std::array<Slot, 3> slots;

bool hit(Kind kind)
{
    Slot &s = slots[kind];
    long n = ++s.count;
    long at = s.at.load();
    if (at > 0 && n == at) {
        errno = s.error.load();
        return true;
    }
    return false;
}
} // namespace

void failAt(Kind kind, long k, int error)
{
    slots[kind].at = k;
    slots[kind].error = error;
    slots[kind].count = 0;
}

void reset()
{
    for (Slot &s : slots) {
        s.at = 0;
        s.count = 0;
        s.error = 0;
    }
}

long count(Kind kind) { return slots[kind].count.load(); }
} // namespace faults

namespace detail {

bool injectedFault(int kind) { return faults::hit(faults::Kind(kind)); }

std::string errnoText(int error)
{
    switch (error) {
    case ENOENT: return "файл не найден";
    case EACCES: case EPERM: return "нет доступа";
    case ENOSPC: return "нет места на диске";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка ввода-вывода";
    case EISDIR: return "это папка, а не файл";
    case EROFS: return "файловая система только для чтения";
    case ENOTDIR: return "часть пути — не папка";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EBUSY: case ETXTBSY: return "файл занят";
    case EMFILE: case ENFILE: return "открыто слишком много файлов";
    case EEXIST: return "файл уже существует";
#ifdef EDQUOT
    case EDQUOT: return kQuotaText;
#endif
    // The system's own text would be in English (or the system's language): the number instead.
    default: return "системная ошибка " + std::to_string(error);
    }
}

} // namespace detail

std::string systemErrorText(int error)
{
    return detail::errnoText(error);
}

// What the two systems' File share: ownership of the open file moves, the last owner closes it.
File::~File() { close(); }

File::File(File &&o) noexcept
    : handle_(o.handle_), locked_(o.locked_), path_(std::move(o.path_)), openedSize_(o.openedSize_),
      reportName_(std::move(o.reportName_)), reportWhat_(o.reportWhat_)
{
    o.handle_ = kClosed;
    o.locked_ = false;
}

File &File::operator=(File &&o) noexcept
{
    if (this != &o) {
        close();
        handle_ = o.handle_;
        locked_ = o.locked_;
        path_ = std::move(o.path_);
        openedSize_ = o.openedSize_;
        reportName_ = std::move(o.reportName_);
        reportWhat_ = o.reportWhat_;
        o.handle_ = kClosed;
        o.locked_ = false;
    }
    return *this;
}

void File::reportAs(const std::string &name, const char *what)
{
    reportName_ = name;
    reportWhat_ = what;
}

void File::fail(const char *what, const std::string &reason) const
{
    if (reportWhat_)
        failFile(reportName_, std::string(reportWhat_) + ": " + reason);
    failFile(path_, what ? std::string(what) + ": " + reason : reason);
}

// ---------------------------------------------------------------- Replacement

namespace {

// Where a link at `path` leads in the end (a relative link read from its own folder); `path`
// itself when it is no link.
std::string finalTarget(const std::string &path)
{
    namespace fs = std::filesystem;
    fs::path p = fsPath(path);
    std::error_code ec;
    int hops = 0;
    for (; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return hops ? utf8Path(p) : path;
}

} // namespace

Replacement::Replacement(const std::string &path, Words words) : path_(path), target_(finalTarget(path)), words_(words)
{
    // A fresh name beside the target, so that the rename stays on one file system; a name that
    // is taken (by anything, a link included) is passed over, never opened.
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target_ + '.';
        for (int i = 0; i < 6; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        std::string why;
        std::optional<File> file = File::createNew(candidate, why);
        if (file) {
            file_ = std::move(*file);
            file_.reportAs(path_, words_.write);
            temp_ = std::move(candidate);
            return;
        }
        if (!why.empty())
            failFile(path_, std::string(words_.create) + ": " + why);
    }
    failFile(path_, std::string(words_.create) + ": нет свободного имени для временного файла");
}

Replacement::~Replacement()
{
    if (temp_.empty())
        return;
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(fsPath(temp_), ignored);
}

void Replacement::fail(const std::string &reason) const
{
    failFile(path_, std::string(words_.write) + ": " + reason);
}

void Replacement::write(std::string_view bytes)
{
    file_.writeAt(bytes.data(), bytes.size(), size_);
    size_ += int64_t(bytes.size());
}

void Replacement::commit()
{
    file_.sync();
    placeOver();
    temp_.clear();
}

void replaceFile(const std::string &path, const std::vector<std::string_view> &pieces, Replacement::Words words)
{
    Replacement file(path, words);
    for (std::string_view piece : pieces)
        file.write(piece);
    file.commit();
}


namespace {

bool isRegularFile(const std::string &p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(fsPath(p), ec);
}

// Listings by folder path. A listing is believed while the folder's modification time is
// unchanged (creating, removing or renaming an entry changes it). File systems keep that time
// coarsely (a clock tick, two seconds on FAT), so a listing read soon after a change is not
// kept: a second change within the same tick would leave the time as it was.
class FolderListings {
public:
    using Files = FolderFiles::Files;
    using Contents = FolderFiles::Contents;

    std::shared_ptr<const Contents> get(const std::string &folder)
    {
        namespace fs = std::filesystem;
        const std::string dirPath = folder.empty() ? "." : folder;
        const fs::path dir = fsPath(dirPath);
        std::error_code ec;
        const fs::file_time_type mtime = fs::last_write_time(dir, ec);
        // A folder whose time cannot be read is listed afresh each time: a kept listing could
        // not be known to be current.
        const bool keep = !ec && fs::file_time_type::clock::now() - mtime >= kSettle;
        if (keep) {
            std::lock_guard lock(mutex_);
            auto it = listings_.find(dirPath);
            if (it != listings_.end() && it->second.mtime == mtime)
                return it->second.contents;
        }
        auto contents = std::make_shared<Contents>();
        Files *files = &contents->files;
        // Links count as what they lead to; an entry that vanishes or cannot be looked at is left out.
        for (fs::directory_iterator e(dir, ec), end; !ec && e != end; e.increment(ec)) {
            std::error_code entryError;
            if (e->is_regular_file(entryError)) {
                std::string name = utf8Path(e->path().filename());
                files->emplace_back(asciiLower(name), std::move(name));
            }
        }
        std::sort(files->begin(), files->end());
        for (const auto &entry : *files) {
            const size_t dot = entry.first.find_last_of('.');
            contents->byExtension[dot == std::string::npos ? std::string() : entry.first.substr(dot)].push_back(entry);
        }
        if (keep) {
            std::lock_guard lock(mutex_);
            if (listings_.size() >= kMaxFolders)
                listings_.clear();
            listings_.insert_or_assign(dirPath, Listing{mtime, contents});
        }
        return contents;
    }

private:
    static constexpr size_t kMaxFolders = 64;
    static constexpr std::chrono::seconds kSettle{3};
    struct Listing {
        std::filesystem::file_time_type mtime;
        std::shared_ptr<const Contents> contents;
    };

    std::mutex mutex_;
    std::map<std::string, Listing> listings_;
};

FolderListings &folderListings()
{
    static FolderListings listings;
    return listings;
}

} // namespace

std::string asciiUpper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string asciiLower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

PathParts splitPath(std::string_view path, PathStyle style)
{
    PathParts parts;
    const std::string_view separators = style == PathStyle::Windows        ? std::string_view("\\:")
                                        : style == PathStyle::WindowsFiles ? std::string_view("/\\:")
                                                                           : std::string_view("/");
    const size_t last = path.find_last_of(separators);
    parts.folder = last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
    parts.name = last == std::string_view::npos ? std::string(path) : std::string(path.substr(last + 1));
    const size_t dot = parts.name.find_last_of('.');
    parts.stem = dot == std::string::npos ? parts.name : parts.name.substr(0, dot);
    parts.extension = dot == std::string::npos ? std::string() : asciiLower(parts.name.substr(dot));
    return parts;
}

std::string findCompanion(const std::string &folder, const std::string &stem, const std::string &ext,
                          bool listFolder)
{
    const std::string tries[] = {stem + asciiLower(ext), stem + asciiUpper(ext), asciiUpper(stem) + asciiUpper(ext),
                                 asciiLower(stem) + asciiLower(ext)};
    for (const std::string &t : tries)
        if (isRegularFile(folder + t))
            return folder + t;
    if (!listFolder)
        return {};
    return FolderFiles(folder).find(stem + ext);
}

FolderFiles::FolderFiles(const std::string &folder) : folder_(folder), contents_(folderListings().get(folder)) {}

const FolderFiles::Files &FolderFiles::withExtension(std::string_view extension) const
{
    static const Files none;
    const auto it = contents_->byExtension.find(extension);
    return it == contents_->byExtension.end() ? none : it->second;
}

std::string FolderFiles::find(const std::string &name) const
{
    const std::string lower = asciiLower(name);
    const Files &files = contents_->files;
    auto it = std::lower_bound(files.begin(), files.end(), std::make_pair(lower, std::string()));
    const std::string *found = nullptr;
    for (; it != files.end() && it->first == lower; ++it)
        if (!found || it->second == name)
            found = &it->second;
    return found ? folder_ + *found : std::string();
}

} // namespace tables
