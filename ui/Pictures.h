// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn in code, so the program carries no image files.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

// The program icon, 32 x 32: a Morse "K" (dash dot dash) on a blue tile,
// drawn on the first call and kept for the application's life.
QPixmap ProgramIcon();

// The help button's picture: two 16 x 16 images side by side, the normal
// one on the left and the disabled one on the right.
QPixmap HelpGlyph();

// An icon whose normal and disabled images are the two halves of a glyph.
QIcon GlyphIcon(const QPixmap &glyph);

// "MS Sans Serif" at 11 pixels where it is installed, else the platform's
// sans font at the same size, semi-condensed where it has such a face.
QFont DesignFont();
