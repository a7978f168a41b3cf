// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ComboAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

// Answers accessibility queries about combo boxes in place of Qt's default interface.
// NameComboBoxesByLabel registers labelledComboBoxes as a factory; Qt then calls it with a class
// name and an object, and a match is wrapped in a LabelledComboBox. The wrapper keeps no copy of
// the combo box's state: its value, popup list and expanded flag are read from the live widget at
// each query.
class LabelledComboBox : public QAccessibleWidget
{
public:
    explicit LabelledComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->currentText();
        // The widget's own: the accessible name, else its label's text.
        return QAccessibleWidget::text(t);
    }

    // The list that pops up, as Qt's own combo box gives it, so that a
    // screen reader can walk the choices.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compares the objects behind the interfaces, so a different interface for the same view
        // is still child 0; null gives -1.
        return child && child->object() == combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *labelledComboBoxes(const QString &className, QObject *object)
{
    // The static cast relies on this class name check. Null tells Qt that this factory has no
    // answer for the object.
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new LabelledComboBox(static_cast<QComboBox *>(object));
    return nullptr;
}

}  // namespace

void NameComboBoxesByLabel()
{
    // A local static is initialised on the first call only, which keeps the factory from being
    // installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(labelledComboBoxes);
        return true;
    }();
    (void)installed;
}
