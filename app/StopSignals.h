#pragma once

#include <QObject>

class QSocketNotifier;

namespace vendrel::app {

// SIGTERM, SIGINT and SIGHUP end the program whatever it is doing: with a message box open (at
// start-up or the close question), between passes or in the middle of one. The handler only writes
// a byte; on the UI thread every event loop running then is ended, so a box that is open returns at
// once and the main loop ends too. Boxes opened after that return at once as well, and requested()
// tells main not to start its loop when the signal came before it ran. One per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // Whether a stop signal has arrived.
    static bool requested();

signals:
    // On the UI thread, after the event loops were told to end.
    void stopRequested();

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vendrel::app
