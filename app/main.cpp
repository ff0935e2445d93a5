// Varnostelica: one window per user. A later start hands its command line to the running one
// and ends without a window.
#include "app/Main.h"

#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnostelica"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));

    const QStringList Arguments = QApplication::arguments();
    const QString WorkingFolder = QDir::currentPath();
    varnos::TSingleInstance Instance;
    if (Instance.HandOverOrListen(Arguments, WorkingFolder))
        return 0;

    varnos::TMainFormOptions Options;
    Options.Arguments = Arguments;
    Options.WorkingFolder = WorkingFolder;
    varnos::TMainForm Form(std::move(Options));
    QObject::connect(&Instance, &varnos::TSingleInstance::CommandLineReceived, &Form,
                     [&Form](const QStringList& HandedOver, const QString& Folder) {
                         Form.SetStartParam(HandedOver, Folder);
                     });
    Form.show();
    return QApplication::exec();
}
