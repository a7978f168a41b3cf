// The listening dialog: the sound settings, playback of the drawn text and
// saving its sound. It never shows the text: reading it would spoil the
// practice.
#pragma once

#include "core/Morse.h"
#include "core/PracticeText.h"

#include <QDialog>

#include <string>

class MorsePlayer;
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
    ListenDialog(const keyquill::PracticeText &text, QWidget *parent = nullptr);
    ~ListenDialog() override;

    // The settings as the controls hold them now.
    keyquill::MorseSettings Settings() const;

    // Closing, however it happens, silences the sound.
    void done(int result) override;

private:
    void loadSettings();
    void storeSettings() const;
    void settingsChanged();
    void updateOutput();
    void updatePlayback();
    void showMessage(const QString &message);
    void playbackFailed(const QString &message);
    void playPauseClicked();
    void stopClicked();
    void saveSoundClicked();
    void saveSound();

    keyquill::PracticeText m_practice;  // the groups, for what follows the listening
    std::string m_text;                 // the bytes Save writes, which are played
    // The length of the sound with the current settings, when stopped.
    std::int64_t m_totalSamples = 0;
    bool m_textPlayable = true;
    bool m_hasOutput = false;
    bool m_outputLost = false;  // the output broke off or stopped answering
    bool m_loading = false;
    QString m_settingsProblem;  // why the settings are neither read nor kept

    QVBoxLayout *m_sections;  // one section under another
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
    MorsePlayer *m_player;
    QMediaDevices *m_devices;
};
