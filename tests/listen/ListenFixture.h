// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The listening dialog as the window gets it, from the loaded module, with
// its controls found by name, and the user's settings in a folder of the
// test's own.
#pragma once

#include "app/gui/ListenLoader.h"

#include "core/Morse.h"
#include "core/PracticeText.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <memory>

// Keeps the settings out of the user's folder while it lives: the dialog,
// in the module too, reads and writes them under its folder.
struct TemporarySettings
{
    TemporarySettings() : old(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    }
    ~TemporarySettings() { qputenv("XDG_CONFIG_HOME", old); }

    static QString path() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Keyquill/Keyquill.conf"); }
    static QSettings user() { return QSettings(path(), QSettings::IniFormat); }

    QTemporaryDir folder;
    QByteArray old;
};

// A text whose groups no caption of the dialog could hold by chance.
inline keyquill::PracticeText sampleText(std::vector<std::string> groups = {"QZXJK", "PARIS"})
{
    keyquill::PracticeText text;
    text.Groups = std::move(groups);
    return text;
}

// The length of a sound as the dialog shows it: m:ss, whole seconds.
inline QString minutesSeconds(std::int64_t samples, int rate = 48000)
{
    const std::int64_t seconds = samples / rate;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

inline std::int64_t soundSamples(const keyquill::PracticeText &text, const keyquill::MorseSettings &s)
{
    return keyquill::MorseRenderer(text.FileBytes(), s).TotalSamples();
}

struct ListenFixture
{
    explicit ListenFixture(const keyquill::PracticeText &text = sampleText(), QWidget *parent = nullptr)
        : dialog(CreateListenDialog(parent, text))
    {
        find(dialog.get());
        dialog->show();
    }

    // The controls of a dialog shown some other way (modal, by the window).
    explicit ListenFixture(QDialog *shown) { find(shown); }

    void find(QDialog *d)
    {
        window = d;
        Wpm = d->findChild<QSpinBox *>(QStringLiteral("Wpm"));
        EffectiveWpm = d->findChild<QSpinBox *>(QStringLiteral("EffectiveWpm"));
        ToneHz = d->findChild<QSpinBox *>(QStringLiteral("ToneHz"));
        VolumePercent = d->findChild<QSpinBox *>(QStringLiteral("VolumePercent"));
        RiseMs = d->findChild<QSpinBox *>(QStringLiteral("RiseMs"));
        PlayPause = d->findChild<QPushButton *>(QStringLiteral("PlayPause"));
        Stop = d->findChild<QPushButton *>(QStringLiteral("Stop"));
        SaveSound = d->findChild<QPushButton *>(QStringLiteral("SaveSound"));
        Progress = d->findChild<QProgressBar *>(QStringLiteral("Progress"));
        Time = d->findChild<QLabel *>(QStringLiteral("Time"));
        Message = d->findChild<QLabel *>(QStringLiteral("Message"));
        Hint = d->findChild<QLabel *>(QStringLiteral("Hint"));
    }

    bool ready() const
    {
        return window && Wpm && EffectiveWpm && ToneHz && VolumePercent && RiseMs && PlayPause
               && Stop && SaveSound && Progress && Time && Message && Hint
               && QTest::qWaitForWindowExposed(window);
    }

    keyquill::MorseSettings settings() const
    {
        keyquill::MorseSettings s;
        s.Wpm = Wpm->value();
        s.EffectiveWpm = EffectiveWpm->value();
        s.ToneHz = ToneHz->value();
        s.VolumePercent = VolumePercent->value();
        s.RiseMs = RiseMs->value();
        return s;
    }

    std::unique_ptr<QDialog> dialog;
    QDialog *window = nullptr;
    QSpinBox *Wpm = nullptr;
    QSpinBox *EffectiveWpm = nullptr;
    QSpinBox *ToneHz = nullptr;
    QSpinBox *VolumePercent = nullptr;
    QSpinBox *RiseMs = nullptr;
    QPushButton *PlayPause = nullptr;
    QPushButton *Stop = nullptr;
    QPushButton *SaveSound = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *Time = nullptr;
    QLabel *Message = nullptr;
    QLabel *Hint = nullptr;
};
