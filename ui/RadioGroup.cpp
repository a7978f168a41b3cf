// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

// The button group is no widget: it keeps the buttons exclusive and reports toggles by id. A
// button's id equals its item's index, so the id can be stored as the selection unchanged.
RadioGroup::RadioGroup(const QString &title, QWidget *parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this))
{
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::onButtonToggled);
}

void RadioGroup::setColumns(int columns)
{
    // arrangeButtons() divides by this number, so it must not be zero.
    m_columns = std::max(1, columns);
    arrangeButtons();
}

void RadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    // The selection is kept by position, not by text: with item 2 selected, a new list of three
    // keeps it and a list of two clears it.
    if (m_itemIndex >= count())
        m_itemIndex = -1;
    updateButtons();
}

void RadioGroup::insertItem(int index, const QString &text)
{
    index = std::clamp(index, 0, count());
    m_items.insert(index, text);
    // The selection follows its text: with item 1 selected, an insert at 0 or 1 makes it 2, and an
    // insert at 2 leaves it.
    if (m_itemIndex >= index)
        ++m_itemIndex;
    updateButtons();
}

void RadioGroup::deleteItem(int index)
{
    if (index < 0 || index >= count())
        return;
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    m_items.removeAt(index);
    updateButtons();
}

void RadioGroup::setItemIndex(int index)
{
    // An index past the end selects the last item. In an empty list both bounds are -1.
    index = std::clamp(index, -1, count() - 1);
    if (index == m_itemIndex)
        return;
    if (index >= 0) {
        // Checking the button runs onButtonToggled(), which reports the click.
        m_buttons[index]->setChecked(true);
        return;
    }
    m_itemIndex = -1;
    updateButtons();
}

QRadioButton *RadioGroup::button(int index) const
{
    return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    arrangeButtons();
}

void RadioGroup::onButtonToggled(int id, bool checked)
{
    // Moving the selection toggles two buttons; only the newly checked one counts.
    if (!checked)
        return;
    m_itemIndex = id;
    emit clicked();
}

void RadioGroup::updateButtons()
{
    while (m_buttons.size() < m_items.size()) {
        auto *button = new QRadioButton(this);
        m_group->addButton(button, int(m_buttons.size()));
        m_buttons.append(button);
    }
    // Showing the selection is no click; and an exclusive group would
    // never let its last checked button go.
    const QSignalBlocker blocker(m_group);
    m_group->setExclusive(false);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QRadioButton *button = m_buttons[i];
        // value() gives an empty string for spare buttons past the last item, where an index would
        // be out of range.
        button->setText(m_items.value(i));
        button->setChecked(i == m_itemIndex);
        button->setVisible(i < count());
    }
    m_group->setExclusive(true);
    arrangeButtons();
}

void RadioGroup::arrangeButtons()
{
    if (m_items.isEmpty())
        return;
    // Rounded up: 7 items in 2 columns need (7 + 1) / 2 = 4 rows.
    const int rows = (count() + m_columns - 1) / m_columns;
    const QRect area = contentsRect().adjusted(4, 0, 0, 0);
    const int cellWidth = area.width() / m_columns;
    const int cellHeight = area.height() / rows;
    for (int i = 0; i < count(); ++i) {
        const int height = m_buttons[i]->sizeHint().height();
        // With 4 rows, item 5 lands in column 5 / 4 = 1, row 5 % 4 = 1.
        m_buttons[i]->setGeometry(area.left() + (i / rows) * cellWidth,
                                  area.top() + (i % rows) * cellHeight + (cellHeight - height) / 2,
                                  cellWidth, height);
    }
}
