#include "indicator/FrameFormat.h"

#include <algorithm>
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

// A reading without a weight: over/underload, an error, a busy indicator.
IndicatorReading noWeight(IndicatorReading::Status status, const QString& display) {
    IndicatorReading reading;
    reading.status = status;
    reading.display = display;
    return reading;
}

IndicatorReading weightReading(double weight, bool motion, int decimals, QByteArrayView unit = {}) {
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
    IndicatorReading reading;
    reading.status = IndicatorReading::Status::WrongLayout;
    reading.display = shown.trimmed();
    return reading;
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
        return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
    return noWeight(IndicatorReading::Status::NotAWeight,
                    text.isEmpty() ? QStringLiteral("-")
                                   : QString::fromLatin1(text.data(), text.size()));
}

} // namespace

std::optional<double> parseWeightField(QByteArrayView field) {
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
    double value = 0;
    const char* first = field.data() + begin;
    const char* last = field.data() + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

struct NamedKind {
    const char* name;
    FrameFormat::Kind kind;
};
constexpr NamedKind NamedKinds[] = {
    {"A12E", FrameFormat::Kind::A12E},
    {"AND", FrameFormat::Kind::AND},
    {"TOLEDO", FrameFormat::Kind::Toledo},
    {"SICS", FrameFormat::Kind::Sics},
    {"TOLEDO8217", FrameFormat::Kind::Toledo8217},
    {"SBI", FrameFormat::Kind::Sbi},
    {"RINSTRUM", FrameFormat::Kind::Rinstrum},
    {"SMA", FrameFormat::Kind::Sma},
};

} // namespace

QStringList FrameFormat::names() {
    QStringList out;
    for (const NamedKind& named : NamedKinds)
        out << QString::fromLatin1(named.name);
    return out;
}

Result<FrameFormat> FrameFormat::parse(const QString& text) {
    FrameFormat format;
    const QString name = text.trimmed();
    if (name.isEmpty())
        return format;
    for (const NamedKind& named : NamedKinds) {
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            format.m_kind = named.kind;
            return format;
        }
    }
    const auto invalid = [](const QString& reason) {
        return Error{Error::Kind::Invalid, reason, {}};
    };
    if (name.startsWith(QLatin1String("regex:"), Qt::CaseInsensitive)) {
        // The pattern is taken as written, blanks included.
        const QString pattern = text.mid(text.indexOf(QLatin1Char(':')) + 1);
        QRegularExpression expression(pattern);
        if (!expression.isValid())
            return invalid(QStringLiteral("pola \"%1\" tidak dapat dipakai: %2 (posisi %3)")
                               .arg(pattern, expression.errorString())
                               .arg(expression.patternErrorOffset()));
        const QStringList groups = expression.namedCaptureGroups();
        if (!groups.contains(QLatin1String("weight")))
            return invalid(QStringLiteral("pola \"%1\" tidak berisi kelompok bernama "
                                          "(?<weight>...) untuk berat")
                               .arg(pattern));
        expression.optimize();
        format.m_kind = Kind::Pattern;
        format.m_pattern = expression;
        format.m_hasMotionGroup = groups.contains(QLatin1String("motion"));
        format.m_hasUnitGroup = groups.contains(QLatin1String("unit"));
        return format;
    }
    return invalid(QStringLiteral("format \"%1\" tidak dikenal (pilihan: %2, regex:POLA)")
                       .arg(name, names().join(QStringLiteral(", "))));
}

QString FrameFormat::name() const {
    if (m_kind == Kind::Pattern)
        return QStringLiteral("regex:") + m_pattern.pattern();
    for (const NamedKind& named : NamedKinds) {
        if (named.kind == m_kind)
            return QString::fromLatin1(named.name);
    }
    return QString();
}

QByteArray FrameFormat::defaultPollCommand() const {
    switch (m_kind) {
    case Kind::Sics:
        return QByteArrayLiteral("SI\r\n"); // send the weight at once, stable or not
    case Kind::Toledo8217:
        return QByteArrayLiteral("W");
    case Kind::Sbi:
        return QByteArrayLiteral("\x1bP"); // ESC P: print
    case Kind::Sma:
        return QByteArrayLiteral("W\r");
    default:
        return QByteArray();
    }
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
    case Kind::Sics:
        return decodeSics(frame);
    case Kind::Toledo8217:
        return decodeToledo8217(frame);
    case Kind::Sbi:
        return decodeSbi(frame);
    case Kind::Rinstrum:
        return decodeRinstrum(frame);
    case Kind::Sma:
        return decodeSma(frame);
    }
    return std::nullopt;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The XK3190-A12(E)'s own continuous frame (XK3190-A12(E) user manual,
