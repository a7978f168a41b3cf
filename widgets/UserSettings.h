// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings file of the listening dialog: ~/.config/Keyquill/
// Keyquill.conf on Linux, where QSettings has always kept them.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The file's path, under $XDG_CONFIG_HOME (or ~/.config).
QString UserSettingsPath();

// The settings, or nothing when the path is there but is no regular file (a
// FIFO, a device, a folder): reading a FIFO would wait for a writer for
// ever. problem then says why, for the user.
std::unique_ptr<QSettings> OpenUserSettings(QString *problem = nullptr);
