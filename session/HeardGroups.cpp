// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/HeardGroups.h"

#include <algorithm>
#include <utility>

// Turns a played position in samples into a number of whole groups. GroupEndSamples walks the
// groups and the sound's elements side by side, relying on offsets that do not go back, and its
// result goes to Start. Reached then raises the position, Now counts during the play, and Stopped
// closes the play while the best count stays for later ones.
std::vector<std::int64_t> GroupEndSamples(const keyquill::PracticeText &text, const keyquill::BandRenderer &renderer)
{
    // Byte offsets in the file's bytes: the prefix, then each group and a space.
    std::vector<std::size_t> start;
    std::size_t at = text.Prefix ? keyquill::kTuningPrefix.size() : 0;
    for (const std::string &group : text.Groups) {
        start.push_back(at);
        at += group.size() + 1;
    }
    std::vector<std::int64_t> ends(text.Groups.size(), 0);
    std::size_t g = 0;
    for (const keyquill::MorseElement &e : renderer.Elements()) {
        // Groups AB and CDE without a prefix start at 0 and 3: an element at offset 2, the space,
        // moves g on but belongs to neither.
        while (g < start.size() && e.Offset >= start[g] + text.Groups[g].size())
            ++g;
        if (g < start.size() && e.Offset >= start[g])
            ends[g] = e.Off;
    }
    return ends;
}

void HeardGroups::Start(std::vector<std::int64_t> groupEnds)
{
    m_ends = std::move(groupEnds);
    m_heardSamples = 0;
    m_endedWhole = false;
}

void HeardGroups::Reached(std::int64_t samples)
{
    m_heardSamples = std::max(m_heardSamples, samples);
}

int HeardGroups::count(std::int64_t samples) const
{
    return static_cast<int>(
        std::count_if(m_ends.begin(), m_ends.end(), [&](std::int64_t end) { return end <= samples; }));
}

int HeardGroups::Now(std::int64_t playedSamples) const
{
    return std::max(m_most, count(std::max(m_heardSamples, playedSamples)));
}

int HeardGroups::Stopped(int groups)
{
    if (m_ends.empty())  // nothing was started for this text
        return -2;
    // A play that ended whole takes the caller's count, whatever position was last reached.
    const int heard = m_endedWhole ? groups : count(m_heardSamples);
    m_most = std::max(m_most, heard);
    // Empty ends mark that no play is under way, so a second stop returns -2.
    m_ends.clear();
    return m_most >= groups ? -1 : m_most;
}
