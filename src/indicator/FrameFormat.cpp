#include "indicator/FrameFormat.h"

#include <charconv>
#include <cmath>

namespace {

constexpr char Stx = '\x02';
constexpr char Etx = '\x03';
// A TOLEDO frame: STX, three status bytes, six weight digits, six tare digits, CR.
constexpr qsizetype ToledoFrameLength = 17;

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

bool printable(QByteArrayView text) {
    for (const char c : text) {
        if (uchar(c) < 0x20 || uchar(c) >= 0x7f)
            return false;
    }
    return true;
}

// Digits after the point of a number as sent.
int decimalsOf(QByteArrayView number) {
    const qsizetype point = number.indexOf('.');
    if (point < 0)
        return 0;
    int digits = 0;
    for (qsizetype i = point + 1; i < number.size(); ++i)
        digits += number[i] >= '0' && number[i] <= '9';
    return digits;
}

IndicatorReading weightReading(float weight, bool motion, int decimals, QByteArrayView unit = {}) {
    IndicatorReading reading;
    reading.status = motion ? IndicatorReading::Status::Motion : IndicatorReading::Status::Weight;
    reading.weight = weight;
    reading.decimals = decimals;
    reading.unit = QString::fromLatin1(trimmed(unit).data(), trimmed(unit).size());
    return reading;
}

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

// What a frame that does not fit its layout shows: its printable characters.
IndicatorReading wrongLayout(QByteArrayView line) {
    QString shown;
    for (const char c : line) {
        if (uchar(c) >= 0x20 && uchar(c) < 0x7f)
            shown.append(QLatin1Char(c));
    }
    return IndicatorReading{IndicatorReading::Status::WrongLayout, 0, shown.trimmed(), {}, 0};
}

// The status header of an A12E frame before its weight field: "ST", "US",
// "OL", each optionally followed by a gross/net word ("ST,GS,", "US NT").
// Empty when the frame carries none that is known.
QByteArrayView statusHeader(QByteArrayView prefix) {
    const auto dropSeparators = [](QByteArrayView text) {
        while (!text.isEmpty() && (text.back() == ',' || text.back() == ' '))
            text.chop(1);
        return text;
    };
    prefix = dropSeparators(prefix);
    for (const char* word : {"GS", "NT", "GR", "TR"}) {
        if (prefix.endsWith(QByteArrayView(word))) {
            prefix = dropSeparators(prefix.chopped(2));
            break;
        }
    }
    if (prefix.size() < 2)
        return {};
    const QByteArrayView status = prefix.last(2);
    if (status == "ST" || status == "US" || status == "OL")
        return status;
    return {};
}

IndicatorReading notAWeight(QByteArrayView sent) {
    const QByteArrayView text = trimmed(sent);
    // "OL" (and "-OL-", "OL  kg" and the like) is how indicators show a load
    // beyond their range.
    if (text.contains("OL") || text.contains("ol"))
        return IndicatorReading{IndicatorReading::Status::Overload, 0, QStringLiteral("OL")};
    return IndicatorReading{IndicatorReading::Status::NotAWeight, 0,
                            text.isEmpty() ? QStringLiteral("-")
                                           : QString::fromLatin1(text.data(), text.size())};
}

} // namespace

