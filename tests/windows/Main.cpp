// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows tests' own entry: besides running the tests, it is the child
// that a test kills in the middle of a save.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/SafeSave.h"
#include "tests/windows/WinTestSupport.h"

namespace {

std::wstring Environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

// Starts saving to path, says so through the named event, and waits to be
// killed.
int HangInSave(const std::wstring& path, const std::wstring& eventName) {
    const HANDLE written = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    if (written == nullptr) return 2;
    keyquill::SaveFileWith(wintest::Utf8(path), [&](int fd) {
        keyquill::WriteAllToDescriptor(fd, wintest::AllByteValues(16));
        ::SetEvent(written);
        ::Sleep(INFINITE);
    });
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::wstring path = Environment(L"KEYQUILL_TEST_HANG_SAVE"); !path.empty())
        return HangInSave(path, Environment(L"KEYQUILL_TEST_HANG_EVENT"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
