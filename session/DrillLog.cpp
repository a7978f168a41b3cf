// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/DrillLog.h"

#include <chrono>
#include <utility>

// Carries drill answers between the drill and one learner's history. Earlier turns the stored
// records into answers the drill can go on from, and Keep stores one new answer stamped with the
// clock's time. Without a history Earlier gives an empty list and Keep an empty message, neither
// of them a failure.
DrillLog::DrillLog(std::shared_ptr<DrillHistory> history, qint64 learner, std::shared_ptr<const Clock> clock)
    : m_history(std::move(history)), m_learner(learner), m_clock(clock ? std::move(clock) : Clock::System())
{
}

std::vector<keyquill::DrillAnswer> DrillLog::Earlier(QString *problem) const
{
    problem->clear();
    std::vector<keyquill::DrillAnswer> earlier;
    if (!m_history)
        return earlier;
    try {
        for (const DrillAnswerRecord &r : m_history->DrillAnswers(m_learner))
            earlier.push_back({r.Right, r.Char, std::chrono::milliseconds(r.ReactionMs)});
    } catch (const HistoryError &error) {
        *problem = error.Message();
        // A failure leaves no partial list: whenever problem is set from an error, the caller gets
        // no answers at all.
        earlier.clear();
    }
    return earlier;
}

QString DrillLog::Keep(const keyquill::DrillAnswer &answer) const
{
    if (!m_history)
        return {};
    // Cut to whole milliseconds, not rounded: a reaction of 499.9 ms is kept as 499, and Earlier
    // gives back 499.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(answer.Reaction).count();
    try {
        m_history->AddDrillAnswer(m_learner,
                                  {m_clock->CurrentDateTimeUtc(), answer.Sent, answer.Right, static_cast<int>(ms)});
    } catch (const HistoryError &error) {
        return error.Message();
    }
    return {};
}
