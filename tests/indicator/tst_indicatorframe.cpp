/*
 * Checks FrameDecoder, which takes raw bytes from a weight indicator in pieces of any size and
 * returns one IndicatorReading for each complete frame of the chosen FrameFormat. Helpers build
 * frames byte for byte for each format, and describe() turns each reading into a short text, so a
 * table row can list what a stream must read as. Rows cover the weight field alone, whole streams
 * per format, unit and decimals, exact digits, the division carried by a TOLEDO frame, splitting a
 * stream at every size, bounded buffering of noise, format names and the caption under a regional
 * locale. cleanup() puts the default locale back to C after each test, because one test changes
 * it.
 */
#include "core/LocaleText.h"
#include "indicator/FrameFormat.h"
#include "indicator/IndicatorLink.h"

#include <QLocale>
#include <QtTest>

namespace {

using Status = IndicatorReading::Status;

// A reading written as text, so a table row can say what it expects:
// "12.5", "motion -1.5", "overload OL", "none -------".
QString describe(const IndicatorReading& reading) {
    // Weight and motion print the number with up to 12 significant digits, so 122.0 reads "122";
    // the other states print the text the decoder kept in display.
    switch (reading.status) {
    case Status::Weight:
        return QString::number(reading.weight, 'g', 12);
    case Status::Motion:
        return QStringLiteral("motion ") + QString::number(reading.weight, 'g', 12);
    case Status::Overload:
        return QStringLiteral("overload ") + reading.display;
    case Status::NotAWeight:
        return QStringLiteral("none ") + reading.display;
    case Status::WrongLayout:
        return QStringLiteral("wrong ") + reading.display;
    case Status::Tare:
        // A tare reading shows both its display text, such as the header that marked it, and its
        // value.
        return QStringLiteral("tare %1 %2").arg(reading.display).arg(reading.weight, 0, 'g', 12);
    }
    // Reached only for a status the switch does not list, giving an empty entry.
    return QString();
}

QStringList describeAll(const QList<IndicatorReading>& readings) {
    QStringList out;
    for (const IndicatorReading& reading : readings)
        out << describe(reading);
    return out;
}

// A frame of the TOLEDO continuous output, with its checksum when asked.
QByteArray toledoFrame(uchar statusA, uchar statusB, uchar statusC, const QByteArray& weight,
                       const QByteArray& tare = "000000", int checksum = -1) {
    // Layout: STX, three status bytes, six weight digits, six tare digits, CR, then an optional
    // checksum byte.
    QByteArray frame = "\x02";
    frame.append(char(statusA)).append(char(statusB)).append(char(statusC));
    frame += weight + tare + "\r";
    // checksum -1 adds nothing; -2 adds the byte that makes the low seven bits of the sum of all
    // bytes, checksum included, zero; any other value is appended as given, which is how a wrong
    // checksum is built.
    if (checksum == -2) {
        int sum = 0;
        for (const char c : frame)
            sum += uchar(c);
        frame.append(char((-sum) & 0x7f));
    } else if (checksum >= 0) {
        frame.append(char(checksum));
    }
    return frame;
}
// Passed as the checksum argument to ask toledoFrame for a correct checksum.
constexpr int GoodChecksum = -2;

// A TOLEDO frame whose status byte C says nothing (unit from B, not expanded).
QByteArray toledo(uchar statusA, uchar statusB, const QByteArray& weight,
                  const QByteArray& tare = "000000", int checksum = -1) {
    return toledoFrame(statusA, statusB, 0x20, weight, tare, checksum);
}

// The XK3190-A12(E)'s own frame: W, G or N, seven of weight, the unit, the
// XOR of the eleven bytes before it in two hex characters, CR LF.
QByteArray a12eOwn(const QByteArray& head) {
    // The checksum is written after the head as two upper-case hex digits, padded with a leading
    // zero.
    uchar sum = 0;
    for (const char c : head)
        sum ^= uchar(c);
    return head + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// A Sartorius SBI line of 16 characters, or 22 with an identification.
QByteArray sbi(char sign, const QByteArray& value, const QByteArray& unit,
               const QByteArray& id = {}) {
    // One character of sign, a blank, the value right-aligned in eight columns, a blank, the unit
    // padded to three, then CR LF: 16 bytes, or 22 with a six-character id in front.
    return id + sign + ' ' + value.rightJustified(8, ' ') + ' ' + unit.leftJustified(3, ' ') +
           "\r\n";
}

// An SMA answer: LF, status, range, gross/net, motion, spare, weight, unit, CR.
QByteArray sma(const QByteArray& flags, const QByteArray& weight, const QByteArray& unit) {
    // LF, the five flag characters given, the weight right-aligned in ten columns, the unit padded
    // to three and CR: 20 bytes.
    return "\n" + flags + weight.rightJustified(10, ' ') + unit.leftJustified(3, ' ') + "\r";
}

// A Rinstrum automatic output frame: sign, seven weight characters, four
// flags, and the unit in three characters when given.
QByteArray rinstrum(char sign, const QByteArray& weight, const QByteArray& flags,
                    const QByteArray& unit = {}) {
    // The unit is appended as given, so callers pass it already three characters wide; without it
    // the frame is 14 bytes.
    return "\x02" + QByteArray(1, sign) + weight.rightJustified(7, ' ') + flags + unit + "\x03";
}

// A format text that does not parse falls back to a default-constructed FrameFormat, so a test
// that depends on the named format checks parse() itself, as frames() does.
FrameDecoder decoderFor(const QString& format) {
    const Result<FrameFormat> parsed = FrameFormat::parse(format);
    return FrameDecoder(parsed ? *parsed : FrameFormat());
}

} // namespace

class IndicatorFrameTest : public QObject {
    Q_OBJECT
private slots:
    // captionIgnoresRegionalPoint sets a regional default locale; restoring C after each test
    // keeps it from reaching LocaleText::number elsewhere.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void weightField_data();
    void weightField();
    void frames_data();
    void frames();
    void unitsAndDecimals_data();
    void unitsAndDecimals();
    void sentDigitsKept_data();
    void sentDigitsKept();
    void divisionFromFrame_data();
    void divisionFromFrame();
    void anyChunkingGivesTheSameReadings_data();
    void anyChunkingGivesTheSameReadings();
    void noiseStaysBounded_data();
    void noiseStaysBounded();
    void formatNames_data();
    void formatNames();
    void captionIgnoresRegionalPoint_data();
    void captionIgnoresRegionalPoint();
};

// Each field is seven characters. Blanks may lead or trail but not sit inside the number or
// between sign and digits; one sign and one point at most; a sign or a point alone is no number,
// and commas, letters and exponents are refused.
void IndicatorFrameTest::weightField_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<double>("weight");

