// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run without its window: the run's rules on a clock set to
// the sound as it played, the typed answers as every activity takes them,
// and at the end the run kept among the learner's best.
#pragma once

#include "core/CallRun.h"
#include "session/Clock.h"
#include "session/HistoryPorts.h"
#include "session/TrialClock.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CallRunSession
{
public:
    // calls: Windows-1251, in the order they sound. trial, played,
    // outputNow: as TrialClock takes them. The run is kept for learner in
    // history, if there is one, stamped with clock's time. Throws
    // std::invalid_argument when there is no call.
    CallRunSession(std::vector<std::string> calls, int startWpm, TrialClock::Source trial,
                   TrialClock::SampleTimes played, std::shared_ptr<CallRunHistory> history, qint64 learner,
                   std::shared_ptr<const Clock> clock = Clock::System(),
                   TrialClock::Source outputNow = std::chrono::steady_clock::now);

    keyquill::CallRun &Run() { return m_run; }
    const keyquill::CallRun &Run() const { return m_run; }
    TrialClock &Time() { return m_time; }

    // The current call is sent: its first element starts at startSample
    // and its last ends at endSample of the output, and the run waits to
    // learn that they were played.
    void Sounding(std::int64_t startSample, std::int64_t endSample);
    // It was keyed into a band already playing, under request: its
    // samples above are its own until Keyed says where the band took it.
    void AwaitKey(unsigned request) { m_keyRequest = request; }
    // The band took request's call at its sample start; false for a
    // request no longer awaited.
    bool Keyed(unsigned request, std::int64_t start);
    // What the output has played of the call by now, told to the run at
    // the moments it played.
    struct Heard
    {
        bool Started = false;
        bool Ended = false;
    };
    Heard CheckSound();
    bool StartPending() const { return m_startPending; }
    // No sound to wait for: what is still awaited counts from now.
    void SoundNow();
    // Nothing more of this call's sound is awaited.
    void Unpend();

    // What was typed for the current call, in the code page; nothing when
    // only spaces were.
    static std::optional<std::string> TakeAnswer(const QString &typed);

    // What the end of a run came to.
    struct Ending
    {
        keyquill::RunResult Result;
        // The learner's best as they stand with this run, and its place
        // there; nothing without a history, or when it failed (NotKept).
        std::optional<keyquill::BestRuns> Best;
        // What the history's reads left out, for the learner.
        QString Notes;
        // Why the run is not kept; empty when it was, or without a history.
        QString NotKept;
    };
    // The run ends: it is kept. Only once: a later call keeps nothing more.
    Ending Finish();

private:
    TrialClock m_time;
    keyquill::CallRun m_run;
    std::shared_ptr<CallRunHistory> m_history;
    qint64 m_learner;
    std::shared_ptr<const Clock> m_clock;
    bool m_kept = false;
    std::int64_t m_startSample = 0;
    std::int64_t m_endSample = 0;
    unsigned m_keyRequest = 0;
    bool m_startPending = false;
    bool m_endPending = false;
};
