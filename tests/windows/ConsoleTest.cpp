// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// keyquill-cli in a Windows console: what the console shows is what the
// program meant, Cyrillic included, whatever code page the console had.
// This program runs in a console of its own (ctest starts it under script,
// whose terminal Wine turns into one) and reads the console's screen back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/Cp1251.h"
#include "core/Res.h"
#include "tests/windows/WinTestSupport.h"

using namespace wintest;

namespace {

class ConsoleScreen {
public:
    ConsoleScreen() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        ok_ = out_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(out_, &mode);
        // Room for all of --help, so that nothing scrolls away.
        if (ok_) ::SetConsoleScreenBufferSize(out_, COORD{160, 300});
    }
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;
    ~ConsoleScreen() {
        if (out_ != INVALID_HANDLE_VALUE) ::CloseHandle(out_);
    }

    bool Ok() const { return ok_; }

    void Clear() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(out_, &info);
        DWORD done = 0;
        ::FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(info.dwSize.X * info.dwSize.Y), COORD{0, 0},
                                      &done);
        ::SetConsoleCursorPosition(out_, COORD{0, 0});
    }

    // The screen's lines, trailing blanks cut.
    std::vector<std::wstring> Lines() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(out_, &info);
        std::vector<std::wstring> lines;
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD n = 0;
            ::ReadConsoleOutputCharacterW(out_, line.data(), static_cast<DWORD>(line.size()), COORD{0, y}, &n);
            std::wstring text = line.substr(0, n);
            text.erase(text.find_last_not_of(L' ') + 1);
            lines.push_back(text);
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    // Runs keyquill-cli with both its outputs on this console.
    DWORD RunCli(const std::vector<std::wstring>& args) {
        std::wstring line = Quoted(CliPath().wstring());
        for (const auto& arg : args) line += L" " + Quoted(arg);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = out_;
        start.hStdError = out_;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(CliPath().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                              &process))
            return 0xFFFFFFFF;
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exit = 0;
        ::GetExitCodeProcess(process.hProcess, &exit);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return exit;
    }

private:
    HANDLE out_ = INVALID_HANDLE_VALUE;
    bool ok_ = false;
};

bool Shows(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

}  // namespace

// A Russian console (code page 866) shows the UTF-8 of --help and of the
// messages as the characters they are, and keeps its code page.
TEST(CliConsole, HelpAndMessagesShowTheirCharacters) {
    ConsoleScreen screen;
    ASSERT_TRUE(screen.Ok()) << "not in a console: ctest runs this program under script";
    ASSERT_TRUE(::SetConsoleOutputCP(866));

    screen.Clear();
    ASSERT_EQ(screen.RunCli({L"--help"}), 0u);
    auto lines = screen.Lines();
    EXPECT_TRUE(Shows(lines, L"Usage: keyquill-cli [OPTION]..."));
    for (std::size_t i = 0; i < keyquill::RusGroups.size(); ++i) {
        const std::wstring group = std::to_wstring(i + 1) + L" = " + Wide(std::string(keyquill::LatGroups[i])) + L" / " +
                                   Wide(keyquill::Cp1251ToUtf8(keyquill::RusGroups[i]));
        EXPECT_TRUE(Shows(lines, group)) << Utf8(group);
    }
    EXPECT_EQ(::GetConsoleOutputCP(), 866u);

    screen.Clear();
    EXPECT_EQ(screen.RunCli({L"-a", L"рус"}), 2u);
    lines = screen.Lines();
    EXPECT_TRUE(Shows(lines, L"keyquill-cli: -a: 'рус' is not an alphabet (en or ru)"));
    EXPECT_EQ(::GetConsoleOutputCP(), 866u);
}
