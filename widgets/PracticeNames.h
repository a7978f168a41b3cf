// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// How the program names a practice text's set and size, the same in the
// practice dialog, its check and the history.
#pragma once

#include "core/PracticeText.h"
#include "core/Res.h"

#include <QString>

#include <string_view>

// The set's short name as the history keeps it: "Буквы", "Цифры",
// "Буквы+цифры", "Урок 2" (lessons counted from 1) or "Другие".
QString SetName(const keyquill::SetChoice &choice);

// The set as a learner reads it: "Урок 2: ТМО0", "Русские буквы",
// "Английские буквы и цифры", "Другие: ЖЖЖБ".
QString SetDescription(const keyquill::PracticeText &text);

// "1 группа", "3 группы", "50 групп": the Russian count of a noun.
QString RussianCount(long long n, const char *one, const char *few, const char *many);