std::optional<float> parseWeightField(QByteArrayView field) {
    field = trimmed(field);
    qsizetype begin = 0;
    const qsizetype end = field.size();
    bool negative = false;
    if (begin < end && (field[begin] == '-' || field[begin] == '+')) {
        negative = field[begin] == '-';
        ++begin;
    }
    bool digit = false;
    bool point = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    float value = 0;
    const char* first = field.data() + begin;
    const char* last = field.data() + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<FrameFormat> FrameFormat::parse(const QString& text, QString* error) {
    FrameFormat format;
    const QString name = text.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("A12E"), Qt::CaseInsensitive) == 0)
        return format;
    if (name.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
        format.m_kind = Kind::AND;
        return format;
    }
    if (name.compare(QLatin1String("TOLEDO"), Qt::CaseInsensitive) == 0) {
        format.m_kind = Kind::Toledo;
        return format;
    }
    if (name.startsWith(QLatin1String("regex:"), Qt::CaseInsensitive)) {
        // The pattern is taken as written, blanks included.
        const QString pattern = text.mid(text.indexOf(QLatin1Char(':')) + 1);
        QRegularExpression expression(pattern);
        if (!expression.isValid()) {
            if (error)
                *error = QStringLiteral("pola \"%1\" tidak dapat dipakai: %2 (posisi %3)")
                             .arg(pattern, expression.errorString())
                             .arg(expression.patternErrorOffset());
            return std::nullopt;
        }
        const QStringList groups = expression.namedCaptureGroups();
        if (!groups.contains(QLatin1String("weight"))) {
            if (error)
                *error = QStringLiteral("pola \"%1\" tidak berisi kelompok bernama (?<weight>...) "
                                        "untuk berat")
                             .arg(pattern);
            return std::nullopt;
        }
        expression.optimize();
        format.m_kind = Kind::Pattern;
        format.m_pattern = expression;
        format.m_hasMotionGroup = groups.contains(QLatin1String("motion"));
        format.m_hasUnitGroup = groups.contains(QLatin1String("unit"));
        return format;
    }
    if (error)
        *error = QStringLiteral("format \"%1\" tidak dikenal (pilihan: A12E, AND, TOLEDO, "
                                "regex:POLA)")
                     .arg(name);
    return std::nullopt;
}

QString FrameFormat::name() const {
    switch (m_kind) {
    case Kind::A12E:
        return QStringLiteral("A12E");
    case Kind::AND:
        return QStringLiteral("AND");
    case Kind::Toledo:
        return QStringLiteral("TOLEDO");
    case Kind::Pattern:
        return QStringLiteral("regex:") + m_pattern.pattern();
    }
    return QString();
}

std::optional<IndicatorReading> FrameFormat::decode(QByteArrayView frame) const {
    switch (m_kind) {
    case Kind::A12E:
        return decodeA12E(frame);
    case Kind::AND:
        return decodeAnd(frame);
    case Kind::Toledo:
        return decodeToledo(frame);
    case Kind::Pattern:
        return decodePattern(frame);
    }
    return std::nullopt;
}