    QTest::newRow("blanks and digits") << QByteArray("  123.5") << true << 123.5;
    QTest::newRow("blank, minus, zeros") << QByteArray(" -000.5") << true << -0.5;
    QTest::newRow("plus sign") << QByteArray("  +12.5") << true << 12.5;
    QTest::newRow("trailing blanks") << QByteArray("12.5   ") << true << 12.5;
    QTest::newRow("point first") << QByteArray("     .5") << true << 0.5;
    QTest::newRow("point last") << QByteArray("    12.") << true << 12.0;
    // Minus zero must come out equal to 0.0.
    QTest::newRow("minus zero") << QByteArray(" -000.0") << true << 0.0;
    QTest::newRow("all blanks") << QByteArray("       ") << false << 0.0;
    QTest::newRow("sign alone") << QByteArray("      -") << false << 0.0;
    QTest::newRow("point alone") << QByteArray("      .") << false << 0.0;
    QTest::newRow("blank inside") << QByteArray("  12 .5") << false << 0.0;
    QTest::newRow("blank after sign") << QByteArray("  - 0.5") << false << 0.0;
    QTest::newRow("two points") << QByteArray("  1.2.3") << false << 0.0;
    QTest::newRow("two signs") << QByteArray("  --1.5") << false << 0.0;
    QTest::newRow("comma") << QByteArray("  123,5") << false << 0.0;
    QTest::newRow("overload") << QByteArray("  OL   ") << false << 0.0;
    QTest::newRow("letters") << QByteArray("  1x3.5") << false << 0.0;
    QTest::newRow("exponent") << QByteArray("   1e10") << false << 0.0;
}

void IndicatorFrameTest::weightField() {
    QFETCH(QByteArray, field);
    QFETCH(bool, decoded);
    QFETCH(double, weight);
    // An empty optional means the field is not a number.
    const std::optional<double> result = parseWeightField(field);
    QCOMPARE(result.has_value(), decoded);
    if (decoded)
        QCOMPARE(*result, weight);
}

