// Varnostelica: one window per user. A later start hands its command line to the running one
// and ends without a window.
#include "app/Main.h"

#include "app/ArgumentMemory.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "fileio/FileSizeSignal.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The folder the program was started in, as raw bytes like the arguments.
std::string CurrentFolder() {
    std::error_code Error;
    return std::filesystem::current_path(Error).string();
}

void ReportStartFailure(const QString& Message) {
    std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
    // Started from a desktop, the user sees no terminal.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("Varnostelica"), Message);
}

} // namespace

int main(int argc, char** argv) {
    // Every user can read argv in /proc: the one-time key leaves it first, before the toolkit
    // spends its start-up time.
    varnos::TStartArguments Started(argc, argv);
    fileio::IgnoreFileSizeSignal();
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnostelica"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));

    // Qt has taken its own options out of argv. The rest are kept as bytes: a file name need
    // not be UTF-8.
    std::vector<std::string> Arguments = varnos::JobArguments(Started.Take(argc, argv));
    const std::string WorkingFolder = CurrentFolder();

    varnos::TSingleInstance Instance;
    using TStart = varnos::TSingleInstance::TStart;
    switch (Instance.HandOverOrListen(Arguments, WorkingFolder)) {
    case TStart::First:
        break;
    case TStart::HandedOver:
        return 0;
    case TStart::TooLong:
        std::fprintf(stderr, "%s\n", Instance.ErrorString().toLocal8Bit().constData());
        return 0;
    case TStart::Failed:
        ReportStartFailure(Instance.ErrorString());
        return 1;
    }

    varnos::TMainFormOptions Options;
    Options.Arguments = std::move(Arguments);
    Options.WorkingFolder = WorkingFolder;
    varnos::TMainForm Form(std::move(Options));
    QObject::connect(
        &Instance, &varnos::TSingleInstance::CommandLineReceived, &Form,
        [&Form](const std::vector<std::string>& HandedOver, const std::string& Folder) {
            Form.SetStartParam(HandedOver, Folder);
        });
    QObject::connect(
        &Instance, &varnos::TSingleInstance::HandOverDropped, &Form,
        [&Form](const std::string& Message) { Form.Output(Message, varnos::ocError); });
    Form.show();
    return QApplication::exec();
}
