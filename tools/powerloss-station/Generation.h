#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The nine settings that the power-loss station writes as its generation g
// (in the settings dialog's order). Generation 0 is the default file. Every
// value differs from the previous generation's, so a file that mixed two
// generations would show.
inline QList<QPair<QString, QString>> generationSettings(int g) {
    const bool odd = g % 2 != 0;
    const char* const units[] = {"kg", "ton", "gram"};
    return {
        {QStringLiteral("CommMode"), odd ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("CommPort"), QString::number(g % 256)},
        {QStringLiteral("Operator"), QStringLiteral("Gen%1").arg(g)},
        {QStringLiteral("PrintTicketWhenSaved"), odd ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("Setting"),
         odd ? QStringLiteral("19200,E,7,2") : QStringLiteral("9600,N,8,1")},
        {QStringLiteral("WeighSource"), odd ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("PrintTo"), odd ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("Satuan"), QString::fromLatin1(units[g % 3])},
        {QStringLiteral("DecDigit"), QString::number(g % 4)},
    };
}

// The generation a loaded Operator names: "Gen<g>", or 0 for the default.
inline int generationOf(const QString& operatorName) {
    if (!operatorName.startsWith(QStringLiteral("Gen")))
        return 0;
    bool ok = false;
    const int g = operatorName.mid(3).toInt(&ok);
    return ok ? g : -1;
}
