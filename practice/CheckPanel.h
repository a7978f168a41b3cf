// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a copy, for the listening dialog to embed: the field
// "Принято", the button "Проверить" and the result, which writes the key
// under the copy with every wrong, missed or extra character marked. The
// key stays hidden until the first check. Every check goes to the history.
#pragma once

#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"
#include "practice/Activities.h"
#include "session/Round.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HistoryStore;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

class CheckPanel : public QWidget
{
    Q_OBJECT

public:
    // The sound settings in force when a check is made, for the history.
    using SettingsSource = std::function<keyquill::MorseSettings()>;

    // text is the drawn text that was heard; only its groups are scored.
    // Without a history given, the panel keeps its own at
    // HistoryStore::DefaultPath(), opened at the first check.
    // train takes the weak characters of "Тренировать слабые" as the next
    // set.
    CheckPanel(const keyquill::PracticeText &text, SettingsSource settings,
               QWidget *parent = nullptr, std::shared_ptr<HistoryStore> history = {},
               Trainer train = {});
    ~CheckPanel() override;

    std::shared_ptr<HistoryStore> History() const { return m_history; }

    // The most characters "Принято" takes: as much as the command line
    // checks. What a paste or a drop brings beyond it is left out, and the
    // panel says so.
    static constexpr int kMaxCopyChars = 16 * 1024;

    // What "Проверить" does: scores the copy, shows the result in place of
    // the last one and stores it (replacing this text's earlier check). A
    // copy that may take longer than a frame to score is scored on a thread
    // of its own: the result then comes when it is ready, with checked().
    void Check();

    // What the activities beside «Проверить» («История…») open with. By
    // default the panel's own history, text, learner and trainer.
    void SetActivitySource(ActivitySource source) { *m_activities = std::move(source); }

    // A new text to check: the copy is cleared and the last result goes.
    void Reset(const keyquill::PracticeText &text);

    // Only the first groups were heard (playing stopped early): the key is
    // those whole groups. All of them again with groups < 0.
    void SetHeardGroups(int groups);

    // Whether something is typed that has not been checked as it stands.
    bool HasUncheckedCopy() const;

    // Shows verdict (what the course makes of a check) right under the
    // result's figures; the panel takes it over.
    void PlaceVerdict(QWidget *verdict);

    // Puts the keyboard focus into "Принято".
    void FocusCopy();

    // Kept with every check from now on, unless the text was played.
    void SetContext(const CheckContext &context) { m_session.SetContext(context); }
    // The text has started to sound with these: every check of it keeps
    // them, whatever the dialog shows by the time the copy is checked.
    void SetPlayed(const CheckContext &context, const keyquill::MorseSettings &settings);

    // Where the sound is when a check is made: while it plays (or is
    // paused), only the groups already heard are scored and the key stays
    // hidden, so that it cannot be read before the text has sounded.
    // Who heard the text: the learner of its first Play, or, before one,
    // the learner practising now.
    qint64 PlayedLearner() const { return m_session.PlayedLearner(); }

    struct Heard
    {
        bool Playing = false;
        int Groups = -1;  // whole groups heard; -1: all of them
    };
    void SetHeardSource(std::function<Heard()> source) { m_heardSource = std::move(source); }
    // How long the text has been heard, kept with the next check.
    void SetListenedMs(std::optional<int> ms) { m_session.SetListenedMs(ms); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // After every check, whether or not the history could keep it. A check
    // after the key was shown says nothing of the learner's ear: it passes
    // no gate.
    void checked(const keyquill::ScoreResult &result, bool afterKey);

private:
    void limitCopy(int position, int added);
    // Says that what came in was cut at kMaxCopyChars.
    void showCopyCut();
    // groups: how many key groups were scored; keep: whether it goes into
    // the history.
    void showResult(const keyquill::ScoreResult &result, int groups, bool keep, bool playing);
    int marksColumns() const;
    void renderMarks();
    // Writes the marks from the given group and column on, a slice of time
    // at a time (the first atOnce columns whatever the time), until the
    // result of render is written or another begins.
    void writeMarks(unsigned render, std::size_t group, std::size_t mark, std::size_t atOnce);

    std::function<Heard()> m_heardSource;
    SettingsSource m_settings;
    Trainer m_train;
    std::shared_ptr<ActivitySource> m_activities = std::make_shared<ActivitySource>();
    QString m_checkedCopy;  // the copy as it stood at the last check
    std::shared_ptr<HistoryStore> m_history;
    Round m_session;  // the text, what was heard, and what a check keeps
    bool m_scoring = false;
    std::optional<keyquill::ScoreResult> m_lastResult;  // shown now, drawn again on a resize
    int m_marksColumns = 0;
    unsigned m_marksRender = 0;  // counts the renders begun, so that an old one stops
    bool m_writingMarks = false;
    unsigned m_texts = 0;  // counts the texts the panel has been given
    bool m_limiting = false;

    QPlainTextEdit *m_copy;
    QPushButton *m_check;
    QWidget *m_result;
    QWidget *m_resultRoom;
    QLabel *m_summary;
    QTextEdit *m_marks;
    QLabel *m_confusions;
    QLabel *m_legend;
    QLabel *m_historyMessage;
    QLabel *m_copyMessage;
};
