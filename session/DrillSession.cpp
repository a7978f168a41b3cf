// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/DrillSession.h"

#include "core/Cp1251.h"
#include "session/TypedText.h"

#include <stdexcept>
#include <utility>

namespace {

// The characters as the drill takes them: capitals, once each, only those
// that sound.
std::string drillChars(std::string_view chars)
{
    // Capitals are made before the test for repeats, so k and K count as one; the order of first
    // appearance stays, and kKe gives KE.
    std::string kept;
    for (char c : keyquill::UpperCaseAnsi(chars)) {
        const auto byte = static_cast<unsigned char>(c);
        if (!keyquill::MorseCode(byte, keyquill::MorseSigns::Extended).empty()
            && kept.find(c) == std::string::npos)
            kept += c;
    }
    // Thrown while the constructor is still setting up its members, so no session ever exists with
    // an empty set.
    if (kept.empty())
        throw std::invalid_argument("no character of the drill has a Morse code");
    return kept;
}

}  // namespace

DrillSession::DrillSession(std::string_view chars, const keyquill::MorseSettings &settings,
                           const keyquill::SeedSource &seedSource, TrialClock::Source trial,
                           TrialClock::SampleTimes played, keyquill::DrillDuration goal, TrialClock::Source outputNow)
    : m_settings(settings), m_time(std::move(trial), std::move(played), std::move(outputNow)),
      m_drill(drillChars(chars), seedSource, m_time.Reader(), goal)
{
}

char DrillSession::Next()
{
    const char c = m_drill.Next();
    const keyquill::MorseRenderer renderer(std::string_view(&c, 1), m_settings, keyquill::MorseSigns::Extended);
    // The sample is counted from the start of this character's own rendering. back() needs at
    // least one element, which holds because drillChars lets through only characters with a code.
    m_endSample = renderer.Elements().back().Off;
    m_endPending = true;
    return c;
}

void DrillSession::CheckSoundEnd()
{
    // While At returns false the flag stays set, and the next check tries again.
    if (m_endPending && m_time.At(m_endSample, [this] { m_drill.SoundEnded(); }))
        m_endPending = false;
}

void DrillSession::SoundEndedNow()
{
    // Once the end was told, telling it again would give the drill a second end for the same
    // character.
    if (!m_endPending)
        return;
    m_drill.SoundEnded();
    m_endPending = false;
}

char DrillSession::KeyOf(const QString &pressed)
{
    const std::string key = typed::ToCodePage(pressed);
    // Exactly one byte makes a key: empty text or several characters at once become kLacking, like
    // a character outside the code page.
    return key.size() == 1 ? key.front() : typed::kLacking;
}

std::optional<keyquill::DrillAnswer> DrillSession::Answer(const QString &pressed)
{
    // A key may come before the output's next report of the end.
    CheckSoundEnd();
    // When the drill takes no answer, an end still awaited stays awaited, so a key pressed too
    // early does not lose the timing.
    const std::optional<keyquill::DrillAnswer> given = m_drill.Answer(KeyOf(pressed));
    // An answer settles the character even if its end was not reported yet; a late report must not
    // reach the drill after it.
    if (given)
        m_endPending = false;
    return given;
}