void IndicatorFrameTest::frames_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    // What each complete frame reads as, oldest first; a frame that is noise
    // gives nothing.
    QTest::addColumn<QStringList>("readings");

    // A12E: the seven characters that end three before the CR of a CR LF.
    QTest::newRow("A12E two frames")
        << "" << QByteArray("ST  122.0kg\r\nST  123.5kg\r\n") << QStringList{"122", "123.5"};
    // An empty format text selects A12E. In "ST -000.5kg" the CR is at index 11, so the field is
    // indices 2 to 8, " -000.5", followed by the unit columns "kg".
    QTest::newRow("A12E named") << "a12e" << QByteArray("ST -000.5kg\r\n") << QStringList{"-0.5"};
    // The field is found from the line end, so a longer line with more in front of it reads the
    // same.
    QTest::newRow("A12E longer frame, 18 characters")
        << "" << QByteArray("NO001ST  123.5kg\r\n") << QStringList{"123.5"};
    // Bytes before the frame, a lone CR among them, are dropped; a frame ends only at CR LF.
    QTest::newRow("A12E garbage before a frame")
        << "" << QByteArray("\x13\xfe#!@xx\r\x7fST  045.6kg\r\n") << QStringList{"45.6"};
    // The trailing "ST  1" has no CR LF yet and stays pending, giving no reading.
    QTest::newRow("A12E half frame waits for its end")
        << "" << QByteArray("ST  123.5kg\r\nST  1") << QStringList{"123.5"};
    QTest::newRow("A12E overload")
        << "" << QByteArray("ST  OL   kg\r\n") << QStringList{"overload OL"};
    // Dashes and a blank field are NotAWeight: dashes keep their text, a blank field shows "-".
    QTest::newRow("A12E dashes") << "" << QByteArray("ST -------kg\r\n")
                                 << QStringList{"none -------"};
    QTest::newRow("A12E blank field")
        << "" << QByteArray("ST       kg\r\n") << QStringList{"none -"};
    // A line too short to hold the field gives no reading at all, unlike the NotAWeight rows
    // above.
    QTest::newRow("A12E too short") << "" << QByteArray("123kg\r\n") << QStringList{};
    // Bytes in the field that are neither digit, sign, point nor blank make the frame noise:
    // nothing is read.
    QTest::newRow("A12E noise bytes in the field") << ""
                                                   << QByteArray("ST \xff\x01"
                                                                 "23.5kg\r\n")
                                                   << QStringList{};
    // Neither LF alone nor LF followed by CR ends an A12E frame, so nothing is read.
    QTest::newRow("A12E LF alone or LF CR is no line end")
        << "" << QByteArray("ST  122.0kg\nST  123.5kg\n\r") << QStringList{};
    // A number wider than the field, or a field that does not end before a
    // two-character unit, would be read cut: such a frame gives no weight.
    QTest::newRow("A12E a wide number is no weight")
        << "" << QByteArray("ST+12345.67kg\r\n") << QStringList{"wrong ST+12345.67kg"};
    QTest::newRow("A12E header format with a wide number")
        << "" << QByteArray("ST,GS,21340.50kg\r\n") << QStringList{"wrong ST,GS,21340.50kg"};
    QTest::newRow("A12E sign just before the field")
        << "" << QByteArray("ST -12345.6kg\r\n") << QStringList{"wrong ST -12345.6kg"};
    // In "ST  12.345t" the field at indices 2 to 8 is "  12.34", leaving "5t" in the unit columns;
    // the digit there makes the layout wrong instead of reading 12.34. With a blank before "t"
    // (next row) the field is " 12.345".
    QTest::newRow("A12E one-letter unit leaves a digit in the unit columns")
        << "" << QByteArray("ST  12.345t\r\n") << QStringList{"wrong ST  12.345t"};
    QTest::newRow("A12E one-letter unit after a blank")
        << "" << QByteArray("ST 12.345 t\r\n") << QStringList{"12.345"};
    // The status letters set the state: US is motion, and OL is overload whatever digits follow.
    QTest::newRow("A12E status in motion")
        << "" << QByteArray("US  123.5kg\r\n") << QStringList{"motion 123.5"};
    QTest::newRow("A12E status over range")
        << "" << QByteArray("OL  999.9kg\r\n") << QStringList{"overload OL"};
    QTest::newRow("A12E header with gross/net")
        << "" << QByteArray("ST,GS,  123.5kg\r\nUS,NT, -012.5kg\r\n")
        << QStringList{"123.5", "motion -12.5"};
    // The XK3190-A12(E) manual's own frames ("Communication mode"): its
    // example 4.139 kg, and the blanks-and-OL/LO frames out of range.
    QTest::newRow("A12E maker's example WG004.139kg3D")
        << "" << QByteArray("WG004.139kg3D\r\n") << QStringList{"4.139"};
    // Blanks with OL read as overload OL, and with LO as overload shown as UL.
    QTest::newRow("A12E maker's overload and underload frames")
        << "" << QByteArray("         OL23\r\n         LO23\r\n")
        << QStringList{"overload OL", "overload UL"};
    QTest::newRow("A12E maker's frame, net, negative, whole")
        << "" << a12eOwn("WN-01.500kg") + a12eOwn("WG  12345kg") << QStringList{"-1.5", "12345"};
    // 3E does not match the first frame, the second changes a digit under an unchanged 3D, and
    // OL24 differs from OL23: all three are dropped.
    QTest::newRow("A12E maker's frame with a wrong checksum is dropped")
        << "" << QByteArray("WG004.139kg3E\r\nWG005.139kg3D\r\n         OL24\r\n") << QStringList{};

    // AND: header, gross/net, signed number, unit.
    QTest::newRow("AND settled") << "AND" << QByteArray("ST,GS,+0012.50kg\r\n")
                                 << QStringList{"12.5"};
    QTest::newRow("AND negative keeps its sign")
        << "and" << QByteArray("ST,GS,-0012.50kg\r\n") << QStringList{"-12.5"};
    QTest::newRow("AND in motion, blank unit")
        << "AND" << QByteArray("US,NT,-0001.5 kg\r\n") << QStringList{"motion -1.5"};
    // The OL header marks overload even though the field holds digits.
    QTest::newRow("AND overload") << "AND" << QByteArray("OL,GS,+9999999kg\r\n")
                                  << QStringList{"overload OL"};
    // AND frames also end at LF alone or, in the next row, CR alone, and accept a number wider
    // than seven digits and a unit after blanks.
    QTest::newRow("AND wide number, long unit, LF only")
        << "AND" << QByteArray("ST,GS,+12345.67 lb\n") << QStringList{"12345.67"};
    QTest::newRow("AND without gross/net, CR only")
        << "AND" << QByteArray("ST,+00123.4  g\r") << QStringList{"123.4"};
    QTest::newRow("AND blanks around")
        << "AND" << QByteArray("  ST , GS , +  12.5 kg  \r\n") << QStringList{"12.5"};
    // A header other than the weighing ones gives NotAWeight, keeping the text after the header.
    QTest::newRow("AND counting mode")
        << "AND" << QByteArray("QT,+00000010PC\r\n") << QStringList{"none +00000010PC"};
    QTest::newRow("AND letters in the number")
        << "AND" << QByteArray("ST,GS,+00A2.50kg\r\n") << QStringList{"none +00A2.50kg"};
    // A line with no comma, or whose first field has three letters, is not an AND frame and gives
    // nothing.
    QTest::newRow("AND no comma is noise")
        << "AND" << QByteArray("ST GS 12.5\r\nhello\r\n\r\n") << QStringList{};
    QTest::newRow("AND header of three letters is noise")
        << "AND" << QByteArray("STX,GS,+1.0kg\r\n") << QStringList{};
    // AD4329A-DLC manual, 9.1 "Output data format": "ST,G ,+01234.5kg", the
    // decimal comma of CF-010 = 2/3, the tare headers T and PT, blanks for
    // the digits out of range with the sign telling over from under.
    QTest::newRow("AND AD4329A example, header 2 'G '")
        << "AND" << QByteArray("ST,G ,+01234.5kg\r\n") << QStringList{"1234.5"};
    // A comma between digits is the decimal point, with or without the gross/net field:
    // "+0001,234" reads 1.234.
    QTest::newRow("AND decimal comma, with and without header 2")
        << "AND" << QByteArray("ST,G ,+01234,5kg\r\nST,+0001,234 kg\r\nUS,NT,-0001,50 t\r\n")
        << QStringList{"1234.5", "1.234", "motion -1.5"};
    // The tare headers give Tare readings whose display is the header trimmed, so "T " shows as
    // "T".
    QTest::newRow("AND tare headers TR, 'T ', PT are tare values")
        << "AND" << QByteArray("ST,TR,+0012.50kg\r\nST,T ,+00050.0kg\r\nST,PT,+0100,0 kg\r\n")
        << QStringList{"tare TR 12.5", "tare T 50", "tare PT 100"};
    // With blanks for digits the sign chooses the direction, + over and - under; an OL frame with
    // a negative number is under as well.
    QTest::newRow("AND out of range: blanks, over with +, under with -")
        << "AND" << QByteArray("OL,G ,+    .  kg\r\nOL,G ,-    .  kg\r\nOL,GS,-9999999kg\r\n")
        << QStringList{"overload OL", "overload UL", "overload UL"};
    // The length 40 is given because the bytes contain NULs; the NUL, XON (0x11) and XOFF (0x13)
    // bytes around the frames are skipped.
    QTest::newRow("AND AD-4402 example after a NUL and XON/XOFF")
        << "AND" << QByteArray("\0ST,NT,+0012.34kg\r\n\x11\0\x13ST,NT,+0012.35kg\r\n", 40)
        << QStringList{"12.34", "12.35"};
    // Two commas in the number make it NotAWeight rather than a guessed value.
    QTest::newRow("AND a second comma in the number is no weight")
        << "AND" << QByteArray("ST,+0001,234,5kg\r\n") << QStringList{"none +0001,234,5kg"};

    // TOLEDO: status byte A bits 0-2 place the point; B: sign, range, motion.
    QTest::newRow("TOLEDO two decimals")
        << "TOLEDO" << toledo(0x24, 0x30, "001235") << QStringList{"12.35"};
    QTest::newRow("TOLEDO whole, blank leading digits")
        << "toledo" << toledo(0x22, 0x30, "  1235") << QStringList{"1235"};
    QTest::newRow("TOLEDO dummy zeros")
        << "TOLEDO" << toledo(0x20, 0x30, "001235") << QStringList{"123500"};
    QTest::newRow("TOLEDO five decimals")
        << "TOLEDO" << toledo(0x27, 0x30, "012345") << QStringList{"0.12345"};
    // Status B 0x32 sets the sign, 0x38 motion and 0x34 out of range.
    QTest::newRow("TOLEDO negative")
        << "TOLEDO" << toledo(0x23, 0x32, "000125") << QStringList{"-12.5"};
    QTest::newRow("TOLEDO motion")
        << "TOLEDO" << toledo(0x23, 0x38, "000125") << QStringList{"motion 12.5"};
    QTest::newRow("TOLEDO out of range")
        << "TOLEDO" << toledo(0x23, 0x34, "999999") << QStringList{"overload OL"};
    QTest::newRow("TOLEDO good checksums")
        << "TOLEDO"
        << toledo(0x23, 0x30, "000125", "000000", GoodChecksum) +
               toledo(0x23, 0x30, "000126", "000000", GoodChecksum)
        << QStringList{"12.5", "12.6"};
    // A frame with a wrong checksum is dropped alone; the good frames on each side are still read.
    QTest::newRow("TOLEDO bad checksum refused")
        << "TOLEDO"
        << toledo(0x23, 0x30, "000125", "000000", GoodChecksum) +
               toledo(0x23, 0x30, "000777", "000000", 0x11) +
               toledo(0x23, 0x30, "000126", "000000", GoodChecksum)
        << QStringList{"12.5", "12.6"};
    // A letter among the weight digits gives no reading at all, not NotAWeight.
    QTest::newRow("TOLEDO letters in the digits are noise")
        << "TOLEDO" << toledo(0x23, 0x30, "00A125") << QStringList{};
    // Status byte C (Defender 5000 Table 5-4, WILDCAT Table 6-11): the unit
    // in bits 0-2, the expanded display in bit 4; B bit 2 with the sign set
    // is under zero (Defender Table 5-3).
    QTest::newRow("TOLEDO status C: grams, tonnes, ounces, no unit")
        << "TOLEDO"
        << toledoFrame(0x22, 0x30, 0x21, "012345") + toledoFrame(0x25, 0x30, 0x22, "012345") +
               toledoFrame(0x23, 0x30, 0x23, "000125") + toledoFrame(0x22, 0x30, 0x27, "000042")
        << QStringList{"12345", "12.345", "12.5", "42"};
    QTest::newRow("TOLEDO status C unit codes 4 and 5 are not used: no weight")
        << "TOLEDO"
        << toledoFrame(0x22, 0x30, 0x24, "000042") + toledoFrame(0x22, 0x30, 0x25, "000042")
        << QStringList{"none ERR", "none ERR"};
    // The expanded bit makes the reading NotAWeight, showing "x10" and the weight.
    QTest::newRow("TOLEDO status C expanded x10 is no weight")
        << "TOLEDO" << toledoFrame(0x24, 0x30, 0x30, "001235") << QStringList{"none x10 12.35"};
    QTest::newRow("TOLEDO out of range with the sign set is under zero")
        << "TOLEDO" << toledo(0x23, 0x36, "000000") << QStringList{"overload UL"};
    // Without checksums, NUL, XON and XOFF bytes between frames are skipped.
    QTest::newRow("TOLEDO idle bytes between frames without checksums")
        << "TOLEDO"
        << toledo(0x23, 0x30, "000125") + QByteArray(1, '\0') + "\x11" +
               toledo(0x23, 0x30, "000126") + "\x13" + toledo(0x23, 0x30, "000127")
        << QStringList{"12.5", "12.6", "12.7"};
    // This frame has an X where its CR belongs; it is dropped and the next STX starts over,
    // reading 000042 with one decimal.
    QTest::newRow("TOLEDO frame without its CR, then a good one")
        << "TOLEDO" << QByteArray("\x02#0 000125000000X") + toledo(0x23, 0x30, "000042")
        << QStringList{"4.2"};

    // regex: the named group weight, an optional group motion.
    const QString pattern = QStringLiteral("regex:^(?<motion>M)?\\s*W:(?<weight>\\S+)\\s*kg$");
    QTest::newRow("regex comma decimal")
        << pattern << QByteArray("W:12,5kg\r\n") << QStringList{"12.5"};
    QTest::newRow("regex sign and point")
        << pattern << QByteArray("W:-0.75 kg\n") << QStringList{"-0.75"};
    QTest::newRow("regex motion group")
        << pattern << QByteArray("M W:12.5kg\r\n") << QStringList{"motion 12.5"};
    // STX and ETX are removed before matching; the anchored pattern could not match a line that
    // starts with STX.
    QTest::newRow("regex STX and ETX dropped")
        << pattern << QByteArray("\x02W:1.5kg\x03\r\n") << QStringList{"1.5"};
    // A weight group of OL is overload; any other text that is not a number is NotAWeight showing
    // that text.
    QTest::newRow("regex weight group not a number")
        << pattern << QByteArray("W:OL kg\r\nW:ERR kg\r\n")
        << QStringList{"overload OL", "none ERR"};
    QTest::newRow("regex line that does not match")
        << pattern << QByteArray("hello\r\n") << QStringList{};

    // SICS: "S", status, weight in ten columns, unit.
    QTest::newRow("SICS stable and dynamic")
        << "SICS" << QByteArray("S S     100.00 g\r\nS D     100.01 g\r\n")
        << QStringList{"100", "motion 100.01"};
    QTest::newRow("SICS negative, kg, named in lower case")
        << "sics" << QByteArray("S S      -1.250 kg\r\n") << QStringList{"-1.25"};
    // + and - alone are over and under; I (busy) and the error answers ES and EL give NotAWeight
    // showing the line.
    QTest::newRow("SICS over, under, busy")
        << "SICS" << QByteArray("S +\r\nS -\r\nS I\r\n")
        << QStringList{"overload OL", "overload UL", "none S I"};
    QTest::newRow("SICS errors") << "SICS" << QByteArray("ES\r\nEL\r\n")
                                 << QStringList{"none ES", "none EL"};
    QTest::newRow("SICS blank weight and dashes")
        << "SICS" << QByteArray("S S  -------- g\r\n") << QStringList{"none --------"};
    // A weight without unit, answers to other commands, an unknown status letter and "S+" without
    // its blank are all skipped.
    QTest::newRow("SICS weight without unit, other answers, unknown status are noise")
        << "SICS" << QByteArray("S S     100.00\r\nI4 A \"0123\"\r\nS X     1.00 g\r\nS+\r\n")
        << QStringList{};
    QTest::newRow("SICS unit with a digit is noise")
        << "SICS" << QByteArray("S S     100.00 k9\r\n") << QStringList{};

    // TOLEDO8217: STX weight CR, or STX ? status CR.
    QTest::newRow("TOLEDO8217 weight") << "TOLEDO8217"
                                       << QByteArray("\x02"
                                                     "01.234\r")
                                       << QStringList{"1.234"};
    // A status frame with motion has no weight of its own: it repeats the last weight read, 12.5,
    // as motion.
    QTest::newRow("TOLEDO8217 motion keeps the last weight")
        << "toledo8217"
        << QByteArray("\x02"
                      "12.500\r\x02?1\r\x02"
                      "12.520\r")
        << QStringList{"12.5", "motion 12.5", "12.52"};
    // DIVA Service Manual 6.1.4.3: STX "?" and one status byte: bit 0
    // motion, bit 1 over capacity, bit 2 under zero, bit 3 outside zero
    // capture, bit 4 centre of zero, bit 5 net, bit 6 always 1 (clear on
    // some scales).
    QTest::newRow("TOLEDO8217 status byte with bit 6: motion, over, under")
        << "TOLEDO8217"
        << QByteArray("\x02"
                      "12.500\r\x02?A\r\x02?B\r\x02?D\r\x02?a\r")
        << QStringList{"12.5", "motion 12.5", "overload OL", "overload UL", "motion 12.5"};
    // The same bits without 5 and 6: 0x11 is motion at centre of zero, and 0x13 has both motion
    // and over capacity, where overload wins.
    QTest::newRow("TOLEDO8217 status byte without bits 5 and 6")
        << "TOLEDO8217"
        << QByteArray("\x02"
                      "03.000\r\x02?\x01\r\x02?\x02\r\x02?\x04\r\x02?\x11\r\x02?\x13\r")
        << QStringList{"3", "motion 3", "overload OL", "overload UL", "motion 3", "overload OL"};
    // H has bit 3 and X bits 3 and 4, both NotAWeight, so outside zero capture wins over centre of
    // zero; P (bit 4) and p (bits 4 and 5) read as weight 0.
    QTest::newRow("TOLEDO8217 outside zero capture is no weight, centre of zero is 0")
        << "TOLEDO8217" << QByteArray("\x02?H\r\x02?X\r\x02?P\r\x02?p\r")
        << QStringList{"none ERR", "none ERR", "0", "0"};
    // Two characters after ? are not one status byte and give NotAWeight showing "?00".
    QTest::newRow("TOLEDO8217 more than one status byte is no weight")
        << "TOLEDO8217" << QByteArray("\x02?00\r") << QStringList{"none ?00"};
    // Bytes before STX are skipped, and a leading blank, an N after the number and a unit such as
    // LB are accepted.
    QTest::newRow("TOLEDO8217 net marker, unit, noise before STX")
        << "TOLEDO8217"
        << QByteArray("xx\x02 05.000N\r\x02"
                      "01.234LB\r")
        << QStringList{"5", "1.234"};
    // A weight without STX, a ? without a status byte and an empty frame give nothing.
    QTest::newRow("TOLEDO8217 bad frames")
        << "TOLEDO8217" << QByteArray("01.234\r\x02?\r\x02\r") << QStringList{};
    // A letter in the weight gives NotAWeight showing the text sent.
    QTest::newRow("TOLEDO8217 letters in the weight") << "TOLEDO8217"
                                                      << QByteArray("\x02"
                                                                    "1A.234\r")
                                                      << QStringList{"none 1A.234"};

    // SBI: sign, value, unit; no unit while unstable.
    QTest::newRow("SBI stable and unstable")
        << "SBI" << sbi('+', "1255.7", "g") + sbi('+', "1255.9", "")
        << QStringList{"1255.7", "motion 1255.9"};
    // The 22-character form: the six-character id precedes the 16-character line.
    QTest::newRow("SBI negative, 22 characters")
        << "sbi" << sbi('-', "0.25", "kg", "N     ") << QStringList{"-0.25"};
    QTest::newRow("SBI blank sign") << "SBI" << sbi(' ', "0.0", "kg") << QStringList{"0"};
    // H and L in the value are over and under.
    QTest::newRow("SBI over and under") << "SBI" << sbi(' ', "H", "") + sbi(' ', "L", "")
                                        << QStringList{"overload OL", "overload UL"};
    QTest::newRow("SBI dashes, status line")
        << "SBI" << sbi(' ', "--------", "") + sbi(' ', "Err", "", "Stat  ")
        << QStringList{"none --------", "none Err"};
    // ME215S "Output Format": a digit in position 2 (its example + 111.25507
    // mg); the ID codes of the 22-character form; LE/Cubis MSE special and
    // error outputs.
    QTest::newRow("SBI ME215S high-resolution value")
        << "SBI" << QByteArray("+111.25507 mg \r\n") << QStringList{"111.25507"};
    // Ids N and G# are weights; T1 and T2 give Tare readings showing the id.
    QTest::newRow("SBI ID codes: gross and net weigh, tare memories are tare values")
        << "SBI"
        << sbi('+', "123.56", "g", "N     ") + sbi('+', "150.00", "kg", "G#    ") +
               sbi('+', "12.50", "kg", "T1    ") + sbi('+', "2.00", "kg", "T2    ")
        << QStringList{"123.56", "150", "tare T1 12.5", "tare T2 2"};
    // Count and percent ids give NotAWeight showing the id and the value.
    QTest::newRow("SBI application lines are no weight")
        << "SBI" << sbi('+', "25", "pcs", "Qnt   ") + sbi('+', "98.5", "%", "Prc   ")
        << QStringList{"none Qnt 25", "none Prc 98.5"};
    QTest::newRow("SBI special outputs High and Low")
        << "SBI" << QByteArray("Stat        High    \r\nStat        Low     \r\n")
        << QStringList{"overload OL", "overload UL"};
    // Error lines are recognised wherever Err, ERR or APP.ERR appears and whatever their length,
    // and are shown trimmed.
    QTest::newRow("SBI error lines at any position")
        << "SBI" << QByteArray("Err 054    \r\nStat     ERR 054    \r\nAPP.ERR    \r\n  Err 02\r\n")
        << QStringList{"none Err 054", "none ERR 054", "none APP.ERR", "none Err 02"};
    // An eight-character line, a letter where the blank after the sign belongs and a digit in the
    // unit are all skipped.
    QTest::newRow("SBI wrong length, no blank after the sign, a digit in the unit")
        << "SBI" << QByteArray("+ 12.5 g\r\n+x  1255.7 g  \r\n") + sbi('+', "1255.7", "1g")
        << QStringList{};

    // RINSTRUM: STX, sign, weight, gross/net, motion, zero, range, ETX.
    QTest::newRow("RINSTRUM gross, net, motion")
        << "RINSTRUM" << rinstrum(' ', "123.4", "G  -") + rinstrum('-', "12.5", "NM 1")
        << QStringList{"123.4", "motion -12.5"};
    // Z in the zero place is centre of zero and still reads the weight; CR LF between frames is
    // skipped.
    QTest::newRow("RINSTRUM centre of zero, CR LF between frames")
        << "rinstrum" << rinstrum(' ', "0.0", "G Z-") + "\r\n" + rinstrum(' ', "5", "G  -")
        << QStringList{"0", "5"};
    // An empty weight with O, U or E in the first flag gives over, under, or NotAWeight with ERR.
    QTest::newRow("RINSTRUM over, under, error")
        << "RINSTRUM"
        << rinstrum(' ', "", "O  -") + rinstrum('-', "", "U  -") + rinstrum(' ', "", "E  -")
        << QStringList{"overload OL", "overload UL", "none ERR"};
    // C530 manual 8.2: the formats that add three characters of unit.
    QTest::newRow("RINSTRUM with units")
        << "RINSTRUM"
        << rinstrum(' ', "123.4", "G  -", " kg") + rinstrum('-', "1.25", "NM 1", "   ") +
               rinstrum(' ', "12.5", "G Z-", "  t")
        << QStringList{"123.4", "motion -1.25", "12.5"};
    QTest::newRow("RINSTRUM unit with a digit is noise")
        << "RINSTRUM" << rinstrum(' ', "123.4", "G  -", " k9") << QStringList{};
    // A blank weight with ordinary flags is NotAWeight showing "-".
    QTest::newRow("RINSTRUM blank weight")
        << "RINSTRUM" << rinstrum(' ', "", "G  -") << QStringList{"none -"};
    // SMA: LF, five flag characters, ten of weight, three of unit, CR.
    QTest::newRow("SMA stable, motion, net negative")
        << "SMA"
        << sma(" 1G  ", "12.345", "kg") + sma(" 1GM ", "12.350", "kg") + sma(" 1N  ", "-1.5", "lb")
        << QStringList{"12.345", "motion 12.35", "-1.5"};
    // Z as status is centre of zero and still reads the weight.
    QTest::newRow("SMA centre of zero, named in lower case")
        << "sma" << sma("Z1G  ", "0.000", "kg") << QStringList{"0"};
    QTest::newRow("SMA over, under, errors")
        << "SMA"
        << sma("O1G  ", "", "kg") + sma("U1G  ", "", "kg") + sma("E1G  ", "", "kg") +
               sma("I1G  ", "", "kg")
        << QStringList{"overload OL", "overload UL", "none ERR", "none ERR"};
    // SCP-0499 5.1 (and the PR 5220 manual's examples): n = T is the tare.
    QTest::newRow("SMA PR 5220 examples, and a tare answer")
        << "SMA"
        << sma(" 1G  ", "5.025", "lb") + sma(" 1N  ", "100000", "lb") + sma(" 1T  ", "1.500", "kg")
        << QStringList{"5.025", "100000", "tare T 1.5"};
    QTest::newRow("SMA dashes in the weight")
        << "SMA" << sma(" 1G  ", "----------", "kg") << QStringList{"none ----------"};
    // An unknown status, range or gross/net letter, a blank unit, and a frame whose weight has
    // seven columns instead of ten are all skipped.
    QTest::newRow("SMA bad status, range, gross/net, length, unit")
        << "SMA"
        << sma("X1G  ", "1.0", "kg") + sma(" 9G  ", "1.0", "kg") + sma(" 1Q  ", "1.0", "kg") +
               sma(" 1G  ", "1.0", "") + QByteArray("\n 1G      1.0kg\r")
        << QStringList{};

    // X in the gross/net place and S in the motion place are refused; a frame with only three
    // weight characters and an ETX with no STX before it give nothing.
    QTest::newRow("RINSTRUM bad flags, short frame, ETX alone")
        << "RINSTRUM"
        << rinstrum(' ', "1.0", "X  -") + rinstrum(' ', "1.0", "GS -") +
               QByteArray("\x02 1.0G  -\x03 1.0\x03")
        << QStringList{};
}

