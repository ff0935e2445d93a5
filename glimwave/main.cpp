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

void QuitOnTermination(QApplication& app) {
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QuitOnTermination(app);
    glimwave::WidgetDialogService dialogs;
    glimwave::TForm1 form(dialogs, QCoreApplication::applicationDirPath());
    dialogs.SetParent(&form);
    form.show();
    return app.exec();
}
