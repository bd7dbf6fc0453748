#include "shell/frmSetting.h"
#include "widgets/Fonts.h"

#include "db/DataSource.h"
#include "settings/AppSettings.h"
#include "weighing/SettingsRecord.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>

#include <algorithm>

namespace {

// Dialog size in twips.
constexpr int DialogWidth = 4230;
constexpr int DialogHeight = 4425;

// What the operator may type into the boxes, kept in each box's property.
constexpr int CommPortLength = 2;
constexpr int TextLength = 8;
constexpr const char* TypedLimit = "typedLimit";

void limitTyping(QLineEdit* box, int limit) {
    box->setProperty(TypedLimit, limit);
    box->setMaxLength(limit);
}

// Shows a stored value whole, also one longer than the box lets the operator
// type (a port above 99, an operator name of ten letters written by hand):
// cutting it to the limit would store the cut value at the next save.
void showText(QLineEdit* box, const QString& text) {
    const int limit = box->property(TypedLimit).toInt();
    if (limit > 0)
        box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

QString tickedText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// The radio pair's value: the checked index, or the stored value when the
// operator has picked neither (the stored value had no button of its own).
// Each button's id is the value it stands for.
QString choiceText(const QButtonGroup* group, qint64 stored) {
    const int checked = group->checkedId();
    return QString::number(checked >= 0 ? checked : stored);
}

void selectChoice(QButtonGroup* group, qint64 value) {
    // A value without a button of its own selects none.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == value);
    group->setExclusive(true);
}

} // namespace

frmSetting::frmSetting(Settings* settings, QWidget* parent, const StationDatabase& database)
    : ChildWindow(parent, "frmSetting", QStringLiteral("Setting"), DialogWidth, DialogHeight),
      m_settings(settings), m_database(database),
      m_editor(
          settings,
          // A station whose database was never registered has no ledger.
          !database.isValid()
              ? SettingsEditor::RecordChange()
              : [database](const AppSettingsRecord& before, const AppSettingsRecord& after) {
                    return RecordSettingsChange(database, before, after, after.Operator,
                                                SettingsChangeSource::Dialog);
                }) {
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
    limitTyping(txtCommPort, CommPortLength);
    // Only digits reach the port box: typed keys go through the key filter,
    // and whatever arrives another way (a paste by Shift+Insert or the middle
    // button, a drop, an input method) through the validator, which refuses
    // any text but digits.
    txtCommPort->setContextMenuPolicy(Qt::NoContextMenu);
    txtCommPort->setAcceptDrops(false);
    txtCommPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtCommPort));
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
    limitTyping(txtOperator, TextLength);
    Label6 = PlaceControl(new QLabel(QStringLiteral("Jumlah Desimal : "), frame), "Label6", 240,
                          3360, 1455, 255);
    txtDecDigit = PlaceControl(new QLineEdit(frame), "txtDecDigit", 1440, 3360, 375, 255);
    limitTyping(txtDecDigit, TextLength);
    Label7 = PlaceControl(new QLabel(QStringLiteral("Satuan : "), frame), "Label7", 2040, 3360, 735,
                          255);
    txtSatuan = PlaceControl(new QLineEdit(frame), "txtSatuan", 2760, 3360, 855, 255);
    limitTyping(txtSatuan, TextLength);

    cmdSave = PlaceControl(new QPushButton(QStringLiteral("&Simpan"), this), "cmdSave", 720, 3960,
                           1215, 375);
    cmdClose = PlaceControl(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 2160, 3960,
                            1215, 375);

    // Each radio pair is its own group, so a choice in one leaves the other alone.
    m_weighSourceGroup = new QButtonGroup(this);
    m_weighSourceGroup->setObjectName(QStringLiteral("optWeightsource"));
    m_weighSourceGroup->addButton(optWeightsource[0], int(WeighSourceCode::Keyboard));
    m_weighSourceGroup->addButton(optWeightsource[1], int(WeighSourceCode::Indicator));
    m_printToGroup = new QButtonGroup(this);
    m_printToGroup->setObjectName(QStringLiteral("optPrintTo"));
    m_printToGroup->addButton(optPrintTo[0], int(PrintToCode::Printer));
    m_printToGroup->addButton(optPrintTo[1], int(PrintToCode::Screen));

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
    showRecordedChanges();
    // Every showing starts from the settings as the file holds them now.
    if (!event->spontaneous()) {
        m_settings->reloadIfChanged();
        FillSettings();
    }
    QDialog::showEvent(event);
}

