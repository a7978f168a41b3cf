// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The character drill's memory: a learner's earlier answers, to go on from,
// and each new one kept with the clock's time.
#pragma once

#include "core/Drill.h"
#include "session/Clock.h"
#include "session/HistoryPorts.h"

#include <QString>

#include <memory>
#include <vector>

class DrillLog
{
public:
    DrillLog(std::shared_ptr<DrillHistory> history, qint64 learner,
             std::shared_ptr<const Clock> clock = Clock::System());

    // Oldest first; none, with problem set, when the history cannot say.
    std::vector<keyquill::DrillAnswer> Earlier(QString *problem) const;
    // Returns why the answer could not be kept; empty when it was.
    QString Keep(const keyquill::DrillAnswer &answer) const;

private:
    std::shared_ptr<DrillHistory> m_history;
    qint64 m_learner;
    std::shared_ptr<const Clock> m_clock;
};
