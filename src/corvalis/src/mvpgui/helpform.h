#pragma once

#include "mvpcore/ihelpview.h"

#include <QWidget>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace MvpGui {

// The Help And About page: version and last version check, links to the FAQ and the
// support page, a question for support and the update check.
class HelpForm : public QWidget, public MvpCore::IHelpView
{
    Q_OBJECT

public:
    explicit HelpForm(QWidget* parent = nullptr);
    ~HelpForm() override;

    void setVersion(const QString& version) override;
    void setLastUpdate(const QString& date) override;
    void setSendingQuestion(bool sending) override;
    void clearQuestion() override;

    MvpCore::HelpViewSignals* viewSignals() override { return &m_viewSignals; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void showVersion();
    void showLastUpdate();
    void sendQuestion();
    void updateSendButton();

    MvpCore::HelpViewSignals m_viewSignals{this};

    QLabel* m_versionLabel = nullptr;
    QPushButton* m_faqButton = nullptr;
    QPushButton* m_supportPageButton = nullptr;
    QPushButton* m_sendDataButton = nullptr;
    QPushButton* m_checkUpdatesButton = nullptr;
    QLabel* m_sendDataDescriptionLabel = nullptr;
    QPlainTextEdit* m_questionText = nullptr;
    QLabel* m_lastUpdateLabel = nullptr;

    QString m_version;
    QString m_lastUpdate;
    bool m_sending = false;
};

} // namespace MvpGui
