// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Whole contacts to copy, as they go on the air in CW: a call, the answer,
// and then in each over the report, the name, the place, the rig, the
// weather and the goodbye, in that order, with the usual abbreviations and
// Q-codes (ITU-R M.1172). Each part is drawn from a few ways of saying it,
// the common ones more often.
#pragma once

#include <string>
#include <vector>

#include "core/Generator.h"
#include "core/Material.h"
#include "core/Res.h"

namespace keyquill {

// What a phrase of an over is about, in the order a contact takes them up.
// An over opens with Call phrases (the calls, a greeting) and may close
// with them (the calls and KN); in between its topics never go back.
enum class QsoTopic { Call, Rst, Name, Qth, Rig, Weather, SignOff };

struct QsoPhrase {
    QsoTopic Topic = QsoTopic::Call;
    std::string Text;  // Windows-1251, words separated by single spaces
};

struct QsoOver {
    bool ByCaller = true;  // sent by the station that called CQ
    // The phrases set apart by the break (=, -...-), as most operators send
    // them; each station keeps to its habit.
    bool Breaks = false;
    std::vector<QsoPhrase> Phrases;
};

// One contact of six overs: the CQ, the answer, the caller's report, name
// and place, the answer's report, name, place, rig and weather, the
// caller's rig, weather and goodbye, the answer's goodbye.
//
// English: any country of the callsign rules, its cities, English
// abbreviations (TNX, FER, UR, HW, OM, WX, ES, 73). Russian: stations of
// the countries whose operators hold contacts in Russian, Russian words and
// names, and the Latin parts (calls, Q-codes, RST, DE, K) written with the
// Cyrillic letters of the same codes, so that QTH reads ЩТХ as Russian
// operators write it.
struct Qso {
    std::string Caller;  // the calls as the text writes them
    std::string Answerer;
    std::vector<QsoOver> Overs;

    // Every phrase in order, separated by single spaces, or by " = " inside
    // an over with Breaks.
    std::string Text() const;
};

Qso MakeQso(Alphabet alphabet, RandomSource& random);

// count contacts (clamped to 0..255), one item each, seeded once from
// seedSource.
MaterialText DrawQsos(int count, Alphabet alphabet, const SeedSource& seedSource = UtcMillisecondsOfDay);

}  // namespace keyquill
