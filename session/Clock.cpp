// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/Clock.h"

namespace {

class SystemClock : public Clock
{
public:
    QDateTime CurrentDateTimeUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace

std::shared_ptr<const Clock> Clock::System()
{
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}