std::optional<IndicatorReading> FrameFormat::decodeA12E(QByteArrayView line) const {
    // The seven characters before the two-character unit. A number that runs
    // on past the field (a digit, sign or point just before it) or a unit
    // column holding part of a number means the frame has another layout:
    // reading the field would cut the weight, so the frame gives none.
    if (line.size() < 9)
        return std::nullopt;
    const QByteArrayView field = line.sliced(line.size() - 9, 7);
    const QByteArrayView unit = line.last(2);
    const QByteArrayView prefix = line.first(line.size() - 9);
    if (!printable(field) || !printable(unit))
        return std::nullopt;
    if (isNumberCharacter(unit[0]) || isNumberCharacter(unit[1]))
        return wrongLayout(line);
    const std::optional<float> weight = parseWeightField(field);
    if (weight && !prefix.isEmpty() && isNumberCharacter(prefix.back()))
        return wrongLayout(line);
    const QByteArrayView status = statusHeader(prefix);
    if (status == "OL")
        return IndicatorReading{IndicatorReading::Status::Overload, 0, QStringLiteral("OL"),
                                QString::fromLatin1(trimmed(unit).data(), trimmed(unit).size()), 0};
    if (!weight)
        return notAWeight(field);
    return weightReading(*weight, status == "US", decimalsOf(field), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeAnd(QByteArrayView line) const {
    // Header, [gross/net,] signed number and unit, separated by commas:
    // "ST,GS,+0012.50kg", "US,NT,-0001.5 kg", "OL,GS,+9999999kg".
    line = trimmed(line);
    if (!printable(line))
        return std::nullopt;
    const qsizetype firstComma = line.indexOf(',');
    const qsizetype lastComma = line.lastIndexOf(',');
    if (firstComma < 0)
        return std::nullopt;
    const QByteArrayView header = trimmed(line.first(firstComma));
    if (header.size() != 2 || !std::isalpha(uchar(header[0])) || !std::isalpha(uchar(header[1])))
        return std::nullopt;
    const QByteArrayView data = trimmed(line.sliced(lastComma + 1));
    if (header == "OL")
        return IndicatorReading{IndicatorReading::Status::Overload, 0, QStringLiteral("OL")};

    // The number: a sign, blanks allowed after it, digits and a point; the
    // unit follows and holds no digit.
    qsizetype i = 0;
    QByteArray number;
    if (i < data.size() && (data[i] == '+' || data[i] == '-'))
        number.append(data[i++]);
    while (i < data.size() && data[i] == ' ')
        ++i;
    while (i < data.size() && ((data[i] >= '0' && data[i] <= '9') || data[i] == '.'))
        number.append(data[i++]);
    const QByteArrayView unit = data.sliced(i);
    bool unitHasDigit = false;
    for (const char c : unit)
        unitHasDigit = unitHasDigit || (c >= '0' && c <= '9');
    const std::optional<float> weight =
        unitHasDigit ? std::nullopt : parseWeightField(QByteArrayView(number));
    if (!weight || (header != "ST" && header != "US"))
        return notAWeight(data);
    return weightReading(*weight, header == "US", decimalsOf(number), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeToledo(QByteArrayView frame) const {
    // Bit meanings from the METTLER TOLEDO Wildcat Scale Technical Manual
    // (12/00), Appendix 2 "Continuous Mode Output", Tables 6-8 to 6-11:
    //   status byte A, bits 0-2: where the decimal point stands in the six
    //     weight digits: 0 = XXXX00, 1 = XXXXX0, 2 = XXXXXX, 3 = XXXXX.X,
    //     4 = XXXX.XX, 5 = XXX.XXX, 6 = XX.XXXX, 7 = X.XXXXX;
    //   status byte B: bit 0 net, bit 1 negative, bit 2 out of range,
    //     bit 3 in motion, bit 4 kg (else lb);
    //   the checksum after the CR is the two's complement of the seven low
    //     bits of the sum of all characters from STX to CR.
    if (frame.size() != ToledoFrameLength || frame[0] != Stx || frame[16] != '\r')
        return std::nullopt;
    const uchar statusA = uchar(frame[1]);
    const uchar statusB = uchar(frame[2]);
    for (qsizetype i = 4; i < 16; ++i) {
        if (!((frame[i] >= '0' && frame[i] <= '9') || frame[i] == ' '))
            return std::nullopt;
    }
    if (statusB & 0x04)
        return IndicatorReading{IndicatorReading::Status::Overload, 0, QStringLiteral("OL")};
    qint64 digits = 0;
    for (qsizetype i = 4; i < 10; ++i)
        digits = digits * 10 + (frame[i] == ' ' ? 0 : frame[i] - '0');
    const int decimalCode = statusA & 0x07;
    // Dividing (not multiplying by a tenth) keeps 1235 with two decimals at 12.35.
    double value = decimalCode <= 2 ? double(digits) * std::pow(10.0, 2 - decimalCode)
                                    : double(digits) / std::pow(10.0, decimalCode - 2);
    if (statusB & 0x02)
        value = -value;
    return weightReading(float(value), statusB & 0x08, qMax(0, decimalCode - 2),
                         (statusB & 0x10) ? QByteArrayView("kg") : QByteArrayView("lb"));
}

std::optional<IndicatorReading> FrameFormat::decodePattern(QByteArrayView line) const {
    if (!line.isEmpty() && line.front() == Stx)
        line = line.sliced(1);
    if (!line.isEmpty() && line.back() == Etx)
        line.chop(1);
    const QRegularExpressionMatch match = m_pattern.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    const QString sent = match.captured(QStringLiteral("weight"));
    QByteArray number = sent.toLatin1();
    number.replace(' ', QByteArray()).replace(',', '.');
    const std::optional<float> weight = parseWeightField(QByteArrayView(number));
    if (!weight)
        return notAWeight(sent.toLatin1());
    const bool motion = m_hasMotionGroup && !match.captured(QStringLiteral("motion")).isEmpty();
    const QByteArray unit =
        m_hasUnitGroup ? match.captured(QStringLiteral("unit")).toLatin1() : QByteArray();
    return weightReading(*weight, motion, decimalsOf(number), unit);
}

QList<IndicatorReading> FrameDecoder::feed(QByteArrayView bytes) {
    QList<IndicatorReading> readings;
    if (m_format.kind() == FrameFormat::Kind::Toledo)
        feedToledo(bytes, &readings);
    else
        feedLines(bytes, &readings);
    return readings;
}

void FrameDecoder::reset() {
    m_pending.clear();
    m_afterCr = false;
    m_toledoChecksum = false;
}

void FrameDecoder::takeLine(QList<IndicatorReading>* out) {
    if (!m_pending.isEmpty()) {
        if (std::optional<IndicatorReading> reading = m_format.decode(m_pending))
            out->append(std::move(*reading));
    }
    m_pending.clear();
}

void FrameDecoder::collect(QByteArrayView bytes) {
    m_pending.append(bytes);
    // A line that never ends: keep its tail, where the frame would be.
    if (m_pending.size() > MaxPending)
        m_pending.remove(0, m_pending.size() - MaxPending);
}

void FrameDecoder::feedLines(QByteArrayView bytes, QList<IndicatorReading>* out) {
    // A12E frames end in CR LF exactly (a lone CR or LF is an ordinary
    // character there); the other formats end a line at CR, LF or CR LF.
    const bool crLfOnly = m_format.kind() == FrameFormat::Kind::A12E;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (end > at) {
            m_afterCr = false;
            collect(bytes.sliced(at, end - at));
        }
        if (end == bytes.size())
            break;
        const char c = bytes[end];
        at = end + 1;
        if (crLfOnly) {
            if (c == '\n' && m_afterCr) {
                m_pending.chop(1); // the CR
                m_afterCr = false;
                takeLine(out);
            } else {
                collect(QByteArrayView(&c, 1));
                m_afterCr = c == '\r';
            }
        } else if (c == '\n' && m_afterCr) {
            m_afterCr = false; // the LF of a CR LF: the line was taken at its CR
        } else {
            m_afterCr = c == '\r';
            takeLine(out);
        }
    }
}

void FrameDecoder::feedToledo(QByteArrayView bytes, QList<IndicatorReading>* out) {
    m_pending.append(bytes);
    for (;;) {
        const qsizetype start = m_pending.indexOf(Stx);
        if (start < 0) {
            // A byte after a frame that is not the next STX: the indicator
            // sends checksums.
            if (m_afterCr && !m_pending.isEmpty())
                m_toledoChecksum = true;
            m_afterCr = false;
            m_pending.clear();
            return;
        }
        if (start > 0 && m_afterCr)
            m_toledoChecksum = true;
        m_afterCr = false;
        m_pending.remove(0, start);
        if (m_pending.size() < ToledoFrameLength)
            return;
        if (m_pending[ToledoFrameLength - 1] != '\r') {
            m_pending.remove(0, 1); // not a frame after all: look for the next STX
            continue;
        }
        const QByteArrayView frame(m_pending.constData(), ToledoFrameLength);
        qsizetype used = ToledoFrameLength;
        bool good = true;
        if (m_pending.size() > ToledoFrameLength &&
            (m_toledoChecksum || m_pending[ToledoFrameLength] != Stx)) {
            int sum = 0;
            for (const char c : frame)
                sum += uchar(c);
            good = ((sum + uchar(m_pending[ToledoFrameLength])) & 0x7f) == 0;
            m_toledoChecksum = true;
            ++used;
        } else if (m_pending.size() == ToledoFrameLength) {
            if (m_toledoChecksum)
                return;       // wait for the checksum
            m_afterCr = true; // read now; whatever follows tells whether a checksum comes
        }
        if (good) {
            if (std::optional<IndicatorReading> reading = m_format.decode(frame))
                out->append(std::move(*reading));
        }
        m_pending.remove(0, used);
    }
}
