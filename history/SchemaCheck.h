// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a history file holds exactly the schema this program writes: the
// same tables with the same columns, the same indexes, and no trigger or
// view, since a trigger another program left could delete rows on our next
// insert, and a table of other columns breaks every later write.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class HistoryError;

// The schema's steps as the store runs them: step i brings version i to i + 1.
using SchemaSteps = std::vector<std::vector<const char *>>;

// What differs between the schema of file (read in the caller's
// transaction) and the one steps 0..version-1 make, in the user's words
// (Russian), or nothing when they are the same. Throws what unreadable
// makes of SQLite's error when the file cannot be read.
std::optional<QString> SchemaDifference(QSqlDatabase &file, int version, const SchemaSteps &steps,
                                        const std::function<HistoryError(const QSqlError &)> &unreadable);
