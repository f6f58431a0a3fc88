#pragma once

#include <QObject>

#include <thread>

class QSocketNotifier;

namespace vendrel::app {

// SIGTERM, SIGINT and SIGHUP end the program whatever it is doing: with a message box open (at
// start-up or the close question), between passes or in the middle of one. main() blocks them
// before anything else (blockStopSignals), so none ends the program by its default action; a
// thread of this object waits for them and wakes the UI thread at once, where every event loop
// running then is ended, so a box that is open returns and the main loop ends too. Boxes opened
// after that return at once as well, and requested() tells main not to go on with its start when
// the signal came before. One per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // The first thing main() does: from here on a stop signal waits for this object, in every
    // thread the program makes.
    static void blockStopSignals();
    // Until this object exists a stop signal ends the program at once, with status 0: before it
    // nothing has been done that needs saving, and Qt's own start (a display that does not answer)
    // could otherwise keep the signal waiting for ever. main() calls it before QApplication.
    static void endAtOnceUntilReady();
    // Whether a stop signal has arrived.
    static bool requested();

signals:
    // On the UI thread, after the event loops were told to end.
    void stopRequested();

private:
    void onSignal();
    void waitForSignals();
    // Reads one signal from the signalfd and tells the UI thread.
    void takeSignal();

    QSocketNotifier* m_notifier = nullptr;
    int m_signals = -1; // signalfd of the stop signals
    int m_quit = -1;    // eventfd that ends the waiting thread
    std::thread m_waiter;
};

} // namespace vendrel::app
