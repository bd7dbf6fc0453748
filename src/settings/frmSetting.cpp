#include "frmSetting.h"
#include "Fonts.h"

#include "AppSettings.h"
#include "IniFile.h"
#include "LocaleText.h"
#include "MessageBox.h"
#include "Twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <algorithm>

namespace {

// Dialog size in twips.
constexpr int DialogWidth = 4230;
constexpr int DialogHeight = 4425;

// ReadINI hands back at most this many characters of a value.
constexpr int MaxStoredText = 254;

// What the operator may type into the boxes.
constexpr int CommPortLength = 2;
constexpr int TextLength = 8;

// Shows a stored value whole, also one longer than the box lets the operator
// type (a port above 99, an operator name of ten letters written by hand):
// cutting it to the limit would store the cut value at the next save.
void showText(QLineEdit* box, int limit, const QString& text) {
    box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

// The number at the start of a typed text, written as its shortest decimal
// text with "." as decimal point (the way the file is read back): 05 gives 5,
// an empty text or one without a leading number gives 0.
QString numberText(const QString& typed) {
    const double value = LocaleText::leadingNumber(typed) + 0.0; // -0 becomes 0
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A text the settings file can hold on one line of its section: no line
// breaks or other control characters, and no "[" (which the writer takes for
// the start of the next section).
bool storableText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('['))
            return false;
    }
    return true;
}

QString tickedText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// The radio pair's value: the checked index, or the stored value when the
// operator has picked neither (the stored value had no button of its own).
QString choiceText(const QButtonGroup* group, qint64 stored) {
    const int checked = group->checkedId();
    if (checked == 0)
        return QStringLiteral("0");
    if (checked == 1)
        return QStringLiteral("1");
    return QString::number(stored);
}

void selectChoice(QButtonGroup* group, qint64 value) {
    // A value without a button of its own selects none.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == value);
    group->setExclusive(true);
}

} // namespace

frmSetting::frmSetting(QWidget* parent)
    : ChildWindow(parent, "frmSetting", QStringLiteral("Setting"), DialogWidth, DialogHeight) {
    CreateControls();
}

