#pragma once

#include "mvpcore/igeneralsettingsview.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace MvpGui {

// The General Settings page: the program's version and last version check, the update
// mode, the silent launch, and whether the desktop opens torrents with Corvalis. The start-up and notification choices shown here are only
// the page's own (they are edited for real on the Connection Settings page).
class GeneralSettingsForm : public QWidget, public MvpCore::IGeneralSettingsView
{
    Q_OBJECT

public:
    explicit GeneralSettingsForm(QWidget* parent = nullptr);
    ~GeneralSettingsForm() override;

    void setAppVersion(const QString& version) override;
    void setLastUpdate(const QString& date) override;
    MvpCore::GeneralSettingsModel::UpdateMode updateMode() const override;
    void setUpdateMode(MvpCore::GeneralSettingsModel::UpdateMode mode) override;
    bool silentStart() const override;
    void setSilentStart(bool silent) override;
    void setDefaultTorrentHandler(bool on, const QString& problem) override;
    void setDefaultTorrentHandlerBusy(bool busy) override;

    MvpCore::GeneralSettingsViewSignals* viewSignals() override { return &m_viewSignals; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void showVersion();
    void showLastUpdate();

    MvpCore::GeneralSettingsViewSignals m_viewSignals{this};

    QPushButton* m_checkUpdatesButton = nullptr;
    QLabel* m_currentVersionLabel = nullptr;
    QLabel* m_lastUpdateLabel = nullptr;
    QLabel* m_autoUpdateCaptionLabel = nullptr;
    QRadioButton* m_autoUpdateRadioButton = nullptr;
    QRadioButton* m_askUpdateRadioButton = nullptr;
    QRadioButton* m_disableUpdateRadioButton = nullptr;
    QRadioButton* m_enableStartupRadioButton = nullptr;
    QRadioButton* m_disableStartupRadioButton = nullptr;
    QCheckBox* m_silentStartCheckBox = nullptr;
    QLabel* m_startupCaptionLabel = nullptr;
    QLabel* m_trayCaptionLabel = nullptr;
    QRadioButton* m_enableNotificationsRadioButton = nullptr;
    QRadioButton* m_disableNotificationsRadioButton = nullptr;
    QCheckBox* m_showErrorsCheckBox = nullptr;
    QLabel* m_handlerCaptionLabel = nullptr;
    QCheckBox* m_defaultHandlerCheckBox = nullptr;
    QLabel* m_handlerNoteLabel = nullptr;
    QLabel* m_handlerProblemLabel = nullptr;
    // Update mode -> its radio button, by button id.
    QButtonGroup* m_updateButtons = nullptr;

    QString m_version;
    QString m_lastUpdate;
    bool m_lastUpdateSet = false;
};

} // namespace MvpGui