void IndicatorFrameTest::frames() {
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, readings);
    // decoderFor would hide a bad format behind the default one, so the name is checked first.
    QVERIFY(FrameFormat::parse(format).ok());
    FrameDecoder decoder = decoderFor(format);
    // The whole stream is fed in one call; readings come back in frame order.
    QCOMPARE(describeAll(decoder.feed(bytes)), readings);
}

// decimals counts the digits after the point as sent, so "0123.50" has 2 and a whole number 0. For
// TOLEDO it comes from status A, and the unit from status B (0x30 kg, 0x20 lb) unless status C
// names one.
void IndicatorFrameTest::unitsAndDecimals_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("decimals");
    QTest::newRow("A12E kg") << "" << QByteArray("ST  123.5kg\r\n") << "kg" << 1;
    QTest::newRow("A12E lb, whole") << "" << QByteArray("ST   1235lb\r\n") << "lb" << 0;
    QTest::newRow("A12E blank unit") << "" << QByteArray("ST  12.35  \r\n") << "" << 2;
    QTest::newRow("AND g") << "AND" << QByteArray("ST,GS,+0123.50 g\r\n") << "g" << 2;
    QTest::newRow("TOLEDO kg bit") << "TOLEDO" << toledo(0x23, 0x30, "000125") << "kg" << 1;
    QTest::newRow("TOLEDO lb") << "TOLEDO" << toledo(0x24, 0x20, "000125") << "lb" << 2;
    QTest::newRow("TOLEDO C grams over B's kg bit")
        << "TOLEDO" << toledoFrame(0x22, 0x30, 0x21, "012345") << "g" << 0;
    QTest::newRow("TOLEDO C tonnes")
        << "TOLEDO" << toledoFrame(0x25, 0x20, 0x22, "012345") << "t" << 3;
    QTest::newRow("TOLEDO C tons")
        << "TOLEDO" << toledoFrame(0x22, 0x20, 0x26, "000042") << "ton" << 0;
    QTest::newRow("TOLEDO C no unit")
        << "TOLEDO" << toledoFrame(0x22, 0x30, 0x27, "000042") << "" << 0;
    QTest::newRow("TOLEDO C ounces")
        << "TOLEDO" << toledoFrame(0x23, 0x20, 0x23, "000125") << "oz" << 1;
    QTest::newRow("A12E maker's frame") << "" << QByteArray("WG004.139kg3D\r\n") << "kg" << 3;
    QTest::newRow("AND decimal comma") << "AND" << QByteArray("ST,+0001,234 kg\r\n") << "kg" << 3;
    QTest::newRow("RINSTRUM with units")
        << "RINSTRUM" << rinstrum(' ', "12.50", "G  -", " kg") << "kg" << 2;
    QTest::newRow("SBI high resolution") << "SBI" << QByteArray("+111.25507 mg \r\n") << "mg" << 5;
    QTest::newRow("regex unit group") << "regex:^(?<weight>[-0-9.]+)\\s*(?<unit>[a-z]+)$"
                                      << QByteArray("12.500 t\r\n") << "t" << 3;
    QTest::newRow("SICS kg") << "SICS" << QByteArray("S S      12.345 kg\r\n") << "kg" << 3;
    QTest::newRow("SICS lb in motion")
        << "SICS" << QByteArray("S D       25.0 lb\r\n") << "lb" << 1;
    // A format without a unit field leaves unit empty.
    QTest::newRow("TOLEDO8217 names none") << "TOLEDO8217"
                                           << QByteArray("\x02"
                                                         "01.234\r")
                                           << "" << 3;
    QTest::newRow("SBI g") << "SBI" << sbi('+', "1255.70", "g") << "g" << 2;
    QTest::newRow("SBI three-letter unit") << "SBI" << sbi('+', "12", "ozt") << "ozt" << 0;
    QTest::newRow("SMA lb") << "SMA" << sma(" 1G  ", "25.50", "lb") << "lb" << 2;
    QTest::newRow("RINSTRUM names none") << "RINSTRUM" << rinstrum(' ', "12.50", "G  -") << "" << 2;
    QTest::newRow("regex without unit group")
        << "regex:^(?<weight>[-0-9.]+)" << QByteArray("12.5 lb\r\n") << "" << 1;
}

