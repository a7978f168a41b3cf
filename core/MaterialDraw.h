// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A text of any material, drawn the one way that the command line and the
// practice dialog share: what each kind takes is decided here only.
#pragma once

#include "core/Callsigns.h"
#include "core/Generator.h"
#include "core/Material.h"
#include "core/PracticeText.h"
#include "core/Radiogram.h"
#include "core/Words.h"

namespace keyquill {

struct MaterialRequest {
    keyquill::Material Material = Material::Groups;
    // Groups, calls and words a text; contacts and radiograms each.
    int Items = 50;
    // The set random groups are drawn from; its alphabet is every kind's.
    SetChoice Choice;
    // Calls from this list when it has them, else made by the rules.
    const CallList* Calls = nullptr;
    // Which words: a course lesson's, or lengths given on the command line.
    WordFilter Words;
    RadiogramKind Radiogram = RadiogramKind::Alternating;
};

// Seeded once from seedSource, as each kind's own draw is.
MaterialText DrawMaterial(const MaterialRequest& request, const SeedSource& seedSource = UtcMillisecondsOfDay);

}  // namespace keyquill