void frmSetting::CreateControls() {
    frameSetting = PlaceControl(new QGroupBox(QStringLiteral("Setting"), this), "frameSetting", 120,
                                120, 3975, 3735);
    QWidget* frame = frameSetting;
    Label1 = PlaceControl(new QLabel(QStringLiteral("Sumber Berat : "), frame), "Label1", 240, 440,
                          1215, 255);
    frameWeighSource = PlaceControl(new QWidget(frame), "frameWeighSource", 1440, 360, 2295, 375);
    optWeightsource[0] =
        PlaceControl(new QRadioButton(QStringLiteral("Keyboard"), frameWeighSource),
                     "optWeightsource0", 0, 0, 1095, 375);
    optWeightsource[1] =
        PlaceControl(new QRadioButton(QStringLiteral("Indikator"), frameWeighSource),
                     "optWeightsource1", 1200, 0, 975, 375);

    GroupBox1 = PlaceControl(new QGroupBox(QStringLiteral("Settingan Komunikasi Indikator"), frame),
                             "GroupBox1", 240, 840, 3495, 1455);
    Label2 = PlaceControl(new QLabel(QStringLiteral("Comm Port : "), GroupBox1), "Label2", 240, 375,
                          975, 255);
    txtCommPort = PlaceControl(new QLineEdit(GroupBox1), "txtCommPort", 1200, 360, 495, 255);
    txtCommPort->setMaxLength(CommPortLength);
    // Only typed digits reach the port box: no pasting through a menu or by dragging.
    txtCommPort->setContextMenuPolicy(Qt::NoContextMenu);
    txtCommPort->setAcceptDrops(false);
    txtCommPort->installEventFilter(this);
    Label3 = PlaceControl(new QLabel(QStringLiteral("Setting (BR,P,DB,SE) : "), GroupBox1),
                          "Label3", 240, 720, 1695, 255);
    txtSetting = PlaceControl(new QLineEdit(GroupBox1), "txtSetting", 2040, 720, 1335, 255);
    chkCommMode = PlaceControl(new QCheckBox(QStringLiteral("Mode komukasi Continous"), GroupBox1),
                               "chkCommMode", 240, 1080, 3015, 255);

    chkPrintAfterSave =
        PlaceControl(new QCheckBox(QStringLiteral("Cetak tiket setalah transaksi"), frame),
                     "chkPrintAfterSave", 240, 2400, 3015, 255);
    Label5 = PlaceControl(new QLabel(QStringLiteral("Cetak ke : "), frame), "Label5", 240, 2700,
                          855, 255);
    GroupBox2 = PlaceControl(new QWidget(frame), "GroupBox2", 1320, 2640, 2295, 375);
    optPrintTo[0] = PlaceControl(new QRadioButton(QStringLiteral("Printer"), GroupBox2),
                                 "optPrintTo0", 0, 0, 1095, 375);
    optPrintTo[1] = PlaceControl(new QRadioButton(QStringLiteral("Layar"), GroupBox2),
                                 "optPrintTo1", 1200, 0, 975, 375);
    Label4 = PlaceControl(new QLabel(QStringLiteral("Operator : "), frame), "Label4", 240, 3015,
                          855, 255);
    txtOperator = PlaceControl(new QLineEdit(frame), "txtOperator", 1080, 3000, 2535, 255);
    txtOperator->setMaxLength(TextLength);
    Label6 = PlaceControl(new QLabel(QStringLiteral("Jumlah Desimal : "), frame), "Label6", 240,
                          3360, 1455, 255);
    txtDecDigit = PlaceControl(new QLineEdit(frame), "txtDecDigit", 1440, 3360, 375, 255);
    txtDecDigit->setMaxLength(TextLength);
    Label7 = PlaceControl(new QLabel(QStringLiteral("Satuan : "), frame), "Label7", 2040, 3360, 735,
                          255);
    txtSatuan = PlaceControl(new QLineEdit(frame), "txtSatuan", 2760, 3360, 855, 255);
    txtSatuan->setMaxLength(TextLength);

    cmdSave = PlaceControl(new QPushButton(QStringLiteral("&Simpan"), this), "cmdSave", 720, 3960,
                           1215, 375);
    cmdClose = PlaceControl(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 2160, 3960,
                            1215, 375);

    // Each radio pair is its own group, so a choice in one leaves the other alone.
    m_weighSourceGroup = new QButtonGroup(this);
    m_weighSourceGroup->addButton(optWeightsource[0], 0);
    m_weighSourceGroup->addButton(optWeightsource[1], 1);
    m_printToGroup = new QButtonGroup(this);
    m_printToGroup->addButton(optPrintTo[0], 0);
    m_printToGroup->addButton(optPrintTo[1], 1);

    QWidget* order[] = {optWeightsource[0],
                        optWeightsource[1],
                        txtCommPort,
                        txtSetting,
                        chkCommMode,
                        chkPrintAfterSave,
                        optPrintTo[0],
                        optPrintTo[1],
                        txtOperator,
                        txtDecDigit,
                        txtSatuan,
                        cmdSave,
                        cmdClose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &frmSetting::cmdClose_Click);
}

void frmSetting::showEvent(QShowEvent* event) {
    // Every showing starts from the settings as they are now.
    if (!event->spontaneous())
        FillSettings();
    QDialog::showEvent(event);
}

void frmSetting::FillSettings() {
    selectChoice(m_weighSourceGroup, AppSettings.WeighSource);
    showText(txtCommPort, CommPortLength, QString::number(AppSettings.CommPort));
    txtSetting->setText(AppSettings.Setting);
    chkCommMode->setChecked(AppSettings.CommMode);
    // Any value but 0 prints the ticket, so any value but 0 shows as ticked.
    chkPrintAfterSave->setChecked(AppSettings.PrintTicketWhenSaved != 0);
    showText(txtOperator, TextLength, AppSettings.Operator);
    selectChoice(m_printToGroup, AppSettings.PrintTo);
    showText(txtDecDigit, TextLength, QString::number(AppSettings.DecDigit));
    showText(txtSatuan, TextLength, AppSettings.Satuan);
}

