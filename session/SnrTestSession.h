// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The SNR test without its window: the blocks' SNRs, the copy of each
// scored as every activity takes typed text, the time listened, and the
// test kept with the learner's earlier ones.
#pragma once

#include "core/Morse.h"
#include "core/PracticeTime.h"
#include "core/Scoring.h"
#include "core/SnrTest.h"
#include "session/Clock.h"
#include "session/HistoryPorts.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SnrTestSession
{
public:
    using Time = keyquill::PracticeTime::Time;
    // The test's time from its first block to its last check (a test hands
    // in its own); clock: the date the test is kept with.
    SnrTestSession(std::shared_ptr<SnrTestHistory> history, qint64 learner, const keyquill::MorseSettings &sound,
                   std::function<Time()> practiceClock = std::chrono::steady_clock::now,
                   std::shared_ptr<const Clock> clock = Clock::System());

    const std::vector<double> &Steps() const { return m_steps; }
    bool Running() const { return m_running; }
    // The block being copied, from 0.
    std::size_t Block() const { return m_block; }
    // Its SNR; nothing before the start and after the end.
    std::optional<double> BlockSnr() const;
    // The blocks checked so far, in the order heard.
    const std::vector<keyquill::SnrPoint> &Points() const { return m_points; }

    // From the first block, with nothing of an earlier test.
    void Start();
    // The copy of the current block (groups: what it sent, Windows-1251)
    // is scored and counts; the next block is current. Nothing when the
    // test is not running.
    std::optional<keyquill::ScoreResult> Check(const std::vector<std::string> &groups, const QString &typed);
    // Every block is checked: the test is over, or should be.
    bool AllChecked() const { return m_block >= m_steps.size(); }
    // The test ends here and what was checked is kept. Returns why it
    // could not be; empty when it was, or there was nothing to keep.
    QString Finish();

    // The learner's earlier tests, oldest first, without this one; problem:
    // what the history said of them, empty when nothing.
    std::vector<SnrTestRecord> Earlier(QString *problem) const;

private:
    std::shared_ptr<SnrTestHistory> m_history;
    qint64 m_learner;
    keyquill::MorseSettings m_sound;
    std::function<Time()> m_practiceClock;
    std::shared_ptr<const Clock> m_clock;
    std::vector<double> m_steps;
    std::size_t m_block = 0;
    bool m_running = false;
    std::vector<keyquill::SnrPoint> m_points;
    qint64 m_storedId = 0;  // this test in the history, once kept
    // From the first block's start to the last check, or to the end.
    keyquill::PracticeTime m_time{keyquill::kSnrTestBlockMostTime};
};
