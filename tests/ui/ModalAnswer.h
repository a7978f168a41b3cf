// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the modal dialogs a command opens, from inside their own event
// loops, by driving their real widgets.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

// While it lives, waits for the application's active modal widget to be a
// Dialog and hands it to answer, once. A dialog that does not come within
// the time limit leaves answered() false, and any other modal widget still
// open then is closed, so a wrong turn cannot hang a test.
template <typename Dialog>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(Dialog *)> answer, int timeoutMs = 10000)
        : m_answer(std::move(answer))
    {
        m_clock.start();
        QObject::connect(&m_poll, &QTimer::timeout, [this, timeoutMs] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<Dialog *>(modal);
            if (!dialog && m_clock.elapsed() < timeoutMs)
                return;
            m_poll.stop();
            if (dialog) {
                m_answered = true;
                m_answer(dialog);
            } else if (modal) {
                modal->close();
            }
        });
        m_poll.start(10);
    }

    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    bool answered() const { return m_answered; }

private:
    std::function<void(Dialog *)> m_answer;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_answered = false;
};
