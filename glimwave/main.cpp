#include "fileio/FileSizeSignal.h"
#include "glimwave/DialogService.h"
#include "glimwave/Unit7.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {

// A termination request (SIGTERM, SIGINT) ends the event loop normally instead of killing the
// process: the handler only writes a byte that the loop reads.
int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Installed before anything else, so that a request arriving during start-up waits in the pipe
// until the event loop runs.
bool CatchTermination() {
    if (::pipe(signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

void QuitOnTermination(QApplication& app) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
}

} // namespace

int main(int argc, char* argv[]) {
    fileio::IgnoreFileSizeSignal();
    const bool catching = CatchTermination();
    QApplication app(argc, argv);
    if (catching)
        QuitOnTermination(app);
    glimwave::WidgetDialogService dialogs;
    glimwave::TForm1 form(dialogs, QCoreApplication::applicationDirPath());
    dialogs.SetParent(&form);
    form.show();
    return app.exec();
}
