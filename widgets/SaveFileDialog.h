// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The save-file dialog as a setting of the window: it keeps its title,
// filter, default extension and initial folder, and builds a fresh Qt file
// dialog each time it runs.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

class SaveFileDialog : public QObject
{
    Q_OBJECT

public:
    explicit SaveFileDialog(QObject *parent = nullptr) : QObject(parent) {}

    QString title;
    QString filter;      // in Qt's form: "Description (*.ext)"
    QString defaultExt;  // added to a name typed without an extension
    QString initialDir;  // a folder, or a file whose folder to start in
    QString suggestedName;  // the file name offered, without its folder

    // Several kinds of file instead of filter and defaultExt: the one picked
    // decides the suffix, and a name typed without one of the kinds'
    // suffixes ("lesson.v2") gets the picked kind's.
    struct FileType {
        QString filter;  // "Description (*.ext)"
        QString suffix;  // "ext"
    };
    QList<FileType> types;
    // The kind offered first; after execute(), the kind picked.
    QString selectedFilter;

    // Runs the dialog modally over parent. It asks nothing about existing
    // files; that is left to the caller. Returns false when cancelled.
    bool execute(QWidget *parent);

    // The full path chosen by the last execute() that was not cancelled.
    QString fileName() const { return m_fileName; }

    // The folder the dialog opens in.
    QString startFolder() const;

private:
    QString m_fileName;
};
