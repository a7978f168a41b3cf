// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of finding and loading the sound module (Sound.cpp has
// the POSIX side). SoundModuleFolders() is defined there too: on Windows the
// module sits beside the program.
#pragma once

#include <string>

#include "sound/SoundModule.h"

namespace keyquill {

// Loads the module at path (UTF-8) and returns its entry point; nullptr when
// there is no file at path. Throws SoundModuleError when the file is not a
// module of this version of Keyquill, IoError "Too many open files" when
// Windows has no room left to load it.
KqWriteSoundFn OpenSoundModule(const std::string& path);

}  // namespace keyquill
