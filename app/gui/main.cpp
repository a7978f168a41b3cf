#include "app/gui/XDisplay.h"

#include "ui/Application.h"
#include "ui/Main.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// For the start-up figures (KEYQUILL_QUIT_AFTER_PAINT=1): the program ends
// as soon as its window has been painted once, so that an instruction count
// covers the start and nothing after it.
class QuitAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    if (const auto problem = XDisplayProblem(argc, argv)) {
        std::fprintf(stderr, "keyquill: %s\n", problem->c_str());
        return 1;
    }

    QApplication app(argc, argv);
    PrepareApplication();

    TMainFrm MainFrm;
    if (qEnvironmentVariableIntValue("KEYQUILL_QUIT_AFTER_PAINT") == 1)
        MainFrm.installEventFilter(new QuitAfterFirstPaint(&MainFrm));
    MainFrm.show();
    return app.exec();
}