void IndicatorFrameTest::unitsAndDecimals() {
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    QFETCH(QString, unit);
    QFETCH(int, decimals);
    FrameDecoder decoder = decoderFor(format);
    const QList<IndicatorReading> readings = decoder.feed(frame);
    QCOMPARE(readings.size(), 1);
    QVERIFY(readings.first().hasWeight());
    QCOMPARE(readings.first().unit, unit);
    QCOMPARE(readings.first().decimals, decimals);
}

void IndicatorFrameTest::sentDigitsKept_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    // Nine significant digits, which single precision would change
    // (220.00906, 5000, 123456.781).
    QTest::newRow("SICS 220.00907 g")
        << "SICS" << QByteArray("S S   220.00907 g\r\n") << "220.00907";
    QTest::newRow("SICS 5000.0002")
        << "SICS" << QByteArray("S S   5000.0002 kg\r\n") << "5000.0002";
    QTest::newRow("SMA 123456.785") << "SMA" << sma(" 1G  ", "123456.785", "kg") << "123456.785";
    QTest::newRow("SMA negative") << "SMA" << sma(" 1N  ", "-99999.999", "kg") << "-99999.999";
    QTest::newRow("AND decimal comma")
        << "AND" << QByteArray("ST,GS,+123456,785kg\r\n") << "123456.785";
    QTest::newRow("SBI high resolution")
        << "SBI" << QByteArray("+111.25507 mg \r\n") << "111.25507";
    QTest::newRow("TOLEDO five decimals") << "TOLEDO" << toledo(0x27, 0x30, "987654") << "9.87654";
    QTest::newRow("regex") << "regex:^(?<weight>\\S+)$" << QByteArray("654321.987\r\n")
                           << "654321.987";
}

