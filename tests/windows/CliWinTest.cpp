// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// keyquill-cli.exe as Windows runs it: arguments in UTF-16, the text's bytes
// on standard output untouched, messages and exit codes as on Linux.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "app/cli/Cli.h"
#include "core/Cp1251.h"
#include "tests/windows/WinTestSupport.h"

using namespace wintest;

namespace {

std::string Cp1251(const std::string& utf8) { return keyquill::Utf8ToCp1251(utf8).value(); }

Finished RunCli(const std::vector<std::wstring>& args, const fs::path& workDir = {}) {
    return RunProgram(CliPath(), args, workDir);
}

}  // namespace

// The drawn texts are the same bytes as keyquill-cli writes on Linux for the
// same options and seeds (taken from the Linux build).
TEST(CliWin, FixedSeedsGiveTheBytesOfLinux) {
    const struct {
        std::vector<std::wstring> args;
        std::string out;
    } cases[] = {
        {{L"--seed", L"0", L"-n", L"2"}, "WEGRH DJKBL .SOFT BY QQ0QQ TU"},
        {{L"-s", L"mixed", L"--seed", L"4294967295", L"-n", L"4"}, "Y6I3V GYARO VAMTN GY7YJ .SOFT BY QQ0QQ TU"},
        {{L"-a", L"ru", L"--seed", L"0", L"-n", L"2"}, Cp1251("АЫЕЗФ ЙДКМБ .SOFT BY QQ0QQ TU")},
        {{L"-a", L"ru", L"-l", L"3", L"-p", L"--seed", L"7", L"-n", L"3"},
         Cp1251(" VVV   VVV  А4АЖА АЖЖ4Ж УАЖЖА .SOFT BY QQ0QQ TU")},
        {{L"-a", L"ru", L"--seed", L"0", L"-n", L"2", L"--utf8"}, "АЫЕЗФ ЙДКМБ .SOFT BY QQ0QQ TU"},
        // Cyrillic in an argument: it arrives in UTF-16 whatever the code page.
        {{L"-c", L"абв1?", L"--seed", L"1", L"-n", L"3"}, Cp1251("?АА1А БББ?А ?Б1А1 .SOFT BY QQ0QQ TU")},
        // The other material: the word lists travel inside the program, and
        // Windows has no callsign list, so the calls are made by the rules.
        {{L"--material", L"words", L"--seed", L"1", L"-n", L"5"}, "ALSO SUITABLY DATA ENDS PROMISES .SOFT BY QQ0QQ TU"},
        {{L"--material", L"words", L"-a", L"ru", L"--length", L"3-5", L"--seed", L"2", L"-n", L"4"},
         Cp1251("ДЛЯ ЖЕНА УТРО ДРУГ .SOFT BY QQ0QQ TU")},
        {{L"--material", L"calls", L"--seed", L"3", L"-n", L"4"}, "UA8MP HG3GJ LZ2LLD M5VZE .SOFT BY QQ0QQ TU"},
        {{L"--material", L"radiogram", L"-a", L"ru", L"-s", L"letters", L"--seed", L"4", L"-n", L"1"},
         Cp1251("НР 1 ГР 50 = ГКЗПЫ ИХАТБ ФЫДЦЯ ШЦЯЯЩ ИКВЦЩ ЬТСУВ ДБРЗТ БВФТП ДСТЙИ ВИДРГ ДГКБЦ БЯЯДО ЩФБМЧ ВЬЙАШ "
                "ЫДФРЯ ЖМАХЕ ВПЗЗФ АТЛЖЩ ГТЭШИ ФЧЯДЧ ВБАЗЫ ЩГЙЭФ ЧЬЗЩГ ЮЯБТГ ЬТЙХЗ ЧЙХШР СЮЧЕФ ЯЗОЭЧ ЦБНСЖ ЗЬББЙ "
                "НТЖФК ЯЩШДУ НВУМС ИЙЗДУ ГЙЛБЕ ХНХШИ ХЛЬЩЕ ПНДЖА ЕЮУТЭ ФЕЫЛХ ЩСБЖЭ РЬВЧХ КПЩЖУ ТФХУП ПНИЗС ФКЙЗЩ "
                "ЙЦЖЧЩ ЖАДЫЩ ЛМЗПН ЕЗПКБ = .SOFT BY QQ0QQ TU")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.args.back()));
        const Finished run = RunCli(c.args);
        EXPECT_EQ(run.Exit, 0u);
        EXPECT_EQ(run.Out, c.out);
        EXPECT_EQ(run.Err, "");
    }
}

// A Cyrillic file name given on the command line is the file's name, and the
// file holds what standard output gets.
TEST(CliWin, WritesAFileWithACyrillicName) {
    ScratchFolder folder;
    const fs::path file = folder / L"Урок 2 — Ёж.txt";
    const std::vector<std::wstring> draw = {L"-a", L"ru", L"-l", L"2", L"--seed", L"99", L"-n", L"40"};
    auto toFile = draw;
    toFile.insert(toFile.end(), {L"-o", file.wstring()});

    const Finished written = RunCli(toFile);
    ASSERT_EQ(written.Exit, 0u) << written.Err;
    EXPECT_EQ(written.Out, "");
    EXPECT_EQ(Listing(folder.path()), std::vector<std::wstring>{file.filename().wstring()});
    const Finished printed = RunCli(draw);
    EXPECT_EQ(ReadBytes(file), printed.Out);
    // Relative to the working folder, too.
    const Finished relative = RunCli({L"--seed", L"0", L"-n", L"2", L"-o", L"Ёж.txt"}, folder.path());
    ASSERT_EQ(relative.Exit, 0u) << relative.Err;
    EXPECT_EQ(ReadBytes(folder / L"Ёж.txt"), "WEGRH DJKBL .SOFT BY QQ0QQ TU");
}