// "Communication mode"): 15 bytes, CR LF included:
//   1 "W"; 2 "G" gross or "N" net; 3-9 the weight with its point ("-" in 3
//   when negative, a blank in 9 when there is no point); 10-11 the unit
//   ("kg"); 12-13 the XOR of bytes 1-11 in two hex characters, high first.
// Over range it sends nine blanks, "OL" and the checksum ("         OL23");
// below -20d nine blanks, "LO" and the checksum. No value when the line does
// not have that shape; a line of that shape whose checksum is wrong was
// damaged on the way and is dropped.
std::optional<std::optional<IndicatorReading>> decodeA12EMakerFrame(QByteArrayView line) {
    if (line.size() != 13 || !printable(line))
        return std::nullopt;
    const int high = hexValue(line[11]);
    const int low = hexValue(line[12]);
    if (high < 0 || low < 0)
        return std::nullopt;
    const QByteArrayView head = line.first(9);
    const QByteArrayView unit = line.sliced(9, 2);
    const bool outOfRange = head == "         " && (unit == "OL" || unit == "LO");
    const bool weightFrame = line[0] == 'W' && (line[1] == 'G' || line[1] == 'N') &&
                             !isNumberCharacter(unit[0]) && !isNumberCharacter(unit[1]);
    if (!outOfRange && !weightFrame)
        return std::nullopt;
    uchar sum = 0;
    for (const char c : line.first(11))
        sum ^= uchar(c);
    if (sum != uchar(high * 16 + low))
        return std::optional<IndicatorReading>(); // damaged: no reading
    if (outOfRange)
        return std::optional(noWeight(IndicatorReading::Status::Overload,
                                      unit == "OL" ? QStringLiteral("OL") : QStringLiteral("UL")));
    const QByteArrayView field = line.sliced(2, 7);
    const std::optional<double> weight = parseWeightField(field);
    if (!weight)
        return std::optional(notAWeight(field));
    return std::optional(weightReading(*weight, false, decimalsOf(field), unit));
}

} // namespace

