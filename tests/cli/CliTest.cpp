#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "tests/core/TestFiles.h"
#include "app/cli/Cli.h"
#include "app/cli/CommandLine.h"
#include "core/Cp1251.h"
#include "core/Res.h"
#include "keyquill/Version.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status;
    std::string out;  // bytes written to standard output
    std::string err;
};

CliRun RunWith(const std::vector<std::string>& args, int outFd = -1) {
    std::FILE* capture = std::tmpfile();
    std::ostringstream err;
    const int status = RunCli(args, outFd >= 0 ? outFd : ::fileno(capture), err);
    std::string out;
    std::rewind(capture);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, capture)) > 0;) out.append(buf, n);
    std::fclose(capture);
    return {status, out, err.str()};
}

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// The groups of a text without prefix and sign-off, joined.
std::string DrawnPart(const std::string& text, bool prefix) {
    std::string body = text.substr(prefix ? 12 : 0);
    body.resize(body.size() - 17);
    std::string chars;
    for (char c : body)
        if (c != ' ') chars += c;
    return chars;
}

}  // namespace

TEST(Cli, SeedZeroTwoGroups) {
    const CliRun r = RunWith({"--seed", "0", "-n", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "WEGRH DJKBL .SOFT BY QQ0QQ TU");
    EXPECT_EQ(r.err, "");
}

TEST(Cli, OptionsPickTheSetAndTheLayout) {
    struct Case {
        std::vector<std::string> args;
        std::string setUtf8;
        int groups;
        bool prefix;
    };
    const Case cases[] = {
        {{"--seed", "5"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 50, false},
        {{"-a", "ru", "-s", "digits", "--seed=5", "-n", "255"}, "0123456789", 255, false},
        {{"-a", "ru", "-s", "mixed", "-n", "200", "-p", "--seed", "6"},
         "0123456789АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ", 200, true},
        {{"--alphabet", "ru", "--lesson", "2", "-n", "20", "--seed", "7"}, "АУЖ4", 20, false},
        {{"-l", "6", "-n", "20", "--seed", "7", "--prefix"}, "WJ1GZ", 20, true},
        {{"-c", "абв1?", "-n", "30", "--seed", "8"}, "АБВ1?", 30, false},
        {{"-a", "ru", "--custom=./z", "-n", "0"}, "", 0, false},
    };
    for (const auto& c : cases) {
        const CliRun r = RunWith(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string set = Cp(c.setUtf8);
        EXPECT_EQ(r.out.size(), (c.prefix ? 12u : 0u) + 6u * c.groups + 17u) << c.args[0];
        EXPECT_EQ(r.out.starts_with(" VVV   VVV  "), c.prefix);
        const std::string drawn = DrawnPart(r.out, c.prefix);
        EXPECT_EQ(drawn.size(), 5u * c.groups);
        for (char ch : drawn) EXPECT_NE(set.find(ch), std::string::npos) << c.args[0] << " drew " << int(ch);
    }
}

TEST(Cli, SameSeedSameBytesAndUtf8OnRequest) {
    const CliRun cp = RunWith({"-a", "ru", "-n", "10", "--seed", "99"});
    const CliRun again = RunWith({"-a", "ru", "-n", "10", "--seed", "99"});
    const CliRun utf8 = RunWith({"-a", "ru", "-n", "10", "--seed", "99", "--utf8"});
    EXPECT_EQ(cp.out, again.out);
    EXPECT_EQ(utf8.out, Cp1251ToUtf8(cp.out));
    EXPECT_NE(utf8.out, cp.out);
}

TEST(Cli, OutputFileIsWrittenAndReplaced) {
    ScratchDir dir;
    WriteBytes(dir / "practice.txt", std::string(1000, 'x'));
    const CliRun r = RunWith({"--seed", "0", "-n", "2", "-o", dir / "practice.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(dir / "practice.txt"), "WEGRH DJKBL .SOFT BY QQ0QQ TU");

    // "-" is standard output, not a file of that name.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const CliRun dash = RunWith({"--seed", "0", "-n", "2", "-o", "-"});
    const CliRun attached = RunWith({"--seed", "0", "-n", "2", "--output=-"});
    const bool madeFile = fs::exists(dir / "-");
    fs::current_path(before);
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "WEGRH DJKBL .SOFT BY QQ0QQ TU");
    EXPECT_EQ(attached.out, dash.out);
    EXPECT_FALSE(madeFile);
}

TEST(Cli, BadInputIsNamedAndWritesNothing) {
    ScratchDir dir;
    const std::string out = dir / "never.txt";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-n", "256"}, "-n: '256' is not a group count (0 to 255)"},
        {{"--groups", "abc"}, "--groups: 'abc' is not a group count"},
        {{"-n", "-1"}, "'-1' is not a group count"},
        {{"-n"}, "option -n needs a value"},
        {{"-a", "de"}, "'de' is not an alphabet"},
        {{"-s", "runes"}, "'runes' is not a set"},
        {{"-l", "7"}, "'7' is not a lesson (0 to 6)"},
        {{"--seed", "4294967296"}, "is not a seed"},
        {{"-s", "digits", "-l", "2"}, "--set digits cannot be combined with --lesson 2"},
        {{"-s", "mixed", "-c", "ABC"}, "--set mixed cannot be combined with --custom"},
        {{"-l", "1", "-c", "ABC"}, "--lesson 1 cannot be combined with --custom"},
        {{"-c", ""}, "--custom: the custom set is empty"},
        {{"-c", "AB,C"}, "--custom: character ',' is not accepted"},
        {{"-c", "ЁЖ"}, "--custom: character 'Ё' is not accepted"},
        {{"-c", "A B"}, "character ' ' is not accepted"},
        {{"-c", "\xFF"}, "is not valid UTF-8"},
        {{"--prefix=yes"}, "option --prefix takes no value"},
        // Where the words are split differently from a plain left-to-right
        // reading: the first problem from the left is the one named.
        {{"-ph"}, "option -p takes no value"},
        {{"--utf8="}, "option --utf8 takes no value"},
        {{"-x", "-n", "300"}, "unknown option '-x'"},
        {{"-n", "300", "-x"}, "-n: '300' is not a group count"},
        {{"--", "-n", "5"}, "unknown option '--'"},
        {{"stray"}, "unknown option 'stray'"},
        {{"-n", "5", "--groups"}, "option --groups needs a value"},
        {{"-c", "-n"}, "--custom: character '-' is not accepted"},
        {{"--groups="}, "--groups: '' is not a group count"},
        {{"--output=", "--utf8"}, "--output: the file name is empty"},
        {{"--custom=", "-p"}, "--custom: the custom set is empty"},
        // What the user typed comes back escaped and shortened.
        {{"-a", "\x1b[2J"}, "-a: '\\e[2J' is not an alphabet"},
        {{"--x\x1b]0;title\x07"}, "unknown option '--x\\e]0;title\\x07'"},
        {{"--prefix=\x1b[2J"}, "option --prefix takes no value"},
        {{"-s", "\xC2\x9B" "31m"}, "-s: '\\u009b31m' is not a set"},
        {{"-l", "1\xE2\x80\xAE" "2"}, "-l: '1\\u202e2' is not a lesson"},
        {{"--seed", "1\\2"}, "--seed: '1\\\\2' is not a seed"},
        {{"-c", "AB\x08"}, "--custom: character '\\x08' is not accepted"},
        {{"-c", "A\r\xFF"}, "--custom: 'A\\r\\xff' is not valid UTF-8"},
        {{"-s", "буквы"}, "-s: 'буквы' is not a set"},
        {{"-n", std::string(1 << 20, '7')}, "-n: '" + std::string(40, '7') + "…' is not a group count"},
        {{"--" + std::string(100000, 'x')}, "unknown option '--" + std::string(38, 'x') + "…'"},
        {{"-c", std::string(1 << 20, 'A') + ","}, "--custom: character ',' is not accepted"},
    };
    for (auto [args, message] : cases) {
        args.insert(args.begin(), {"-o", out});
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one line plus a hint
        EXPECT_EQ(r.out, "");
        // Nothing that a terminal would act on, nothing repeated at length.
        EXPECT_TRUE(DecodeUtf8(r.err).has_value()) << r.err;
        EXPECT_FALSE(std::any_of(r.err.begin(), r.err.end(),
                                 [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7F; }))
            << message;
        EXPECT_LT(r.err.size(), 300u) << message;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(Cli, WriteFailuresGiveTheCodedMessage) {
    ScratchDir dir;
    WriteBytes(dir / "keep.txt", "keep");
    fs::create_directory(dir.path() / "folder");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-o", dir / "keep.txt/x.txt"}, "keyquill-cli: Invalid filename.\n"},
        {{"-o", dir / "folder"}, "keyquill-cli: File access denied.\n"},
        {{"-o", "/dev/full"}, "keyquill-cli: Disk full.\n"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
    }
    EXPECT_EQ(ReadBytes(dir / "keep.txt"), "keep");

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const std::vector<std::string> toStandardOutput[] = {{"-n", "3"}, {"-n", "3", "-o", "-"}};
    for (const auto& args : toStandardOutput) {
        const CliRun r = RunWith(args, full);  // standard output on a full device
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "keyquill-cli: Disk full.\n");
    }
    ::close(full);
}

TEST(Cli, HelpListsOptionsAndBothAlphabetsLessons) {
    const CliRun r = RunWith({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--alphabet", "--set", "--lesson", "--custom", "--groups", "--prefix",
                               "--seed", "--output", "--utf8", "--help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::string line = std::to_string(i) + " = " + std::string(LatGroups[i]) + " / " +
                                 Cp1251ToUtf8(RusGroups[i]);
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(RunWith({"--version"}).out, "keyquill-cli " KEYQUILL_VERSION "\n");
}

TEST(Cli, ShownInputEscapesWhatATerminalWouldActOnAndShortens) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"Привет, мир", "Привет, мир"},
        {"\x1b[2J\x1b]0;t\x07", "\\e[2J\\e]0;t\\x07"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("\0\x7F", 2), "\\x00\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // C1 controls: the character U+009B and the byte 0x9B are both a CSI
        // to some terminals.
        {"\xC2\x9B" "2J", "\\u009b2J"},
        {"\x9B" "2J", "\\x9b2J"},
        // Text that reorders or hides the rest of the line.
        {"abc\xE2\x80\xAE" "def\xE2\x80\x8B", "abc\\u202edef\\u200b"},
        {"\xF3\xA0\x80\x81x", "\\U000e0001x"},
        // Not UTF-8: overlong, cut short, a surrogate, a lone continuation.
        {"\xC0\xAF|\xD0|\xED\xA0\x80|\x80", "\\xc0\\xaf|\\xd0|\\xed\\xa0\\x80|\\x80"},
        // Forty shown characters fit; beyond that the rest becomes "…",
        // counted in characters, not bytes, and never cutting an escape.
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(41, 'x'), std::string(40, 'x') + "…"},
        {std::string(50, 'y') + "\x1b", std::string(40, 'y') + "…"},
        {[] { std::string s; for (int i = 0; i < 50; ++i) s += "я"; return s; }(),
         [] { std::string s; for (int i = 0; i < 40; ++i) s += "я"; return s + "…"; }()},
        {std::string(20, '\x1b'), [] { std::string s; for (int i = 0; i < 20; ++i) s += "\\e"; return s; }()},
        {std::string(39, 'z') + "\x1b", std::string(39, 'z') + "…"},
    };
    for (const auto& [typed, shown] : cases) EXPECT_EQ(ShownInput(typed), shown) << shown;
    EXPECT_EQ(Quoted("\x1b"), "'\\e'");
}
