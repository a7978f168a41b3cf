// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The clock of a timed trial (the drill, the callsign run): an answer is
// timed from when the output played a sample, not from when the sound was
// handed to it, for the output holds a fifth of a second and takes a while
// to start. The output says when it played a sample only a little after it
// did; the trial's clock is then set back to the moment itself while the
// trial takes note of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class TrialClock
{
public:
    using Time = std::chrono::steady_clock::time_point;
    using Source = std::function<Time()>;
    // When the output played a sample, on the output's clock; nothing
    // before it has.
    using SampleTimes = std::function<std::optional<Time>(std::int64_t sample)>;

    // trial: the clock the trial's rules read (a test hands in its own).
    // played: the output's word on its samples. outputNow: the clock the
    // output's answers are on.
    TrialClock(Source trial, SampleTimes played, Source outputNow = std::chrono::steady_clock::now);

    // What the trial's rules read: now, or while At runs its event, the
    // moment the sample played.
    Time Now() const;
    // A source for the rules to read, valid as long as this clock is.
    Source Reader() const
    {
        return [this] { return Now(); };
    }

    // When sample played, on the trial's clock; nothing while it has not.
    std::optional<Time> Reached(std::int64_t sample) const;
    // Runs event with Now() reading the moment sample played, and says
    // whether it did; before the sample has played nothing runs.
    bool At(std::int64_t sample, const std::function<void()> &event);

private:
    Source m_trial;
    SampleTimes m_played;
    Source m_outputNow;
    std::optional<Time> m_pinned;
};
