// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/SchemaCheck.h"

#include "history/HistoryStore.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct Object
{
    QString Type;  // table, index, view or trigger
    QString Sql;   // as SQLite keeps it, its white space collapsed
};

struct Column
{
    QString Name;
    QString Type;
    bool NotNull = false;
    QString Default;
    int Key = 0;     // its place in the primary key, from 1; 0 outside it
    int Hidden = 0;  // generated columns are hidden
    bool operator==(const Column &) const = default;
};

struct Schema
{
    std::map<QString, Object> Objects;  // by name
    std::map<QString, std::vector<Column>> Columns;  // each table's, in order
};

using Unreadable = std::function<HistoryError(const QSqlError &)>;

Schema readSchema(QSqlDatabase &db, const Unreadable &unreadable)
{
    Schema schema;
    QSqlQuery query(db);
    // SQLite's own objects are judged with what makes them: the index
    // behind a PRIMARY KEY or UNIQUE (no text of its own) with its table's
    // text, the tables of ANALYZE and AUTOINCREMENT by their names, which
    // no one else may take. Every trigger and view is ours to judge.
    if (!query.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master"
                                   " WHERE NOT (type = 'index' AND sql IS NULL)"
                                   " AND NOT (type = 'table' AND name LIKE 'sqlite\\_%' ESCAPE '\\')")))
        throw unreadable(query.lastError());
    while (query.next()) {
        schema.Objects[query.value(1).toString()] = {query.value(0).toString(),
                                                     query.value(2).toString().simplified()};
    }
    for (const auto &[name, object] : schema.Objects) {
        if (object.Type != QLatin1String("table"))
            continue;
        query.prepare(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden"
                                     " FROM pragma_table_xinfo(?)"));
        query.addBindValue(name);
        if (!query.exec())
            throw unreadable(query.lastError());
        std::vector<Column> &columns = schema.Columns[name];
        while (query.next()) {
            columns.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt() != 0,
                               query.value(3).toString(), query.value(4).toInt(), query.value(5).toInt()});
        }
    }
    return schema;
}

// The schema the steps make, made once for each version in a database
// in memory by the SQLite this program writes with: the text SQLite keeps
// for a table that ALTER TABLE widened is then the text it keeps in a file.
const Schema &reference(int version, const SchemaSteps &steps, const Unreadable &unreadable)
{
    static std::mutex mutex;
    static std::map<int, Schema> made;
    const std::lock_guard lock(mutex);
    if (const auto at = made.find(version); at != made.end())
        return at->second;
    const QString connection = QStringLiteral("keyquill-history-reference");
    Schema schema;
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            failure = db.lastError();
        } else {
            QSqlQuery query(db);
            for (int step = 0; step < version && !failure.isValid(); ++step) {
                for (const char *statement : steps[static_cast<std::size_t>(step)]) {
                    if (!query.exec(QString::fromUtf8(statement))) {
                        failure = query.lastError();
                        break;
                    }
                }
            }
            query.finish();
            try {
                if (!failure.isValid())
                    schema = readSchema(db, unreadable);
            } catch (...) {
                db.close();
                QSqlDatabase::removeDatabase(connection);
                throw;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isValid())
        throw unreadable(failure);
    return made.emplace(version, std::move(schema)).first->second;
}

QString columnsDifference(const QString &table, const std::vector<Column> &found, const std::vector<Column> &ours)
{
    const auto named = [](const std::vector<Column> &columns, const QString &name) {
        return std::find_if(columns.begin(), columns.end(), [&](const Column &c) { return c.Name == name; });
    };
    for (const Column &column : ours) {
        if (named(found, column.Name) == found.end())
            return HistoryStore::tr("в таблице %1 нет столбца %2").arg(table, column.Name);
    }
    for (const Column &column : found) {
        if (named(ours, column.Name) == ours.end())
            return HistoryStore::tr("в таблице %1 есть столбец %2, которого эта программа не пишет")
                .arg(table, column.Name);
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (found[i].Name != ours[i].Name)
            return HistoryStore::tr("в таблице %1 столбцы стоят не в том порядке, в каком их пишет эта программа")
                .arg(table);
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!(found[i] == ours[i]))
            return HistoryStore::tr("столбец %1 таблицы %2 описан не так, как его пишет эта программа")
                .arg(ours[i].Name, table);
    }
    // The same columns; a constraint, a collation or the table's kind differ.
    return HistoryStore::tr("таблица %1 описана не так, как её пишет эта программа").arg(table);
}

}  // namespace

std::optional<QString> SchemaDifference(QSqlDatabase &file, int version, const SchemaSteps &steps,
                                        const Unreadable &unreadable)
{
    const Schema &ours = reference(version, steps, unreadable);
    const Schema found = readSchema(file, unreadable);
    const auto isOurs = [&](const QString &name, const Object &object) {
        const auto at = ours.Objects.find(name);
        return at != ours.Objects.end() && at->second.Type == object.Type;
    };
    // What could act on our writes comes first: a trigger runs on every
    // insert, and a view can stand where a table should be.
    for (const auto &[name, object] : found.Objects) {
        if (object.Type == QLatin1String("trigger") && !isOurs(name, object))
            return HistoryStore::tr("в ней есть триггер %1, которого эта программа не делает").arg(name);
    }
    for (const auto &[name, object] : found.Objects) {
        if (object.Type == QLatin1String("view") && !isOurs(name, object))
            return HistoryStore::tr("в ней есть представление %1, которого эта программа не делает").arg(name);
    }
    for (const auto &[name, object] : ours.Objects) {
        const auto at = found.Objects.find(name);
        if (object.Type == QLatin1String("table") && (at == found.Objects.end() || at->second.Type != object.Type))
            return HistoryStore::tr("в схеме %1 нет таблицы %2").arg(QString::number(version), name);
    }
    for (const auto &[name, object] : found.Objects) {
        if (object.Type == QLatin1String("table") && !isOurs(name, object))
            return HistoryStore::tr("в ней есть таблица %1, которой эта программа не делает").arg(name);
    }
    for (const auto &[name, object] : ours.Objects) {
        if (object.Type == QLatin1String("table") && found.Objects.at(name).Sql != object.Sql)
            return columnsDifference(name, found.Columns.at(name), ours.Columns.at(name));
    }
    for (const auto &[name, object] : found.Objects) {
        if (!isOurs(name, object))
            return HistoryStore::tr("в ней есть индекс %1, которого эта программа не делает").arg(name);
    }
    for (const auto &[name, object] : ours.Objects) {
        const auto at = found.Objects.find(name);
        if (at == found.Objects.end())
            return HistoryStore::tr("в схеме %1 нет индекса %2").arg(QString::number(version), name);
        if (at->second.Sql != object.Sql)
            return HistoryStore::tr("индекс %1 описан не так, как его делает эта программа").arg(name);
    }
    return std::nullopt;
}
