#include "ui/Main.h"
#include "ui/Pictures.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The title names the task-bar button, the window and the error box.
    QApplication::setApplicationName(QStringLiteral("Keyquill"));
    QApplication::setWindowIcon(ProgramIcon());

    TMainFrm MainFrm;
    MainFrm.show();
    return app.exec();
}
