// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/TrialClock.h"

#include <utility>

TrialClock::TrialClock(Source trial, SampleTimes played, Source outputNow)
    : m_trial(std::move(trial)), m_played(std::move(played)), m_outputNow(std::move(outputNow))
{
}

TrialClock::Time TrialClock::Now() const
{
    return m_pinned ? *m_pinned : m_trial();
}

std::optional<TrialClock::Time> TrialClock::Reached(std::int64_t sample) const
{
    const std::optional<Time> playedAt = m_played ? m_played(sample) : std::nullopt;
    if (!playedAt)
        return std::nullopt;
    const Time now = m_outputNow();
    // A time still ahead is the output's guess for a sample it holds.
    if (*playedAt > now)
        return std::nullopt;
    // Learned a little after it happened: the trial counts from the moment itself.
    return m_trial() - (now - *playedAt);
}

bool TrialClock::At(std::int64_t sample, const std::function<void()> &event)
{
    const std::optional<Time> at = Reached(sample);
    if (!at)
        return false;
    m_pinned = at;
    // Unpinned however the event leaves.
    struct Unpin
    {
        std::optional<Time> &Pinned;
        ~Unpin() { Pinned.reset(); }
    } unpin{m_pinned};
    event();
    return true;
}
