#pragma once

#include "core/Result.h"
#include "indicator/FrameFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Finds the line settings and frame format of an unknown indicator: listens
// at each usual line setting (the most common first) and reads what arrives
// with every format at once; a line that stays quiet is asked with each
// polled family's request. Stops at the first setting whose frames read
// cleanly.
class FormatFinder {
public:
    struct Options {
        QString device;
        qint64 budgetMs = 0;      // the whole search; 0: every line setting, however long
        int listenMs = 700;       // listening at one line setting
        int askMs = 600;          // asking one polled family at one line setting
        int requestEveryMs = 100; // between requests while asking
    };
    struct Found {
        QString lineSettings; // "9600,N,8,1"
        FrameFormat format;
        QByteArray pollCommand; // the request answered; empty for a sending indicator
        IndicatorReading sample;
        int frames = 0; // frames read cleanly while listening or asking
    };

    // The line settings tried, the most common first: 2400 to 115200 baud;
    // 8N1 and 7E1 before the rarer 8E1, 8O1, 7O1 and 7N1.
    static QStringList lineSettingsToTry();
    // The formats a sending indicator is read with, the strictest first, so a
    // lenient layout (A12E) does not claim another family's frames.
    static QList<FrameFormat> listenedFormats();
    // The families that answer requests, each with its own request.
    static QList<FrameFormat> askedFormats();

    // Whether the readings of a stretch of line are clean frames of the
    // format: a few frames, most of them weights or over/underload, none
    // whose layout does not fit.
    static bool readsCleanly(const QList<IndicatorReading>& readings);

    // Searches. A Missing error when nothing fits, a Failed one when the
    // device cannot be opened; either error's text says so. progress hears of
    // each setting tried.
    Result<Found> find(const Options& options,
                       const std::function<void(const QString&)>& progress = {});
    // The line settings the last search did not try, or cut short, because
    // its time ran out (empty when it tried them all or found one).
    const QStringList& notTried() const { return m_notTried; }

private:
    QStringList m_notTried;
};