// --help reaches a file byte for byte as the program wrote it: UTF-8, LF
// line ends, no CR added.
TEST(CliWin, HelpOnStandardOutputIsUnchanged) {
    ScratchFolder folder;
    const fs::path expectedFile = folder / L"help";
    const int fd = ::_wopen(expectedFile.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
    ASSERT_GE(fd, 0);
    std::ostringstream messages;
    ASSERT_EQ(keyquill::RunCli({"--help"}, fd, messages), keyquill::kCliOk);
    ::_close(fd);
    const std::string expected = ReadBytes(expectedFile);
    ASSERT_NE(expected.find('\n'), std::string::npos);
    ASSERT_NE(expected.find("\xD0\x95"), std::string::npos);  // Е, of the Russian lesson groups

    const Finished run = RunCli({L"--help"});
    EXPECT_EQ(run.Exit, 0u);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.Out.find('\r'), std::string::npos);
}

// Bad options exit 2 and failed writes exit 1, with the messages of Linux
// byte for byte, writing nothing and keeping an old file.
TEST(CliWin, FailuresExitWithTheirMessages) {
    ScratchFolder folder;
    fs::create_directory(folder / L"folder");
    const fs::path readOnly = folder / L"read-only.txt";
    WriteBytes(readOnly, "old");
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring f = folder.path().wstring();
    const std::string usage = "Try 'keyquill-cli --help' for more information.\n";
    const struct {
        std::vector<std::wstring> args;
        DWORD exit;
        std::string err;
    } cases[] = {
        {{L"-o", f + L"\\нет\\x.txt"}, 1, "keyquill-cli: Invalid filename.\n"},
        {{L"-o", f + L"\\folder"}, 1, "keyquill-cli: File access denied.\n"},
        {{L"-o", readOnly.wstring()}, 1, "keyquill-cli: File access denied.\n"},
        {{L"-n", L"256"}, 2, "keyquill-cli: -n: '256' is not a group count (0 to 255)\n" + usage},
        {{L"-a", L"рус"}, 2, "keyquill-cli: -a: 'рус' is not an alphabet (en or ru)\n" + usage},
        // A lone surrogate: no UTF-8 for it, and no file could carry it.
        {{L"-o", std::wstring(1, wchar_t(0xD800))}, 2, "keyquill-cli: argument 2 is not valid UTF-16\n"},
    };
    const auto before = Listing(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.args.back()));
        const Finished run = RunCli(c.args, folder.path());
        EXPECT_EQ(run.Exit, c.exit);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(Listing(folder.path()), before);
    }
    EXPECT_EQ(ReadBytes(readOnly), "old");
}

// keyquill-cli on a full disk. Needs the small drive of test-windows.sh.
TEST(CliWin, FullDiskExitsWithDiskFull) {
    const std::wstring drive = SmallDrive();
    if (drive.empty()) GTEST_SKIP() << "no small drive: KEYQUILL_SMALL_DRIVE is set by scripts/test-windows.sh";
    SmallDriveLock lock;
    ScratchFolder folder(drive + L"\\");
    const fs::path old = folder / L"old.txt";
    WriteBytes(old, "old");
    DiskFiller filler(folder.path(), 0);
    const auto before = Listing(folder.path());
    for (const fs::path& target : {old, folder / L"new.txt"}) {
        const Finished run = RunCli({L"-n", L"255", L"-o", target.wstring()});
        EXPECT_EQ(run.Exit, 1u);
        EXPECT_EQ(run.Err, "keyquill-cli: Disk full.\n");
        EXPECT_EQ(ReadBytes(old), "old");
        EXPECT_EQ(Listing(folder.path()), before);
    }
}

// --audio writes a WAV of the text beside it; the formats this build cannot
// write are a usage error that names the option, before anything is drawn.
TEST(CliWin, AudioWritesWavAndRefusesWhatThisBuildLacks) {
    ScratchFolder folder;
    const fs::path sound = folder / L"Урок.wav";
    const Finished written = RunCli({L"--seed", L"0", L"-n", L"2", L"--audio", sound.wstring()});
    ASSERT_EQ(written.Exit, 0u) << written.Err;
    EXPECT_EQ(written.Out, "WEGRH DJKBL .SOFT BY QQ0QQ TU");
    EXPECT_EQ(ReadBytes(sound).substr(0, 4), "RIFF");
    EXPECT_EQ(ReadBytes(sound).substr(8, 4), "WAVE");

    const auto before = Listing(folder.path());
    const Finished refused = RunCli({L"--audio", (folder / L"x.flac").wstring()});
    EXPECT_EQ(refused.Exit, 2u);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err,
              "keyquill-cli: --audio: .flac files are not available in this build: use .wav\n"
              "Try 'keyquill-cli --help' for more information.\n");
    EXPECT_EQ(Listing(folder.path()), before);
}
