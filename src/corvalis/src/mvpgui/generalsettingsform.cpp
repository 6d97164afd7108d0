/*
 * Builds the General Settings page by hand and serves as its view. Setters push values into the
 * widgets, getters read them back, and two clicks reach the outside through m_viewSignals. setupUi
 * must run before retranslateUi, because retranslateUi writes into the widgets that setupUi
 * creates. retranslateUi runs again on every language change. The version and last-check strings
 * are kept in members so that each retranslation can rebuild their labels from them.
 */
#include "mvpgui/generalsettingsform.h"

#include "gui/placewidget.h"
#include "util/graphics/graphics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace MvpGui {

using Gui::placeLine;
using Gui::placeWidget;
using MvpCore::GeneralSettingsModel;

namespace {

// Where the version line sits once the last check is shown under it.
constexpr int VersionLabelTop = 23;

} // namespace

GeneralSettingsForm::GeneralSettingsForm(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    retranslateUi();
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/generalsettingsform.qss"), this);
}

GeneralSettingsForm::~GeneralSettingsForm() = default;

void GeneralSettingsForm::setupUi()
{
    setObjectName(QStringLiteral("GeneralSettingsForm"));
    resize(823, 435);

    // The two cards lie under the start-up and the notification choices.
    placeWidget<QWidget>(this, "corner", QRect(32, 230, 376, 180));
    placeWidget<QWidget>(this, "corner2", QRect(424, 230, 376, 180));

    m_checkUpdatesButton =
        placeWidget<QPushButton>(this, "checkUpdatesButton", QRect(640, 22, 160, 34));
    placeWidget<QWidget>(this, "infoGlyph", QRect(32, 20, 32, 32));
    m_currentVersionLabel =
        placeWidget<QLabel>(this, "currentVersionLabel", QRect(80, 26, 520, 20));
    m_lastUpdateLabel = placeWidget<QLabel>(this, "lastUpdateLabel", QRect(80, 43, 520, 18));
    // The date goes in as plain text, so showLastUpdate can insert it without escaping.
    m_lastUpdateLabel->setTextFormat(Qt::PlainText);
    m_autoUpdateCaptionLabel =
        placeWidget<QLabel>(this, "autoUpdateCaptionLabel", QRect(32, 92, 300, 22));
    m_autoUpdateRadioButton =
        placeWidget<QRadioButton>(this, "autoUpdateRadioButton", QRect(40, 122, 360, 24));
    m_askUpdateRadioButton =
        placeWidget<QRadioButton>(this, "askUpdateRadioButton", QRect(40, 150, 360, 24));
    m_disableUpdateRadioButton =
        placeWidget<QRadioButton>(this, "disableUpdateRadioButton", QRect(40, 178, 360, 24));
    placeLine(this, "line", QFrame::HLine, QRect(32, 76, 768, 3));
    placeLine(this, "line_2", QFrame::HLine, QRect(32, 214, 768, 3));
    // The designer layout keeps a third separator between the cards; the cards part them.
    placeLine(this, "line_3", QFrame::VLine, QRect(415, 240, 3, 160))->hide();
    m_enableStartupRadioButton =
        placeWidget<QRadioButton>(this, "enableStartupRadioButton", QRect(56, 274, 200, 24));
    m_disableStartupRadioButton =
        placeWidget<QRadioButton>(this, "disableStartupRadioButton", QRect(56, 302, 200, 24));
    m_silentStartCheckBox =
        placeWidget<QCheckBox>(this, "silentStartCheckBox", QRect(56, 338, 340, 24));
    m_startupCaptionLabel =
        placeWidget<QLabel>(this, "startupCaptionLabel", QRect(48, 244, 340, 22));
    m_trayCaptionLabel = placeWidget<QLabel>(this, "trayCaptionLabel", QRect(440, 244, 340, 22));
    m_enableNotificationsRadioButton =
        placeWidget<QRadioButton>(this, "enableNotificationsRadioButton", QRect(448, 274, 200, 24));
    m_disableNotificationsRadioButton =
        placeWidget<QRadioButton>(this, "disableNotificationsRadioButton", QRect(448, 302, 200, 24));
    m_showErrorsCheckBox =
        placeWidget<QCheckBox>(this, "showErrorsCheckBox", QRect(448, 338, 340, 24));
    // Beside the update choices: the desktop's default program for torrents.
    m_handlerCaptionLabel =
        placeWidget<QLabel>(this, "handlerCaptionLabel", QRect(440, 92, 360, 22));
    m_defaultHandlerCheckBox =
        placeWidget<QCheckBox>(this, "defaultHandlerCheckBox", QRect(448, 122, 352, 24));
    m_handlerNoteLabel = placeWidget<QLabel>(this, "handlerNoteLabel", QRect(472, 148, 328, 18));
    m_handlerProblemLabel =
        placeWidget<QLabel>(this, "handlerProblemLabel", QRect(472, 170, 328, 40));
    m_handlerProblemLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_handlerProblemLabel->setWordWrap(true);
    // What the desktop's tool said may hold anything.
    m_handlerProblemLabel->setTextFormat(Qt::PlainText);
    m_handlerProblemLabel->hide();

    // Each caption gets <b> markup from retranslateUi; with rich text the label renders the markup
    // instead of showing the tags.
    for (QLabel* caption : {m_autoUpdateCaptionLabel, m_startupCaptionLabel, m_trayCaptionLabel,
                            m_handlerCaptionLabel})
        caption->setTextFormat(Qt::RichText);
    // The version line is rich text as well, which is why showVersion escapes the version string
    // before inserting it.
    m_currentVersionLabel->setTextFormat(Qt::RichText);

    // Each update radio's id is its UpdateMode value. This lets updateMode cast checkedId straight
    // back to the enum, and lets setUpdateMode find the button by mode.
    m_updateButtons = new QButtonGroup(this);
    m_updateButtons->setObjectName(QStringLiteral("updateButtonGroup"));
    m_updateButtons->addButton(m_autoUpdateRadioButton, GeneralSettingsModel::AutoUpdate);
    m_updateButtons->addButton(m_askUpdateRadioButton, GeneralSettingsModel::AskUpdate);
    m_updateButtons->addButton(m_disableUpdateRadioButton, GeneralSettingsModel::DisableUpdate);
    // All seven radios share this widget as parent. Without separate groups, auto-exclusivity
    // would allow only one of them to be checked at a time; each group keeps just its own buttons
    // exclusive.
    auto* startupButtons = new QButtonGroup(this);
    startupButtons->setObjectName(QStringLiteral("startupButtonGroup"));
    startupButtons->addButton(m_enableStartupRadioButton);
    startupButtons->addButton(m_disableStartupRadioButton);
    auto* notificationButtons = new QButtonGroup(this);
    notificationButtons->setObjectName(QStringLiteral("notificationButtonGroup"));
    notificationButtons->addButton(m_enableNotificationsRadioButton);
    notificationButtons->addButton(m_disableNotificationsRadioButton);

    // The designer form's connections: a sub-choice is open only while its choice is on.
    connect(m_enableStartupRadioButton, &QRadioButton::toggled, m_silentStartCheckBox,
            &QCheckBox::setEnabled);
    connect(m_enableNotificationsRadioButton, &QRadioButton::toggled, m_showErrorsCheckBox,
            &QCheckBox::setEnabled);

    // The designer form's first state.
    m_autoUpdateRadioButton->setChecked(true);
    m_enableStartupRadioButton->setChecked(true);
    m_silentStartCheckBox->setChecked(true);
    m_disableNotificationsRadioButton->setChecked(true);
    // Checking the disable radio emits nothing from the enable radio, which was never checked, so
    // the toggled connection above does not run and the sub-choice has to be shut off here. The
    // start-up side needs nothing extra, because its toggled(true) already enables the box.
    m_showErrorsCheckBox->setEnabled(false);

    connect(m_checkUpdatesButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::GeneralSettingsViewSignals::updateActionTriggered);
    // Only the user's clicks: the presenter's own setting of the box announces nothing.
    connect(m_defaultHandlerCheckBox, &QCheckBox::clicked, &m_viewSignals,
            &MvpCore::GeneralSettingsViewSignals::defaultTorrentHandlerToggled);
}

