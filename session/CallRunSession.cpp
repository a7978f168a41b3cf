// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/CallRunSession.h"

#include "session/TypedText.h"

#include <utility>

// Follows a run of callsigns by the sound as it was really played. Sounding sets the two sample
// positions of a call, AwaitKey and Keyed may move them to where a band placed it, and CheckSound
// then tells the run of its start and its end, each once per call. SoundNow and Unpend end the
// waiting without the output's word. Finish takes the result and tries once to keep it. m_time is
// declared before m_run, because the run is built with its reader.
CallRunSession::CallRunSession(std::vector<std::string> calls, int startWpm, TrialClock::Source trial,
                               TrialClock::SampleTimes played, std::shared_ptr<CallRunHistory> history,
                               qint64 learner, std::shared_ptr<const Clock> clock, TrialClock::Source outputNow)
    : m_time(std::move(trial), std::move(played), std::move(outputNow)),
      m_run(std::move(calls), startWpm, m_time.Reader()), m_history(std::move(history)), m_learner(learner),
      m_clock(clock ? std::move(clock) : Clock::System())
{
}

void CallRunSession::Sounding(std::int64_t startSample, std::int64_t endSample)
{
    m_startSample = startSample;
    m_endSample = endSample;
    m_startPending = m_endPending = true;
    // Drops a request left from the call before, so AwaitKey has to come after Sounding: the other
    // way round its request would be lost.
    m_keyRequest = 0;
}

bool CallRunSession::Keyed(unsigned request, std::int64_t start)
{
    // Zero stands for no request awaited, so it is refused even though it would equal m_keyRequest
    // then.
    if (request == 0 || request != m_keyRequest)
        return false;
    m_keyRequest = 0;
    // Until now the samples counted from the call's own beginning: 0 and 4000, taken by the band
    // at 10000, become 10000 and 14000.
    m_startSample += start;
    m_endSample += start;
    return true;
}

CallRunSession::Heard CallRunSession::CheckSound()
{
    Heard heard;
    // A call keyed into the band waits to learn where it went.
    if (m_keyRequest != 0)
        return heard;
    if (m_startPending && m_time.At(m_startSample, [this] { m_run.SoundStarted(); })) {
        m_startPending = false;
        heard.Started = true;
    }
    // The end is tried only once the start was told, so the run learns of them in order; a single
    // check may tell both.
    if (!m_startPending && m_endPending && m_time.At(m_endSample, [this] { m_run.SoundEnded(); })) {
        m_endPending = false;
        heard.Ended = true;
    }
    return heard;
}

void CallRunSession::SoundNow()
{
    if (m_startPending)
        m_run.SoundStarted();
    if (m_endPending)
        m_run.SoundEnded();
    Unpend();
}

void CallRunSession::Unpend()
{
    m_startPending = m_endPending = false;
    m_keyRequest = 0;
}

std::optional<std::string> CallRunSession::TakeAnswer(const QString &typed)
{
    const QString answer = typed.trimmed();
    if (answer.isEmpty())
        return std::nullopt;
    return typed::ToCodePage(answer);
}

CallRunSession::Ending CallRunSession::Finish()
{
    Ending ending;
    ending.Result = m_run.Result();
    if (!m_history || m_kept)
        return ending;
    // Set before the attempt: a run that failed to be stored is not tried again by a later call,
    // which returns the bare result.
    m_kept = true;
    const keyquill::RunRecord record =
        keyquill::RecordOf(ending.Result, m_clock->CurrentDateTimeUtc().toSecsSinceEpoch());
    try {
        // The place among the best as they stood before this run.
        m_history->ClearReadNotes();
        // Read before the add; read after it, the list could already hold this run and WithRun
        // would enter it twice.
        keyquill::BestRuns best = keyquill::WithRun(m_history->BestCallRuns(m_learner, keyquill::kBestRuns), record);
        m_history->AddCallRun(m_learner, record);
        // Filled only after AddCallRun has returned, so a run that could not be stored shows no
        // place.
        ending.Best = std::move(best);
        ending.Notes = m_history->ReadNotes();
    } catch (const HistoryError &error) {
        ending.NotKept = error.Message();
    }
    return ending;
}
