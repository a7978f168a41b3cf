/*
 * Checks the training text byte by byte, the turning of errno values into codes and messages, and
 * a save that replaces a file's contents. The text cases split characters into entries, format
 * them and compare sizes and positions. The save cases each work in a ScratchDir of their own,
 * call SaveFileReplacing, then look at the bytes, the mode, the links or the number of entries
 * left in the folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "Cp1251.h"
#include "Generator.h"
#include "TestFiles.h"
#include "TextFile.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Entries(const std::string& chars) {
    std::vector<std::string> v;
    for (char c : chars) v.emplace_back(1, c);
    return v;
}

}  // namespace

TEST(TrainingText, ByteExactLayout) {
    const std::string prefix = " VVV   VVV  ";
    const std::string signOff = ".SOFT BY QQ0QQ TU";
    EXPECT_EQ(FormatTrainingText(Entries("ABCDEFGHIJ"), 10, true), prefix + "ABCDE FGHIJ " + signOff);
    // 12 bytes of prefix, two groups of five letters and a space, 17 bytes of sign-off: 12 + 12 +
    // 17 = 41.
    EXPECT_EQ(FormatTrainingText(Entries("ABCDEFGHIJ"), 10, true).size(), 41u);
    EXPECT_EQ(FormatTrainingText({}, 0, false), signOff);
    EXPECT_EQ(FormatTrainingText({}, 0, true), prefix + signOff);
    // Entries with nothing drawn leave only the group separators.
    EXPECT_EQ(FormatTrainingText(std::vector<std::string>(10), 10, false), "  " + signOff);
}

TEST(TrainingText, FiftyGroupsWithoutPrefixAre317Bytes) {
    TextGenerator g([] { return 777u; });
    g.Generate(50, {});
    const std::string text = FormatTrainingText(g.DrawnChars(), g.DrawnCount(), false);
    ASSERT_EQ(text.size(), 317u);
    // Fifty groups of 6 bytes fill 0 to 299, with separators at 5, 11 and so on up to 299; the
    // sign-off's 17 bytes make 317.
    for (std::size_t i = 5; i < 300; i += 6) EXPECT_EQ(text[i], ' ') << i;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(text.ends_with("TU"));
}

TEST(TrainingText, RussianLettersAreSingleBytes) {
    const std::string group = Utf8ToCp1251("ЕИСХ5").value();
    const std::string text = FormatTrainingText(Entries(group), 5, false);
    const unsigned char expected[] = {197, 200, 209, 213, 53, 32};
    ASSERT_GE(text.size(), 6u);
    // Where char is signed, byte 197 would compare as -59 without the cast.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<unsigned char>(text[i]), expected[i]) << i;
}

TEST(IoErrors, CodesAndMessages) {
    const std::pair<int, std::string> table[] = {
        {ENOENT, "Invalid filename"},       {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"}, {ELOOP, "Invalid filename"},
        {EACCES, "File access denied"},     {EPERM, "File access denied"},
        {EROFS, "File access denied"},      {EISDIR, "File access denied"},
        {ETXTBSY, "File access denied"},    {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},    {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},              {EFBIG, "Disk full"},
        {EIO, "I/O error 29"},              {EPIPE, "I/O error 32"},
        {EXDEV, "I/O error 18"},
        // errnos that share a number with a code of the table
        {ESRCH, "I/O error 29"},            {ENETUNREACH, "I/O error 29"},
    };
    for (const auto& [err, message] : table) {
        // Errnos and codes are separate numberings: ENETUNREACH is 101 on Linux, the same as
        // kDiskFull, and passed straight through it would read as a full disk.
        EXPECT_EQ(IoError(IoCodeFromErrno(err)).what(), message) << err;
    }
    EXPECT_STREQ(IoError(kFileNotFound).what(), "File not found");
    EXPECT_EQ(IoError(kDiskFull).Code(), 101);
}

TEST(SafeSave, CreatesANewFileWithTheUsualPermissions) {
    ScratchDir dir;
    const std::string path = dir / "new.txt";
    SaveFileReplacing(path, "ABCDE .SOFT BY QQ0QQ TU");
    EXPECT_EQ(ReadBytes(path), "ABCDE .SOFT BY QQ0QQ TU");

    // umask can only be read by setting it, so it is zeroed and put back at once. A mask of 022
    // makes the expected mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

TEST(SafeSave, ReplacesAnExistingFileWholeAndKeepsItsMode) {
    ScratchDir dir;
    const std::string path = dir / "old.txt";
    // Longer than the new text, so a tail left from the old contents would show.
    WriteBytes(path, std::string(5000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    SaveFileReplacing(path, "short");
    EXPECT_EQ(ReadBytes(path), "short");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(SafeSave, WritesThroughSymbolicLinksAndKeepsThem) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "real");
    WriteBytes(dir / "real/target.txt", "old");
    // A relative target counts from the link's own folder, not from the working directory; "chain"
    // then reaches the file through two links.
    fs::create_symlink("real/target.txt", dir.path() / "relative");
    fs::create_symlink(dir / "relative", dir.path() / "chain");
    fs::create_symlink("real/fresh.txt", dir.path() / "dangling");

    // Renaming a new file over "chain" itself would turn the link into a plain file, which the
    // is_symlink checks would catch.
    SaveFileReplacing(dir / "chain", "new");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "chain"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "relative"));
    EXPECT_EQ(ReadBytes(dir / "real/target.txt"), "new");

    SaveFileReplacing(dir / "dangling", "made");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
    EXPECT_EQ(ReadBytes(dir / "real/fresh.txt"), "made");
}
