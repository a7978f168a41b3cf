// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#include "ui/Pictures.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>

namespace {

// Keys as the desktop the window's design comes from has them, in every
// window: Enter presses the button that has the focus (Qt leaves that to
// Space alone outside a dialog's default button; where no button has the
// focus, a dialog's default button keeps Enter), and mnemonics answer in
// either keyboard layout.
class KeyboardConventions : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (alternateLayoutMnemonic(key))
            return true;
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

private:
    // The program's mnemonics are Cyrillic letters (Alt+П for «&Принято»).
    // With the Latin layout on, the same key arrives as Alt+G and matches
    // nothing; it is taken here as the letter at that key's place in the
    // Russian layout, so that the mnemonics work whichever layout is on.
    static bool alternateLayoutMnemonic(const QKeyEvent *key)
    {
        if (key->modifiers() != Qt::AltModifier || key->isAutoRepeat())
            return false;
        // ЙЦУКЕН over QWERTY, key by key.
        static const QString latin = QStringLiteral("QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`");
        static const QString russian = QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
        const int k = key->key();
        if (k <= 0 || k > 0x7e)
            return false;
        const qsizetype at = latin.indexOf(QChar(k));
        QWidget *window = QApplication::activeWindow();
        if (at < 0 || !window)
            return false;
        const QChar letter = russian.at(at);
        const auto marks = [&](const QString &text) {
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            return amp >= 0 && amp + 1 < text.size()
                   && text.at(amp + 1).toUpper() == letter;
        };
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || w->window() != window)
                continue;
            if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy() && marks(label->text())) {
                label->buddy()->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
            if (auto *button = qobject_cast<QAbstractButton *>(w); button && marks(button->text())) {
                button->setFocus(Qt::ShortcutFocusReason);
                button->animateClick();
                return true;
            }
            if (auto *box = qobject_cast<QGroupBox *>(w); box && marks(box->title())) {
                box->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
        return false;
    }
};

// Fusion sizes a push button to its caption plus one button margin in all,
// then widens it to 80 px: a short caption sits in room to spare, but one
// longer than about 70 px of the narrow design font («Прослушать ещё раз»,
// «Закончить тест») ends 3 px from the frame and, beside its roomy
// neighbours, reads as cut off. Every button gets the margin on each side.
class CaptionRoomStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_PushButton) {
            const int room = contents.width() + 2 * pixelMetric(PM_ButtonMargin, option, widget)
                             + 2 * pixelMetric(PM_DefaultFrameWidth, option, widget);
            size.setWidth(std::max(size.width(), room));
        }
        return size;
    }
};

}  // namespace

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Keyquill"));
    // Over whatever style the platform or -style chose; once.
    if (!dynamic_cast<CaptionRoomStyle *>(QApplication::style()))
        QApplication::setStyle(new CaptionRoomStyle(QApplication::style()->name()));
    QApplication::setFont(DesignFont());
    QApplication::setWindowIcon(ProgramIcon());
    InstallQtTranslations();
    const QString filter = QStringLiteral("KeyboardConventions");
    if (!qApp->findChild<QObject *>(filter, Qt::FindDirectChildrenOnly)) {
        auto *enter = new KeyboardConventions(qApp);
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
