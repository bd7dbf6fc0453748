#pragma once

#include "core/Result.h"

#include <QSerialPort>
#include <QString>

// The serial line settings of the indicator link: baud rate, parity letter,
// data bits and stop bits, written as "9600,N,8,1".
struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // Parses the four comma-separated fields. Blanks around a field and the
    // case of the parity letter do not matter; the parity letter is one of
    // N, E, O, M, S; data bits 5 to 8; stop bits 1, 1.5 or 2. A text that
    // cannot be used gives an Invalid error whose text is the reason (in the
    // operator's language).
    static Result<LineSettings> parse(const QString& text);

    // The settings written back in their usual form ("9600,N,8,1").
    QString toString() const;

    bool operator==(const LineSettings&) const = default;
};
