// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The time a session stamps its records with. Sessions are given one, so
// that a test sets the time instead of waiting for it.
#pragma once

#include <QDateTime>

#include <memory>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime CurrentDateTimeUtc() const = 0;

    // The computer's own clock, shared.
    static std::shared_ptr<const Clock> System();
};
