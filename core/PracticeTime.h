// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The time a learner spends in a practice that goes step by step, a call or
// a block at a time: from its first sound to its last answer, as the
// practice's own clock reads it. Not what the output reports it played:
// those reports stop early in a short sound and cannot say how long a
// learner listened for the next call. Each step counts up to a limit, so
// that a learner who leaves in the middle is not taken to practise meanwhile.
#pragma once

#include <chrono>

namespace keyquill {

class PracticeTime {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    explicit PracticeTime(Duration mostPerStep) : most_(mostPerStep) {}

    // The first sound; once begun, the start stays where it is.
    void Begin(Time at);
    // A step ends (an answer): the time since the last one, or since the
    // start, up to the limit. A step before any start begins there and adds
    // nothing.
    void Step(Time at);
    Duration Total() const { return total_; }
    // The time in whole milliseconds, for whoever keeps it.
    long long TotalMs() const;

private:
    Duration most_;
    bool begun_ = false;
    Time last_{};
    Duration total_{};
};

}  // namespace keyquill
