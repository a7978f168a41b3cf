// Answers the modal dialogs a command opens, from inside their own event
// loops, by driving their real widgets.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Waits for the application's active modal widget to be a Dialog and hands
// it to answer. The returned flag tells whether that happened. A dialog
// that does not come within the time limit leaves the flag false; any other
// modal widget still open then is rejected, so a wrong turn cannot hang a test.
template <typename Dialog>
std::shared_ptr<bool> answerModal(std::function<void(Dialog *)> answer, int timeoutMs = 10000)
{
    auto answered = std::make_shared<bool>(false);
    auto *poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, qApp, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<Dialog *>(modal);
        if (!dialog && clock->elapsed() < timeoutMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog) {
            *answered = true;
            answer(dialog);
        } else if (modal) {
            modal->close();
        }
    });
    poll->start(10);
    return answered;
}
