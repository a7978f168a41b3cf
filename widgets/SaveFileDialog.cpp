// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SaveFileDialog.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

// Asks the user for a path to save under. execute() opens in startFolder(), offers either the
// single filter or the several types, and keeps the accepted path for fileName(). With types, the
// picked kind is written back to selectedFilter, so the next run starts from it; cancelling leaves
// both unchanged.
QString SaveFileDialog::startFolder() const
{
    const QFileInfo initial(initialDir);
    // Anything that isn't an existing folder is treated as a file, and its parent is used.
    const QString folder = initial.isDir() ? initial.absoluteFilePath() : initial.absolutePath();
    // An installed program lives in a system folder; a first save there
    // would only fail with "File access denied".
    if (QFileInfo(folder).isWritable())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

bool SaveFileDialog::execute(QWidget *parent)
{
    // Qt's own dialog looks the same on every desktop, and a test can drive it.
    QFileDialog dialog(parent, title, startFolder());
    // SaveFile asks about replacing through confirmReplace, so leaving Qt's own question on would
    // ask twice.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const auto suffixOf = [this](const QString &name) {
        for (const FileType &type : types) {
            if (type.filter == name)
                return type.suffix;
        }
        // A filter that matches no type falls back to the first type's suffix.
        return types.isEmpty() ? QString() : types.constFirst().suffix;
    };
    if (types.isEmpty()) {
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(defaultExt);
    } else {
        QStringList filters;
        for (const FileType &type : types)
            filters << type.filter;
        dialog.setNameFilters(filters);
        if (filters.contains(selectedFilter))
            dialog.selectNameFilter(selectedFilter);
        // Set for the starting filter here and again at each pick, so the added suffix follows the
        // visible choice.
        dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&](const QString &picked) { dialog.setDefaultSuffix(suffixOf(picked)); });
    }
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_fileName = dialog.selectedFiles().constFirst();
    if (!types.isEmpty()) {
        selectedFilter = dialog.selectedNameFilter();
        // With "txt" picked, "lesson.v2" already has a suffix for Qt, but "v2" is no known kind,
        // so it becomes "lesson.v2.txt". Only the typed suffix is lowered, so the suffixes in
        // types must be lower case to match.
        const QString typed = QFileInfo(m_fileName).suffix().toLower();
        const bool known = std::any_of(types.cbegin(), types.cend(),
                                       [&](const FileType &type) { return type.suffix == typed; });
        if (!known)
            m_fileName += QLatin1Char('.') + suffixOf(selectedFilter);
    }
    return true;
}
