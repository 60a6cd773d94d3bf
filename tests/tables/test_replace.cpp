// The file layer's safe replace: a file written in place of another whole or not at all, through
// a new file beside it that is created exclusively, never through a link put in its way.
#include "tables/error.h"
#include "tables/file.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using testutil::TempDir;

// Paths are UTF-8 strings in the file layer; the tests reach the disk through its own fsPath.
std::string utf8(const fs::path &p) { return tables::utf8Path(p); }

std::string readText(const std::string &path)
{
    std::ifstream in(tables::fsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(tables::fsPath(path), std::ios::binary) << text;
}

std::vector<std::string> names(const fs::path &folder)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(folder))
        out.push_back(utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Replace, WritesUnderACyrillicFolderAndName)
{
    TempDir dir;
    const std::string folder = utf8(dir.path()) + "/Таблицы отдела";
    fs::create_directory(tables::fsPath(folder));
    const std::string target = folder + "/структура.json";
    tables::replaceFile(target, {"перв", "ая"});
    EXPECT_EQ(readText(target), "первая");
    tables::replaceFile(target, {"вторая, длиннее"});
    EXPECT_EQ(readText(target), "вторая, длиннее");
    EXPECT_EQ(names(tables::fsPath(folder)), std::vector<std::string>{"структура.json"});
}

TEST(Replace, FailureOrDropLeavesTheOldFile)
{
    struct Case {
        const char *what;
        tables::faults::Kind kind; // a fault injected at the nth operation of the kind; nth 0: none
        long nth;
        int error;
        const char *words; // what the message says of the target ("" when none is thrown)
    };
    const Case cases[] = {
        {"first write", tables::faults::Write, 1, ENOSPC, "не удаётся записать: нет места на диске"},
        {"second write", tables::faults::Write, 2, EIO, "не удаётся записать: ошибка ввода-вывода"},
        {"sync", tables::faults::Sync, 1, EIO, "не удаётся записать: ошибка ввода-вывода"},
        {"dropped before commit", tables::faults::Write, 0, 0, ""},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string target = utf8(dir.path()) + "/записи.csv";
        writeText(target, "old");
        tables::faults::failAt(c.kind, c.nth, c.error);
        try {
            tables::Replacement file(target, {"не удаётся создать", "не удаётся записать"});
            file.write("new");
            file.write("er");
            if (c.nth > 0)
                file.commit();
            EXPECT_STREQ(c.words, "") << c.what << ": no error";
        } catch (const tables::Error &e) {
            EXPECT_EQ(std::string(e.what()), "Файл «" + target + "»: " + c.words) << c.what;
        }
        tables::faults::reset();
        EXPECT_EQ(readText(target), "old") << c.what;
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"записи.csv"}) << c.what;
    }
}

TEST(Replace, NoFolderOrAFolderInTheWay)
{
    TempDir dir;
    const std::string missing = utf8(dir.path()) + "/нет/x.html";
    try {
        tables::Replacement file(missing, {"не удаётся создать", "ошибка записи"});
        ADD_FAILURE() << "no error";
    } catch (const tables::Error &e) {
        EXPECT_EQ(std::string(e.what()), "Файл «" + missing + "»: не удаётся создать: файл не найден");
    }
    fs::create_directory(dir.path() / "taken.csv");
    EXPECT_THROW(tables::replaceFile(utf8(dir.path()) + "/taken.csv", {"x"}), tables::Error);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"taken.csv"});
}

#ifndef _WIN32

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Replace, KeepsTheOldFilesPermissions)
{
    TempDir dir;
    const std::string target = utf8(dir.path()) + "/отчёт.pdf";
    const mode_t umaskWas = ::umask(022);
    tables::replaceFile(target, {"new file"});
    EXPECT_EQ(modeOf(target), mode_t(0644)) << "a new file: 0666 less the umask";
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0664)}) {
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        tables::replaceFile(target, {"again"});
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(readText(target), "again");
    }
    ::umask(umaskWas);
}

// A link at the new file's name, made by someone else in the same folder, is never opened: not
// even a link that leads nowhere yet (opening it to create would create the file it names).
TEST(Replace, ALinkAtTheNewNameIsNotFollowed)
{
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    const std::string kept = utf8(dir.path()) + "/kept";
    writeText(kept, "precious");
    fs::create_symlink(victim, dir.path() / "link-to-nothing");
    fs::create_symlink(kept, dir.path() / "link-to-file");
    for (const char *name : {"link-to-nothing", "link-to-file"}) {
        std::string why = "unchanged";
        EXPECT_FALSE(tables::File::createNew(utf8(dir.path() / name), why)) << name;
        EXPECT_EQ(why, "") << name << ": the name is taken, nothing went wrong";
    }
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_EQ(readText(kept), "precious");
    std::string why;
    EXPECT_TRUE(tables::File::createNew(utf8(dir.path() / "free"), why));
    EXPECT_EQ(why, "");
    EXPECT_FALSE(tables::File::createNew(utf8(dir.path() / "no" / "folder"), why));
    EXPECT_EQ(why, "файл не найден");
}

// A link at the target is kept: the file it leads to is replaced, as a save through the link would.
TEST(Replace, ALinkAtTheTargetLeadsToTheFileReplaced)
{
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const std::string real = utf8(dir.path()) + "/real/отчёт.csv";
    writeText(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real/отчёт.csv", dir.path() / "link.csv");
    tables::replaceFile(utf8(dir.path()) + "/link.csv", {"new"});
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.csv"));
    EXPECT_EQ(readText(real), "new");
    EXPECT_EQ(modeOf(real), mode_t(0640));
    EXPECT_EQ(names(dir.path() / "real"), std::vector<std::string>{"отчёт.csv"});
}

#endif

} // namespace
