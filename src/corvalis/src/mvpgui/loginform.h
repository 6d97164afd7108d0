#pragma once

#include "core/serviceapi.h"

#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QShowEvent;

namespace Core {
class UserSettings;
}

namespace MvpCore {
class IDialogs;
class IUrlOpener;
class ViewSignals;
} // namespace MvpCore

namespace MvpGui {

// The main window's login form ("loginWidget"): the service account's name and password, sent
// to the service's login, and the links to the service's password recovery, registration and
// home pages.
//
// A login the service accepts stores the account in `settings` and in user.conf: the SSH
// login and password of the reply, the name as typed, the MD5 digest of the password (the
// password itself is never kept), the authorisation key and the subscriptions. Anything else
// stores nothing and says why in a "Warning" box, the service's own text as plain text.
//
// Boxes go through `dialogs` as boxes of the view whose signal carrier is `dialogParent`
// (the main window); pages open through `urlOpener`. All three and `settings` must outlive
// the form.
class LoginForm : public QWidget
{
    Q_OBJECT

public:
    LoginForm(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
              const Core::ServiceApi& api, Core::UserSettings* settings,
              MvpCore::ViewSignals* dialogParent, QWidget* parent = nullptr);
    ~LoginForm() override;

    // A login request is on its way.
    bool isWaiting() const;

signals:
    // A login succeeded: the account and its subscriptions are in the user settings.
    void accountStored();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButton_clicked();
    void loginRequestFinished(QNetworkReply* reply);
    void on_forgotButton_clicked();
    void on_regButton_clicked();
    void on_siteButton_clicked();

private:
    void setupUi();
    void retranslateUi();
    void setWaiting(bool waiting);
    void processReply(const Core::ServiceApi::LoginReply& reply);
    void storeAccount(const Core::ServiceApi::LoginReply& reply);
    void warn(const QString& text);

    MvpCore::IDialogs* m_dialogs = nullptr;
    MvpCore::IUrlOpener* m_urlOpener = nullptr;
    Core::ServiceApi m_api;
    Core::UserSettings* m_settings = nullptr;
    MvpCore::ViewSignals* m_dialogParent = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    // What the request under way was sent with; the fields may change while it is out.
    QString m_pendingName;
    QString m_pendingDigest;

    QLabel* m_background = nullptr;
    QLabel* m_card = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_username = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_forgotButton = nullptr;
    QLabel* m_waitLabel = nullptr;
    QLabel* m_noAccountLabel = nullptr;
    QPushButton* m_regButton = nullptr;
    QPushButton* m_siteButton = nullptr;
};

} // namespace MvpGui
