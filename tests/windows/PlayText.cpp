// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a text through the default sound output with the practice window's
// player, and ends when it has been played: what sound-wine.sh records.
//   play_text.exe TEXT WPM TONE
// Status 0 once played, 1 when the output failed, 2 for bad arguments, 3
// when the sound did not end in time.
#include "playback/MorsePlayer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: play_text.exe TEXT WPM TONE\n", stderr);
        return 2;
    }
    keyquill::MorseSettings settings;
    try {
        settings.Wpm = settings.EffectiveWpm = std::stoi(argv[2]);
        settings.ToneHz = std::stoi(argv[3]);
    } catch (const std::exception &) {
        std::fputs("play_text: WPM and TONE are numbers\n", stderr);
        return 2;
    }

    MorsePlayer player;
    QObject::connect(&player, &MorsePlayer::ended, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&player, &MorsePlayer::failed, &app, [](const QString &message) {
        std::fprintf(stderr, "play_text: %s\n", message.toUtf8().constData());
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    player.Play(argv[1], settings);
    return app.exec();
}
