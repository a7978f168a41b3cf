// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/core/ChildProcess.h"
#include "tests/core/TestFiles.h"
#include "app/cli/Cli.h"
#include "app/cli/CommandLine.h"
#include "core/BandConditions.h"
#include "core/Callsigns.h"
#include "core/Course.h"
#include "core/Cp1251.h"
#include "core/Material.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Qso.h"
#include "core/Radiogram.h"
#include "core/Res.h"
#include "core/Words.h"
#include "keyquill/Version.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

// What one in-process run of the command line leaves behind. The bytes in out are kept as written:
// Windows-1251 text by default, UTF-8 when --utf8 was among the arguments, or the raw bytes of a
// sound file under --audio -. When RunWith is handed a descriptor of its own, out stays empty,
// because nothing goes to the capture file.
struct CliRun {
    int status;
    std::string out;  // bytes written to standard output
    std::string err;
};

// Calls RunCli inside the test process instead of starting a program. RunCli takes standard output
// as a descriptor, so a temporary file stands in for it, while messages go to a string stream.
// Being a regular file, the capture can seek, which the FLAC case at the end of these tests relies
// on. An outFd of 0 or more replaces the capture as the target and stays open here.
CliRun RunWith(const std::vector<std::string>& args, int outFd = -1) {
    std::FILE* capture = std::tmpfile();
    std::ostringstream err;
    const int status = RunCli(args, outFd >= 0 ? outFd : ::fileno(capture), err);
    std::string out;
    // RunCli wrote through the descriptor underneath this stream and left the shared offset after
    // the last byte. Without going back to the start, the reads below would find the end of the
    // file at once and every run would seem to have printed nothing.
    std::rewind(capture);
    char buf[4096];
    // Reads until fread gives 0, appending by length, so that zero bytes inside a sound do not cut
    // the result short as a C string would.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, capture)) > 0;) out.append(buf, n);
    std::fclose(capture);
    return {status, out, err.str()};
}

// The code-page form of a UTF-8 literal in this source. value() throws when the literal has a
// character that Windows-1251 lacks, so a mistyped expectation stops its test instead of being
// compared as something else.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// The groups of a text without prefix and sign-off, joined.
std::string DrawnPart(const std::string& text, bool prefix) {
    // The prefix " VVV   VVV  " is 12 bytes and the sign-off ".SOFT BY QQ0QQ TU" is 17. For "WEGRH
    // DJKBL .SOFT BY QQ0QQ TU", 29 bytes without a prefix, the first 12 remain and lose their two
    // spaces, which gives "WEGRHDJKBL".
    std::string body = text.substr(prefix ? 12 : 0);
    // The text must hold at least the 17 bytes of the sign-off after the prefix is cut. With
    // fewer, the unsigned subtraction would wrap round to a huge size and resize would throw.
    body.resize(body.size() - 17);
    std::string chars;
    for (char c : body)
        if (c != ' ') chars += c;
    return chars;
}

// A sound file decoded back to 16-bit samples, to be compared one by one with what a renderer
// gives for the same text and settings.
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Decodes a whole file with libsndfile itself, independently of the code that wrote it. Nothing
// comes back when the file is absent or is not a sound libsndfile knows, so callers assert the
// optional before they use it. The buffer has one place for each frame, which is the right size
// for the mono sound these tests expect.
std::optional<Sound> ReadSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return std::nullopt;
    Sound sound{info.samplerate, info.channels, std::vector<std::int16_t>(static_cast<std::size_t>(info.frames))};
    // The vector shrinks to the number of samples really read. A header that promises more frames
    // than the file holds therefore shows up as a wrong length, not as a tail of zeros that could
    // pass for silence.
    sound.samples.resize(static_cast<std::size_t>(
        sf_read_short(f, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()))));
    sf_close(f);
    return sound;
}

// The reference sound for a text in Windows-1251, made by the core's renderer with its default set
// of signs. The renderer knows its length beforehand, so one call from sample 0 fills a buffer of
// exactly that size. Texts holding ',' or '=' need MorseSigns::Extended and build their renderer
// themselves further down.
std::vector<std::int16_t> Rendered(const std::string& cp1251, const MorseSettings& settings) {
    MorseRenderer renderer(cp1251, settings);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, samples);
    return samples;
}

// Builds MorseSettings by position, so the order of these parameters has to stay that of the
// structure's fields. Every one is an int: two of them swapped would still compile, and the sound
// would be rendered with, say, the tone as its rise time.
MorseSettings Settings(int wpm, int effective, int tone, int rise, int volume, int rate, int lead) {
    return {wpm, effective, tone, rise, volume, rate, lead};
}

// Counts what lies directly in a folder: files, folders and links alike, one each, without going
// down into folders. The tests compare it with the number of entries they made, so a temporary
// file left by a save is noticed whatever its name.
std::size_t EntryCount(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

}  // namespace

