#pragma once

#include "core/serviceapi.h"
#include "mvpcore/istatisticsview.h"

#include <QWidget>

class QEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace Core {
class AuthKeyRefresher;
class UserSettings;
} // namespace Core

namespace MvpCore {
class IDialogs;
class IUrlOpener;
} // namespace MvpCore

namespace MvpGui {

// The "My account" page: the account the program is logged in with, the state of its two
// subscriptions, the account's profile on the service's web site, the refresh of its
// authorisation key, and the logout.
//
// The account and its subscriptions are those of `settings` (the program's user settings);
// the logout empties them and writes user.conf. Boxes go through `dialogs`, the profile opens
// through `urlOpener`; all three must outlive the form. Texts that come from the service
// (subscription dates, its error texts) are shown as plain text.
//
// The page shows no traffic statistics: it reports statistics as switched off.
class StatisticsForm : public QWidget, public MvpCore::IStatisticsView
{
    Q_OBJECT

public:
    // Requests go to the service at the deployment's address.
    StatisticsForm(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
                   Core::UserSettings* settings, QWidget* parent = nullptr);
    StatisticsForm(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
                   Core::UserSettings* settings, const Core::ServiceApi& api,
                   QWidget* parent = nullptr);
    ~StatisticsForm() override;

    void setStatisticsTableModel(QAbstractTableModel* model) override;
    bool statisticsEnabled() const override;
    void setStatisticsEnabled(bool enabled) override;
    void updateSubscriptions() override;
    MvpCore::StatisticsViewSignals* viewSignals() override { return &m_viewSignals; }

private slots:
    void on_visitButton_clicked();
    void on_detailsButton_clicked();
    void on_unlinkButton_clicked();
    void visitRequestFinished(const Core::ServiceApi::KeyRefreshReply& reply);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The subscription rows: BA (type bit 0) and VPN (type bit 1).
    enum Row { BaRow, VpnRow, RowCount };
    // What a row's status label shows; the texts follow the language.
    enum class RowStatus { Placeholder, Active, Inactive };

    struct RowLabels
    {
        QLabel* status = nullptr;
        QLabel* startDate = nullptr;
        QLabel* nextDate = nullptr;
        QLabel* endDate = nullptr;
    };

    void setupUi();
    void retranslateUi();
    void showAccountName();
    void showRowStatus(Row row, RowStatus status);
    void fillRow(Row row, const QString& startDate, const QString& nextDate,
                 const QString& endDate);
    void refreshKey(QPushButton* pressed);

    MvpCore::StatisticsViewSignals m_viewSignals{this};
    MvpCore::IDialogs* m_dialogs = nullptr;
    MvpCore::IUrlOpener* m_urlOpener = nullptr;
    Core::UserSettings* m_settings = nullptr;
    Core::ServiceApi m_api;
    Core::AuthKeyRefresher* m_keyRefresher = nullptr;

    QGroupBox* m_groupBox = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_visitButton = nullptr;
    QPushButton* m_unlinkButton = nullptr;
    QLabel* m_waitLabel = nullptr;
    QGroupBox* m_groupBox2 = nullptr;
    QList<QLabel*> m_columnTitles; // label_2 to label_6
    QLabel* m_baSubscription = nullptr;
    QLabel* m_vpnSubscription = nullptr;
    RowLabels m_rows[RowCount];
    RowStatus m_rowStatus[RowCount] = {RowStatus::Placeholder, RowStatus::Placeholder};
    QPushButton* m_detailsButton = nullptr;
};

} // namespace MvpGui
