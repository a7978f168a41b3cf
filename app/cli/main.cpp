// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/cli/Cli.h"

#ifdef _WIN32
#include "core/Utf16Win.h"
#endif

#ifdef _WIN32

namespace {

// Nothing for a lone surrogate, which no option or file name can hold.
std::optional<std::string> Utf8(const wchar_t* arg) { return keyquill::Utf8FromWide(arg); }

bool IsConsole(DWORD stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(stream), &mode) != 0;
}

}  // namespace

// Windows hands the arguments over in UTF-16 whatever the code page; the
// program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
    // The text's Windows-1251 bytes reach a file or a pipe as they are, and
    // the messages' UTF-8 the console: in text mode the C runtime may pass
    // them through the ANSI code page, and puts a CR before every LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Messages and --help are UTF-8, which a console shows only when told;
    // the console gets its own code page back afterwards.
    const bool console = IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE);
    const UINT previousCodePage = console ? ::GetConsoleOutputCP() : 0;
    if (console) ::SetConsoleOutputCP(CP_UTF8);

    // A console decodes each write on its own, so a UTF-8 character split
    // across two writes (as an unbuffered stream makes them) shows as two
    // wrong ones: the messages go out in one piece.
    std::ostringstream messages;
    std::vector<std::string> args;
    int status = -1;
    for (int i = 1; i < argc && status < 0; ++i) {
        if (auto arg = Utf8(argv[i])) {
            args.push_back(std::move(*arg));
        } else {
            messages << "keyquill-cli: argument " << i << " is not valid UTF-16\n";
            status = keyquill::kCliBadInput;
        }
    }
    if (status < 0) status = keyquill::RunCli(args, ::_fileno(stdout), messages);
    const std::string text = messages.str();
    if (!text.empty()) (void)::_write(::_fileno(stderr), text.data(), static_cast<unsigned>(text.size()));

    if (console && previousCodePage != 0) ::SetConsoleOutputCP(previousCodePage);
    return status;
}

#else

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return keyquill::RunCli(args, STDOUT_FILENO, std::cerr, keyquill::DefaultCallListPath(),
                            ::isatty(STDERR_FILENO) == 1);
}

#endif
