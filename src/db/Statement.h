#pragma once

#include "core/Result.h"

#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <vector>

// What one statement answered: its rows (each its columns' values in order,
// a NULL as a null QVariant), the rows it changed, or its error.
struct StatementAnswer {
    QSqlError error;
    std::vector<QVariantList> rows;
    qint64 changed = 0;
    bool ok() const { return !error.isValid(); }
};

// A statement declared once: its text ("?" marks for the values, never a
// value written into it), the values bound to the marks in order, and how its
// answer is read. An executor (db/Executor.h) runs it directly or in a server
// pipeline; the declaration is the same for both.
template <typename T> struct Statement {
    QString text;
    QVariantList values;
    // Reads a successful answer; an error answer never reaches it.
    std::function<Result<T>(const StatementAnswer&)> read;
};

// A statement whose answer carries nothing but success.
inline Statement<Done> Command(const QString& text, const QVariantList& values = {}) {
    return {text, values, [](const StatementAnswer&) { return Result<Done>(); }};
}

// A statement whose answer is the number of rows it changed.
inline Statement<qint64> Change(const QString& text, const QVariantList& values = {}) {
    return {text, values,
            [](const StatementAnswer& answer) { return Result<qint64>(answer.changed); }};
}

// On a server: a lock of the program's own, named by key, held until the
// transaction ends, so stations doing the same thing take turns.
inline Statement<Done> TransactionLock(qint64 key) {
    return Command(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {key});
}
