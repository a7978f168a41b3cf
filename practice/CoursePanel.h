// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The course in the practice dialog: who practises, which ladder and which
// lesson, what the lesson brings in, and the gate to the next lesson. It
// draws the lesson's texts; the dialog plays and checks them as any other.
#pragma once

#include "core/Course.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"
#include "practice/Activities.h"
#include "settings/SettingsTable.h"
#include "session/CourseSession.h"

#include <QGroupBox>

#include <memory>
#include <optional>
#include <string>

class HistoryStore;
class QAction;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

class CoursePanel : public QGroupBox
{
    Q_OBJECT

public:
    // Learners, their places on the ladders and the passes live in history.
    // A history that cannot be read leaves one learner and lesson 1, and the
    // panel says why.
    explicit CoursePanel(std::shared_ptr<HistoryStore> history, QWidget *parent = nullptr);

    // A ladder is chosen; without one, texts come from the main window.
    bool Active() const { return m_session.Course() != nullptr; }
    const keyquill::Course *Course() const { return m_session.Course(); }
    int Lesson() const;
    qint64 Learner() const { return m_session.Learner(); }
    // The learner's name as the list shows it.
    QString LearnerName() const;

    // What the activities beside the learner («Прогресс…», the drill) open
    // with. By default the panel's history, learner and lesson alone.
    void SetActivitySource(ActivitySource source) { *m_activities = std::move(source); }

    // "Урок 5 из 40 (латиница, порядок Коха)".
    QString LessonTitle() const;

    // A run of the current lesson that plays as long as the run setting
    // asks at these sound settings (keyquill::CutToLength), at most the most
    // groups a text holds.
    keyquill::PracticeText DrawRun(const keyquill::MorseSettings &settings);
    // Empty, or why the last run or words drawn are shorter than the run
    // setting asks.
    QString RunNote() const { return m_session.RunNote(); }

    // The characters the learner has learned on the ladder so far.
    std::string LearnedChars() const;
    // A text of the weak characters among those learned (all learned when
    // none is weak), two minutes long at these settings.
    keyquill::PracticeText DrawWeak(const std::string &weak, const keyquill::MorseSettings &settings) const
    {
        return m_session.DrawWeak(weak, settings);
    }

    // Whose run of which lesson a check is of: the text's, which need not be
    // what the boxes show by the time it is checked.
    struct RunOf
    {
        qint64 Learner = 1;
        const keyquill::Course *Course = nullptr;
        int Lesson = 0;
    };

    // A run was checked: says what the gate makes of it, keeps a pass, and
    // with the speed ladder on gives the settings for the next run. A check
    // made after the key was shown passes nothing and steps no speed.
    std::optional<keyquill::MorseSettings> RunChecked(const keyquill::ScoreResult &result,
                                                      const keyquill::MorseSettings &settings, const RunOf &run,
                                                      bool afterKey = false);

    // The verdict of the last run and what comes next («Следующий урок»,
    // the words part), for the dialog to show beside the check's result;
    // hidden until a run is checked.
    QWidget *Verdict() const { return m_verdict; }
    // A new run starts: the last one's verdict goes.
    void ClearVerdict();

    // Puts the lesson box back at lesson, as when a change of lesson was
    // not taken up, without drawing anything.
    void ShowLesson(int lesson);

    // The settings of the file that could not be used and are not said
    // yet, a line each; empty when there are none.
    QString TakeSettingsProblems() { return m_checked.TakeProblems(); }

    // The gate's per cent as set now.
    int GatePercent() const;

    // Whether the lesson has a second part, words of its characters: once
    // the built-in list holds keyquill::kLessonWords words of the letters
    // learned (keyquill::LessonHasWords).
    bool HasWordsPart() const;
    // The second part's words, as many as play as long as a run, and its
    // title.
    keyquill::PracticeText DrawWords(const keyquill::MorseSettings &settings);
    QString WordsTitle() const;
    // The second part was checked: says how it went. It opens no lesson:
    // the gate is the groups' run.
    void WordsChecked(const keyquill::ScoreResult &result, const RunOf &run);

signals:
    // The learner, the ladder or the lesson changed: the text loaded is no
    // longer the one the learner would practise.
    void changed();
    // Another learner practises: their settings apply.
    void learnerChanged(qint64 learner);
    // Sound these characters alone, one after another, as an introduction.
    void introduce(const std::string &characters);
    // The learner goes on to the lesson's second part.
    void wordsPart();

private:
    // Fills the list and picks select, or the learner of the settings.
    void loadLearners(qint64 select = 0);
    void addLearnerClicked();
    void renameLearnerClicked();
    void removeLearnerClicked();
    // Asks for a learner's name in a dialog of one line as long as a name.
    bool askName(const QString &title, const QString &label, QString *name);
    void learnerPicked();
    void coursePicked();
    void lessonPicked();
    void nextLessonClicked();
    void showCodeClicked();
    void updateInfo();
    void remember();
    void setProblem(const QString &message);

    std::shared_ptr<HistoryStore> m_history;  // for the progress dialog
    std::shared_ptr<ActivitySource> m_activities = std::make_shared<ActivitySource>();
    CourseSession m_session;
    bool m_loading = false;
    CheckedSettings m_checked;  // what was read, so that only a change is written

    QFormLayout *m_form;
    QLayout *m_runRow;
    QLayout *m_lessonRow;
    QLabel *m_lessonLabel;
    QComboBox *m_learners;
    QPushButton *m_addLearner;
    QToolButton *m_learnerMenu;
    QAction *m_renameLearner;
    QAction *m_removeLearner;
    QComboBox *m_courses;
    QSpinBox *m_lesson;
    QSpinBox *m_runMinutes;
    QSpinBox *m_gate;
    QCheckBox *m_speedLadder;
    QLabel *m_info;
    QPushButton *m_introduce;
    QPushButton *m_showCode;
    QLabel *m_code;
    QLabel *m_gateResult;
    QWidget *m_verdict;
    QPushButton *m_nextLesson;
    QPushButton *m_wordsPart;
    QLabel *m_problem;
};
