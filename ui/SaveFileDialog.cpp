/*
 * Asks for the name of a file to save in a dialog that opens at a folder derived from initialDir,
 * and stores the name only when the user accepts.
 */
#include "SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString SaveFileDialog::startFolder() const
{
    const QFileInfo initial(initialDir);
    // A path that is not an existing folder, a file's for instance, gives its parent folder.
    return initial.isDir() ? initial.absoluteFilePath() : initial.absolutePath();
}

bool SaveFileDialog::execute(QWidget *parent)
{
    // Qt's own dialog looks the same on every desktop, and a test can drive it.
    QFileDialog dialog(parent, title, startFolder());
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_fileName = dialog.selectedFiles().constFirst();
    return true;
}