void IndicatorFrameTest::sentDigitsKept() {
    // The weight written with the decimals sent is the text sent, and the
    // label's plain number shows the same digits.
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    FrameDecoder decoder = decoderFor(format);
    const QList<IndicatorReading> readings = decoder.feed(frame);
    QCOMPARE(readings.size(), 1);
    QVERIFY(readings.first().hasWeight());
    // Formatting with the frame's own decimals must give back the sent text exactly; the label
    // number, formatted in the C locale that cleanup restored, must show the same digits.
    QCOMPARE(QString::number(readings.first().weight, 'f', readings.first().decimals), text);
    QCOMPARE(LocaleText::number(readings.first().weight), text);
}

void IndicatorFrameTest::divisionFromFrame_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<double>("division");
    // Status byte A: bits 0-2 the point or dummy zeros, bits 3-4 the increment
    // (WILDCAT Table 6-9, Defender 5000 Table 5-2).
    QTest::newRow("x1 at XXXX.XX") << toledo(0x2c, 0x30, "001235") << 0.01;
    QTest::newRow("x2 at XXXX.XX") << toledo(0x34, 0x30, "001236") << 0.02;
    QTest::newRow("x5 at XXXX.XX") << toledo(0x3c, 0x30, "001235") << 0.05;
    QTest::newRow("x5 at XXXXXX") << toledo(0x3a, 0x30, "001235") << 5.0;
    QTest::newRow("x2 with one dummy zero") << toledo(0x31, 0x30, "001236") << 20.0;
    QTest::newRow("x5 with two dummy zeros") << toledo(0x38, 0x30, "001235") << 500.0;
    // With both increment bits clear the multiplier is 1 as well, so 0x23 gives 0.1.
    QTest::newRow("no increment bits: x1") << toledo(0x23, 0x30, "001235") << 0.1;
}

