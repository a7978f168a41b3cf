#include "widgets/SaveFileDialog.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SaveFileDialog::startFolder() const
{
    const QFileInfo initial(initialDir);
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
