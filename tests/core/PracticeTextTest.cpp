// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Cp1251.h"
#include "core/Generator.h"
#include "core/IoError.h"
#include "core/PracticeText.h"
#include "core/SafeSave.h"
#include "tests/core/TestFiles.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

// Checks the bytes of a practice text and the way files are saved. Groups, prefix and sign-off are
// joined by FileBytes and compared byte for byte, with letters held in CP1251. Draws use a
// constant seed, so the same choice must give the same text. The error tests map system errnos to
// coded messages, and the saving tests work in a scratch directory, looking at content, mode,
// links and leftover files.
std::string Bytes(std::vector<std::string> groups, bool prefix) {
    PracticeText text;
    text.Groups = std::move(groups);
    text.Prefix = prefix;
    return text.FileBytes();
}

}  // namespace

TEST(TrainingText, ByteExactLayout) {
    const std::string prefix = " VVV   VVV  ";
    const std::string signOff = ".SOFT BY QQ0QQ TU";
    EXPECT_EQ(Bytes({"ABCDE", "FGHIJ"}, true), prefix + "ABCDE FGHIJ " + signOff);
    // 12 bytes of prefix, two groups of 5 letters with a space each, and 17 bytes of sign-off make
    // 41.
    EXPECT_EQ(Bytes({"ABCDE", "FGHIJ"}, true).size(), 41u);
    EXPECT_EQ(Bytes({}, false), signOff);
    EXPECT_EQ(Bytes({}, true), prefix + signOff);
    // Groups with nothing drawn leave only the group separators.
    EXPECT_EQ(Bytes({"", ""}, false), "  " + signOff);
}

TEST(TrainingText, FiftyGroupsWithoutPrefixAre317Bytes) {
    const std::string text = DrawPracticeText(50, {}, [] { return 777u; }).FileBytes();
    // Each group takes 6 bytes with its space, so 50 * 6 + 17 = 317. The spaces are then at 5, 11
    // and so on up to 299.
    ASSERT_EQ(text.size(), 317u);
    for (std::size_t i = 5; i < 300; i += 6) EXPECT_EQ(text[i], ' ') << i;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(text.ends_with("TU"));
}

TEST(TrainingText, RussianLettersAreSingleBytes) {
    const std::string group = Utf8ToCp1251("ЕИСХ5").value();
    const std::string text = Bytes({group}, false);
    // One byte for each Cyrillic letter, then the digit 5 and the space that follows the group.
    const unsigned char expected[] = {197, 200, 209, 213, 53, 32};
    ASSERT_GE(text.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<unsigned char>(text[i]), expected[i]) << i;
}

TEST(IoErrors, CodesAndMessages) {
    // The errnos are the system's and the numbers in the messages are the program's own codes, so
    // they need not agree: EIO gives 29. On Linux ENETUNREACH is 101, the number of kDiskFull, and
    // must still not read as "Disk full".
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
        const IoError e = IoError::FromErrno(err);
        EXPECT_EQ(e.what(), message) << err;
        EXPECT_EQ(e.SystemErrno(), err);  // the cause stays beside the coded message
    }
    EXPECT_STREQ(IoError(kFileNotFound).what(), "File not found");
    EXPECT_EQ(IoError(kDiskFull).Code(), 101);
    // An error made from a code alone has no system cause, which reads as 0.
    EXPECT_EQ(IoError(kDiskFull).SystemErrno(), 0);
}

TEST(PracticeText, KeepsWhatItWasDrawnFromAndMatchesTheDraw) {
    const SetChoice choice{Alphabet::Russian, CharSet::Letters, true, 2, ""};
    // The same choice and seed as in DrawPracticeText below, so both must draw the same
    // characters. They are compared without separators.
    TextGenerator g([] { return 31u; });
    g.Generate(4, choice);
    const PracticeText text = DrawPracticeText(4, choice, [] { return 31u; });
    ASSERT_EQ(text.Groups.size(), 4u);
    std::string joined;
    for (const auto& e : g.DrawnChars()) joined += e;
    std::string groups;
    for (const auto& group : text.Groups) groups += group;
    EXPECT_EQ(groups, joined);
    EXPECT_EQ(text.SetCode, 42);
    EXPECT_EQ(text.Set, RusGroups[2]);
    EXPECT_EQ(text.Choice.Lesson, 2);
    EXPECT_FALSE(text.Prefix);
    // text is const, so asking for the prefix can't change it, and the right side still gives the
    // plain bytes.
    EXPECT_EQ(text.WithPrefix(true).FileBytes(), std::string(kTuningPrefix) + text.FileBytes());
}

TEST(SafeSave, CreatesANewFileWithTheUsualPermissions) {
    ScratchDir dir;
    const std::string path = dir / "new.txt";
    SaveFileReplacing(path, "ABCDE .SOFT BY QQ0QQ TU");
    EXPECT_EQ(ReadBytes(path), "ABCDE .SOFT BY QQ0QQ TU");

    // umask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644.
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
    // The old content is longer than the new one, so a file overwritten in place without being cut
    // would keep a tail of x.
    WriteBytes(path, std::string(5000, 'x'));
    // The mode differs from the 0644 a new file gets under the common mask of 022, so a
    // replacement that doesn't carry the mode over is noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    SaveFileReplacing(path, "short");
    EXPECT_EQ(ReadBytes(path), "short");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // One entry means that only the saved file is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(SafeSave, WritesThroughSymbolicLinksAndKeepsThem) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "real");
    WriteBytes(dir / "real/target.txt", "old");
    // A relative target is resolved from the directory of the link, not from the working
    // directory.
    fs::create_symlink("real/target.txt", dir.path() / "relative");
    fs::create_symlink(dir / "relative", dir.path() / "chain");
    // The target doesn't exist yet, only its directory does, so saving has to create the file
    // there.
    fs::create_symlink("real/fresh.txt", dir.path() / "dangling");

    SaveFileReplacing(dir / "chain", "new");
    // Renaming a new file onto the link's own name would replace the link and leave the target
    // old, so both links of the chain and the target's content are checked.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "chain"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "relative"));
    EXPECT_EQ(ReadBytes(dir / "real/target.txt"), "new");

    SaveFileReplacing(dir / "dangling", "made");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
    EXPECT_EQ(ReadBytes(dir / "real/fresh.txt"), "made");
}
