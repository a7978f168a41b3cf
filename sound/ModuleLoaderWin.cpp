// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and loading the sound module on Windows: keyquill_sndfile.dll
// beside the program, loaded with LoadLibraryExW by its UTF-16 name.
#include "sound/ModuleLoaderWin.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/IoError.h"
#include "core/Utf16Win.h"
#include "sound/Sound.h"

namespace keyquill {

namespace {

// A system message or a path as UTF-8; Windows hands out no lone
// surrogates here, so nothing is lost.
std::string Utf8(const std::wstring& wide) { return Utf8FromWide(wide).value_or(std::string()); }

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

std::string SystemMessage(DWORD err) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : L"error " + std::to_wstring(err);
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return Utf8(message);
}

}  // namespace

std::vector<std::string> SoundModuleFolders() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const auto slash = self.find_last_of(L"\\/");
    if (self.empty() || slash == std::wstring::npos) return {};
    return {Utf8(self.substr(0, slash))};
}

KqWriteSoundFn OpenSoundModule(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    // Its own folder first for anything the module needs, never the
    // working folder.
    const HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_TOO_MANY_OPEN_FILES) throw IoError(kTooManyOpenFiles, static_cast<int>(err));
        throw SoundModuleError("Sound files cannot be written: " + path + ": " + SystemMessage(err));
    }
    const FARPROC entry = ::GetProcAddress(module, KQ_WRITE_SOUND_SYMBOL);
    if (entry == nullptr) {
        ::FreeLibrary(module);
        throw SoundModuleError("Sound files cannot be written: " + path +
                               " is not the sound writer of this version of Keyquill");
    }
    return reinterpret_cast<KqWriteSoundFn>(reinterpret_cast<void*>(entry));
}

}  // namespace keyquill