bool frmSetting::txtCommPort_KeyPress(const QKeyEvent* event) {
    switch (event->key()) {
    // Keys that type nothing into the box (focus moves, the dialog's own keys)
    // are not the filter's business.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return false;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty())
        return false; // arrows, Home, End and the like
    if (text.size() == 1) {
        const QChar c = text.at(0);
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.unicode() == 8)
            return false;
    }
    return true;
}

bool frmSetting::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtCommPort && event->type() == QEvent::KeyPress)
        return txtCommPort_KeyPress(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool frmSetting::cmdSave_Click() {
    const QString title = QStringLiteral("Setting");
    struct Entry {
        const char* key;
        QString value;
    };
    const Entry entries[] = {
        {"CommMode", tickedText(chkCommMode)},
        {"CommPort", numberText(txtCommPort->text())},
        {"Operator", txtOperator->text().trimmed()},
        {"PrintTicketWhenSaved", tickedText(chkPrintAfterSave)},
        {"Setting", txtSetting->text().trimmed()},
        {"WeighSource", choiceText(m_weighSourceGroup, AppSettings.WeighSource)},
        {"PrintTo", choiceText(m_printToGroup, AppSettings.PrintTo)},
        {"Satuan", txtSatuan->text().trimmed()},
        {"DecDigit", numberText(txtDecDigit->text())},
    };

    // Nothing is written unless every value can be loaded again at the next start.
    auto refuse = [&](const QString& message) {
        MessageBox::show(this, message, title, MessageBox::Icon::Exclamation);
        return false;
    };
    quint8 byte = 0;
    if (!settingsByte(entries[1].value, &byte))
        return refuse(QStringLiteral("Comm Port harus berupa angka 0 sampai 255. "
                                     "Perbaiki isian Comm Port lalu tekan Simpan lagi."));
    if (!settingsByte(entries[8].value, &byte))
        return refuse(QStringLiteral("Jumlah Desimal harus berupa angka 0 sampai 255. "
                                     "Perbaiki isian Jumlah Desimal lalu tekan Simpan lagi."));
    const std::pair<const QString*, QString> texts[] = {
        {&entries[4].value, QStringLiteral("Setting (BR,P,DB,SE)")},
        {&entries[2].value, QStringLiteral("Operator")},
        {&entries[7].value, QStringLiteral("Satuan")},
    };
    for (const auto& [value, field] : texts) {
        if (!storableText(*value))
            return refuse(QStringLiteral("Isian %1 tidak boleh berisi tanda \"[\" atau karakter "
                                         "kontrol. Perbaiki isian %1 lalu tekan Simpan lagi.")
                              .arg(field));
        if (value->size() > MaxStoredText)
            return refuse(QStringLiteral("Isian %1 terlalu panjang (paling banyak %2 karakter). "
                                         "Perbaiki isian %1 lalu tekan Simpan lagi.")
                              .arg(field)
                              .arg(MaxStoredText));
    }

    // The nine keys replace the file in one step, so a crash or power cut in
    // the middle never leaves some of them new and some old.
    QList<QPair<QString, QString>> keys;
    for (const Entry& entry : entries)
        keys.append({QString::fromLatin1(entry.key), entry.value});
    QString error;
    const bool written = WriteINIKeys(SettingSection, keys, AppSettings.SettingsFile, &error);
    QCoreApplication::processEvents();
    // Reload in any case, so AppSettings holds what the file holds.
    const QStringList problems = LoadSettings();
    if (!written) {
        MessageBox::show(this,
                         QStringLiteral("Setting tidak dapat disimpan ke %1: %2. Pastikan folder "
                                        "program dapat ditulisi dan file tidak sedang dikunci "
                                        "program lain, lalu tekan Simpan lagi.")
                             .arg(AppSettings.SettingsFile, error),
                         title, MessageBox::Icon::Critical);
        return false;
    }
    if (!problems.isEmpty()) {
        MessageBox::show(this, problems.join(QLatin1Char('\n')), title,
                         MessageBox::Icon::Exclamation);
        return false;
    }
    return true;
}

// "&Tutup", the close box and Esc all drop unsaved changes, and the owner
// hears of it the same way, so the next opening starts afresh.
void frmSetting::cmdClose_Click() {
    close();
}
