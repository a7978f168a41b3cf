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

// From the summed tallies of the alphabet's checks: the characters of the
// alphabet copied right least often (among those sent kWeakMinSends times
// and copied wrong at least once), weakest first, the weaker half written
// three times and the rest twice, so that the weakest are drawn most.
WeakSet PickWeakCharacters(const std::vector<keyquill::CharTally> &totals, keyquill::Alphabet alphabet);