void GeneralSettingsForm::retranslateUi()
{
    setWindowTitle(tr("General Settings"));
    m_checkUpdatesButton->setText(tr("Check for updates"));
    m_autoUpdateCaptionLabel->setText(tr("<b>Update Settings</b>"));
    m_autoUpdateRadioButton->setText(tr("Automatic (Recommended)"));
    m_askUpdateRadioButton->setText(tr("Ask for update"));
    m_disableUpdateRadioButton->setText(tr("Disable updates (Not recommended)"));
    m_enableStartupRadioButton->setText(tr("Enable"));
    m_disableStartupRadioButton->setText(tr("Disable"));
    m_silentStartCheckBox->setText(tr("Launch in silent mode (No splash screen)"));
    m_startupCaptionLabel->setText(tr("<b>Launch at Startup</b>"));
    m_trayCaptionLabel->setText(tr("<b>Tray Notifications</b>"));
    m_enableNotificationsRadioButton->setText(tr("Enable"));
    m_disableNotificationsRadioButton->setText(tr("Disable"));
    m_showErrorsCheckBox->setText(tr("Show connection error messages"));
    m_handlerCaptionLabel->setText(tr("<b>Torrent Files and Magnet Links</b>"));
    m_defaultHandlerCheckBox->setText(tr("Open magnet links and torrent files with Corvalis"));
    m_handlerNoteLabel->setText(tr("Your browser and file manager then hand them to Corvalis."));
    m_defaultHandlerCheckBox->setToolTip(
        tr("Turned off again, the programs that opened them before open them again."));
    // Before setAppVersion the version is null and showVersion leaves the label alone. The
    // last-check label is rewritten only after setLastUpdate has been called, so an unset date
    // stays blank while a set but empty one reads as not known.
    showVersion();
    if (m_lastUpdateSet)
        showLastUpdate();
}

void GeneralSettingsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    // The event is still passed on to QWidget so its own handling runs after the retranslation.
    QWidget::changeEvent(event);
}

void GeneralSettingsForm::setAppVersion(const QString& version)
{
    m_version = version;
    showVersion();
}

void GeneralSettingsForm::showVersion()
{
    // Null means the version was never set; an empty but set version still writes the label, with
    // nothing between the bold tags.
    if (m_version.isNull())
        return;
    m_currentVersionLabel->setText(
        tr("Current version of Corvalis is <b>%1</b>").arg(m_version.toHtmlEscaped()));
}

void GeneralSettingsForm::setLastUpdate(const QString& date)
{
    m_lastUpdate = date;
    m_lastUpdateSet = true;
    showLastUpdate();
    // The version label starts at y 26 in setupUi. Lifting it to 23 leaves room for the last-check
    // line beneath, which sits at y 43 and is 18 high. Repeated calls move it to the same spot.
    m_currentVersionLabel->move(m_currentVersionLabel->x(), VersionLabelTop);
}

void GeneralSettingsForm::showLastUpdate()
{
    // For example, setLastUpdate with an empty string shows the not-known sentence rather than
    // "Last version check on " followed by nothing.
    m_lastUpdateLabel->setText(m_lastUpdate.isEmpty()
                                   ? tr("Date of last version check not known.")
                                   : tr("Last version check on %1").arg(m_lastUpdate));
}

GeneralSettingsModel::UpdateMode GeneralSettingsForm::updateMode() const
{
    // QButtonGroup::checkedId gives -1 when no button in the group is checked.
    const int checked = m_updateButtons->checkedId();
    // With nothing checked, this falls back to automatic updates and logs a warning instead of
    // casting -1 into the enum.
    if (checked < 0) {
        qWarning() << "Unknown update mode in" << "updateMode";
        return GeneralSettingsModel::AutoUpdate;
    }
    return GeneralSettingsModel::UpdateMode(checked);
}

void GeneralSettingsForm::setUpdateMode(GeneralSettingsModel::UpdateMode mode)
{
    // An unknown mode (a hand-edited app.conf) leaves the choice as it is.
    if (QAbstractButton* button = m_updateButtons->button(mode))
        button->setChecked(true);
}

bool GeneralSettingsForm::silentStart() const
{
    return m_silentStartCheckBox->isChecked();
}

void GeneralSettingsForm::setSilentStart(bool silent)
{
    m_silentStartCheckBox->setChecked(silent);
}

void GeneralSettingsForm::setDefaultTorrentHandler(bool on, const QString& problem)
{
    m_defaultHandlerCheckBox->setChecked(on);
    // The new problem text replaces any earlier one. An empty problem hides the label, so each
    // call states the handler's whole current state.
    m_handlerProblemLabel->setText(problem);
    m_handlerProblemLabel->setVisible(!problem.isEmpty());
}

void GeneralSettingsForm::setDefaultTorrentHandlerBusy(bool busy)
{
    // While busy, the box takes no clicks, so no further defaultTorrentHandlerToggled can be
    // emitted until busy is cleared.
    m_defaultHandlerCheckBox->setEnabled(!busy);
}

} // namespace MvpGui
