// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The listening dialog: the sound settings, playback of the drawn text and
// saving its sound. It never shows the text: reading it would spoil the
// practice.
#pragma once

#include "core/BandConditions.h"
#include "core/Course.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"
#include "practice/Activities.h"
#include "settings/SettingsTable.h"
#include "session/HeardGroups.h"
#include "session/Round.h"
#include "widgets/SaveService.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BackgroundSave;
class CheckPanel;
class CoursePanel;
class HistoryStore;
class MorsePlayer;
class PracticeHost;
class QComboBox;
class QLabel;
class QMediaDevices;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class ListenDialog : public QDialog
{
    Q_OBJECT

public:
    // With a host, "Следующий текст" draws the next text from the window's
    // options without leaving the dialog.
    ListenDialog(const keyquill::PracticeText &text, QWidget *parent = nullptr,
                 PracticeHost *host = nullptr);
    ~ListenDialog() override;

    // The settings as the controls hold them now.
    keyquill::MorseSettings Settings() const;

    // Closing, however it happens, silences the sound.
    void done(int result) override;
    // Escape and "Закрыть" ask first when a typed copy has not been checked.
    void reject() override;

    // The next text from the host, as "Следующий текст" does; it starts
    // playing at once when play is true. False when nothing was loaded (the
    // learner kept an unchecked copy, or no text could be drawn).
    bool NextText(bool play = true);

private:
    void loadSettings();
    void storeSettings();
    void settingsChanged();
    void updateOutput();
    void updatePlayback();
    void showMessage(const QString &message);
    void playbackFailed(const QString &message);
    void playPauseClicked();
    void stopClicked();
    void saveSoundClicked();
    void saveSound();
    void writeSound(const QString &fileName);
    void soundWritten(SaveOutcome outcome);
    // wordsPart: the text is the course lesson's second part.
    void loadText(const keyquill::PracticeText &text, bool wordsPart = false);
    void updateTextInfo();
    // What became of the weak characters: declined, loaded, or the set
    // taken without a text of it.
    TrainOutcome trainWeak(const QString &characters);
    void playbackStopped();
    bool confirmDiscardCopy(const QString &question);
    void courseChanged();
    // The learner's material, as read with the settings ("groups", ...).
    QString m_learnerMaterial;
    // The learner's material, as last chosen; true when it changed the text.
    bool loadMaterial();
    void materialChanged();
    void learnerChanged();
    void introduce(const std::string &characters);
    void wordsPart();
    void bandSettingsClicked();
    // The dialog as it stands, for an activity opened now.
    ActivityContext activityContext();
    // Who checks what, for the history, as the dialog stands now.
    CheckContext checkContext() const;
    // The band conditions chosen, and the sound of the loaded text through them.
    keyquill::BandSettings band() const;
    keyquill::BandRenderer renderer() const;
    // A text of the material chosen, as groups to score word by word.
    keyquill::PracticeText drawMaterial();
    void runChecked(const keyquill::ScoreResult &result, bool afterKey);

    keyquill::PracticeText m_practice;  // the groups, for what follows the listening
    std::string m_text;                 // the bytes Save writes, which are played
    PracticeHost *m_host;
    std::shared_ptr<HistoryStore> m_history;
    std::shared_ptr<ActivitySource> m_activities = std::make_shared<ActivitySource>();
    QString m_lessonTitle;  // the course lesson the loaded text is a run of, if any
    bool m_wordsPart = false;  // the loaded text is the words of the lesson's second part
    // Whose lesson the loaded text is a run of: a check counts for that
    // lesson, whatever the course box shows by then. Lesson 0: no lesson's.
    struct TextLesson
    {
        qint64 Learner = 1;
        const keyquill::Course *Course = nullptr;
        int Lesson = 0;
    } m_textLesson;
    keyquill::MorseSettings m_playedSettings;  // of the loaded text's first Play
    bool m_played = false;
    HeardGroups m_heard;  // the whole groups of the loaded text heard so far
    // The length of the sound with the current settings, when stopped.
    std::int64_t m_totalSamples = 0;
    bool m_textPlayable = true;
    bool m_hasOutput = false;
    bool m_outputLost = false;  // the output broke off or stopped answering
    bool m_loading = false;
    QString m_settingsProblem;  // why the settings are neither read nor kept
    CheckedSettings m_checked;  // what was read, so that only a change is written

    QVBoxLayout *m_sections;  // one section under another
    CoursePanel *m_course;
    MorsePlayer *m_introduction = nullptr;  // sounds a lesson's new characters alone
    QLabel *m_textInfo;
    QPushButton *m_next;
    QComboBox *m_material;
    QComboBox *m_conditions;
    QPushButton *m_bandSettings;
    keyquill::BandSettings m_customBand;  // «Свои условия»: the learner's own
    CheckPanel *m_check;
    QSpinBox *m_wpm;
    QSpinBox *m_effectiveWpm;
    QSpinBox *m_tone;
    QSpinBox *m_volume;
    QSpinBox *m_rise;
    QPushButton *m_playPause;
    QPushButton *m_stop;
    QProgressBar *m_progress;
    QLabel *m_time;
    QLabel *m_message;
    QPushButton *m_saveSound;
    // A sound being written: its line, with the progress and Cancel.
    QWidget *m_saveRow;
    QLabel *m_saveLine;
    QProgressBar *m_saveBar;
    QPushButton *m_saveCancel;
    BackgroundSave *m_save = nullptr;
    MorsePlayer *m_player;
    QMediaDevices *m_devices;
};
