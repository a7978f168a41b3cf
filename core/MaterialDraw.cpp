// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/MaterialDraw.h"

#include "core/Qso.h"

namespace keyquill {

// Hands a request to the draw of its kind, passing on the item count, the set's alphabet, whatever
// option that kind uses and the seed source, which is not called here.
MaterialText DrawMaterial(const MaterialRequest& request, const SeedSource& seedSource) {
    const Alphabet alphabet = request.Choice.Alphabet;
    switch (request.Material) {
    case Material::Calls: return DrawCalls(request.Items, alphabet, request.Calls, seedSource);
    case Material::Words: return DrawWords(request.Items, alphabet, request.Words, seedSource);
    case Material::Qso: return DrawQsos(request.Items, alphabet, seedSource);
    case Material::Radiogram: return DrawRadiograms(request.Items, alphabet, request.Radiogram, seedSource);
    // Leaves the switch, as a value outside the enum does, so both end in the random-group draw.
    case Material::Groups: break;
    }
    return FromPracticeText(DrawPracticeText(request.Items, request.Choice, seedSource));
}

}  // namespace keyquill