std::optional<IndicatorReading> FrameFormat::decodeA12E(QByteArrayView line) const {
    if (std::optional<std::optional<IndicatorReading>> own = decodeA12EMakerFrame(line))
        return *own;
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
    const std::optional<double> weight = parseWeightField(field);
    if (weight && !prefix.isEmpty() && isNumberCharacter(prefix.back()))
        return wrongLayout(line);
    const QByteArrayView status = statusHeader(prefix);
    if (status == "OL") {
        IndicatorReading reading =
            noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
        reading.unit = QString::fromLatin1(trimmed(unit).data(), trimmed(unit).size());
        return reading;
    }
    if (!weight)
        return notAWeight(field);
    return weightReading(*weight, status == "US", decimalsOf(field), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeAnd(QByteArrayView line) const {
    // A&D's standard data format (AD-4329A-DLC instruction manual, 9.1
    // "Output data format"; AD-4402/AD-4404 manuals, "A&D Data Format"):
    //   header 1   ST stable, US unstable, OL (or LO) out of range
    //   header 2   GS/"G " gross, NT/"N " net, TR/"T " tare, PT preset tare;
    //              some models leave it out
    //   data       sign and digits with a point, or a comma when CF-010
    //              asks for one ("ST,G ,+01234,5kg" is 1234.5); blanks in
    //              place of the digits when out of range, the sign telling
    //              over (+) from under (-)
    //   unit       "kg", " t", ...
    // Fields are separated by commas: "ST,GS,+0012.50kg", "ST,+0001,234 kg".
    line = trimmed(line);
    if (!printable(line))
        return std::nullopt;
    const qsizetype firstComma = line.indexOf(',');
    if (firstComma < 0)
        return std::nullopt;
    const QByteArrayView header = trimmed(line.first(firstComma));
    if (header.size() != 2 || !std::isalpha(uchar(header[0])) || !std::isalpha(uchar(header[1])))
        return std::nullopt;
    QByteArrayView data = line.sliced(firstComma + 1);
    // Header 2: two characters, letters or a letter and a blank, then a comma.
    QByteArrayView kind;
    {
        const qsizetype comma = data.indexOf(',');
        const QByteArrayView candidate = comma >= 0 ? trimmed(data.first(comma)) : data.first(0);
        bool letters = !candidate.isEmpty() && candidate.size() <= 2;
        for (const char c : candidate)
            letters = letters && std::isalpha(uchar(c));
        if (letters) {
            kind = candidate;
            data = data.sliced(comma + 1);
        }
    }
    data = trimmed(data);
    if (header == "OL" || header == "LO")
        return noWeight(IndicatorReading::Status::Overload,
                        data.startsWith('-') ? QStringLiteral("UL") : QStringLiteral("OL"));

    // The number: a sign, blanks allowed after it, digits and one point or
    // comma; the unit follows and holds no digit.
    qsizetype i = 0;
    QByteArray number;
    if (i < data.size() && (data[i] == '+' || data[i] == '-'))
        number.append(data[i++]);
    while (i < data.size() && data[i] == ' ')
        ++i;
    bool separator = false;
    while (i < data.size()) {
        const char c = data[i];
        if (c >= '0' && c <= '9') {
            number.append(c);
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
            number.append('.');
        } else {
            break;
        }
        ++i;
    }
    const QByteArrayView unit = data.sliced(i);
    bool unitHasDigit = false;
    for (const char c : unit)
        unitHasDigit = unitHasDigit || (c >= '0' && c <= '9') || c == ',' || c == '.';
    const std::optional<double> weight =
        unitHasDigit ? std::nullopt : parseWeightField(QByteArrayView(number));
    if (!weight || (header != "ST" && header != "US"))
        return notAWeight(data);
    if (kind == "TR" || kind == "T" || kind == "PT") {
        IndicatorReading reading = weightReading(*weight, false, decimalsOf(number), unit);
        reading.status = IndicatorReading::Status::Tare;
        reading.display = QString::fromLatin1(kind.data(), kind.size());
        return reading;
    }
    return weightReading(*weight, header == "US", decimalsOf(number), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeToledo(QByteArrayView frame) const {
    // METTLER TOLEDO's standard continuous output, bit meanings from the
    // WILDCAT Scale Technical Manual (12/00), Appendix 2 "Continuous Mode
    // Output", Tables 6-8 to 6-11, and the Ohaus Defender 5000 manual,
    // Appendix A, Tables 5-1 to 5-4:
    //   status byte A, bits 0-2: where the decimal point stands in the six
    //     weight digits: 0 = XXXX00, 1 = XXXXX0, 2 = XXXXXX, 3 = XXXXX.X,
    //     4 = XXXX.XX, 5 = XXX.XXX, 6 = XX.XXXX, 7 = X.XXXXX;
    //     bits 3-4: the increment, 1 = x1, 2 = x2, 3 = x5;
    //   status byte B: bit 0 net, bit 1 negative, bit 2 out of range (over
    //     capacity, or under zero with the sign set), bit 3 in motion,
    //     bit 4 kg (else lb);
    //   status byte C, bits 0-2: the unit: 0 lb or kg as byte B says, 1 g,
    //     2 t, 3 oz, 6 ton, 7 none; bit 4: the display is expanded x10 (a
    //     value not for trade);
    //   the checksum after the CR is the two's complement of the seven low
    //     bits of the sum of all characters from STX to CR.
    if (frame.size() != ToledoFrameLength || frame[0] != Stx || frame[16] != '\r')
        return std::nullopt;
    const uchar statusA = uchar(frame[1]);
    const uchar statusB = uchar(frame[2]);
    const uchar statusC = uchar(frame[3]);
    for (qsizetype i = 4; i < 16; ++i) {
        if (!((frame[i] >= '0' && frame[i] <= '9') || frame[i] == ' '))
            return std::nullopt;
    }
    if (statusB & 0x04)
        return noWeight(IndicatorReading::Status::Overload,
                        (statusB & 0x02) ? QStringLiteral("UL") : QStringLiteral("OL"));
    QByteArrayView unit;
    switch (statusC & 0x07) {
    case 0:
        unit = (statusB & 0x10) ? QByteArrayView("kg") : QByteArrayView("lb");
        break;
    case 1:
        unit = "g";
        break;
    case 2:
        unit = "t";
        break;
    case 3:
        unit = "oz";
        break;
    case 6:
        unit = "ton";
        break;
    case 7:
        break; // no unit
    default:
        return noWeight(IndicatorReading::Status::NotAWeight, QStringLiteral("ERR"));
    }
    qint64 digits = 0;
    for (qsizetype i = 4; i < 10; ++i)
        digits = digits * 10 + (frame[i] == ' ' ? 0 : frame[i] - '0');
    const int decimalCode = statusA & 0x07;
    // Dividing (not multiplying by a tenth) keeps 1235 with two decimals at 12.35.
    double value = decimalCode <= 2 ? double(digits) * std::pow(10.0, 2 - decimalCode)
                                    : double(digits) / std::pow(10.0, decimalCode - 2);
    if (statusB & 0x02)
        value = -value;
    const int decimals = qMax(0, decimalCode - 2);
    if (statusC & 0x10) {
        // Expanded: one more digit than the scale may show; it is no weight.
        return noWeight(IndicatorReading::Status::NotAWeight,
                        QStringLiteral("x10 ") + QString::number(value, 'f', decimals));
    }
    IndicatorReading reading = weightReading(value, statusB & 0x08, decimals, unit);
    // The division: the increment in units of the last digit, dummy zeros
    // included (x5 at XXXX.XX is 0.05, x2 at XXXXX0 is 20).
    const int increment = ((statusA >> 3) & 0x03) == 2 ? 2 : ((statusA >> 3) & 0x03) == 3 ? 5 : 1;
    reading.division = decimalCode <= 2 ? increment * std::pow(10.0, 2 - decimalCode)
                                        : increment / std::pow(10.0, decimalCode - 2);
    return reading;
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
    const std::optional<double> weight = parseWeightField(QByteArrayView(number));
    if (!weight)
        return notAWeight(sent.toLatin1());
    const bool motion = m_hasMotionGroup && !match.captured(QStringLiteral("motion")).isEmpty();
    const QByteArray unit =
        m_hasUnitGroup ? match.captured(QStringLiteral("unit")).toLatin1() : QByteArray();
    return weightReading(*weight, motion, decimalsOf(number), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeSics(QByteArrayView line) const {
    // METTLER TOLEDO "MT-SICS Interface Command Set" reference manual, level 0
    // commands S, SI and SIR: the answer is "S", a blank, the status, the
    // weight right-aligned in ten characters, a blank and the unit:
    //   S S     100.00 g   stable          S D     100.01 g   dynamic
    //   S I                busy            S + / S -          over/underload
    //   ES / ET / EL       syntax, transmission and logical error.
    line = trimmed(line);
    if (!printable(line))
        return std::nullopt;
    if (line == "ES" || line == "ET" || line == "EL")
        return notAWeight(line);
    if (line.size() < 3 || line[0] != 'S' || line[1] != ' ')
        return std::nullopt;
    const char status = line[2];
    const QByteArrayView rest = trimmed(line.sliced(3));
    if (status == '+' || status == '-') {
        if (!rest.isEmpty())
            return std::nullopt;
        return noWeight(IndicatorReading::Status::Overload,
                        status == '+' ? QStringLiteral("OL") : QStringLiteral("UL"));
    }
    if (status == 'I')
        return rest.isEmpty() ? std::optional(noWeight(IndicatorReading::Status::NotAWeight,
                                                       QStringLiteral("S I")))
                              : std::nullopt;
    if ((status != 'S' && status != 'D') || line.size() < 4 || line[3] != ' ')
        return std::nullopt;
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0)
        return std::nullopt; // a weight always comes with its unit
    const QByteArrayView number = rest.first(blank);
    const QByteArrayView unit = trimmed(rest.sliced(blank));
    for (const char c : unit) {
        if (c == ' ' || (c >= '0' && c <= '9'))
            return std::nullopt;
    }
    const std::optional<double> weight = parseWeightField(number);
    if (!weight)
        return notAWeight(number);
    return weightReading(*weight, status == 'D', decimalsOf(number), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeToledo8217(QByteArrayView line) const {
    // The METTLER TOLEDO 8217 scale protocol, as the DIVA Service Manual
    // gives it (6.1.4 "Status Byte Format") and the Brecknell 67xxU service
    // manual (Table 7.9): the host sends "W"; the scale answers STX, the
    // weight with its point (e.g. "01.234"), CR; or, when it has no weight to
    // give (in motion, over capacity, under zero, a zero error), STX "?" and
    // one status byte, CR. Status byte: bit 0 in motion, bit 1 over capacity,
    // bit 2 under zero, bit 3 outside the zero capture range, bit 4 centre of
    // zero, bit 5 net, bit 6 always 1 (some scales leave bits 5 and 6 clear),
    // bit 7 parity. The unit is the scale's setting; the answer names none
    // (some scales add it after the weight, "01.234LB").
    const qsizetype ask = line.lastIndexOf(QByteArrayView("\x02?"));
    if (ask >= 0 && line.size() - ask == 3) {
        const uchar status = uchar(line[ask + 2]) & 0x7f;
        if (status & 0x02)
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
        if (status & 0x04)
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("UL"));
        if (status & 0x01) // the weight is filled in by the decoder: the last one answered
            return noWeight(IndicatorReading::Status::Motion, QString());
        // Settled at the centre of zero: a zero weight. Otherwise the scale
        // gives no weight (outside its zero capture range, not yet zeroed).
        if ((status & 0x18) == 0x10)
            return weightReading(0, false, 0);
        return noWeight(IndicatorReading::Status::NotAWeight, QStringLiteral("ERR"));
    }
    const qsizetype stx = line.lastIndexOf(Stx);
    if (stx < 0)
        return std::nullopt;
    line = line.sliced(stx + 1);
    if (!printable(line) || line.isEmpty())
        return std::nullopt;
    if (line[0] == '?') {
        // "?" alone answers a command the scale does not know; more than one
        // status byte is not this protocol's answer, and no weight either.
        if (line.size() == 1)
            return std::nullopt;
        return noWeight(IndicatorReading::Status::NotAWeight,
                        QString::fromLatin1(line.data(), line.size()));
    }
    QByteArrayView number = trimmed(line);
    QByteArrayView unit;
    qsizetype letters = number.size();
    while (letters > 0 && std::isalpha(uchar(number[letters - 1])))
        --letters;
    if (letters < number.size()) {
        unit = number.sliced(letters);
        number = trimmed(number.first(letters));
        if (unit == "N") // a net weight
            unit = {};
    }
    const std::optional<double> weight = parseWeightField(number);
    if (!weight)
        return notAWeight(trimmed(line));
    return weightReading(*weight, false, decimalsOf(number), unit);
}

namespace {

IndicatorReading tareReading(IndicatorReading reading, QByteArrayView label) {
    reading.status = IndicatorReading::Status::Tare;
    reading.display = QString::fromLatin1(label.data(), label.size());
    return reading;
}

} // namespace

std::optional<IndicatorReading> FrameFormat::decodeSbi(QByteArrayView line) const {
    // Sartorius data output format ("SBI"), from the operating instructions
    // of the GC803S, LE and ME215S balances and the Cubis MSE, chapter "Data
    // Interface", "Output Format": 16 characters: position 1 the sign (+, -
    // or blank), 2 a blank or a digit of a high-resolution value, 3-10 the
    // value with its point (leading zeros as blanks), 11 a blank, 12-14 the
    // unit, 15-16 CR LF; the unit is left blank while the value is not stable
    // (MC1). The 22-character format puts a six-character ID code before it:
    // "G" or "G#" gross, "N"/"N1" net, "T", "T1", "T2", "PT" tare memories,
    // "Stat" a status line, other codes application values (piece count,
    // percent, statistics). Special outputs: "High" overload, "Low"
    // underload; error lines "Err ###", "APP.ERR", "Stat ... ERR ###" (LE,
    // FB, Cubis MSE: "Error message").
    if (!printable(line))
        return std::nullopt;
    {
        // An error line, wherever its text stands, ends the weight.
        const QByteArray upper = line.toByteArray().toUpper();
        const qsizetype err = upper.indexOf("ERR");
        if (err >= 0) {
            QByteArrayView text = trimmed(line);
            if (text.startsWith("Stat"))
                text = trimmed(text.sliced(4));
            return noWeight(IndicatorReading::Status::NotAWeight,
                            QString::fromLatin1(text.data(), text.size()));
        }
    }
    QByteArrayView id;
    if (line.size() == 20) {
        id = trimmed(line.first(6));
        line = line.sliced(6);
    }
    if (line.size() != 14)
        return std::nullopt;
    if (id == "Stat") {
        const QByteArrayView status = trimmed(line);
        if (status == "High" || status == "H")
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
        if (status == "Low" || status == "L")
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("UL"));
        return notAWeight(status);
    }
    const char sign = line[0];
    const char second = line[1];
    if ((sign != '+' && sign != '-' && sign != ' ') || line[10] != ' ' ||
        !(second == ' ' || (second >= '0' && second <= '9')))
        return std::nullopt;
    const QByteArrayView value = trimmed(line.sliced(1, 9));
    const QByteArrayView unit = trimmed(line.sliced(11, 3));
    for (const char c : unit) {
        if (isNumberCharacter(c))
            return std::nullopt;
    }
    const std::optional<double> weight =
        value.startsWith('+') || value.startsWith('-') ? std::nullopt : parseWeightField(value);
    if (!weight) {
        if (value == "H" || value == "HH" || value == "High")
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
        if (value == "L" || value == "LL" || value == "Low")
            return noWeight(IndicatorReading::Status::Overload, QStringLiteral("UL"));
        return notAWeight(value);
    }
    const IndicatorReading reading =
        weightReading(sign == '-' ? -*weight : *weight, unit.isEmpty(), decimalsOf(value), unit);
    if (id.isEmpty() || id == "G" || id == "G#" || id == "N" || id == "N1" || id == "NET")
        return reading;
    if (id.startsWith('T') || id.startsWith("PT"))
        return tareReading(reading, id);
    // An application value (a count, a percentage, a statistic): no weight.
    return noWeight(IndicatorReading::Status::NotAWeight,
                    QString::fromLatin1(id.data(), id.size()) + QLatin1Char(' ') +
                        QString::fromLatin1(value.data(), value.size()));
}

std::optional<IndicatorReading> FrameFormat::decodeRinstrum(QByteArrayView frame) const {
    // Rinstrum R300/R400 series reference manuals, "Serial Outputs", automatic
    // output of the weight (format AUTO.WEIGHT): STX, the sign ("-" or blank),
    // seven characters of weight with its point, four status characters, ETX.
    //   S1: G gross, N net, U underload, O overload, E error
    //   S2: M in motion, blank stable
    //   S3: Z centre of zero, blank otherwise
    //   S4: range: "-" single range, or 1 to 3
    // The frame names no unit: it is the indicator's setting. The formats
    // with units (Rinstrum C530 manual, 8.2 "Auto Output Formats"; R320
    // reference manual 9.4, FMT_2) add three characters of unit after S4,
    // right-aligned (" kg", "  t"), blank while the weight moves.
    if ((frame.size() != 14 && frame.size() != 17) || frame[0] != Stx || frame.back() != Etx)
        return std::nullopt;
    QByteArrayView unit;
    if (frame.size() == 17) {
        unit = trimmed(frame.sliced(13, 3));
        for (const char c : unit) {
            if (!std::isalpha(uchar(c)))
                return std::nullopt;
        }
    }
    frame = frame.sliced(1, 12);
    if (!printable(frame) || !printable(unit))
        return std::nullopt;
    const char sign = frame[0];
    const char grossNet = frame[8];
    const char motion = frame[9];
    const char zero = frame[10];
    const char range = frame[11];
    if ((sign != '-' && sign != ' ' && sign != '+') || (motion != 'M' && motion != ' ') ||
        (zero != 'Z' && zero != ' ') || !(range == '-' || (range >= '1' && range <= '3')))
        return std::nullopt;
    switch (grossNet) {
    case 'O':
        return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
    case 'U':
        return noWeight(IndicatorReading::Status::Overload, QStringLiteral("UL"));
    case 'E':
        return noWeight(IndicatorReading::Status::NotAWeight, QStringLiteral("ERR"));
    case 'G':
    case 'N':
        break;
    default:
        return std::nullopt;
    }
    const QByteArrayView field = frame.sliced(1, 7);
    const std::optional<double> weight =
        field.contains('-') || field.contains('+') ? std::nullopt : parseWeightField(field);
    if (!weight)
        return notAWeight(field);
    return weightReading(sign == '-' ? -*weight : *weight, motion == 'M',
                         decimalsOf(trimmed(field)), unit);
}

std::optional<IndicatorReading> FrameFormat::decodeSma(QByteArrayView line) const {
    // Scale Manufacturers Association "Serial Communication Protocol for
    // Scale Devices" (SMA SCP-0499), the answer to the weight request "W" CR:
    // LF, then
    //   s  status: blank, Z centre of zero, O over capacity, U under
    //      capacity, E zero or calibration error, I initial zero error,
    //      T tare error
    //   r  range, 1 to 8
    //   n  G gross, N net, T the tare value
    //   m  M in motion, blank stable
    //   f  reserved
    //   ten characters of weight with its sign and point, three of unit, CR.
    if (line.size() != 18 || !printable(line))
        return std::nullopt;
    const char status = line[0];
    const char range = line[1];
    const char grossNet = line[2];
    const char motion = line[3];
    if (!QByteArrayView(" ZOUEIT").contains(status) || range < '1' || range > '8' ||
        !QByteArrayView("GTN").contains(grossNet) || (motion != 'M' && motion != ' '))
        return std::nullopt;
    const QByteArrayView field = line.sliced(5, 10);
    const QByteArrayView unit = trimmed(line.sliced(15, 3));
    if (unit.isEmpty())
        return std::nullopt;
    for (const char c : unit) {
        if (isNumberCharacter(c) || c == ' ')
            return std::nullopt;
    }
    if (status == 'O')
        return noWeight(IndicatorReading::Status::Overload, QStringLiteral("OL"));
    if (status == 'U')
        return noWeight(IndicatorReading::Status::Overload, QStringLiteral("UL"));
    if (status == 'E' || status == 'I' || status == 'T')
        return noWeight(IndicatorReading::Status::NotAWeight, QStringLiteral("ERR"));
    const std::optional<double> weight = parseWeightField(field);
    if (!weight)
        return notAWeight(field);
    const IndicatorReading reading =
        weightReading(*weight, motion == 'M', decimalsOf(trimmed(field)), unit);
    // n = T: the tare in use (the answer to "M"), not a load.
    return grossNet == 'T' ? tareReading(reading, "T") : reading;
}

namespace {

bool isIdle(char c) {
    return c == '\0' || c == '\x11' || c == '\x13';
}

} // namespace

QByteArray FrameDecoder::dropIdle(QByteArrayView bytes) {
    QByteArray kept;
    kept.reserve(bytes.size());
    for (const char c : bytes) {
        if (m_statusNext) {
            // The status byte of a TOLEDO8217 answer may have any value.
            m_statusNext = false;
        } else if (isIdle(c)) {
            continue;
        } else if (m_format.kind() == FrameFormat::Kind::Toledo8217) {
            m_statusNext = c == '?' && m_lastKept == Stx;
        }
        m_lastKept = c;
        kept.append(c);
    }
    return kept;
}

QList<IndicatorReading> FrameDecoder::feed(QByteArrayView bytes) {
    QList<IndicatorReading> readings;
    if (m_format.kind() == FrameFormat::Kind::Toledo) {
        // A TOLEDO checksum may be any value: feedToledo tells it from idle bytes.
        feedToledo(bytes, &readings);
        return readings;
    }
    // Most reads hold no idle byte: they are cut without a copy.
    const bool anyIdle = std::any_of(bytes.begin(), bytes.end(), isIdle);
    QByteArray kept;
    if (anyIdle || m_format.kind() == FrameFormat::Kind::Toledo8217) {
        kept = dropIdle(bytes);
        bytes = kept;
    }
    if (m_format.kind() == FrameFormat::Kind::Rinstrum)
        feedStxEtx(bytes, &readings);
    else
        feedLines(bytes, &readings);
    return readings;
}

void FrameDecoder::feedStxEtx(QByteArrayView bytes, QList<IndicatorReading>* out) {
    // A frame runs from STX to ETX; what stands between frames (a CR LF some
    // indicators add, noise) is dropped.
    for (const char c : bytes) {
        if (c == Stx) {
            m_pending.clear();
            m_pending.append(c);
        } else if (!m_pending.isEmpty()) {
            m_pending.append(c);
            if (c == Etx) {
                found(m_format.decode(m_pending), m_pending, out);
                m_pending.clear();
            } else if (m_pending.size() > MaxPending) {
                m_pending.clear(); // no frame is that long: wait for the next STX
                countUnread();
            }
        }
    }
}

void FrameDecoder::reset() {
    m_pending.clear();
    m_afterCr = false;
    m_toledoChecksum = false;
    m_toledoExpected = 0;
    m_statusNext = false;
    m_lastKept = 0;
    m_lastWeight = 0;
    m_lastDecimals = 0;
    m_unreadCount = 0;
    m_unreadSinceFrame = false;
}

void FrameDecoder::countUnread() {
    ++m_unreadCount;
    m_unreadSinceFrame = true;
}

void FrameDecoder::found(std::optional<IndicatorReading>&& reading, QByteArrayView bytes,
                         QList<IndicatorReading>* out) {
    if (reading) {
        m_unreadSinceFrame = false;
        out->append(std::move(*reading));
        return;
    }
    // An empty line, or one of blanks and idle bytes (NUL, XON, XOFF), says
    // nothing; anything else is a line the format cannot read (an error
    // line, another print format, noise).
    const bool saysSomething = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return c != ' ' && c != '\0' && c != '\x11' && c != '\x13' && c != '\t';
    });
    if (saysSomething)
        countUnread();
}

void FrameDecoder::takeLine(QList<IndicatorReading>* out) {
    if (!m_pending.isEmpty()) {
        if (std::optional<IndicatorReading> reading = m_format.decode(m_pending)) {
            if (m_format.kind() == FrameFormat::Kind::Toledo8217) {
                // A status answer says "in motion" without a weight: the last
                // one answered stands for it.
                if (reading->status == IndicatorReading::Status::Motion) {
                    reading->weight = m_lastWeight;
                    reading->decimals = m_lastDecimals;
                } else if (reading->hasWeight()) {
                    m_lastWeight = reading->weight;
                    m_lastDecimals = reading->decimals;
                }
            }
            found(std::move(reading), m_pending, out);
        } else {
            found(std::nullopt, m_pending, out);
        }
    }
    m_pending.clear();
}

void FrameDecoder::collect(QByteArrayView bytes) {
    m_pending.append(bytes);
    // A line that never ends: keep its tail, where the frame would be.
    if (m_pending.size() > MaxPending) {
        m_pending.remove(0, m_pending.size() - MaxPending);
        countUnread();
    }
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
        // An idle byte right after a frame that is not that frame's checksum:
        // the indicator sends none, and the line idles.
        if (m_afterCr && !m_toledoChecksum && !m_pending.isEmpty() && isIdle(m_pending[0]) &&
            uchar(m_pending[0]) != m_toledoExpected)
            m_afterCr = false;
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
            countUnread();
            continue;
        }
        const QByteArrayView frame(m_pending.constData(), ToledoFrameLength);
        int sum = 0;
        for (const char c : frame)
            sum += uchar(c);
        m_toledoExpected = uchar((-sum) & 0x7f);
        qsizetype used = ToledoFrameLength;
        bool good = true;
        const char next = m_pending.size() > ToledoFrameLength ? m_pending[ToledoFrameLength] : Stx;
        const bool idleAfter = !m_toledoChecksum && isIdle(next) && uchar(next) != m_toledoExpected;
        if (m_pending.size() > ToledoFrameLength && !idleAfter &&
            (m_toledoChecksum || next != Stx)) {
            good = ((sum + uchar(next)) & 0x7f) == 0;
            m_toledoChecksum = true;
            ++used;
        } else if (m_pending.size() == ToledoFrameLength) {
            if (m_toledoChecksum)
                return;       // wait for the checksum
            m_afterCr = true; // read now; whatever follows tells whether a checksum comes
        }
        if (good)
            found(m_format.decode(frame), frame, out);
        else
            countUnread();
        m_pending.remove(0, used);
    }
}
