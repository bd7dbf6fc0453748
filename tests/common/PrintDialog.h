#pragma once

#include <QApplication>
#include <QObject>
#include <QPrintDialog>
#include <QTimer>

#include <functional>

// Answers the next print dialog as an operator would: check looks at it
// (the printer it offers, its page range), then it is accepted or cancelled.
inline void answerPrintDialog(std::function<void(QPrintDialog*)> check = {}, bool accept = true) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, check, accept] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (check)
            check(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}