void IndicatorFrameTest::divisionFromFrame() {
    QFETCH(QByteArray, frame);
    QFETCH(double, division);
    FrameDecoder decoder = decoderFor(QStringLiteral("TOLEDO"));
    const QList<IndicatorReading> readings = decoder.feed(frame);
    QCOMPARE(readings.size(), 1);
    const IndicatorReading& reading = readings.first();
    QCOMPARE(reading.division, division);
    // The judge takes the frame's division unless Division is set.
    StabilityJudge judge;
    // With no division set the judge returns the frame's; after setDivision(0.5) the set value
    // wins.
    QCOMPARE(judge.divisionFor(reading.decimals, reading.division), division);
    judge.setDivision(0.5);
    QCOMPARE(judge.divisionFor(reading.decimals, reading.division), 0.5);
}

void IndicatorFrameTest::anyChunkingGivesTheSameReadings_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("readings");
    QTest::newRow("A12E") << "A12E" << QByteArray("XYST  120.0kg\r\nST  123.5kg\r\nST  OL   kg\r\n")
                          << QStringList{"120", "123.5", "overload OL"};
    QTest::newRow("AND, CR LF split anywhere")
        << "AND" << QByteArray("ST,GS,+0012.50kg\r\nUS,GS,+0012.60kg\r\n")
        << QStringList{"12.5", "motion 12.6"};
    QTest::newRow("TOLEDO with checksums")
        << "TOLEDO"
        << toledo(0x23, 0x30, "000125", "000000", GoodChecksum) +
               toledo(0x23, 0x38, "000126", "000000", GoodChecksum)
        << QStringList{"12.5", "motion 12.6"};
    QTest::newRow("SICS") << "SICS" << QByteArray("S S     100.00 g\r\nS D     100.01 g\r\nS +\r\n")
                          << QStringList{"100", "motion 100.01", "overload OL"};
    QTest::newRow("TOLEDO8217") << "TOLEDO8217"
                                << QByteArray("\x02"
                                              "12.500\r\x02?1\r\x02?B\r")
                                << QStringList{"12.5", "motion 12.5", "overload OL"};
    QTest::newRow("SBI") << "SBI" << sbi('+', "1255.7", "g") + sbi('-', "1.5", "", "G     ")
                         << QStringList{"1255.7", "motion -1.5"};
    QTest::newRow("RINSTRUM") << "RINSTRUM"
                              << rinstrum(' ', "123.4", "G  -") + "\r\n" + rinstrum(' ', "", "O  -")
                              << QStringList{"123.4", "overload OL"};
    // The lengths 31 and 17 below are given because the bytes contain NULs.
    QTest::newRow("A12E maker's frames")
        << "" << QByteArray("WG004.139kg3D\r\n\0         OL23\r\n", 31)
        << QStringList{"4.139", "overload OL"};
    QTest::newRow("AND decimal comma, tare, idle bytes")
        << "AND" << QByteArray("\x13ST,G ,+01234,5kg\r\n\x11ST,TR,+0012.50kg\r\n")
        << QStringList{"1234.5", "tare TR 12.5"};
    // 0x11 and 0x13 equal XON and XOFF, but after ? inside a frame they must be read as status
    // bytes, not skipped.
    QTest::newRow("TOLEDO8217 status bytes that look idle")
        << "TOLEDO8217"
        << QByteArray("\x02"
                      "12.500\r\0\x02?\x11\r\x02?\x13\r",
                      17)
        << QStringList{"12.5", "motion 12.5", "overload OL"};
    // Two NULs between frames without checksums must be skipped wherever the chunks split them.
    QTest::newRow("TOLEDO with idle bytes, no checksum")
        << "TOLEDO"
        << toledo(0x23, 0x30, "000125") + QByteArray(2, '\0') + toledo(0x23, 0x30, "000126")
        << QStringList{"12.5", "12.6"};
}

