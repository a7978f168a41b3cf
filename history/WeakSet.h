// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// "Тренировать слабые": a custom set made of the characters the history
// shows to be copied worst, for the main window to draw from.
#pragma once

#include "core/Res.h"
#include "core/Scoring.h"

#include <QString>

#include <vector>

// A character counts once it was sent this often; fewer sends say little.
inline constexpr int kWeakMinSends = 5;
// At most this many characters: a set of all of them would train nothing.
inline constexpr int kWeakMaxChars = 6;

struct WeakSet
{
    QString Characters;  // the custom set; empty when there is none
    QString Message;     // why there is none
};

// From the summed tallies of the alphabet's recent checks: the characters
// that are really weak, those copied right less often than the alphabet's
// characters on average (among those sent kWeakMinSends times and copied
// wrong at least once; all of these when none is below the average),
// weakest first, then the character each of them is most often taken for,
// so that a confused pair is practised together. The weaker half is written
// three times and the rest twice, so that the weakest are drawn most.
WeakSet PickWeakCharacters(const std::vector<keyquill::CharTally> &totals, keyquill::Alphabet alphabet,
                           const std::vector<keyquill::Confusion> &confusions = {});
