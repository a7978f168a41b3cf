// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/XDisplay.h"

#ifdef _WIN32

// Windows has no X display: Qt's windows platform always has its desktop.
std::optional<std::string> XDisplayProblem(int, char *[])
{
    return std::nullopt;
}

#else

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string_view env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Whether Qt will choose its X11 (xcb) platform.
bool usesXcb(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            return false;
    }
    const std::string_view platform = env("QT_QPA_PLATFORM");
    if (!platform.empty())
        return platform == "xcb" || platform.starts_with("xcb:");
    return env("WAYLAND_DISPLAY").empty() && env("XDG_SESSION_TYPE") != "wayland";
}

}  // namespace

std::optional<std::string> XDisplayProblem(int argc, char *argv[])
{
    if (!usesXcb(argc, argv))
        return std::nullopt;

    // Qt's -display option outranks DISPLAY, as in Qt.
    std::string_view display = env("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-display" || arg == "--display")
            display = argv[i + 1];
    }
    if (display.empty())
        return std::string("cannot open the display: DISPLAY is not set");

    // The library Qt's X11 platform talks through; it is loaded already, so
    // the check costs one connection set-up and no library loading. Where it
    // cannot be found, Qt has its say.
    void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return std::nullopt;
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    std::optional<std::string> problem;
    if (connect && hasError && disconnect) {
        const std::string name(display);
        void *connection = connect(name.c_str(), nullptr);
        if (hasError(connection) != 0)
            problem = "cannot open the display " + name;
        disconnect(connection);
    }
    dlclose(xcb);
    return problem;
}

#endif  // _WIN32
