/*
 * Turns a serial line text such as "9600,N,8,1" into a LineSettings, and writes one back in the
 * same form. parse splits on commas, trims each field and checks the fields in order: speed,
 * parity, data bits, stop bits. The first field that fails ends the parse with an Invalid error
 * naming it. toString maps the enums back to a letter and digits, so a parsed value written out
 * parses to equal settings.
 */
#include "indicator/LineSettings.h"

#include <QStringList>

namespace {

// Rates from the slowest a serial port offers to the fastest USB adapters.
constexpr qint64 MinBaudRate = 50;
constexpr qint64 MaxBaudRate = 4000000;

// Empty text gives false, so an empty field is refused as "not a number" instead of reading as 0;
// signs, dots and inner blanks are refused too.
bool allDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

Error invalid(const QString& reason) {
    return Error{Error::Kind::Invalid, reason, {}};
}

} // namespace

Result<LineSettings> LineSettings::parse(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    // "9600,N,8" gives three fields and "9600,N,8,1," gives five (the last empty); both are
    // refused here.
    if (fields.size() != 4)
        return invalid(QStringLiteral("harus berisi empat bagian dipisah koma: kecepatan, "
                                      "paritas, bit data, bit stop (contoh 9600,N,8,1)"));
    const QString baud = fields.at(0).trimmed();
    // Upper-casing lets "n" or "e" match the letters below.
    const QString parity = fields.at(1).trimmed().toUpper();
    const QString data = fields.at(2).trimmed();
    const QString stop = fields.at(3).trimmed();

    LineSettings result;
    // The length test comes before toLongLong, so a long run of digits is refused before it is
    // read. It also refuses a padded "00009600" (eight characters) though its value is in range.
    if (!allDigits(baud) || baud.size() > 7 || baud.toLongLong() < MinBaudRate ||
        baud.toLongLong() > MaxBaudRate)
        return invalid(QStringLiteral("kecepatan \"%1\" bukan angka baud antara %2 dan %3")
                           .arg(fields.at(0).trimmed())
                           .arg(MinBaudRate)
                           .arg(MaxBaudRate));
    // The range check above keeps the value inside qint32, so this cast never truncates.
    result.baudRate = qint32(baud.toLongLong());

    if (parity == QLatin1String("N"))
        result.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        result.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        result.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        result.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        result.parity = QSerialPort::SpaceParity;
    else
        return invalid(QStringLiteral("paritas \"%1\" harus salah satu dari N, E, O, M, S")
                           .arg(fields.at(1).trimmed()));

    // Compared as exact text, so "08" or "8.0" is refused.
    if (data == QLatin1String("5"))
        result.dataBits = QSerialPort::Data5;
    else if (data == QLatin1String("6"))
        result.dataBits = QSerialPort::Data6;
    else if (data == QLatin1String("7"))
        result.dataBits = QSerialPort::Data7;
    else if (data == QLatin1String("8"))
        result.dataBits = QSerialPort::Data8;
    else
        return invalid(QStringLiteral("bit data \"%1\" harus 5, 6, 7 atau 8").arg(data));

    if (stop == QLatin1String("1"))
        result.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        result.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        result.stopBits = QSerialPort::TwoStop;
    else
        return invalid(QStringLiteral("bit stop \"%1\" harus 1, 1.5 atau 2").arg(stop));

    return result;
}

QString LineSettings::toString() const {
    QChar parityLetter = QLatin1Char('N');
    // NoParity and any value not listed fall to default and are written as N.
    switch (parity) {
    case QSerialPort::EvenParity:
        parityLetter = QLatin1Char('E');
        break;
    case QSerialPort::OddParity:
        parityLetter = QLatin1Char('O');
        break;
    case QSerialPort::MarkParity:
        parityLetter = QLatin1Char('M');
        break;
    case QSerialPort::SpaceParity:
        parityLetter = QLatin1Char('S');
        break;
    default:
        break;
    }
    QString stop = QStringLiteral("1");
    if (stopBits == QSerialPort::OneAndHalfStop)
        stop = QStringLiteral("1.5");
    else if (stopBits == QSerialPort::TwoStop)
        stop = QStringLiteral("2");
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baudRate)
        .arg(parityLetter)
        .arg(int(dataBits))
        .arg(stop);
}
