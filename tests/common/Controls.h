#pragma once

#include <QObject>
#include <QString>

// A window's control found by its object name; the test fails (and stops)
// when the window has no such control of that type.
template <typename T> T* control(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
