// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SnrTestSession.h"

#include "session/TypedText.h"

#include <algorithm>
#include <limits>
#include <utility>

SnrTestSession::SnrTestSession(std::shared_ptr<SnrTestHistory> history, qint64 learner,
                               const keyquill::MorseSettings &sound, std::function<Time()> practiceClock,
                               std::shared_ptr<const Clock> clock)
    : m_history(std::move(history)), m_learner(learner), m_sound(sound), m_practiceClock(std::move(practiceClock)),
      m_clock(clock ? std::move(clock) : Clock::System()), m_steps(keyquill::SnrTestSteps())
{
}

std::optional<double> SnrTestSession::BlockSnr() const
{
    if (!m_running || m_block >= m_steps.size())
        return std::nullopt;
    return m_steps[m_block];
}

void SnrTestSession::Start()
{
    m_points.clear();
    m_storedId = 0;
    // The first block sounds at once; the blocks follow one another.
    m_time = keyquill::PracticeTime(keyquill::kSnrTestBlockMostTime);
    m_time.Begin(m_practiceClock());
    m_block = 0;
    m_running = true;
}

std::optional<keyquill::ScoreResult> SnrTestSession::Check(const std::vector<std::string> &groups,
                                                           const QString &typed)
{
    if (!m_running || AllChecked())
        return std::nullopt;
    // A character the code page lacks is scored as a wrong one.
    const keyquill::ScoreResult score = keyquill::ScoreCopy(groups, typed::ToCodePage(typed));
    m_points.push_back({m_steps[m_block], score.Accuracy});
    m_time.Step(m_practiceClock());
    ++m_block;
    return score;
}

QString SnrTestSession::Finish()
{
    if (!m_running)
        return {};
    m_running = false;
    // Ended before the last block: the block heard meanwhile counts too.
    m_time.Step(m_practiceClock());
    if (m_points.empty() || !m_history)
        return {};
    SnrTestRecord record;
    record.When = m_clock->CurrentDateTimeUtc();
    record.Wpm = m_sound.Wpm;
    record.EffectiveWpm = m_sound.EffectiveWpm;
    record.ToneHz = m_sound.ToneHz;
    record.Points = m_points;
    record.ListenedMs = static_cast<int>(std::min<long long>(m_time.TotalMs(), std::numeric_limits<int>::max()));
    try {
        m_storedId = m_history->AddSnrTest(m_learner, record);
    } catch (const HistoryError &error) {
        return error.Message();
    }
    return {};
}

std::vector<SnrTestRecord> SnrTestSession::Earlier(QString *problem) const
{
    problem->clear();
    std::vector<SnrTestRecord> earlier;
    if (!m_history)
        return earlier;
    try {
        m_history->ClearReadNotes();
        earlier = m_history->SnrTests(m_learner);
        *problem = m_history->ReadNotes();
    } catch (const HistoryError &error) {
        *problem = error.Message();
    }
    // Once kept, this test is among them: it is shown as this one.
    std::erase_if(earlier, [this](const SnrTestRecord &t) { return m_storedId != 0 && t.Id == m_storedId; });
    return earlier;
}
