// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The character drill without its window: the drill's rules on a clock set
// to the end of each character as the output played it, and the keys as
// every activity takes typed text. What is kept of the answers is DrillLog's.
#pragma once

#include "core/Drill.h"
#include "core/Generator.h"
#include "core/Morse.h"
#include "session/TrialClock.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DrillSession
{
public:
    // chars: Windows-1251, any set; case does not matter, a repeat counts
    // once, and a character without a Morse code is left out. settings: the
    // sound, as the output plays it. trial, played, outputNow: as
    // TrialClock takes them. Throws std::invalid_argument when no character
    // has a code.
    DrillSession(std::string_view chars, const keyquill::MorseSettings &settings,
                 const keyquill::SeedSource &seedSource, TrialClock::Source trial, TrialClock::SampleTimes played,
                 keyquill::DrillDuration goal = keyquill::kDefaultDrillGoal,
                 TrialClock::Source outputNow = std::chrono::steady_clock::now);

    keyquill::Drill &Drill() { return m_drill; }
    const keyquill::Drill &Drill() const { return m_drill; }

    // The next character to sound; its answer is timed from the end of its
    // sound, once the output says it played it.
    char Next();
    // Whether the drill still waits to learn that.
    bool EndPending() const { return m_endPending; }
    // The output may have played the end by now.
    void CheckSoundEnd();
    // No sound to wait for (it failed): the time counts from now.
    void SoundEndedNow();
    // The drill stops: no end is waited for.
    void Stop() { m_endPending = false; }

    // The key pressed, as typed: a character the code page lacks is a
    // wrong key. Nothing when no character waits for its key.
    std::optional<keyquill::DrillAnswer> Answer(const QString &pressed);
    // The key as the drill takes it, in Windows-1251.
    static char KeyOf(const QString &pressed);

private:
    keyquill::MorseSettings m_settings;
    TrialClock m_time;
    keyquill::Drill m_drill;
    // The sample where the sounding character's last element ends.
    std::int64_t m_endSample = 0;
    bool m_endPending = false;
};