void IndicatorFrameTest::anyChunkingGivesTheSameReadings() {
    // Reads of every size, as a line hands them over: the same frames, each
    // read the moment its end is in.
    QFETCH(QString, format);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, readings);
    // Each chunk size from 1 to 26 gets a fresh decoder, so bytes pending from one size cannot
    // leak into the next; size 1 splits the stream between every pair of bytes.
    for (int chunk = 1; chunk <= 26; ++chunk) {
        FrameDecoder decoder = decoderFor(format);
        QStringList got;
        // qMin trims the last chunk to the bytes left.
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            got << describeAll(decoder.feed(
                QByteArrayView(stream).sliced(at, qMin<qsizetype>(chunk, stream.size() - at))));
        // A failure shows the chunk size and the readings joined with '|'.
        QVERIFY2(
            got == readings,
            qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(got.join(QLatin1Char('|')))));
    }
}

void IndicatorFrameTest::noiseStaysBounded_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<QString>("reading");
    // Where a good frame starts with CR or CR LF, that line end closes the noise line in front of
    // it.
    QTest::newRow("A12E") << "A12E" << QByteArray("ST  077.7kg\r\n") << "77.7";
    QTest::newRow("AND") << "AND" << QByteArray("\r\nST,GS,+77.7kg\r\n") << "77.7";
    QTest::newRow("TOLEDO") << "TOLEDO" << toledo(0x23, 0x30, "000777") << "77.7";
    QTest::newRow("SICS") << "SICS" << QByteArray("\r\nS S      77.7 kg\r\n") << "77.7";
    QTest::newRow("TOLEDO8217") << "TOLEDO8217"
                                << QByteArray("\r\x02"
                                              "77.7\r")
                                << "77.7";
    QTest::newRow("SBI") << "SBI" << QByteArray("\r\n") + sbi('+', "77.7", "kg") << "77.7";
    QTest::newRow("RINSTRUM") << "RINSTRUM" << rinstrum(' ', "77.7", "G  -") << "77.7";
    QTest::newRow("SMA") << "SMA" << sma(" 1G  ", "77.7", "kg") << "77.7";
}

void IndicatorFrameTest::noiseStaysBounded() {
    // A line that never ends a frame must not grow the buffer, and the next
    // good frame is still read.
    QFETCH(QString, format);
    QFETCH(QByteArray, good);
    QFETCH(QString, reading);
    FrameDecoder decoder = decoderFor(format);
    // 1000 feeds of 13 copies of one letter, cycling A to Z: 13000 bytes with no CR, LF, STX or
    // ETX, none of which may give a reading.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(decoder.feed(QByteArray(13, char('A' + i % 26))).isEmpty());
    // However long the noise runs, the bytes held back stay within MaxPending.
    QVERIFY(decoder.pendingSize() <= FrameDecoder::MaxPending);
    QCOMPARE(describeAll(decoder.feed(good)), QStringList{reading});
}

void IndicatorFrameTest::formatNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("nameOrError");
    // An empty text selects A12E; names are trimmed and upper-cased, while a regex text keeps its
    // pattern as given.
    QTest::newRow("absent") << "" << true << "A12E";
    QTest::newRow("blanks and case") << " toledo " << true << "TOLEDO";
    QTest::newRow("AND") << "AND" << true << "AND";
    QTest::newRow("regex") << "regex:W:(?<weight>.*)" << true << "regex:W:(?<weight>.*)";
    QTest::newRow("SICS") << "Sics" << true << "SICS";
    QTest::newRow("TOLEDO8217") << " toledo8217" << true << "TOLEDO8217";
    QTest::newRow("SBI") << "sbi" << true << "SBI";
    QTest::newRow("RINSTRUM") << "Rinstrum " << true << "RINSTRUM";
    QTest::newRow("SMA") << "sma" << true << "SMA";
    // Unknown names are refused with a text that lists the accepted names; "TOLEDO 8217" fails
    // because of its inner blank.
    QTest::newRow("unknown") << "SARTORIUS" << false << "tidak dikenal";
    QTest::newRow("unknown names the choices") << "TOLEDO 8217" << false << "TOLEDO8217, SBI";
    // A regex must name a weight group and must compile; each refusal's text holds the given
    // fragment.
    QTest::newRow("pattern without weight group") << "regex:W:(\\d+)" << false << "(?<weight>";
    QTest::newRow("pattern that does not compile")
        << "regex:W:(?<weight>[0-9" << false << "tidak dapat dipakai";
}

void IndicatorFrameTest::formatNames() {
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QFETCH(QString, nameOrError);
    const Result<FrameFormat> format = FrameFormat::parse(text);
    QCOMPARE(format.ok(), usable);
    if (usable)
        QCOMPARE(format->name(), nameOrError);
    else
        QVERIFY2(format.error().text.contains(nameOrError), qPrintable(format.error().text));
}

void IndicatorFrameTest::captionIgnoresRegionalPoint_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("caption");
    // The caption follows the regional decimal mark but adds no group separator, even for de_DE,
    // whose group separator is '.'.
    QTest::newRow("point") << "en_US"
                           << "1234.5";
    QTest::newRow("comma") << "id_ID"
                           << "1234,5";
    QTest::newRow("comma with '.' grouping") << "de_DE"
                                             << "1234,5";
}

void IndicatorFrameTest::captionIgnoresRegionalPoint() {
    // "." in a frame is the decimal point whatever the regional settings say.
    QFETCH(QString, locale);
    QFETCH(QString, caption);
    QLocale::setDefault(QLocale(locale));
    FrameDecoder decoder;
    const QList<IndicatorReading> readings = decoder.feed("ST 1234.5kg\r\n");
    QCOMPARE(readings.size(), 1);
    // LocaleText::number uses the default locale set above, while the frame's "." was read as the
    // point in every row.
    QCOMPARE(LocaleText::number(readings.first().weight), caption);
}

QTEST_GUILESS_MAIN(IndicatorFrameTest)
#include "tst_indicatorframe.moc"
