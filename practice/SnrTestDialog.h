// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// «Тест SNR»: short blocks of groups heard through noise alone (behind a
// 500 Hz filter, no fading, interference or fist, so that the figure
// measures copy through noise and nothing else), the SNR falling from +10
// to -10 dB in 2 dB steps. The learner copies each block and checks it;
// the result is the accuracy against the SNR, drawn over the learner's
// earlier tests, with the SNR where copy falls below 90 % as its figure,
// and kept in the history.
#pragma once

#include "core/Generator.h"
#include "core/Morse.h"
#include "core/PracticeTime.h"
#include "core/SnrTest.h"
#include "session/SnrTestSession.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Chart;
class MorsePlayer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class SnrTestDialog : public QDialog
{
    Q_OBJECT

public:
    using Clock = std::function<keyquill::PracticeTime::Time()>;
    // Blocks are drawn from choice's set at sound's speed and tone, with
    // seeds from seedSource; the result is kept for learner in history,
    // with the test's time as clock reads it (a test hands in its own),
    // and the date wallClock gives.
    SnrTestDialog(std::shared_ptr<SnrTestHistory> history, qint64 learner, const keyquill::MorseSettings &sound,
                  const keyquill::SetChoice &choice, QWidget *parent = nullptr,
                  keyquill::SeedSource seedSource = keyquill::UtcMillisecondsOfDay,
                  Clock clock = std::chrono::steady_clock::now,
                  std::shared_ptr<const ::Clock> wallClock = ::Clock::System());
    ~SnrTestDialog() override;

    // The block being copied (Windows-1251 groups) and its SNR; empty
    // before the start and after the end.
    const std::vector<std::string> &BlockGroups() const { return m_groups; }
    std::optional<double> BlockSnr() const { return m_session.BlockSnr(); }
    // The blocks checked so far, in the order heard.
    const std::vector<keyquill::SnrPoint> &Results() const { return m_session.Points(); }

    void done(int result) override;

private:
    void startClicked();
    void loadBlock();
    void playBlock();
    void checkBlock();
    void finish();
    void showResult();
    void showMessage(const QString &message);
    void playbackFailed(const QString &message);
    // Whether the block has been heard, or sounds now, so that a copy of it
    // can count.
    bool blockSounded() const;

    // What the test decides and keeps.
    SnrTestSession m_session;
    keyquill::MorseSettings m_sound;
    keyquill::SetChoice m_choice;
    keyquill::SeedSource m_seedSource;
    const std::vector<double> &m_steps;
    std::vector<std::string> m_groups;
    std::string m_text;  // the block's bytes, as played
    // Without an output from the start the blocks are checked unheard, as
    // the dialog says; with one, only a block that sounded is scored.
    bool m_silent = false;
    std::int64_t m_firstSample = 0;  // where the block's first element starts
    bool m_blockHeard = false;       // played to its end at least once
    bool m_blockFailed = false;      // its sound broke off before that

    QLabel *m_intro;
    QLabel *m_blockInfo;
    QPushButton *m_start;
    QPushButton *m_play;
    QLineEdit *m_copy;
    QPushButton *m_check;
    QPushButton *m_finish;
    QPlainTextEdit *m_log;
    QLabel *m_headline;
    Chart *m_chart;
    QLabel *m_message;
    MorsePlayer *m_player;
};
