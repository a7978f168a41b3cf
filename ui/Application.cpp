#include "ui/Application.h"

#include "ui/Pictures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>

namespace {

// Enter presses the button that has the focus, in every window, as on the
// desktop the window's design comes from; Qt leaves it to Space alone
// outside a dialog's default button. Where no button has the focus, a
// dialog's default button keeps Enter.
class EnterPressesButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
            || !button->isEnabled() || !button->hasFocus())
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

}  // namespace

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Keyquill"));
    QApplication::setFont(DesignFont());
    QApplication::setWindowIcon(ProgramIcon());
    InstallQtTranslations();
    const QString filter = QStringLiteral("EnterPressesButtons");
    if (!qApp->findChild<QObject *>(filter, Qt::FindDirectChildrenOnly)) {
        auto *enter = new EnterPressesButtons(qApp);
        enter->setObjectName(filter);
        qApp->installEventFilter(enter);
    }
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
