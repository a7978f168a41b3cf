// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Which whole groups of a text have been heard: each play of its sound is
// followed by the sample where each group's last element ends, so that a
// stop, or a check while it plays, scores only what was heard.
#pragma once

#include "core/BandConditions.h"
#include "core/PracticeText.h"

#include <cstdint>
#include <vector>

// The sample at which each group's last element ends in renderer's sound
// of text (0 for a group with nothing in it).
std::vector<std::int64_t> GroupEndSamples(const keyquill::PracticeText &text, const keyquill::BandRenderer &renderer);

class HeardGroups
{
public:
    // A new text: nothing of it is heard.
    void Reset() { *this = HeardGroups(); }
    // A play of the text begins with these group ends.
    void Start(std::vector<std::int64_t> groupEnds);
    // The sound has reached samples; a pause or a stop never takes it back.
    void Reached(std::int64_t samples);
    // The sound played to its end.
    void EndedWhole() { m_endedWhole = true; }
    std::int64_t HeardSamples() const { return m_heardSamples; }

    // Whole groups heard so far, by this play at playedSamples or by an
    // earlier one.
    int Now(std::int64_t playedSamples) const;
    // The play of a text of groups stopped: the most whole groups any play
    // has reached, or -1 once every group was heard. Nothing changes (and -2 is returned) when
    // no play was started since the last stop.
    int Stopped(int groups);

private:
    int count(std::int64_t samples) const;

    std::vector<std::int64_t> m_ends;  // of the play under way; empty: none
    std::int64_t m_heardSamples = 0;
    bool m_endedWhole = false;
    int m_most = -1;  // the most whole groups one play reached; -1: never played
};