// Fixes the exact bytes that one seed draws. Other tests compare two runs with each other and
// would not notice if both changed together; this literal would. The 29 bytes are two groups of
// five, each followed by a space, and the sign-off, with no line break at the end.
TEST(Cli, SeedZeroTwoGroups) {
    const CliRun r = RunWith({"--seed", "0", "-n", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "WEGRH DJKBL .SOFT BY QQ0QQ TU");
    EXPECT_EQ(r.err, "");
}

// Checks the choice of characters and the layout without fixing the letters drawn: the length must
// come out exactly, and each drawn character must belong to the set the options name. That each
// character of the set turns up is not asked.
TEST(Cli, OptionsPickTheSetAndTheLayout) {
    struct Case {
        std::vector<std::string> args;
        std::string setUtf8;
        int groups;
        bool prefix;
    };
    // The first case gives no options but the seed and so states the defaults: Latin letters, 50
    // groups, no prefix. The others mix the ways of giving a value (-s digits, --seed=5) and place
    // the flags at different points. A custom set typed in lower case is drawn in upper case, and
    // with -n 0 nothing is drawn, so the set there is left empty.
    const Case cases[] = {
        {{"--seed", "5"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 50, false},
        {{"-a", "ru", "-s", "digits", "--seed=5", "-n", "255"}, "0123456789", 255, false},
        {{"-a", "ru", "-s", "mixed", "-n", "200", "-p", "--seed", "6"},
         "0123456789АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ", 200, true},
        {{"--alphabet", "ru", "--lesson", "3", "-n", "20", "--seed", "7"}, "АУЖ4", 20, false},
        {{"-l", "7", "-n", "20", "--seed", "7", "--prefix"}, "WJ1GZ", 20, true},
        {{"-l", "1", "-n", "20", "--seed", "7"}, "EISH5", 20, false},
        {{"-c", "абв1?", "-n", "30", "--seed", "8"}, "АБВ1?", 30, false},
        {{"-a", "ru", "--custom=./z", "-n", "0"}, "", 0, false},
    };
    for (const auto& c : cases) {
        const CliRun r = RunWith(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string set = Cp(c.setUtf8);
        // A group takes six bytes, five characters and a space, even the last one before the
        // sign-off. For 200 groups with the prefix that is 12 + 1200 + 17 = 1229 bytes.
        EXPECT_EQ(r.out.size(), (c.prefix ? 12u : 0u) + 6u * c.groups + 17u) << c.args[0];
        EXPECT_EQ(r.out.starts_with(" VVV   VVV  "), c.prefix);
        const std::string drawn = DrawnPart(r.out, c.prefix);
        EXPECT_EQ(drawn.size(), 5u * c.groups);
        // The search works byte by byte, which is right because both strings are in Windows-1251,
        // one byte to a character. In UTF-8, half of one Cyrillic letter could be found inside
        // another.
        for (char ch : drawn) EXPECT_NE(set.find(ch), std::string::npos) << c.args[0] << " drew " << int(ch);
    }
}

// The seed decides the text and --utf8 only its encoding: the same ten groups must come out,
// converted. The last comparison keeps the second from passing for nothing, since Cyrillic letters
// have different bytes in the two encodings.
TEST(Cli, SameSeedSameBytesAndUtf8OnRequest) {
    const CliRun cp = RunWith({"-a", "ru", "-n", "10", "--seed", "99"});
    const CliRun again = RunWith({"-a", "ru", "-n", "10", "--seed", "99"});
    const CliRun utf8 = RunWith({"-a", "ru", "-n", "10", "--seed", "99", "--utf8"});
    EXPECT_EQ(cp.out, again.out);
    EXPECT_EQ(utf8.out, Cp1251ToUtf8(cp.out));
    EXPECT_NE(utf8.out, cp.out);
}

// The old file is 1000 bytes long and the new text 29, so a save that wrote over the start without
// cutting the rest would leave a tail of 'x' and fail the comparison. Nothing may reach standard
// output when a file is named.
TEST(Cli, OutputFileIsWrittenAndReplaced) {
    ScratchDir dir;
    WriteBytes(dir / "practice.txt", std::string(1000, 'x'));
    const CliRun r = RunWith({"--seed", "0", "-n", "2", "-o", dir / "practice.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(dir / "practice.txt"), "WEGRH DJKBL .SOFT BY QQ0QQ TU");

    // "-" is standard output, not a file of that name.
    const fs::path before = fs::current_path();
    // A file named "-" would be made in the current directory, so the two runs happen inside the
    // scratch folder, where it can be looked for. The current directory belongs to the whole
    // process; it is put back before the results are judged, and the tests that follow start from
    // where they expect to be.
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

// Each case is a mistake in the arguments, found before anything is drawn or saved: exit status 2,
// the message on one line, a hint on the next, and no output. The messages are searched for as
// parts, so a case may leave out the end of a longer one.
TEST(Cli, BadInputIsNamedAndWritesNothing) {
    ScratchDir dir;
    const std::string out = dir / "never.txt";
    // Some literals are written in two pieces, as "\xC2\x9B" "31m", because a hexadecimal escape
    // takes in every hexadecimal digit that follows it: in one piece, the 3 and the 1 would become
    // part of the escape.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-n", "256"}, "-n: '256' is not a group count (0 to 255)"},
        {{"--groups", "abc"}, "--groups: 'abc' is not a group count"},
        {{"-n", "-1"}, "'-1' is not a group count"},
        {{"-n"}, "option -n needs a value"},
        {{"-a", "de"}, "'de' is not an alphabet"},
        {{"-s", "runes"}, "'runes' is not a set"},
        {{"-l", "8"}, "'8' is not a lesson (1 to 7)"},
        {{"-l", "0"}, "'0' is not a lesson (1 to 7)"},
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
    // The arguments are copied, not bound by reference, since each case gets "-o" and the file
    // name put in front. That valid output option is what gives the last check its meaning: a run
    // that went on despite the mistake would have created the file.
    for (auto [args, message] : cases) {
        args.insert(args.begin(), {"-o", out});
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one line plus a hint
        EXPECT_EQ(r.out, "");
        // Nothing that a terminal would act on, nothing repeated at length.
        EXPECT_TRUE(DecodeUtf8(r.err).has_value()) << r.err;
        // Only bytes from 0 to 0x1F, except the line break, and 0x7F count as control characters
        // here. Where char is signed, the bytes of a UTF-8 sequence are negative, and the test for
        // c >= 0 keeps them from being taken for controls.
        EXPECT_FALSE(std::any_of(r.err.begin(), r.err.end(),
                                 [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7F; }))
            << message;
        // Two cases pass a value of a mebibyte. It is shown as its first 40 characters and "…", so
        // even then both lines together stay under 300 bytes.
        EXPECT_LT(r.err.size(), 300u) << message;
    }
    EXPECT_FALSE(fs::exists(out));
}

// Failures of the system, as opposed to mistakes in the arguments, end with status 1 and one fixed
// line without the usage hint. The text's own save gives the message alone and does not name the
// file.
TEST(Cli, WriteFailuresGiveTheCodedMessage) {
    ScratchDir dir;
    WriteBytes(dir / "keep.txt", "keep");
    fs::create_directory(dir.path() / "folder");
    // Three ways for a save to fail: a path that goes through a regular file as if it were a
    // folder, a path that is a folder itself, and a device that refuses each write for lack of
    // space.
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
    // The first case used keep.txt as a folder in its path, and its content must have survived the
    // attempt.
    EXPECT_EQ(ReadBytes(dir / "keep.txt"), "keep");

    // The same failure when standard output itself is the full device, handed to RunWith as a
    // descriptor. Leaving out -o and giving "-o -" must take the same path, so both are run and
    // both must report the error instead of ending with status 0.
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

// Keeps the help in step with the options and the lesson tables. The phrases are searched with
// their line breaks and indents, so rewrapping the help text means changing them here too.
TEST(Cli, HelpListsOptionsAndBothAlphabetsLessons) {
    const CliRun r = RunWith({"--help"});
    EXPECT_EQ(r.status, 0);
    // Each option is looked for between two spaces. Without the one after it, --audio would be
    // found inside --audio-format and its own entry could vanish unnoticed.
    for (const char* option : {"--alphabet", "--set", "--lesson", "--custom", "--groups", "--prefix",
                               "--seed", "--output", "--utf8", "--help", "--version", "--audio", "--wpm",
                               "--effective-wpm", "--tone", "--rise", "--volume", "--sample-rate",
                               "--lead-in", "--text", "--check", "--key"})
        EXPECT_NE(r.out.find(" " + std::string(option) + " "), std::string::npos) << option;
    // What the rise time really is, and where it starts to click.
    EXPECT_NE(r.out.find("shortened to half a dot at high\n                        speeds"), std::string::npos);
    EXPECT_NE(r.out.find("under 3 ms the keying\n                        clicks audibly"), std::string::npos);
    // Lessons count from 1, as the window's help and the history count them.
    EXPECT_NE(r.out.find("lesson group N of the alphabet (1 to 7)"), std::string::npos);
    // The tables count from 0 and the help from 1, hence i + 1. RusGroups holds Windows-1251 and
    // has to be converted, since the help is printed in UTF-8; the Latin groups are the same bytes
    // in both.
    for (std::size_t i = 0; i < 7; ++i) {
        const std::string line = std::to_string(i + 1) + " = " + std::string(LatGroups[i]) + " / " +
                                 Cp1251ToUtf8(RusGroups[i]);
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    // KEYQUILL_VERSION is joined to its neighbours by the compiler, so it has to be a string
    // literal. The version run prints that one line and nothing else.
    EXPECT_EQ(RunWith({"--version"}).out, "keyquill-cli " KEYQUILL_VERSION "\n");
}

// ShownInput is what every message passes typed text through. The pairs give the typed bytes and
// the shown form, from plain text, which is left as it is, to controls, characters that turn the
// line's direction, and bytes that are no UTF-8.
TEST(Cli, ShownInputEscapesWhatATerminalWouldActOnAndShortens) {
    // Escapes count by what they show. Twenty ESC bytes become twenty times "\e", exactly 40
    // characters, and fit. After 39 letters, one ESC would make 41, so the whole escape gives way
    // to "…". The string with the zero byte states its length, because a C string would end at
    // that byte.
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
    // Quoted puts single quotes around the escaped form. Other tests build their expected messages
    // with it, so a scratch path comes out there as the program prints it.
    EXPECT_EQ(Quoted("\x1b"), "'\\e'");
}

// Ties the sound to the text: the samples in the file must be those the core's renderer gives for
// the very text that was written, with the settings the options stand for. Both ways of writing
// the text, to standard output and to a file, are run for each case.
TEST(CliSound, AudioIsTheSoundOfExactlyTheTextWritten) {
    struct Case {
        std::vector<std::string> text;   // the options of the text
        std::vector<std::string> sound;  // and of its sound
        MorseSettings settings;
        bool utf8;  // the text comes out in UTF-8
    };
    // The last case draws no groups, yet there is something to hear: the 17 characters of the
    // sign-off. Its settings, and those of the case before it, also show which values stand in for
    // the options not given, such as a tone of 600 Hz and a volume of 50 per cent.
    const Case cases[] = {
        {{"--seed", "3", "-n", "4", "-p"}, {}, MorseSettings{}, false},
        {{"--seed", "4", "-n", "3", "-a", "ru", "-s", "mixed", "--utf8"},
         {"--wpm", "25", "--effective-wpm", "12", "--tone", "700", "--rise", "3", "--volume", "80",
          "--sample-rate", "22050", "--lead-in", "0"},
         Settings(25, 12, 700, 3, 80, 22050, 0), true},
        // Without --effective-wpm the effective speed is the character speed.
        {{"--seed", "5", "-n", "2", "-c", "?./"}, {"--wpm=13", "--sample-rate", "44100", "--lead-in", "5000"},
         Settings(13, 13, 600, 5, 50, 44100, 5000), false},
        {{"--seed", "6", "-n", "0"}, {"--wpm", "60", "--rise", "15"}, Settings(60, 60, 600, 15, 50, 48000, 500),
         false},
    };
    // A fresh folder for each case, so that the count at the end means the files of this case and
    // not what an earlier one left.
    for (const auto& c : cases) {
        ScratchDir dir;
        // The same text options without a sound first. The fixed seed makes this run the
        // reference: asking for a sound must neither change a byte of the text nor take a number
        // from its draw.
        const CliRun textOnly = RunWith(c.text);
        ASSERT_EQ(textOnly.status, 0) << textOnly.err;

        // The sound's options before the text's and --audio last: the order
        // does not matter.
        auto args = c.sound;
        args.insert(args.end(), c.text.begin(), c.text.end());
        args.insert(args.end(), {"--audio", dir / "practice.wav"});
        const CliRun toOutput = RunWith(args);
        ASSERT_EQ(toOutput.status, 0) << toOutput.err;
        EXPECT_EQ(toOutput.out, textOnly.out);
        EXPECT_EQ(toOutput.err, "");

        // The renderer takes Windows-1251, so a text printed in UTF-8 is converted back before the
        // expected sound is made from it.
        const std::string text = c.utf8 ? Cp(textOnly.out) : textOnly.out;
        const std::vector<std::int16_t> expected = Rendered(text, c.settings);
        const auto sound = ReadSound(dir / "practice.wav");
        ASSERT_TRUE(sound) << args[1];
        EXPECT_EQ(sound->rate, c.settings.SampleRate);
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(sound->samples.size(), expected.size()) << args[1];
        // Compared with == inside EXPECT_TRUE, so that a mismatch prints the message and not the
        // samples. The length is checked just above on its own, which tells a sound cut short from
        // one that differs inside.
        EXPECT_TRUE(sound->samples == expected) << args[1];

        // The same with the text in a file.
        args.insert(args.end(), {"-o", dir / "practice.txt"});
        // The second run writes practice.wav over the first one's and adds the text file. The
        // sound must be the same again, and exactly these two files may be in the folder
        // afterwards.
        const CliRun toFile = RunWith(args);
        EXPECT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(ReadBytes(dir / "practice.txt"), textOnly.out);
        const auto again = ReadSound(dir / "practice.wav");
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->samples == expected);
        EXPECT_EQ(EntryCount(dir.path()), 2u);
    }
}

// With --text the file is the source and nothing is drawn or printed. One expected sound serves
// every encoding of the same text, so a conversion that lost or changed a character would be heard
// as a difference.
TEST(CliSound, TextSoundsAFileInEitherEncodingAndWritesNoText) {
    // Lower case, Ё, a line break, Latin and Cyrillic: all of it sounds.
    const std::string utf8 = "VVV ёлка paris\r\n?/. 12 ЭЮЯ\n";
    const std::string cp1251 = Cp(utf8);
    struct Case {
        std::string bytes;
        std::vector<std::string> options;
        MorseSettings settings;
    };
    // The byte order mark stands before the text only in the last case, while the sound expected
    // there is made from the text without it. A mark passed on to the renderer would either stop
    // the run or change the samples.
    const Case cases[] = {
        {cp1251, {}, MorseSettings{}},
        {utf8, {"--utf8"}, MorseSettings{}},
        // A byte order mark is no character.
        {"\xEF\xBB\xBF" + utf8, {"--utf8", "--wpm", "30"}, Settings(30, 30, 600, 5, 50, 48000, 500)},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteBytes(dir / "lesson.txt", c.bytes);
        std::vector<std::string> args{"--text", dir / "lesson.txt", "--audio", dir / "lesson.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = RunWith(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const auto sound = ReadSound(dir / "lesson.wav");
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->samples == Rendered(cp1251, c.settings)) << c.options.size();
        // The source is opened for reading alone: its bytes must be the same afterwards, mark and
        // line breaks included.
        EXPECT_EQ(ReadBytes(dir / "lesson.txt"), c.bytes);
        EXPECT_EQ(EntryCount(dir.path()), 2u);
    }
}

// The whole text is looked through before the sound file is touched, so one character without a
// code leaves old.wav as it was. The message names the first such character, in the escaped form
// where a terminal would act on it.
TEST(CliSound, CharacterWithoutACodeIsNamedWithItsPositionAndNothingIsWritten) {
    struct Case {
        std::string bytes;
        bool utf8;
        std::string message;
    };
    // In "ЖЖЖ łX" the letter ł is character 5 although its first byte is the eighth. In "VVV ЖЖ"
    // read as Windows-1251, the first Ж is the bytes D0 96: D0 is the letter Р, character 5, which
    // has a code, and 96 is a dash, character 6, which has none. That is how a UTF-8 file comes to
    // be reported by a dash nobody typed.
    const Case cases[] = {
        {"ABC, DEF", false, "', character 4: ',' has no Morse code\n"},
        {Cp("ЖЖ\tX"), false, "', character 3: '\\t' has no Morse code\n"},
        {"AB\x98", false, "', character 3: '\\x98' has no Morse code\n"},
        {"Zk\xE2\x80\xAEZ", true, "', character 3: '\\u202e' has no Morse code\n"},
        // Positions count characters, not bytes. A character outside the code
        // page and one in it without a code are both named as typed.
        {"ЖЖЖ łX", true, "', character 5: 'ł' has no Morse code\n"},
        {"ЖЖЖ €X", true, "', character 5: '€' has no Morse code\n"},
        // UTF-8 without --utf8: its second byte stops it, and the message says why.
        {"VVV ЖЖ", false,
         "', character 6: '\xE2\x80\x93' has no Morse code (the file looks like UTF-8: add --utf8)\n"},
        {Cp("ЖЖ") + ",", true, "' is not UTF-8 (leave out --utf8 for a Windows-1251 text)\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteBytes(dir / "lesson.txt", c.bytes);
        WriteBytes(dir / "old.wav", "old");
        std::vector<std::string> args{"--text", dir / "lesson.txt", "--audio", dir / "old.wav"};
        if (c.utf8) args.push_back("--utf8");
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << c.message;
        // The path between the two parts differs from run to run, so only the start of the message
        // and its end are compared.
        EXPECT_TRUE(r.err.starts_with("keyquill-cli: --text: '")) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
        EXPECT_EQ(ReadBytes(dir / "old.wav"), "old");
        EXPECT_EQ(EntryCount(dir.path()), 2u);
    }
}

// Band conditions: the sound is the band renderer's for the options given,
// drawn from the text's seed (a --text file's from its bytes), and a level
// turned down is said.
TEST(CliBand, SoundIsTheTextUnderTheConditionsGiven) {
    // Starts from settings with no effect on and lets each case change what its options name. The
    // fields a case leaves alone then keep their defaults, just as options that are not given do.
    const auto band = [](auto change) {
        BandSettings b;
        change(b);
        return b;
    };
    struct Case {
        std::vector<std::string> args;
        BandSettings settings;
    };
    // In the second case the preset is copied first and single fields are changed after it, which
    // is the rule for the options too: --conditions gives the starting values, and an option given
    // beside it wins, here taking the other stations away with --qrm=0.
    const Case cases[] = {
        {{"--snr", "10", "--qsb", "0.5", "--bandwidth", "250"},
         band([](BandSettings& b) { b.SnrDb = 10, b.FadingKind = Fading::Qsb, b.FadingHz = 0.5, b.FilterHz = 250; })},
        {{"--conditions", "interference", "--qrm=0", "--bandwidth", "2400", "--snr", "-3.5"},
         band([](BandSettings& b) { b = FindBandPreset("interference")->Settings, b.QrmStations = 0, b.FilterHz = 2400, b.SnrDb = -3.5; })},
        {{"--fist", "straight", "--jitter", "12", "--dash-ratio", "3.5", "--weight", "-10", "--chirp", "40",
          "--chirp-time", "15", "--hard-keying", "--flutter", "12", "--fading-depth", "50", "--qrn", "6"},
         band([](BandSettings& b) {
             b.Fist = FistStyle::StraightKey, b.JitterPercent = 12, b.DashDotRatio = 3.5, b.WeightPercent = -10;
             b.ChirpHz = 40, b.ChirpMs = 15, b.HardKeying = true, b.FadingKind = Fading::Flutter, b.FadingHz = 12;
             b.FadingDepthPercent = 50, b.QrnPerMinute = 6;
         })},
        {{"--conditions", "clean"}, BandSettings{}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args{"--seed", "3", "-n", "3", "--sample-rate", "8000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--audio", dir / "band.wav"});
        const CliRun r = RunWith(args);
        ASSERT_EQ(r.status, 0) << r.err;
        MorseSettings settings;
        settings.SampleRate = 8000;
        // The band renderer gets the text that the run printed and the seed 3 of its --seed
        // option. Noise, fading and the fist's unevenness are drawn from that seed, so another
        // seed, or a draw made in another order, would give different samples even for the same
        // text and settings.
        BandRenderer expected(r.out, settings, c.settings, 3);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(expected.TotalSamples()));
        expected.Render(0, samples);
        const auto sound = ReadSound(dir / "band.wav");
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->samples == samples) << c.args[0];
        // With the clean preset the sound must also equal that of the plain renderer, sample for
        // sample: going through the band renderer may not leave a trace when no effect is on.
        if (!HasEffects(c.settings)) {
            EXPECT_TRUE(sound->samples == Rendered(r.out, settings));
        }
        const BandLevels& levels = expected.Levels();
        // Where the effects need headroom, the tone is turned down and the run says so on standard
        // error, still ending with status 0. The expected figure is taken from the reference
        // renderer and printed to one decimal, as the program prints it. Where the level stays,
        // standard error has to be empty.
        if (levels.Lowered()) {
            char note[160];
            std::snprintf(note, sizeof note, "keyquill-cli: the tone is at %.1f %% of full scale, not 50 %%, ",
                          levels.TonePercent);
            EXPECT_TRUE(r.err.starts_with(note)) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // The file says what it holds.
        SF_INFO info{};
        // ReadSound gives back samples and no tags, so the file is opened once more for its
        // comment.
        SNDFILE* f = sf_open((dir / "band.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        const char* comment = sf_get_string(f, SF_STR_COMMENT);
        ASSERT_NE(comment, nullptr);
        // Both sides are truth values: the summary of the conditions must be in the comment when
        // an effect is on and must be absent when none is. A comment that named conditions for a
        // clean sound would fail just as a missing one does.
        EXPECT_EQ(std::string(comment).find(BandSummary(c.settings)) != std::string::npos, HasEffects(c.settings))
            << comment;
        // The comment string belongs to the open file, so it may be used only before this call.
        sf_close(f);
    }

    // A text from a file: the same bytes, the same conditions.
    ScratchDir dir;
    WriteBytes(dir / "text.txt", "CQ TEST DE RA3ABC");
    const std::vector<std::string> args{"--text", dir / "text.txt", "--snr", "0", "--audio", dir / "text.wav"};
    ASSERT_EQ(RunWith(args).status, 0);
    BandSettings noisy;
    noisy.SnrDb = 0;
    // No --seed is given with --text, so the conditions are drawn from a seed made of the text's
    // bytes. The same file therefore sounds the same each time, and changing one character of it
    // changes the noise as well.
    BandRenderer expected("CQ TEST DE RA3ABC", MorseSettings{}, noisy, TextSeed("CQ TEST DE RA3ABC"));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(expected.TotalSamples()));
    expected.Render(0, samples);
    EXPECT_TRUE(ReadSound(dir / "text.wav")->samples == samples);
}

// Mistakes in the band options: values out of range or badly written, options that exclude each
// other, and options that have no effect without another one. Each must end with status 2, its
// message and the hint, before any file is made.
TEST(CliBand, BadValuesAndCombinationsAreNamedAndWriteNothing) {
    ScratchDir dir;
    const std::string wav = dir / "out.wav", text = dir / "lesson.txt";
    WriteBytes(text, "PARIS");
    // The numbers with a fraction are plain decimals with a point. An exponent, "nan", a comma and
    // an empty value are refused in the same words as a number out of range. Dependence runs
    // through the cases too: jitter needs a fist made by hand, chirp time a chirp, and a bandwidth
    // something to filter.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--audio", wav, "--snr", "30.5"}, "--snr: '30.5' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr", "-16"}, "--snr: '-16' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr", "1e1"}, "--snr: '1e1' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr", "nan"}, "--snr: 'nan' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr", "3,5"}, "--snr: '3,5' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr="}, "--snr: '' is not an SNR in dB (-15 to 30)"},
        {{"--audio", wav, "--snr", "3", "--bandwidth", "300"},
         "--bandwidth: '300' is not a bandwidth in Hz (250, 500 or 2400)"},
        {{"--audio", wav, "--qsb", "0.04"}, "--qsb: '0.04' is not a fading bandwidth in Hz (0.05 to 2)"},
        {{"--audio", wav, "--flutter", "2"}, "--flutter: '2' is not a flutter bandwidth in Hz (3 to 30)"},
        {{"--audio", wav, "--qsb", "1", "--flutter", "5"}, "--qsb cannot be combined with --flutter"},
        {{"--audio", wav, "--fading-depth", "50"}, "--fading-depth needs --qsb HZ or --flutter HZ"},
        {{"--audio", wav, "--fading-depth", "0", "--qsb", "1"}, "--fading-depth: '0' is not a depth in per cent (1 to 100)"},
        {{"--audio", wav, "--qrn", "121"}, "--qrn: '121' is not a number of crashes a minute (0 to 120)"},
        {{"--audio", wav, "--qrm", "4"}, "--qrm: '4' is not a number of stations (0 to 3)"},
        {{"--audio", wav, "--fist", "paddle"}, "--fist: 'paddle' is not a fist (keyer, bug or straight)"},
        {{"--audio", wav, "--jitter", "10"}, "--jitter needs --fist bug or --fist straight"},
        {{"--audio", wav, "--fist", "bug", "--jitter", "26"}, "--jitter: '26' is not a jitter in per cent (0 to 25)"},
        {{"--audio", wav, "--dash-ratio", "5"}, "--dash-ratio: '5' is not a dash to dot ratio (2.5 to 4.5)"},
        {{"--audio", wav, "--weight", "-31"}, "--weight: '-31' is not a weight in per cent (-30 to 30)"},
        {{"--audio", wav, "--chirp", "101"}, "--chirp: '101' is not a chirp in Hz (0 to 100)"},
        {{"--audio", wav, "--chirp-time", "20"}, "--chirp-time needs --chirp HZ"},
        {{"--audio", wav, "--chirp", "20", "--chirp-time", "60"}, "--chirp-time: '60' is not a chirp time in ms (10 to 50)"},
        {{"--audio", wav, "--bandwidth", "250"}, "--bandwidth needs --snr, --qrn or --qrm"},
        {{"--audio", wav, "--hard-keying=yes"}, "option --hard-keying takes no value"},
        {{"--audio", wav, "--conditions", "Помехи"},
         "--conditions: 'Помехи' is not a preset (clean, weak, fading, interference or contest)"},
        // The sound's options need the sound, and a check has none.
        {{"--snr", "10"}, "--snr needs --audio FILE: it only shapes the sound"},
        {{"-n", "3", "--conditions", "weak"}, "--conditions needs --audio FILE"},
        {{"--text", text, "--qrm", "2"}, "--text needs --audio FILE"},
        {{"--check", text, "--key", text, "--snr", "3"}, "--check cannot be combined with --snr"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find("keyquill-cli: " + message), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'keyquill-cli --help' for more information.\n")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The one entry is lesson.txt, made above. Most cases name a valid sound path, so a file
    // written before the mistake was noticed would be counted here.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(CliBand, HelpSaysWhatTheSnrIsAndNamesThePresetsInRussian) {
    const CliRun r = RunWith({"--help"});
    // The space after the name keeps --chirp from being found in --chirp-time, whose entry alone
    // would otherwise satisfy both.
    for (const char* option : {"--conditions", "--snr", "--bandwidth", "--qsb", "--flutter", "--fading-depth",
                               "--qrn", "--qrm", "--fist", "--dash-ratio", "--jitter", "--weight", "--chirp",
                               "--chirp-time", "--hard-keying"})
        EXPECT_NE(r.out.find(" " + std::string(option) + " "), std::string::npos) << option;
    EXPECT_NE(r.out.find("the keyed tone's power\n                        over the noise power in 500 Hz around the tone"),
              std::string::npos);
    // The list comes from the core, so a preset added there has to appear in the help before this
    // passes. Names are kept in Windows-1251 and are converted for the help, while the identifiers
    // typed after --conditions are plain Latin.
    for (const BandPreset& p : BandPresets()) {
        const std::string line = std::string(p.Id) + " «" + Cp1251ToUtf8(p.Name) + "»:";
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    EXPECT_NE(r.out.find("contest «Контест»:\n                          --snr 6 --qsb 0.2 --fading-depth 60 --qrn 4 --qrm 3"),
              std::string::npos);
}

// The counterpart for the sound's own options, --text and --check. Besides wrong values, it covers
// combinations that would overwrite an input or another output, and options that would be ignored
// if they were accepted silently.
TEST(CliSound, BadValuesAndCombinationsAreNamedAndWriteNothing) {
    ScratchDir dir;
    const std::string text = dir / "lesson.txt", copy = dir / "copy.txt", key = dir / "key.txt";
    const std::string wav = dir / "out.wav", txt = dir / "out.txt";
    WriteBytes(text, "PARIS");
    WriteBytes(copy, "PARIS");
    WriteBytes(key, "PARIS");
    // One case spells the path of out.wav through the parent folder and back. The two names differ
    // as strings, so the program has to see that they lead to the same place, and it has to see it
    // although the file does not exist yet. The same holds for lesson.wav given as both the text
    // and the sound.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--audio", wav, "--wpm", "4"}, "--wpm: '4' is not a speed (5 to 60)"},
        {{"--audio", wav, "--wpm", "61"}, "--wpm: '61' is not a speed (5 to 60)"},
        {{"--audio", wav, "--effective-wpm", "0"}, "--effective-wpm: '0' is not a speed (1 to 60)"},
        {{"--audio", wav, "--wpm", "15", "--effective-wpm", "16"},
         "--effective-wpm must be from 1 to the character speed 15, not 16"},
        {{"--audio", wav, "--effective-wpm", "25"}, "--effective-wpm must be from 1 to the character speed 20, not 25"},
        {{"--audio", wav, "--tone", "299"}, "--tone: '299' is not a tone in Hz (300 to 1500)"},
        {{"--audio", wav, "--tone", "1501"}, "--tone: '1501' is not a tone in Hz (300 to 1500)"},
        {{"--audio", wav, "--tone", "6OO"}, "--tone: '6OO' is not a tone in Hz"},
        {{"--audio", wav, "--rise", "0"}, "--rise: '0' is not a rise time in ms (1 to 15)"},
        {{"--audio", wav, "--rise", "16"}, "--rise: '16' is not a rise time in ms (1 to 15)"},
        {{"--audio", wav, "--volume", "0"}, "--volume: '0' is not a volume in per cent (1 to 100)"},
        {{"--audio", wav, "--volume", "101"}, "--volume: '101' is not a volume in per cent (1 to 100)"},
        {{"--audio", wav, "--sample-rate", "7999"}, "--sample-rate: '7999' is not a sample rate in Hz (8000 to 96000)"},
        {{"--audio", wav, "--sample-rate", "96001"}, "--sample-rate: '96001' is not a sample rate in Hz"},
        {{"--audio", wav, "--lead-in", "-1"}, "--lead-in: '-1' is not a lead-in in ms (0 to 5000)"},
        {{"--audio", wav, "--lead-in=5001"}, "--lead-in: '5001' is not a lead-in in ms (0 to 5000)"},
        {{"--audio", wav, "--lead-in"}, "option --lead-in needs a value"},
        {{"--audio", dir / "out.aiff"},
         "--audio: unknown sound file type \"" + dir / "out.aiff\": use .wav, .flac, .ogg, .opus or .mp3"},
        {{"--audio", "out\x1b[2J"}, "--audio: unknown sound file type \"out\\e[2J\""},
        {{"--audio", dir / "out.opus", "--sample-rate", "44100"},
         "--audio: an .opus file needs a sample rate of 48000 Hz, not 44100"},
        {{"--audio", dir / "out.mp3", "--sample-rate", "96000"}, "--audio: an .mp3 file needs a sample rate of"},
        {{"--audio", ""}, "--audio: the file name is empty"},
        {{"--audio", "-", "-n", "3"}, "--audio - writes the sound to standard output: the text needs --output FILE"},
        {{"--audio", "-", "-o", "-"}, "--audio - writes the sound to standard output: the text needs --output FILE"},
        {{"--audio", wav, "--audio-format", "ogg"},
         "--audio-format needs --audio -: a file's extension chooses its format"},
        {{"--audio", "-", "-o", txt, "--audio-format", "aiff"},
         "--audio-format: 'aiff' is not a sound format (wav, flac, ogg, opus or mp3)"},
        {{"--audio", "-", "-o", txt, "--audio-format", "opus", "--sample-rate", "8000"},
         "--audio: an .opus file needs a sample rate of 48000 Hz, not 8000"},
        {{"-o", txt, "--audio-format", "ogg"}, "--audio-format needs --audio FILE"},
        {{"--audio", wav, "-o", wav}, "--audio and --output name the same file"},
        {{"--audio", wav, "-o", dir / "../" + dir.path().filename().string() + "/out.wav"},
         "--audio and --output name the same file"},
        // Sound options do nothing without a sound.
        {{"--wpm", "30"}, "--wpm needs --audio FILE"},
        {{"-n", "3", "--lead-in", "0", "--tone", "700"}, "--lead-in needs --audio FILE"},
        {{"-o", txt, "--sample-rate", "8000"}, "--sample-rate needs --audio FILE"},
        // A text to sound, not one to draw.
        {{"--text", text}, "--text needs --audio FILE"},
        {{"--text", text, "--wpm", "25"}, "--text needs --audio FILE"},
        {{"--text", text, "--audio", wav, "-a", "ru"}, "--text cannot be combined with --alphabet"},
        {{"--text", text, "--audio", wav, "-s", "digits"}, "--text cannot be combined with --set"},
        {{"--text", text, "--audio", wav, "-l", "2"}, "--text cannot be combined with --lesson"},
        {{"--text", text, "--audio", wav, "-c", "ABC"}, "--text cannot be combined with --custom"},
        {{"--text", text, "--audio", wav, "-n", "5"}, "--text cannot be combined with --groups"},
        {{"--text", text, "--audio", wav, "-p"}, "--text cannot be combined with --prefix"},
        {{"--seed", "1", "--text", text, "--audio", wav}, "--text cannot be combined with --seed"},
        {{"--text", text, "--audio", wav, "-o", txt}, "--text cannot be combined with --output"},
        {{"--text", "", "--audio", wav}, "--text: the file name is empty"},
        {{"--text", dir / "lesson.wav", "--audio", dir / "lesson.wav"}, "--audio and --text name the same file"},
        // A check compares; it draws and sounds nothing.
        {{"--check", copy}, "--check needs --key KEY"},
        {{"--key", key}, "--key needs --check COPY"},
        {{"--check", copy, "--key", key, "-n", "5"}, "--check cannot be combined with --groups"},
        {{"-a", "ru", "--check", copy, "--key", key}, "--check cannot be combined with --alphabet"},
        {{"--check", copy, "--key", key, "--audio", wav}, "--check cannot be combined with --audio"},
        {{"--check", copy, "--key", key, "--wpm", "20"}, "--check cannot be combined with --wpm"},
        {{"--check", copy, "--key", key, "--text", text}, "--check cannot be combined with --text"},
        {{"--check", copy, "--key", key, "-o", txt}, "--check cannot be combined with --output"},
        {{"--check", copy, "--key", key, "--utf8"}, "--check cannot be combined with --utf8"},
        {{"--check", copy, "--key="}, "--key: the file name is empty"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find("keyquill-cli: " + message), std::string::npos) << r.err;
        // The message and this hint make exactly two lines. The hint ends the output in every
        // case, so nothing may be printed after it.
        EXPECT_TRUE(r.err.ends_with("\nTry 'keyquill-cli --help' for more information.\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_FALSE(std::any_of(r.err.begin(), r.err.end(),
                                 [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7F; }))
            << message;
        EXPECT_EQ(r.out, "");
    }
    // The three texts written at the start and nothing more: neither a sound, nor a text, nor a
    // temporary file.
    EXPECT_EQ(EntryCount(dir.path()), 3u);
}

// A run with both outputs writes the sound first and the text second. Each case in the list fails
// at the sound and must leave keep.txt alone; the run after the loop fails at the text, when the
// sound has already been replaced.
TEST(CliSound, WriteFailuresLeaveTheOldFilesAndSayWhatIsLeft) {
    ScratchDir dir;
    WriteBytes(dir / "keep.txt", "keep");
    WriteBytes(dir / "keep.wav", "keep");
    fs::create_directory(dir.path() / "folder.wav");
    // The link's own name gives the format, .flac, while the bytes go to a device that is full. In
    // this way an error in the middle of the writing can be had without filling a disk.
    fs::create_symlink("/dev/full", dir.path() / "full.flac");
    // The sound comes first: when it fails, the text is not written either.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        // The sound names its file around the fixed message, as a file read
        // does; the text's own save keeps the message alone.
        {{"-o", dir / "keep.txt", "--audio", dir / "none/x.wav"},
         "keyquill-cli: --audio " + Quoted(dir / "none/x.wav") + ": Invalid filename.\n"},
        {{"-o", dir / "keep.txt", "--audio", dir / "keep.txt/x.ogg"},
         "keyquill-cli: --audio " + Quoted(dir / "keep.txt/x.ogg") + ": Invalid filename.\n"},
        {{"-o", dir / "keep.txt", "--audio", dir / "folder.wav"},
         "keyquill-cli: --audio " + Quoted(dir / "folder.wav") + ": File access denied.\n"},
        {{"-o", dir / "keep.txt", "--audio", dir / "full.flac"},
         "keyquill-cli: --audio " + Quoted(dir / "full.flac") + ": Disk full.\n"},
        {{"--audio", dir / "full.flac", "--text", dir / "keep.txt"},
         "keyquill-cli: --audio " + Quoted(dir / "full.flac") + ": Disk full.\n"},
        {{"-o", dir / "keep.txt", "--audio", "nodir/o.wav"}, "keyquill-cli: --audio 'nodir/o.wav': Invalid filename.\n"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(ReadBytes(dir / "keep.txt"), "keep");
    }
    // A text that cannot be written after its sound was: the new sound stays,
    // as --help and the manual page say.
    EXPECT_EQ(ReadBytes(dir / "keep.wav"), "keep");
    // The roles are changed round: the sound can be written and the text cannot, because its path
    // is a folder. The status is still 1, and keep.wav now holds a sound in place of its four
    // letters.
    const CliRun r = RunWith({"-n", "1", "-o", dir / "folder.wav", "--audio", dir / "keep.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keyquill-cli: File access denied.\n");
    const auto sound = ReadSound(dir / "keep.wav");
    ASSERT_TRUE(sound);
    EXPECT_GT(sound->samples.size(), 0u);
    // The entries are keep.txt, keep.wav, the folder and the link. A temporary file left by one of
    // the failed saves would be a fifth.
    EXPECT_EQ(EntryCount(dir.path()), 4u);
}

// The length of a sound is known before its first byte: past what a WAV's
// 32-bit sizes count it goes out as RF64, past what FLAC counts it is
// refused. The WAV is written in place through a link to a descriptor under
// a file-size limit, so that its header shows without 4 GB on the disk.
TEST(CliSound, SoundPastWhatItsFormatCountsIsRf64OrRefused) {
    ScratchDir dir;
    const std::string text = dir / "long.txt";
    // At one effective word a minute a group of zeros takes about 75 seconds, so 320 of them last
    // over six hours. At 96000 samples of two bytes a second, the 4 GiB that a WAV can count are
    // passed after some 6.2 hours.
    std::string zeros;
    for (int i = 0; i < 320; ++i) zeros += "00000 ";
    WriteBytes(text, zeros);
    const std::vector<std::string> slow{"--wpm", "5", "--effective-wpm", "1", "--sample-rate", "96000"};
    MorseSettings settings;
    settings.Wpm = 5, settings.EffectiveWpm = 1, settings.SampleRate = 96000;
    // Makes sure that the text is long enough for what follows. If timing changed and the sound
    // fell under 4 GiB, the header would rightly be an ordinary one, and the later checks would
    // fail without saying why.
    ASSERT_GT(MorseRenderer(zeros, settings).TotalSamples() * 2, std::int64_t{1} << 32);

    const std::string wav = dir / "long.wav", target = dir / "target";
    // A limit on file size and an ignored signal hold for the whole process, and a lowered hard
    // limit cannot be raised again without privilege. Both are therefore set in a child, which
    // hands its status and messages back as one string.
    const std::string result = InChild([&] {
        // One mebibyte, both soft and hard. With SIGXFSZ ignored, a write past the limit fails
        // with an error that the program can report; left to its default action, the signal would
        // end the process before a message was printed.
        const rlimit limit{1 << 20, 1 << 20};
        ::signal(SIGXFSZ, SIG_IGN);
        const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setup failed");
        // The link has the .wav name that chooses the format and leads to the descriptor opened
        // just above. It is followed inside this child, where /proc/self is the child itself and
        // the number is still open. Such a path is written in place, without a temporary file.
        fs::create_symlink("/proc/self/fd/" + std::to_string(fd), wav);
        std::vector<std::string> args{"--text", text, "--audio", wav};
        args.insert(args.end(), slow.begin(), slow.end());
        const CliRun r = RunWith(args);
        return std::to_string(r.status) + " " + r.err;
    });
    // Six hours and more: the length is said first, and the failure names
    // the file (as a file-size limit always reads).
    EXPECT_TRUE(result.starts_with("1 keyquill-cli: the sound lasts 6 h ")) << result;
    EXPECT_TRUE(result.ends_with("keyquill-cli: --audio " + Quoted(wav) + ": Disk full.\n")) << result;
    // Because the sound went straight into target, what was written before the limit is still
    // there after the failure. Of the 16 bytes, 0 to 3 are the file's mark, 4 to 7 its 32-bit
    // size, and 8 to 15 the words "WAVE" and "ds64", the chunk that carries the 64-bit sizes.
    const std::string head = ReadBytes(target).substr(0, 16);
    EXPECT_EQ(head.substr(0, 4), "RF64");
    EXPECT_EQ(head.substr(8, 8), "WAVEds64");

    std::vector<std::string> args{"--text", text + "x", "--audio", dir / "long.flac"};
    std::string more;
    // Thirty times the first text is 9600 groups, about 200 hours at some 75 seconds each. FLAC
    // counts samples in 36 bits, and 2^36 samples at 96000 Hz are 198 h 50 min, so this is just
    // over the edge.
    for (int i = 0; i < 30; ++i) more += zeros;
    WriteBytes(text + "x", more);
    args.insert(args.end(), slow.begin(), slow.end());
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.status, 2);
    // The length is also far past the limit of a day, but the message speaks of what FLAC can
    // hold: the format's own limit is the one reported when both are passed.
    EXPECT_TRUE(r.err.starts_with("keyquill-cli: --audio: a .flac file holds at most 198 h 50 min of sound at "
                                  "96000 Hz, this one lasts "))
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "long.flac"));
}

TEST(CliCheck, ReportsTheCountsOfTheCopyAgainstTheKey) {
    struct Case {
        std::string key;   // as the file holds it
        std::string copy;  // as the file holds it
        std::string counts;
        std::string accuracy;
    };
    const std::string signOff = " .SOFT BY QQ0QQ TU";
    // In the second case nine of ten characters are right and five were never sent, and the
    // accuracy is 40 per cent: the extras are taken off the right ones, (9 - 5) / 10. Missed and
    // wrong characters lower it simply by not being right, as 9 of 10 gives 90 per cent in the
    // first case.
    const Case cases[] = {
        // The prefix and the sign-off are not scored; lower case and a lost
        // character in UTF-8.
        {Cp(" VVV   VVV  АБВГД ЕЖЗИЙ" + signOff), "абвгд ЕЖЗИ\n",
         "Sent 10, right 9, substituted 0, missed 1, extra 0", "Accuracy: 90.0%"},
        // A Windows-1251 copy of a Latin key in the other layout, one wrong
        // character and a group never sent (nothing like the sign-off, so it
        // does not stand for it).
        {"ABCDE FGHIJ" + signOff, Cp("АБЦДЕ FGHXJ ZZZZZ"), "Sent 10, right 9, substituted 1, missed 0, extra 5",
         "Accuracy: 40.0%"},
        // A key saved in UTF-8, a miss marked with ?.
        {"ЖЖЖЖЖ" + signOff, "Ж?ЖЖЖ", "Sent 5, right 4, substituted 0, missed 1, extra 0", "Accuracy: 80.0%"},
        {"ABCDE" + signOff, "", "Sent 5, right 0, substituted 0, missed 5, extra 0", "Accuracy: 0.0%"},
        // Copied as heard, prefix and sign-off included: nothing is lost for them.
        {" VVV   VVV  ABCDE FGHIJ" + signOff, "VVV VVV ABCDE FGHIJ .SOFT BY QQ0QQ TU",
         "Sent 10, right 10, substituted 0, missed 0, extra 0", "Accuracy: 100.0%"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteBytes(dir / "key.txt", c.key);
        WriteBytes(dir / "copy.txt", c.copy);
        const CliRun r = RunWith({"--check", dir / "copy.txt", "--key", dir / "key.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The accuracy is the first line and the counts the second. What follows them in the
        // report is left open here, apart from having to be valid UTF-8.
        EXPECT_TRUE(r.out.starts_with(c.accuracy + "\n" + c.counts + "\n")) << r.out;
        EXPECT_TRUE(DecodeUtf8(r.out).has_value());
    }

    // A whole text the program drew, copied without a mistake.
    ScratchDir dir;
    ASSERT_EQ(RunWith({"-a", "ru", "-p", "-n", "255", "--seed", "2", "-o", dir / "key.txt"}).status, 0);
    const std::string key = ReadBytes(dir / "key.txt");
    // Takes the 12 bytes of the prefix and the 17 of the sign-off away from the saved key, so that
    // the copy holds the groups alone. The 255 groups of five then make the 1275 characters of the
    // expected report, and a copy in UTF-8 is matched with a key in Windows-1251.
    WriteBytes(dir / "copy.txt", Cp1251ToUtf8(key.substr(12, key.size() - 12 - 17)));
    const CliRun self = RunWith({"--check", dir / "copy.txt", "--key", dir / "key.txt"});
    EXPECT_EQ(self.status, 0);
    EXPECT_TRUE(self.out.starts_with("Accuracy: 100.0%\nSent 1275, right 1275, substituted 0, missed 0, extra 0\n"))
        << self.out.substr(0, 200);
}

// A file that cannot be read ends with status 1, one that is too long with status 2. Each message
// starts with the option that named the file, which tells the copy from the key when both were
// given.
TEST(CliCheck, UnreadableOrOverlongFilesAreNamed) {
    ScratchDir dir;
    WriteBytes(dir / "key.txt", "ABCDE");
    // One byte over 16 KB and exactly 16 KB, the two sides of the limit: the first is refused and
    // the second is checked like any other copy at the end.
    WriteBytes(dir / "long.txt", std::string(16 * 1024 + 1, 'E'));
    WriteBytes(dir / "fits.txt", std::string(16 * 1024, 'E'));
    fs::create_directory(dir.path() / "folder");
    const std::string key = dir / "key.txt";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // /dev/zero has no end and no size to ask for beforehand. Reading has to stop by itself once
    // the limit is passed, or these cases would not return. A text to be sounded may be longer, up
    // to 1 MB, than a copy or a key.
    const Case cases[] = {
        {{"--check", dir / "none.txt", "--key", key}, 1, "--check " + Quoted(dir / "none.txt") + ": File not found.\n"},
        {{"--check", key, "--key", dir / "none.txt"}, 1, "--key " + Quoted(dir / "none.txt") + ": File not found.\n"},
        {{"--check", key, "--key", dir / "key.txt/x"}, 1, "--key " + Quoted(dir / "key.txt/x") + ": Invalid filename.\n"},
        {{"--check", dir / "folder", "--key", key}, 1, "--check " + Quoted(dir / "folder") + ": File access denied.\n"},
        {{"--text", dir / "none.txt", "--audio", dir / "x.wav"}, 1,
         "--text " + Quoted(dir / "none.txt") + ": File not found.\n"},
        {{"--check", dir / "long.txt", "--key", key}, 2, "--check: " + Quoted(dir / "long.txt") + " is longer than 16 KB"},
        {{"--check", key, "--key", "/dev/zero"}, 2, "--key: '/dev/zero' is longer than 16 KB"},
        {{"--text", "/dev/zero", "--audio", dir / "x.wav"}, 2, "--text: '/dev/zero' is longer than 1 MB"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunWith(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_TRUE(r.err.starts_with("keyquill-cli: " + c.message)) << r.err;
        // A single line here, even with status 2: the hint about --help follows mistakes in the
        // options, not files that do not fit.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The three files and the folder made above. No x.wav was begun for a text that could not be
    // read.
    EXPECT_EQ(EntryCount(dir.path()), 4u);
    const CliRun fits = RunWith({"--check", dir / "fits.txt", "--key", key});
    EXPECT_EQ(fits.status, 0) << fits.err;
}

namespace {

// The text the core draws for a lesson, as the reference for the command line. The source of seeds
// gives the same number on each call. The course must be one FindCourse knows, since its result is
// used without a check. The prefix is set after the draw, which it does not influence; FileBytes
// adds it.
PracticeText LessonText(std::string_view course, int lesson, int groups, std::uint32_t seed, bool prefix) {
    PracticeText text = DrawLessonText(*FindCourse(course), lesson, groups, [seed] { return seed; });
    text.Prefix = prefix;
    return text;
}

}  // namespace

TEST(CliCourse, LessonIsTheCoresDrawOfThatLesson) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string_view course;
        int lesson, groups;
        std::uint32_t seed;
        bool prefix, utf8;
    };
    // Between them the cases give --course before and after --lesson, with and without '=', and
    // once a lesson attached as -l7. The range of --lesson depends on the course, 45 being valid
    // for russian, so a lesson can be judged only when the course is known, even if that comes
    // later on the line.
    const Case cases[] = {
        {{"--course", "latin", "--lesson", "1", "--seed", "3"}, "latin", 1, 50, 3, false, false},
        {{"--course=russian", "-l", "45", "-n", "20", "-p", "--seed", "9"}, "russian", 45, 20, 9, true, false},
        // --lesson before --course, and lessons beyond the seven groups.
        {{"--lesson", "12", "--course", "latin", "--seed", "4", "-n", "255"}, "latin", 12, 255, 4, false, false},
        {{"-l7", "--course", "latin-groups", "--seed", "1", "-n", "3"}, "latin-groups", 7, 3, 1, false, false},
        {{"--course", "russian-groups", "--lesson", "3", "--utf8", "--seed", "2", "-n", "5"}, "russian-groups", 3,
         5, 2, false, true},
        {{"--course", "latin", "--lesson", "40", "--seed", "0", "-n", "0"}, "latin", 40, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // The reference has the bytes that would be saved, sign-off included, in Windows-1251. It
        // is built from the course, lesson, count and seed alone, so it does not depend on how the
        // arguments were read.
        const std::string expected = LessonText(c.course, c.lesson, c.groups, c.seed, c.prefix).FileBytes();
        const CliRun r = RunWith(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.utf8 ? Cp1251ToUtf8(expected) : expected) << c.args[1];

        auto toFile = c.args;
        toFile.insert(toFile.end(), {"-o", dir / "lesson.txt"});
        const CliRun written = RunWith(toFile);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(ReadBytes(dir / "lesson.txt"), r.out);
    }
    // "--course" as another option's value names no course: -l is a lesson group.
    const fs::path before = fs::current_path();
    // The output file is to be named "--course", relative to the current directory. The program
    // has to take that word as the value of -o; taking it for an option would make -l 3 a lesson
    // of some course.
    fs::current_path(dir.path());
    const CliRun group = RunWith({"-o", "--course", "-l", "3", "-n", "4", "--seed", "5"});
    const std::string groupText = ReadBytes(dir / "--course");
    fs::current_path(before);
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_EQ(groupText, RunWith({"-l", "3", "-n", "4", "--seed", "5"}).out);
}

// Reads the list back as four words a line and compares it with the core's courses: the number,
// the characters that are new and all those learned so far. The fourth word must be missing, which
// shows that a line holds nothing else.
TEST(CliCourse, ListShowsEachLessonOnALineFromOne) {
    for (const Course& course : Courses()) {
        const CliRun r = RunWith({"--course", std::string(course.Name), "--list"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::istringstream lines(r.out);
        std::string line;
        int n = 0;
        std::size_t setColumn = 0;
        while (std::getline(lines, line)) {
            ++n;
            const CourseLesson& lesson = course.Lesson(n);
            std::istringstream words(line);
            std::string number, added, learned, rest;
            words >> number >> added >> learned >> rest;
            EXPECT_EQ(number, std::to_string(n));
            EXPECT_EQ(added, Cp1251ToUtf8(lesson.New)) << course.Name << " " << n;
            EXPECT_EQ(learned, Cp1251ToUtf8(lesson.Chars)) << course.Name << " " << n;
            EXPECT_EQ(rest, "");
            // Columns: the learned characters start at the same character on every line.
            const std::u32string wide = DecodeUtf8(line).value();
            // Widths are taken in decoded characters, as a terminal shows them; Chars is in
            // Windows-1251, where the size is the number of characters. " 1  KM  KM" is 10 wide
            // and ends in 2 learned ones, " 2  U   KMU" is 11 and ends in 3: both give column 8.
            const std::size_t column = wide.size() - lesson.Chars.size();
            if (n == 1) setColumn = column;
            EXPECT_EQ(column, setColumn) << line;
        }
        // A list cut short would satisfy every check made line by line, so the number of lines is
        // compared with the number of lessons.
        EXPECT_EQ(n, course.LessonCount());
    }
    EXPECT_TRUE(RunWith({"--course", "latin", "--list"}).out.starts_with(" 1  KM  KM\n 2  U   KMU\n"));
    EXPECT_TRUE(RunWith({"--list", "--course", "russian"}).out.starts_with(" 1  ОЛ  ОЛ\n 2  Е   ОЛЕ\n"));
}

TEST(CliCourse, BadCourseOptionsAreNamedAndWriteNothing) {
    ScratchDir dir;
    const std::string out = dir / "never.txt";
    // The range in each message is that of the course named, 40 lessons for latin and 45 for
    // russian, also when --lesson stands first. Names of courses are matched exactly: "Latin" is
    // refused.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--course", "klingon", "--lesson", "1"},
         "--course: 'klingon' is not a course (latin, russian, latin-groups or russian-groups)"},
        {{"--course", "Latin", "--list"}, "--course: 'Latin' is not a course"},
        {{"--course", "\x1b[2J", "--list"}, "--course: '\\e[2J' is not a course"},
        {{"--course", "latin", "--lesson", "41"}, "--lesson: '41' is not a lesson of latin (1 to 40)"},
        {{"--lesson", "46", "--course", "russian"}, "--lesson: '46' is not a lesson of russian (1 to 45)"},
        {{"--course", "latin-groups", "-l", "8"}, "-l: '8' is not a lesson of latin-groups (1 to 7)"},
        {{"--course", "russian-groups", "-l", "0"}, "-l: '0' is not a lesson of russian-groups (1 to 7)"},
        {{"--lesson", "two", "--course", "latin"}, "--lesson: 'two' is not a lesson of latin (1 to 40)"},
        // The first problem from the left is still the one named.
        {{"--course", "latin", "--lesson", "99", "-n", "300"}, "--lesson: '99' is not a lesson of latin"},
        {{"--course", "latin"}, "--course latin needs --lesson N or --list"},
        {{"--list"}, "--list needs --course NAME"},
        {{"-l", "2", "--list"}, "--list needs --course NAME"},
        {{"--course", "latin", "--list", "--lesson", "2"}, "--list cannot be combined with --lesson"},
        {{"--course", "latin", "--list", "-n", "5"}, "--list cannot be combined with --groups"},
        {{"--course", "latin", "--list"}, "--list cannot be combined with --output"},
        {{"--course", "latin", "--lesson", "2", "-s", "digits"}, "--course latin cannot be combined with --set digits"},
        {{"-c", "ABC", "--course", "latin", "--lesson", "2"}, "--course latin cannot be combined with --custom"},
        {{"--course", "russian", "--lesson", "2", "-a", "ru"}, "--course russian cannot be combined with --alphabet"},
        {{"--course", "latin", "--lesson", "2", "--wpm", "25"}, "--wpm needs --audio FILE"},
        {{"--course", "latin", "--lesson", "2", "--check", out, "--key", out},
         "--check cannot be combined with --course"},
        {{"--course", "latin", "--lesson", "2", "--text", out, "--audio", dir / "x.wav"},
         "--text cannot be combined with --course, which draws a text"},
    };
    for (auto [args, message] : cases) {
        // The output option goes at the end here, after the mistake. It is also what the case with
        // just --course latin --list depends on: the list is printed, not saved, and the option
        // added on this line is the one it conflicts with.
        args.push_back("--output=" + out);
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find("keyquill-cli: " + message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one line plus a hint
        EXPECT_EQ(r.out, "");
    }
    // No case made a file, not even those that name out or x.wav among their own arguments.
    EXPECT_EQ(EntryCount(dir.path()), 0u);
}

TEST(CliCourse, HelpNamesTheCoursesAndWhatLessonMeansWithOne) {
    const CliRun r = RunWith({"--help"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  or:  keyquill-cli --course NAME --list\n"), std::string::npos);
    EXPECT_NE(r.out.find("      --course NAME "), std::string::npos);
    EXPECT_NE(r.out.find("      --list "), std::string::npos);
    EXPECT_NE(r.out.find("with --course, lesson N of the course"), std::string::npos);
    // The help breaks its lines to fit, and a course may stand at the start or end of one. Joining
    // the words with single spaces lets a name be found wherever the break falls.
    std::string flat;  // the help's words without its line breaks and indents
    std::istringstream words(r.out);
    for (std::string w; words >> w;) flat += w + " ";
    for (const Course& course : Courses()) {
        // Looks for a whole word, with a space before it and a space, comma or semicolon after it.
        // A plain search for "latin" would be content with "latin-groups" and not miss the course
        // itself.
        const auto named = [&flat](const std::string& word) {
            for (const char* after : {" ", ",", ";"})
                if (flat.find(" " + word + after) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(named(std::string(course.Name))) << course.Name;
    }
}

TEST(CliSound, CourseLessonSoundsItsCommaAndEqualsSign) {
    ScratchDir dir;
    const CliRun r = RunWith({"--course", "latin", "--lesson", "40", "-n", "100", "--seed", "8", "-p", "-o",
                              dir / "lesson.txt", "--audio", dir / "lesson.wav", "--wpm", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadBytes(dir / "lesson.txt");
    EXPECT_EQ(text, LessonText("latin", 40, 100, 8, true).FileBytes());
    // With these two checks the comparison of the sound means something: had the draw brought no
    // comma or no equals sign, the ordinary signs would do and nothing would be learned about the
    // extended ones.
    ASSERT_NE(text.find(','), std::string::npos);
    ASSERT_NE(text.find('='), std::string::npos);

    MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = 30;
    // A drawn lesson is sounded with the extended set of signs, so the reference asks for it too.
    // Both speeds are set to 30, because --wpm without --effective-wpm sets the two alike.
    MorseRenderer renderer(text, settings, MorseSigns::Extended);
    std::vector<std::int16_t> expected(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, expected);
    const auto sound = ReadSound(dir / "lesson.wav");
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->samples == expected);
    // --text still takes only the signs it always took.
    const CliRun again = RunWith({"--text", dir / "lesson.txt", "--audio", dir / "again.wav"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("has no Morse code"), std::string::npos) << again.err;
}

namespace {

// A source that gives the same seed each time it is asked, the counterpart of --seed for calls
// into the core.
SeedSource Seed(std::uint32_t seed) {
    return [seed] { return seed; };
}

// RunWith with the path of the callsign list added. RunWith leaves that argument to RunCli's
// default; here a test decides it, as a path, which may also lead to no file, or as nothing at
// all. The result then does not depend on a list installed on the machine that runs the tests.
CliRun RunWithCalls(const std::vector<std::string>& args, const std::optional<fs::path>& callList) {
    std::FILE* capture = std::tmpfile();
    std::ostringstream err;
    const int status = RunCli(args, ::fileno(capture), err, callList);
    std::string out;
    std::rewind(capture);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, capture)) > 0;) out.append(buf, n);
    std::fclose(capture);
    return {status, out, err.str()};
}

}  // namespace

// Scripts that never name a material get today's groups, and so do those
// that name the groups.
TEST(CliMaterial, GroupsAreTheTextsOfBeforeByteForByte) {
    // The literal fixes the bytes of the default material. The loop below compares runs with and
    // without the option, which alone would pass if both changed together.
    EXPECT_EQ(RunWith({"--material", "groups", "--seed", "0", "-n", "2"}).out, "WEGRH DJKBL .SOFT BY QQ0QQ TU");
    const std::vector<std::string> draws[] = {
        {"--seed", "5"},
        {"-a", "ru", "-s", "mixed", "-n", "200", "-p", "--seed", "6"},
        {"-l", "7", "-n", "20", "--seed", "7", "--prefix"},
        {"-c", "абв1?", "-n", "30", "--seed", "8"},
        {"--course", "russian", "--lesson", "30", "-n", "40", "--seed", "9"},
    };
    for (const auto& args : draws) {
        auto named = args;
        // The option is put in front of a copy, leaving the other arguments in their order, so the
        // two runs differ in nothing but the material being named.
        named.insert(named.begin(), {"--material", "groups"});
        const CliRun before = RunWith(args);
        const CliRun now = RunWith(named);
        ASSERT_EQ(now.status, 0) << now.err;
        EXPECT_EQ(now.out, before.out) << args[0];
    }
}

TEST(CliMaterial, EachMaterialIsTheCoresDrawCountedInItems) {
    ScratchDir dir;
    WriteBytes(dir / "MASTER.SCP", "# test list\nDL1ABC\nUA3XYZ\nK1ABC/P\n");
    // Read with the core's own loader, so that the expected draw and the command line choose from
    // the same calls. The list has to live as long as the draws below that take its address.
    const CallList list = *LoadCallList(dir / "MASTER.SCP").List;
    const Course& latin = *FindCourse("latin");
    struct Case {
        std::vector<std::string> args;
        MaterialText expected;
        std::optional<fs::path> callList;
    };
    // The expectations spell out what is assumed when an option is absent: 50 calls or words, one
    // contact, two radiograms, words of 2 to 8 characters. The three values given to DrawWords are
    // the permitted characters, the shortest and the longest length; an empty set permits every
    // word. The Russian calls are drawn without a list.
    const Case cases[] = {
        {{"--material", "calls", "--seed", "3"}, DrawCalls(50, Alphabet::English, &list, Seed(3)), dir / "MASTER.SCP"},
        {{"--material=calls", "-n", "7", "-a", "ru", "--seed", "3"}, DrawCalls(7, Alphabet::Russian, nullptr, Seed(3)),
         std::nullopt},
        // No file where the list should be: the built-in generator, silently.
        {{"--material", "calls", "-n", "9", "--seed", "4", "-p"},
         DrawCalls(9, Alphabet::English, nullptr, Seed(4)).WithPrefix(true), dir / "none/MASTER.SCP"},
        {{"--material", "words", "--seed", "5"}, DrawWords(50, Alphabet::English, {}, Seed(5)), std::nullopt},
        {{"--material", "words", "-a", "ru", "--length", "3-5", "-n", "20", "--seed", "5"},
         DrawWords(20, Alphabet::Russian, {"", 3, 5}, Seed(5)), std::nullopt},
        {{"--material", "words", "--length", "3-4", "-l", "1", "-n", "10", "--seed", "5"},
         DrawWords(10, Alphabet::English, {"EISH5", 3, 4}, Seed(5)), std::nullopt},
        {{"--material", "words", "-c", "tensor", "-n", "10", "--seed", "5"},
         DrawWords(10, Alphabet::English, {"TENSOR", 2, 8}, Seed(5)), std::nullopt},
        {{"--course", "latin", "--lesson", "12", "--material", "words", "-n", "30", "--seed", "6"},
         DrawWords(30, Alphabet::English, {latin.Lesson(12).Chars, 2, 8}, Seed(6)), std::nullopt},
        // A contact is one item; one unless told otherwise.
        {{"--material", "qso", "--seed", "7"}, DrawQsos(1, Alphabet::English, Seed(7)), std::nullopt},
        {{"--material", "qso", "-a", "ru", "-n", "3", "--seed", "7"}, DrawQsos(3, Alphabet::Russian, Seed(7)),
         std::nullopt},
        {{"--material", "radiogram", "--seed", "8"},
         DrawRadiograms(2, Alphabet::English, RadiogramKind::Alternating, Seed(8)), std::nullopt},
        {{"--material", "radiogram", "-s", "digits", "-n", "1", "--seed", "8"},
         DrawRadiograms(1, Alphabet::English, RadiogramKind::Digits, Seed(8)), std::nullopt},
        {{"--material", "radiogram", "-a", "ru", "-s", "letters", "-n", "3", "--seed", "8"},
         DrawRadiograms(3, Alphabet::Russian, RadiogramKind::Letters, Seed(8)), std::nullopt},
        {{"--material", "radiogram", "-s", "mixed", "-n", "0", "--seed", "8"},
         DrawRadiograms(0, Alphabet::English, RadiogramKind::Alternating, Seed(8)), std::nullopt},
    };
    for (const Case& c : cases) {
        const CliRun r = RunWithCalls(c.args, c.callList);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard error must stay empty in each case, also in the one whose path leads to no
        // file: a list that is not installed is nothing to report.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.expected.FileBytes()) << c.args[1];
        // The same text in UTF-8 when asked.
        auto utf8 = c.args;
        utf8.push_back("--utf8");
        EXPECT_EQ(RunWithCalls(utf8, c.callList).out, Cp1251ToUtf8(c.expected.FileBytes()));
    }
    // The words of a set or a lesson use only its characters.
    const CliRun few = RunWith({"--material", "words", "-l", "1", "-n", "40", "--seed", "1"});
    // DrawnPart serves for words as well, because it drops the spaces and does not ask for groups
    // of five. What is left must consist of the five characters of the lesson.
    EXPECT_EQ(DrawnPart(few.out, false).find_first_not_of("EISH5"), std::string::npos) << few.out;
}

// Each material takes some of the options and refuses the rest. Words also have a mistake of their
// own, options that are valid one by one but leave no word to draw, and that is told as a mistake
// in the options, with status 2.
TEST(CliMaterial, BadMaterialOptionsAreNamedAndWriteNothing) {
    ScratchDir dir;
    const std::string out = dir / "never.txt";
    WriteBytes(dir / "key.txt", "ABCDE");
    // The check case names a copy that does not exist and must still complain about the
    // combination: options are judged before files are opened. The messages about words follow the
    // length given, "1 character", "5 characters", "2 to 8 characters", the last being the range
    // used without --length.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--material", "callsigns"}, "--material: 'callsigns' is not a material (groups, calls, words, qso or radiogram)"},
        {{"--material", "QSO"}, "--material: 'QSO' is not a material"},
        {{"--material="}, "--material: '' is not a material"},
        {{"--length", "3-5"}, "--length needs --material words"},
        {{"--material", "calls", "--length", "3"}, "--length needs --material words"},
        {{"--material", "words", "--length", "0"}, "--length: '0' is not a word length or a range MIN-MAX (1 to 20)"},
        {{"--material", "words", "--length", "6-3"}, "--length: '6-3' is not a word length"},
        {{"--material", "words", "--length", "2-21"}, "--length: '2-21' is not a word length"},
        {{"--material", "words", "--length", "-3"}, "--length: '-3' is not a word length"},
        {{"--material", "words", "--length", "3-"}, "--length: '3-' is not a word length"},
        {{"--material", "words", "-s", "digits"},
         "--material words: no word of 2 to 8 characters is made only of '0123456789'"},
        {{"--material", "words", "-c", "QXZ", "--length", "5"},
         "--material words: no word of 5 characters is made only of 'QXZ'"},
        {{"--material", "words", "-c", "QXZ", "--length", "1"},
         "--material words: no word of 1 character is made only of 'QXZ'"},
        // Without a set, every word may come: it is the list that has none.
        {{"--material", "words", "--length", "20"}, "--material words: no word of 20 characters is in the English list"},
        {{"--material", "words", "-a", "ru", "--length", "19-20"},
         "--material words: no word of 19 to 20 characters is in the Russian list"},
        {{"--material", "qso", "-s", "digits"}, "--material qso cannot be combined with --set digits"},
        {{"--material", "calls", "-l", "3"}, "--material calls cannot be combined with --lesson 3"},
        {{"--material", "radiogram", "-c", "ABC"}, "--material radiogram cannot be combined with --custom"},
        {{"--material", "radiogram", "--course", "latin", "--lesson", "3"},
         "--material radiogram cannot be combined with --course"},
        {{"--material", "calls", "--course", "latin", "--list"}, "--list cannot be combined with --material"},
        {{"--material", "words", "--check", out, "--key", dir / "key.txt"}, "--check cannot be combined with --material"},
        {{"--material", "qso", "--text", dir / "key.txt", "--audio", dir / "x.wav"},
         "--text cannot be combined with --material, which draws a text"},
        {{"-n", "256", "--material", "qso"}, "-n: '256' is not a group count (0 to 255)"},
    };
    for (auto [args, message] : cases) {
        args.push_back("--output=" + out);
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find("keyquill-cli: " + message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one line plus a hint
        EXPECT_EQ(r.out, "");
    }
    // key.txt alone, although each run was given an output file.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(CliMaterial, AListThatIsThereButUnusableIsNamedAndCallsAreMadeAnyway) {
    ScratchDir dir;
    WriteBytes(dir / "MASTER.SCP", "# nothing but comments\n");
    // The file exists but holds a comment and no calls. That is worth a message, unlike a file
    // that is absent, yet no reason to stop: the status is 0, and the calls are those drawn for
    // the same seed without any list.
    const CliRun r = RunWithCalls({"--material", "calls", "-n", "5", "--seed", "2"}, dir / "MASTER.SCP");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, DrawCalls(5, Alphabet::English, nullptr, Seed(2)).FileBytes());
    EXPECT_EQ(r.err, "keyquill-cli: " + (dir / "MASTER.SCP") +
                         " holds no callsigns; the built-in generator makes the calls\n");
}

TEST(CliMaterial, HelpNamesTheMaterialsAndWhatTheCountCounts) {
    const CliRun r = RunWith({"--help"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("      --material groups|calls|words|qso|radiogram\n"), std::string::npos);
    EXPECT_NE(r.out.find("  or:  keyquill-cli --material KIND "), std::string::npos);
    EXPECT_NE(r.out.find(std::string(kDebianCallList)), std::string::npos);
    EXPECT_NE(r.out.find("contacts (default 1) or of radiograms (default 2)"), std::string::npos);
    EXPECT_NE(r.out.find("      --length MIN-MAX "), std::string::npos);
    // The new lines fit a terminal of 80 columns.
    const auto from = r.out.find("      --material");
    // Takes the part of the help from --material up to the entry of --alphabet. Sizes are in
    // bytes, so a character outside ASCII would count for more than the one column it takes; the
    // limit is then stricter, not looser.
    std::istringstream lines(r.out.substr(from, r.out.find("  -a, --alphabet") - from));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CliCheck, AMaterialTextIsCheckedWordByWord) {
    ScratchDir dir;
    // The key is a contact with its prefix, saved in Windows-1251, as a user would have it. The
    // core's draw with the same seed below gives its words, from which the copy and the expected
    // counts are made.
    ASSERT_EQ(RunWith({"--material", "qso", "-a", "ru", "-p", "--seed", "4", "-o", dir / "key.txt"}).status, 0);
    const MaterialText qso = DrawQsos(1, Alphabet::Russian, Seed(4));
    std::vector<std::string> words = qso.KeyWords();
    // Adds up the characters that are scored. The words are in Windows-1251, so a size is a count
    // of characters, and spaces do not enter into it.
    int sent = 0;
    for (const auto& w : words) sent += static_cast<int>(w.size());
    // Copied in UTF-8 with the fifth word left out.
    const int missed = static_cast<int>(words[4].size());
    words.erase(words.begin() + 4);
    std::string copy;
    for (const auto& w : words) copy += Cp1251ToUtf8(w) + "\n";
    WriteBytes(dir / "copy.txt", copy);
    const CliRun r = RunWith({"--check", dir / "copy.txt", "--key", dir / "key.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string counts = "Sent " + std::to_string(sent) + ", right " + std::to_string(sent - missed) +
                               ", substituted 0, missed " + std::to_string(missed) + ", extra 0\n";
    EXPECT_NE(r.out.find(counts), std::string::npos) << r.out.substr(0, 200);
}

TEST(CliSound, RadiogramsSoundTheirBreakSign) {
    ScratchDir dir;
    const CliRun r = RunWith({"--material", "radiogram", "-n", "1", "--seed", "3", "-o", dir / "r.txt", "--audio",
                              dir / "r.wav", "--wpm", "25"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadBytes(dir / "r.txt");
    // The break sign is '=', which the ordinary set has no code for. Without one in the text, the
    // test would not show that radiograms are sounded with the extended signs.
    ASSERT_NE(text.find('='), std::string::npos);
    MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = 25;
    const auto sound = ReadSound(dir / "r.wav");
    ASSERT_TRUE(sound);
    // The reference is rendered from the saved text, so a difference between what was written and
    // what was sounded would show as well as a wrong choice of signs.
    MorseRenderer renderer(text, settings, MorseSigns::Extended);
    std::vector<std::int16_t> expected(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, expected);
    EXPECT_TRUE(sound->samples == expected);
}

// A one-word pool cannot keep a word from following itself: the text is
// that word again and again, and the command line says so.
TEST(CliMaterial, AOneWordPoolRepeatsItsWordAndSaysSo) {
    // Of the words of three characters, one is made of M and U alone. Three draws give it three
    // times, which keeps the count that was asked for, and a note on standard error says why; the
    // status stays 0.
    const CliRun r = RunWith({"--material", "words", "-c", "MU", "--length", "3", "-n", "3", "--seed", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "MUM MUM MUM .SOFT BY QQ0QQ TU");
    EXPECT_EQ(r.err,
              "keyquill-cli: --material words: 'MUM' is the only word of 3 characters made only of 'MU', so it "
              "comes every time\n");
    // One word drawn cannot repeat; two to choose from never do.
    EXPECT_EQ(RunWith({"--material", "words", "-c", "MU", "--length", "3", "-n", "1"}).err, "");
    const CliRun two = RunWith({"--material", "words", "-c", "AN", "--length", "1-3", "-n", "30", "--seed", "1"});
    EXPECT_EQ(two.err, "");
    const auto words = TextWords(two.out);
    // The last four words of the output are those of the sign-off, so the pairs end before them:
    // of 34 words, i goes from 1 to 29. Adding 4 on the left also avoids a subtraction from an
    // unsigned size that could wrap round.
    for (std::size_t i = 1; i + 4 < words.size(); ++i) EXPECT_NE(words[i], words[i - 1]);
}

// A sound's length is known before it is written: past a day it is refused
// in every format, with its length; an hour or more, or any sound when
// standard error is a terminal, is announced, and its progress shown.
TEST(CliSound, LengthIsSaidAndCappedAndLongWritesShowTheirProgress) {
    ScratchDir dir;
    const std::vector<std::string> slow{"--wpm", "5", "--effective-wpm", "1"};
    // The limit of a day is the same for every extension, even where the format could hold far
    // more, as Ogg does. The text file is named too, and since the length is checked before either
    // file is written, the folder stays empty.
    for (const std::string ext : {".flac", ".wav", ".ogg"}) {
        std::vector<std::string> args{"--material", "radiogram", "-n",   "255",          "--seed",
                                      "1",          "-o",        dir / "r.txt", "--audio", dir / ("r" + ext)};
        args.insert(args.end(), slow.begin(), slow.end());
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.status, 2) << ext;
        EXPECT_EQ(r.err, "keyquill-cli: --audio: this sound lasts 246 h 24 min, and a sound file holds at most 24 h: "
                         "draw fewer items or choose a higher --effective-wpm\n");
    }
    EXPECT_EQ(EntryCount(dir.path()), 0u);

    // An hour and a bit into a character device: the length, then a line a
    // tenth, without a terminal.
    fs::create_symlink("/dev/null", dir.path() / "null.wav");
    // The sound goes through a link into /dev/null, and the low sample rate means fewer samples to
    // render for the same duration. long.txt is written only after this list of arguments is put
    // together, which is early enough: it has to exist when RunWith is called.
    std::vector<std::string> hour{"--text", dir / "long.txt", "--audio", dir / "null.wav", "--sample-rate", "8000"};
    hour.insert(hour.end(), slow.begin(), slow.end());
    WriteBytes(dir / "long.txt", [] {
        std::string text;
        // Sixty groups at one effective word a minute last 1 h 15 min, past the hour from which a
        // sound is announced and its progress reported.
        for (int i = 0; i < 60; ++i) text += "00000 ";
        return text;
    }());
    const CliRun longWrite = RunWith(hour);
    EXPECT_EQ(longWrite.status, 0) << longWrite.err;
    std::string expected = "keyquill-cli: the sound lasts 1 h 15 min; writing it to " + Quoted(dir / "null.wav") + "\n";
    // Ten lines, 10 to 100 per cent, each exactly once and in order. Comparing the whole of
    // standard error also excludes a line for 0 per cent and one repeated at the end.
    for (int tenth = 1; tenth <= 10; ++tenth)
        expected += "keyquill-cli: " + std::to_string(tenth * 10) + " % of the sound written\n";
    EXPECT_EQ(longWrite.err, expected);

    // A short sound says nothing, unless standard error is a terminal.
    const std::vector<std::string> shortSound{"-n", "2", "--seed", "1", "-o", dir / "s.txt", "--audio", dir / "s.wav"};
    EXPECT_EQ(RunWith(shortSound).err, "");
    std::FILE* capture = std::tmpfile();
    std::ostringstream err;
    // The last argument tells RunCli that standard error is a terminal, although it is a string
    // stream here. No callsign list is given. The sound is the same short one that passed without
    // a word just above.
    EXPECT_EQ(RunCli(shortSound, ::fileno(capture), err, std::nullopt, true), 0);
    std::fclose(capture);
    // On a terminal the progress is one line written over itself: each report starts with a
    // carriage return, which takes the cursor back to its start. The final report is followed by a
    // line break, so what is printed next does not land on top of it.
    EXPECT_TRUE(err.str().starts_with("keyquill-cli: the sound lasts 20 s; writing it to " + Quoted(dir / "s.wav") +
                                      "\n\rkeyquill-cli: writing the sound: 0 %"))
        << err.str();
    EXPECT_TRUE(err.str().ends_with("\rkeyquill-cli: writing the sound: 100 %\n")) << err.str();
}

// --audio - writes the sound to standard output. A pipe gets a WAV with its
// length in front, or an Ogg stream; FLAC and MP3, which go back to their
// start, are refused with the reason before a byte. A file behind standard
// output is written as any file is.
TEST(CliSound, StandardOutputTakesTheSoundAndAPipeAStreamableForm) {
    ScratchDir dir;
    // Runs the command with a pipe as standard output and collects what comes out. A thread has to
    // read meanwhile: a pipe holds a limited amount, and a sound is larger, so without a reader
    // RunCli would wait in its write and not return.
    const auto throughPipe = [](const std::vector<std::string>& args) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        std::string received;
        std::thread reader([&] {
            char buf[65536];
            // read gives 0 when the pipe is empty and its writing end is closed, and this loop
            // ends there.
            for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        });
        std::ostringstream err;
        const int status = RunCli(args, ends[1], err);
        ::close(ends[1]);
        // The writing end must be closed before this wait, or the reader would go on waiting for
        // more and the two would block each other. After the join, received belongs to this thread
        // alone and can be returned.
        reader.join();
        ::close(ends[0]);
        return CliRun{status, received, err.str()};
    };
    const std::vector<std::string> text{"-n", "3", "--seed", "2", "-o", dir / "t.txt", "--audio", "-"};
    // The samples expected come from the text of a separate run with the same seed, rendered with
    // the default settings. The pipe and, at the end, the redirected file are both measured
    // against them.
    const std::vector<std::int16_t> expected = Rendered(RunWith({"-n", "3", "--seed", "2"}).out, MorseSettings{});

    const CliRun wav = throughPipe(text);
    ASSERT_EQ(wav.status, 0) << wav.err;
    EXPECT_EQ(wav.err, "");
    EXPECT_TRUE(wav.out.starts_with("RIFF"));
    // Saved to a file so that libsndfile can read it back. Its header was sent before the first
    // sample and could not be corrected later, so equal samples here mean that the length
    // announced in it was right.
    WriteBytes(dir / "piped.wav", wav.out);
    const auto sound = ReadSound(dir / "piped.wav");
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->samples == expected);
    EXPECT_EQ(ReadBytes(dir / "t.txt"), RunWith({"-n", "3", "--seed", "2"}).out);

    auto ogg = text;
    ogg.insert(ogg.end(), {"--audio-format", "ogg"});
    const CliRun piped = throughPipe(ogg);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out.starts_with("OggS"));

    for (const std::string format : {"flac", "mp3"}) {
        auto args = text;
        // A second -o follows the one already in the list. The file it names must not appear: the
        // refusal comes before the text is saved as well as before the first byte of sound.
        args.insert(args.end(), {"--audio-format", format, "-o", dir / ("never-" + format + ".txt")});
        const CliRun r = throughPipe(args);
        EXPECT_EQ(r.status, 2) << format;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "keyquill-cli: --audio -: " + std::string(format == "mp3" ? "an ." : "a .") + format +
                             " file cannot go to a pipe or a terminal: it goes back to its start to finish, which they "
                             "cannot; use .wav, .ogg or .opus there, or a file\n");
        EXPECT_FALSE(fs::exists(dir / ("never-" + format + ".txt")));
    }

    // Redirected into a file, standard output can go back: FLAC is fine.
    auto flac = text;
    flac.insert(flac.end(), {"--audio-format", "flac"});
    // RunWith's standard output is a regular temporary file, which can seek, so the very format
    // that the pipe refused is written. Its bytes are binary and come back whole, because they
    // were read by length.
    const CliRun file = RunWith(flac);
    ASSERT_EQ(file.status, 0) << file.err;
    WriteBytes(dir / "out.flac", file.out);
    const auto fromFile = ReadSound(dir / "out.flac");
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->samples == expected);
}
