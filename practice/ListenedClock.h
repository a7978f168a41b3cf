// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// How long a player's sounds have played, summed over every sound since
// the last Reset: the time listened that a callsign run or an SNR test
// keeps in the history, as a check keeps its own.
#pragma once

#include "playback/MorsePlayer.h"

#include <QObject>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

class ListenedClock
{
public:
    // Follows player's reports; context ends the connections with it.
    ListenedClock(MorsePlayer *player, QObject *context) : m_player(player)
    {
        m_progressed = QObject::connect(player, &MorsePlayer::progressed, context, [this] { measure(); });
        m_ended = QObject::connect(player, &MorsePlayer::ended, context, [this] { measure(); });
    }
    ~ListenedClock()
    {
        QObject::disconnect(m_progressed);
        QObject::disconnect(m_ended);
    }
    ListenedClock(const ListenedClock &) = delete;
    ListenedClock &operator=(const ListenedClock &) = delete;

    void Reset() { m_done = m_current = 0; }

    // Nothing before any sound has played.
    std::optional<int> Ms() const
    {
        if (m_rate <= 0 || m_done + m_current == 0)
            return std::nullopt;
        return static_cast<int>(
            std::min<std::int64_t>((m_done + m_current) * 1000 / m_rate, std::numeric_limits<int>::max()));
    }

private:
    void measure()
    {
        const std::int64_t played = m_player->PlayedSamples();
        if (m_player->SampleRate() > 0)
            m_rate = m_player->SampleRate();
        // Fewer samples than last time: a new sound began, and the one
        // before it played as far as it was last seen.
        if (played < m_current)
            m_done += m_current;
        m_current = played;
    }

    MorsePlayer *m_player;
    QMetaObject::Connection m_progressed, m_ended;
    std::int64_t m_done = 0;     // of the sounds before this one
    std::int64_t m_current = 0;  // of this one, as far as it was last seen
    int m_rate = 0;
};
