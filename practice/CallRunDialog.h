// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run: calls sound one at a time, the learner types each and
// presses Enter, and the speed climbs with every right call and drops with
// every wrong one. One replay per call, for half its points. At the end:
// the score, the best speed, the calls missed beside the right answers, and
// the learner's best runs, which the history keeps.
//
// Under band conditions with a sound of their own (noise, crashes, other
// stations) the band plays from «Начать» to the end of the run, and each
// call is keyed into it: nothing in the sound tells when the next call
// comes. Otherwise (a clean band, or one of fading and fist alone) each
// call is played alone, with silence between.
#pragma once

#include "core/BandConditions.h"
#include "core/CallRun.h"
#include "core/Morse.h"
#include "session/CallRunSession.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MorsePlayer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CallRunDialog : public QDialog
{
    Q_OBJECT

public:
    // calls: Windows-1251, in the order they sound (keyquill::DrawCalls
    // gives them). settings: the learner's sound, its character speed the
    // run's first; band: the conditions the calls are heard through. The
    // best runs are kept in history for learner; without a history none are.
    // clock: where the run reads the time (a test with no sound hands in its
    // own); wallClock: the date the run is kept with. Throws
    // std::invalid_argument when there is no call, or for settings out of
    // range.
    CallRunDialog(std::vector<std::string> calls, const keyquill::MorseSettings &settings,
                  const keyquill::BandSettings &band, std::shared_ptr<CallRunHistory> history, qint64 learner,
                  QWidget *parent = nullptr, keyquill::RunClock clock = std::chrono::steady_clock::now,
                  std::shared_ptr<const Clock> wallClock = Clock::System());
    ~CallRunDialog() override;

    const keyquill::CallRun &Run() const { return m_session.Run(); }
    bool Running() const { return m_phase == Phase::Listening || m_phase == Phase::Between; }
    // A call has sounded, or sounds, and waits for its answer.
    bool Waiting() const { return m_phase == Phase::Listening; }

    // What Enter on the empty answer field does before the first call, and "Начать".
    void Start();
    // The current call once more, as F5, Ctrl+R and "Повторить" do; false
    // when it was already replayed or no call is waiting for its answer.
    bool Replay();

    // Closing, however it happens, silences the sound. A run left before its
    // end is not kept.
    void done(int result) override;
    // Escape, «Закрыть» or the window's close: once a call has been answered,
    // asks before the run is thrown away.
    void reject() override;

    // Short, so that the run keeps moving, yet enough for an output that has
    // just been opened to play the first element whole.
    static constexpr int kLeadInMs = 200;
    // From an answer to the next call: time to read or hear the verdict.
    static constexpr int kAfterAnswerMs = 800;

private:
    enum class Phase { Idle, Listening, Between, Over };

    void next();
    void sound();
    void checkSound();
    void soundNow();
    // Whether the call waiting for its answer has been heard, or sounds now.
    bool callSounded() const;
    void resound();
    void answer();
    void finish();
    void playbackFailed(const QString &message);
    void playBand();
    void showStatus();
    void showResult(const QString &text);

    keyquill::MorseSettings m_settings;
    keyquill::BandSettings m_band;
    // The band plays the whole run, the calls keyed into it; its seed, from
    // the calls, so that a run sounds the same each time.
    bool m_live;
    std::uint64_t m_bandSeed;
    // The run, its time set to the start or the end of a call as the
    // output played it, and what is kept of it.
    CallRunSession m_session;
    keyquill::CallRun &m_run;

    Phase m_phase = Phase::Idle;
    // Without an output from the start the run goes on in silence, each
    // call timed from its failure to sound; with one, only a call that
    // sounded is answered: one whose sound broke off before its end, with
    // no earlier sounding, waits to sound again (m_unsounded).
    bool m_silent = false;
    bool m_callHeard = false;
    bool m_unsounded = false;
    QTimer m_nextTimer;

    QLabel *m_status;
    QLineEdit *m_answer;
    QPushButton *m_start;
    QPushButton *m_replay;
    QLabel *m_result;
    QLabel *m_message;
    QPlainTextEdit *m_summary;
    MorsePlayer *m_player;
};