void frmSetting::FillSettings() {
    const AppSettingsRecord& record = m_settings->record();
    for (const SettingKey& key : SettingKeys)
        FillKey(key, record);
    TakeBaseline();
}

void frmSetting::FillKey(const SettingKey& key, const AppSettingsRecord& record) {
    const QString name = QString::fromLatin1(key.controlName);
    switch (key.control) {
    case SettingControl::CheckBox:
        // Any value but 0 counts as on, so any value but 0 shows as ticked.
        findChild<QCheckBox*>(name)->setChecked(settingNumber(record, key) != 0);
        break;
    case SettingControl::NumberBox:
    case SettingControl::TextBox:
        showText(findChild<QLineEdit*>(name), settingText(record, key));
        break;
    case SettingControl::RadioPair:
        selectChoice(findChild<QButtonGroup*>(name), settingNumber(record, key));
        break;
    case SettingControl::None:
        break;
    }
}

QString frmSetting::ControlValue(const SettingKey& key, qint64 stored) const {
    const QString name = QString::fromLatin1(key.controlName);
    switch (key.control) {
    case SettingControl::CheckBox:
        return tickedText(findChild<QCheckBox*>(name));
    case SettingControl::NumberBox:
        return SettingsEditor::numberText(findChild<QLineEdit*>(name)->text());
    case SettingControl::TextBox:
        return findChild<QLineEdit*>(name)->text().trimmed();
    case SettingControl::RadioPair:
        return choiceText(findChild<QButtonGroup*>(name), stored);
    case SettingControl::None:
        break;
    }
    return QString();
}

void frmSetting::TakeBaseline() {
    const AppSettingsRecord& record = m_settings->record();
    QHash<QString, QString> shown;
    for (const SettingKey& key : SettingKeys) {
        if (key.control != SettingControl::None)
            shown.insert(QString::fromLatin1(key.name),
                         ControlValue(key, settingNumber(record, key)));
    }
    m_editor.setBaseline(shown);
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
    // A radio pair with neither button picked keeps the value it showed.
    const SettingsEditor::SaveOutcome outcome = m_editor.save([this](const SettingKey& key) {
        return ControlValue(key, m_editor.shownValue(QString::fromLatin1(key.name)).toLongLong());
    });
    // The keys kept from the file show their value from now on, and the next
    // save measures changes against what the file and the controls hold now.
    for (const SettingKey* key : outcome.keptFromFile)
        FillKey(*key, m_settings->record());
    if (outcome.written)
        TakeBaseline();
    if (outcome.written)
        showRecordedChanges();
    for (const SettingsEditor::Notice& notice : outcome.notices)
        MessageBox::show(this, notice.text, QStringLiteral("Setting"),
                         notice.severity == SettingsEditor::Severity::Critical
                             ? MessageBox::Icon::Critical
                             : MessageBox::Icon::Exclamation);
    return outcome.saved;
}

void frmSetting::showRecordedChanges() {
    // Told on the save button, so the dialog keeps its size and layout.
    const Connection connection = m_database.OpenConnection();
    const Result<int> count = connection.isOpen() ? CountSettingsChanges(connection.database())
                                                  : Result<int>(connection.failure());
    cmdSave->setToolTip(
        count ? QStringLiteral("Perubahan setting tercatat di buku besar: %1").arg(*count)
              : QString());
}

// "&Tutup", the close box and Esc all drop unsaved changes, and the owner
// hears of it the same way, so the next opening starts afresh.
void frmSetting::cmdClose_Click() {
    close();
}
