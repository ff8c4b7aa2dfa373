#pragma once
// Acting on a modal window once it shows, for tests that open dialogs.

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs AInspect on the next modal widget of class T once it is shown; the
// watch (a timer) can be deleted to stop waiting.
template <class T>
QTimer *WhenModalShows(const std::function<void(T *)> &AInspect)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AInspect] {
        if (auto *widget = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            AInspect(widget);
        }
    });
    timer->start();
    return timer;
}
