// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's settings and data are: ~/.config/Keyquill/Keyquill.conf on
// Linux, where QSettings has always kept them, and ~/.local/share/Keyquill.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The file's path, under $XDG_CONFIG_HOME (or ~/.config; on Windows the
// local application-data folder unless XDG_CONFIG_HOME is set).
QString UserSettingsPath();

// The program's own data folder (the history's): Keyquill/Keyquill under
// $XDG_DATA_HOME (or ~/.local/share; on Windows the roaming application-data
// folder unless XDG_DATA_HOME is set).
QString UserDataFolder();

// The settings at path (the user's file when empty), or nothing when the
// path is there but is no regular file (a FIFO, a device, a folder):
// reading a FIFO would wait for a writer for ever. problem then says why,
// for the user. Only the settings table opens it (settings/SettingsTable.h).
std::unique_ptr<QSettings> OpenUserSettings(QString *problem = nullptr, const QString &path = {});
