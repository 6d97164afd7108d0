#include "mvpgui/statisticsform.h"

#include "core/authkeyrefresher.h"
#include "core/usersettings.h"
#include "gui/linkhoverunderline.h"
#include "gui/placewidget.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/iurlopener.h"
#include "util/graphics/graphics.h"

#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace MvpGui {

using Core::UserSettings;
using Gui::placeWidget;
using MvpCore::IDialogs;

namespace {

// The subscription type bit of each row (BA, VPN): which rows a record fills.
constexpr int rowTypeBits[] = {0x1, 0x2};

// What a date label shows until a record fills it.
const QString datePlaceholder = QStringLiteral("28 Jun 2012");
const QString statusPlaceholder = QStringLiteral("TextLabel");
const QString noDate = QStringLiteral("-");

QLabel* placeLabel(QWidget* parent, const char* name, const QRect& geometry, Qt::TextFormat format)
{
    auto* label = placeWidget<QLabel>(parent, name, geometry);
    label->setTextFormat(format);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

StatisticsForm::StatisticsForm(IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
                               UserSettings* settings, QWidget* parent)
    : StatisticsForm(dialogs, urlOpener, settings, Core::ServiceApi(), parent)
{
}

StatisticsForm::StatisticsForm(IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
                               UserSettings* settings, const Core::ServiceApi& api,
                               QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_urlOpener(urlOpener)
    , m_settings(settings)
    , m_api(api)
    , m_keyRefresher(new Core::AuthKeyRefresher(api, settings, this))
{
    setupUi();
    retranslateUi();
    m_waitLabel->hide();
    connect(m_visitButton, &QPushButton::clicked, this, &StatisticsForm::on_visitButton_clicked);
    connect(m_detailsButton, &QPushButton::clicked, this,
            &StatisticsForm::on_detailsButton_clicked);
    connect(m_unlinkButton, &QPushButton::clicked, this, &StatisticsForm::on_unlinkButton_clicked);
    connect(m_keyRefresher, &Core::AuthKeyRefresher::finished, this,
            &StatisticsForm::visitRequestFinished);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/statisticsform.qss"), this);
}

StatisticsForm::~StatisticsForm() = default;

void StatisticsForm::setupUi()
{
    setObjectName(QStringLiteral("StatisticsForm"));
    resize(823, 435);

    m_groupBox = placeWidget<QGroupBox>(this, "groupBox", QRect(16, 4, 791, 130));
    // Rich text made by the page: the account name in it is escaped.
    m_label = placeLabel(m_groupBox, "label", QRect(16, 40, 560, 24), Qt::RichText);
    m_visitButton = placeWidget<QPushButton>(m_groupBox, "visitButton", QRect(16, 78, 240, 34));
    m_unlinkButton =
        placeWidget<QPushButton>(m_groupBox, "unlinkButton", QRect(268, 78, 100, 34));
    m_waitLabel = placeLabel(m_groupBox, "waitLabel", QRect(384, 84, 200, 22), Qt::PlainText);

    m_groupBox2 = placeWidget<QGroupBox>(this, "groupBox_2", QRect(16, 148, 791, 220));
    auto* titleBand = placeWidget<QWidget>(m_groupBox2, "statusTitleBg", QRect(12, 44, 767, 30));
    // A plain widget paints its style-sheet background only when asked to.
    titleBand->setAttribute(Qt::WA_StyledBackground);

    // Columns: service, status, end date, next payment, start date.
    const int columns[] = {24, 220, 360, 500, 640};
    const char* titleNames[] = {"label_2", "label_3", "label_4", "label_5", "label_6"};
    for (int i = 0; i < 5; ++i) {
        m_columnTitles << placeLabel(m_groupBox2, titleNames[i], QRect(columns[i], 44, 130, 30),
                                     Qt::PlainText);
    }

    struct RowPlace
    {
        const char* title;
        const char* status;
        const char* endDate;
        const char* nextDate;
        const char* startDate;
        int y;
    };
    const RowPlace places[RowCount] = {
        {"baSubscription", "status1", "endDate1", "nextDate1", "startDate1", 84},
        {"vpnSubscription", "status2", "endDate2", "nextDate2", "startDate2", 120},
    };
    QLabel* titles[RowCount] = {};
    for (int row = 0; row < RowCount; ++row) {
        const RowPlace& at = places[row];
        // Top-aligned a little below the row's top: a rich-text label lays out a whole line
        // spacing (leading below the text) and would sit higher than its plain neighbours if
        // both were centred.
        const auto rowLabel = [&](const char* name, int column, int width, Qt::TextFormat format) {
            QLabel* label =
                placeLabel(m_groupBox2, name, QRect(columns[column], at.y + 4, width, 22), format);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        };
        titles[row] = rowLabel(at.title, 0, 190, Qt::PlainText);
        RowLabels& labels = m_rows[row];
        // The status texts are the program's own, coloured; the dates are the service's and
        // must not be able to bring in markup or links.
        labels.status = rowLabel(at.status, 1, 130, Qt::RichText);
        labels.endDate = rowLabel(at.endDate, 2, 130, Qt::PlainText);
        labels.nextDate = rowLabel(at.nextDate, 3, 130, Qt::PlainText);
        labels.startDate = rowLabel(at.startDate, 4, 130, Qt::PlainText);
        for (QLabel* date : {labels.startDate, labels.nextDate, labels.endDate})
            date->setText(datePlaceholder);
    }
    m_baSubscription = titles[BaRow];
    m_vpnSubscription = titles[VpnRow];

    Gui::placeLine(m_groupBox2, "line", QFrame::HLine, QRect(12, 160, 767, 3));
    m_detailsButton =
        placeWidget<QPushButton>(m_groupBox2, "detailsButton", QRect(24, 176, 240, 24));
    // A link, as the style sheet draws it.
    m_detailsButton->setFlat(true);
    m_detailsButton->setCursor(Qt::PointingHandCursor);
    (new Gui::LinkHoverUnderline(this))->watch(m_detailsButton);
}

void StatisticsForm::retranslateUi()
{
    setWindowTitle(tr("My account"));
    m_groupBox->setTitle(tr("Your profile"));
    m_label->setText(tr("You logged in as:"));
    m_visitButton->setText(tr("View my profile on the website"));
    m_unlinkButton->setText(tr("Logout"));
    m_waitLabel->setText(tr("Waiting for server..."));
    m_groupBox2->setTitle(tr("Subscription status"));
    const QString columnTitles[] = {tr("SERVICE"), tr("STATUS"), tr("END DATE"),
                                    tr("NEXT PAYMENT"), tr("START DATE")};
    for (int i = 0; i < m_columnTitles.size(); ++i)
        m_columnTitles.at(i)->setText(columnTitles[i]);
    m_baSubscription->setText(tr("Privacy tunnel"));
    m_vpnSubscription->setText(tr("VPN"));
    m_detailsButton->setText(tr("Detailed information"));
    for (int row = 0; row < RowCount; ++row)
        showRowStatus(Row(row), m_rowStatus[row]);
    if (isVisible())
        showAccountName();
}

void StatisticsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void StatisticsForm::showEvent(QShowEvent* event)
{
    showAccountName();
    QWidget::showEvent(event);
}

void StatisticsForm::showAccountName()
{
    // The name is the one the user typed at login: shown as typed, never as markup.
    m_label->setText(
        tr("You logged in as <b> %1 </b>").arg(m_settings->account().qvLogin.toHtmlEscaped()));
}

void StatisticsForm::setStatisticsTableModel(QAbstractTableModel* /*model*/)
{
}

bool StatisticsForm::statisticsEnabled() const
{
    return false;
}

void StatisticsForm::setStatisticsEnabled(bool /*enabled*/)
{
}

void StatisticsForm::updateSubscriptions()
{
    showAccountName();
    const QList<UserSettings::Subscription*>& subscriptions = m_settings->subscriptions();
    if (subscriptions.isEmpty()) {
        for (int row = 0; row < RowCount; ++row) {
            showRowStatus(Row(row), RowStatus::Inactive);
            fillRow(Row(row), noDate, QString(), QString());
        }
        return;
    }
    // The first two records; a row that neither fills keeps what it showed.
    for (qsizetype i = 0; i < qMin<qsizetype>(2, subscriptions.size()); ++i) {
        const UserSettings::Subscription& record = *subscriptions.at(i);
        for (int row = 0; row < RowCount; ++row) {
            if (!(record.type & rowTypeBits[row]))
                continue;
            showRowStatus(Row(row), RowStatus::Active);
            fillRow(Row(row), record.creationDate, record.nextPaymentDate,
                    record.cancellationDate);
        }
    }
    // Except the page's placeholders: they are no state of the account. A row that has never
    // been filled (an account without that service) says so.
    for (int row = 0; row < RowCount; ++row) {
        if (m_rowStatus[row] == RowStatus::Placeholder) {
            showRowStatus(Row(row), RowStatus::Inactive);
            fillRow(Row(row), noDate, QString(), QString());
        }
    }
}

void StatisticsForm::showRowStatus(Row row, RowStatus status)
{
    m_rowStatus[row] = status;
    QLabel* label = m_rows[row].status;
    switch (status) {
    case RowStatus::Placeholder:
        label->setText(statusPlaceholder);
        break;
    case RowStatus::Active:
        label->setText(tr("<font color=#33cc00>Active</font>"));
        break;
    case RowStatus::Inactive:
        label->setText(tr("<font color=#FF0000>Inactive</font>"));
        break;
    }
}

void StatisticsForm::fillRow(Row row, const QString& startDate, const QString& nextDate,
                             const QString& endDate)
{
    const RowLabels& labels = m_rows[row];
    labels.startDate->setText(startDate);
    labels.nextDate->setText(nextDate.isEmpty() ? noDate : nextDate);
    labels.endDate->setText(endDate.isEmpty() ? noDate : endDate);
}

void StatisticsForm::on_visitButton_clicked()
{
    m_urlOpener->openUrl(m_api.accountPageUrl(Core::ServiceApi::AccountPage::Profile,
                                              m_settings->account().authKey));
    refreshKey(m_visitButton);
}

void StatisticsForm::on_detailsButton_clicked()
{
    refreshKey(m_detailsButton);
}

void StatisticsForm::refreshKey(QPushButton* pressed)
{
    m_keyRefresher->refresh();
    m_waitLabel->show();
    // Until the answer: a second press would only ask again.
    pressed->setEnabled(false);
}

void StatisticsForm::visitRequestFinished(const Core::ServiceApi::KeyRefreshReply& reply)
{
    if (m_keyRefresher->pendingCount() == 0) {
        m_waitLabel->hide();
        m_visitButton->setEnabled(true);
        m_detailsButton->setEnabled(true);
    }
    // The refresher has stored the key of a good answer; the user hears of the others. An
    // answer that is no reply of the service at all is as good as none.
    if (reply.networkError != QNetworkReply::NoError || !reply.readable)
        m_dialogs->warning(&m_viewSignals, tr("Warning"), tr("Can't connect to the server."));
    else if (!reply.value.isEmpty())
        m_dialogs->warning(&m_viewSignals, tr("Warning"), reply.value);
}

void StatisticsForm::on_unlinkButton_clicked()
{
    const IDialogs::Button answer = m_dialogs->question(
        &m_viewSignals, tr("Confirmation request"),
        tr("Are you sure you want to unlink this Corvalis from the account? It will remove all "
           "your account data from this Corvalis and you won't be able to download torrents. "
           "You can log in again anytime."),
        IDialogs::Buttons(IDialogs::Yes) | IDialogs::No, IDialogs::Yes);
    if (answer != IDialogs::Yes)
        return;

    m_settings->setAccount(UserSettings::Account());
    const bool written = m_settings->write();
    m_settings->setSubscriptions({});
    updateSubscriptions();
    if (!written) {
        // The account is gone from the running program, but the file may still hold it: the
        // user must know.
        qWarning() << "Unable to remove the account from the user settings file:"
                   << m_settings->errorString();
        m_dialogs->warning(&m_viewSignals, tr("Warning"),
                           tr("The account data could not be removed from the settings file: %1")
                               .arg(m_settings->errorString()));
    }
    emit m_viewSignals.lostUserSettings();
}

} // namespace MvpGui
