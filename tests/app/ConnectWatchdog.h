// A connection attempt that never identifies the device would wait for ever: the watchdog
// aborts it after a generous time, so a broken link fails the test instead of hanging it.
#pragma once

#include "app/Main.h"

#include <QTimer>

namespace varnos::test {

class TConnectWatchdog {
public:
    explicit TConnectWatchdog(TMainForm& Form) {
        FTimer.setInterval(30000);
        QObject::connect(&FTimer, &QTimer::timeout, [&Form] {
            if (IVarnostelica* Engine = Form.EngineOrNull())
                Engine->Abort();
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

} // namespace varnos::test
