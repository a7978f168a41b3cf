// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The instant character drill: one character sounds, the learner presses its
// key, and the dialog says at once whether it was right and how quick, from
// the moment the output played the character's last element. Each
// character's figures, a table and a chart of reaction times against a goal,
// stay in view. The dialog stores nothing: a caller that keeps answers gets
// each as it comes and can hand earlier ones back.
#pragma once

#include "core/Drill.h"
#include "core/Generator.h"
#include "core/Morse.h"
#include "session/DrillSession.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DrillChart;
class MorsePlayer;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class DrillDialog : public QDialog
{
    Q_OBJECT

public:
    // Every answer as it is given: what sounded, right or not, the reaction
    // time, and the key pressed (Windows-1251).
    using AnswerHook = std::function<void(const keyquill::DrillAnswer &answer, char pressed)>;

    // chars: Windows-1251, any set (a ladder's characters or the learner's
    // own); case does not matter, a repeat counts once, and a character
    // without a Morse code is left out. settings: the sound, with the lead-in
    // the drill's own (kLeadInMs). clock: where the drill reads the time (a
    // test with no sound hands in its own); seedSource seeds the picks.
    // Throws std::invalid_argument when no character has a code, or for
    // settings out of range.
    DrillDialog(std::string_view chars, const keyquill::MorseSettings &settings,
                QWidget *parent = nullptr,
                keyquill::DrillClock clock = std::chrono::steady_clock::now,
                const keyquill::SeedSource &seedSource = keyquill::UtcMillisecondsOfDay);
    ~DrillDialog() override;

    void SetAnswerHook(AnswerHook hook) { m_answered = std::move(hook); }
    // Answers kept from earlier drills, oldest first: they count in the
    // figures and the weights as if given now, with the goal set now; those
    // for characters not drilled here are passed over.
    void RestoreAnswers(const std::vector<keyquill::DrillAnswer> &answers);

    std::vector<keyquill::DrillFigures> Figures() const { return m_drill.Figures(); }
    // The line between a quick answer and a slow one, as the learner set it.
    std::chrono::milliseconds Goal() const;
    void SetGoal(std::chrono::milliseconds goal);

    // What Space or Enter does on the answer field, and "Начать".
    void Start();
    void StopDrill();
    bool Running() const { return m_phase != Phase::Idle; }

    // Closing, however it happens, silences the sound.
    void done(int result) override;

    // Short, so that the drill keeps moving, yet enough for an output that
    // has just been opened to play the first element whole.
    static constexpr int kLeadInMs = 200;
    // After a right answer, the next character; after a wrong one, the
    // right character sounds again and the next follows the replay.
    static constexpr int kAfterRightMs = 700;
    static constexpr int kAfterReplayMs = 1200;
    static constexpr int kDefaultGoalMs = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Phase { Idle, Listening, Shown, Replaying };

    void next();
    void sound(char c);
    void checkSoundEnd();
    void soundEndedNow();
    // pressed: the key's text, as typed.
    void answer(const QString &pressed);
    void replayOver();
    void playbackFailed(const QString &message);
    void goalChanged(int ms);
    void showFigures();
    void showResult(const QString &text);

    keyquill::MorseSettings m_settings;
    // The drill, its time set to the end of a sound as the output played it.
    DrillSession m_session;
    keyquill::Drill &m_drill;
    AnswerHook m_answered;

    Phase m_phase = Phase::Idle;
    QTimer m_nextTimer;

    QLabel *m_pad;       // the answer field: takes the keys, shows the character
    QLabel *m_result;    // the last answer in words
    QLabel *m_message;   // what is wrong with the sound
    QPushButton *m_start;
    QSpinBox *m_goal;
    QTableWidget *m_table;
    DrillChart *m_chart;
    MorsePlayer *m_player;
};
