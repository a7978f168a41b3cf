#include "ui/Application.h"

#include "ui/Pictures.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Keyquill"));
    QApplication::setFont(DesignFont());
    QApplication::setWindowIcon(ProgramIcon());
    InstallQtTranslations();
}

bool InstallQtTranslations()
{
    // Once per application, however often it is asked.
    const QString name = QStringLiteral("QtTranslations");
    if (qApp->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(qApp);
    translator->setObjectName(name);
    // The program is Russian whatever the user's locale.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
