#include "mvpgui/loginform.h"

#include "core/usersettings.h"
#include "gui/linkhoverunderline.h"
#include "gui/placewidget.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/iurlopener.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace MvpGui {

using Core::ServiceApi;
using Core::UserSettings;
using Gui::placeWidget;

namespace {

// The fields' column on the card.
constexpr int FieldX = 452;
constexpr int FieldWidth = 292;

QRect field(int y, int height)
{
    return QRect(FieldX, y, FieldWidth, height);
}

} // namespace

LoginForm::LoginForm(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
                     const ServiceApi& api, UserSettings* settings,
                     MvpCore::ViewSignals* dialogParent, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_urlOpener(urlOpener)
    , m_api(api)
    , m_settings(settings)
    , m_dialogParent(dialogParent)
    , m_manager(new QNetworkAccessManager(this))
{
    setupUi();
    retranslateUi();
    m_waitLabel->hide();

    connect(m_manager, &QNetworkAccessManager::finished, this, &LoginForm::loginRequestFinished);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginForm::on_pushButton_clicked);
    // Return sends as the button does, and like the button it does nothing while a request
    // is out (the button is disabled then).
    connect(m_password, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    connect(m_forgotButton, &QPushButton::clicked, this, &LoginForm::on_forgotButton_clicked);
    connect(m_regButton, &QPushButton::clicked, this, &LoginForm::on_regButton_clicked);
    connect(m_siteButton, &QPushButton::clicked, this, &LoginForm::on_siteButton_clicked);
}

LoginForm::~LoginForm()
{
    // A request still out ends with the manager; its end is no answer to show.
    disconnect(m_manager, nullptr, this, nullptr);
}

void LoginForm::setupUi()
{
    setObjectName(QStringLiteral("loginWidget"));
    setGeometry(0, 0, 823, 499);
    // A plain widget paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);

    // Background pictures: the program's picture on the left, the card behind the fields.
    m_background = placeWidget<QLabel>(this, "bgLoginImage", QRect(0, 0, 360, 499));
    m_card = placeWidget<QLabel>(this, "waitLabel_2", QRect(412, 36, 372, 428));

    m_nameLabel = placeWidget<QLabel>(this, "label", field(84, 18));
    m_username = placeWidget<QLineEdit>(this, "username", field(106, 34));
    m_passwordLabel = placeWidget<QLabel>(this, "label_2", field(154, 18));
    m_password = placeWidget<QLineEdit>(this, "password", field(176, 34));
    m_password->setEchoMode(QLineEdit::Password);
    m_nameLabel->setBuddy(m_username);
    m_passwordLabel->setBuddy(m_password);
    m_loginButton = placeWidget<QPushButton>(this, "pushButton", field(228, 38));
    m_loginButton->setDefault(true);
    m_forgotButton = placeWidget<QPushButton>(this, "forgotButton", field(276, 22));
    m_waitLabel = placeWidget<QLabel>(this, "waitLabel", field(304, 18));
    m_noAccountLabel = placeWidget<QLabel>(this, "label_4", field(346, 18));
    m_regButton = placeWidget<QPushButton>(this, "regButton", field(368, 34));
    m_siteButton = placeWidget<QPushButton>(this, "siteButton", field(416, 20));

    // The recovery and site buttons are links: flat, a hand over them; the recovery link is
    // underlined until the pointer comes.
    for (QPushButton* link : {m_forgotButton, m_siteButton}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::TabFocus);
    }
    m_regButton->setCursor(Qt::PointingHandCursor);
    (new Gui::LinkHoverUnderline(this))->watch(m_forgotButton);

    for (QLabel* label : {m_nameLabel, m_passwordLabel, m_waitLabel, m_noAccountLabel})
        label->setTextFormat(Qt::PlainText);

    setTabOrder(m_username, m_password);
    setTabOrder(m_password, m_loginButton);
    setTabOrder(m_loginButton, m_forgotButton);
    setTabOrder(m_forgotButton, m_regButton);
    setTabOrder(m_regButton, m_siteButton);
}

void LoginForm::retranslateUi()
{
    m_nameLabel->setText(tr("Corvalis login"));
    m_passwordLabel->setText(tr("Password"));
    m_loginButton->setText(tr("Login"));
    m_forgotButton->setText(tr("Forgot your password?"));
    m_waitLabel->setText(tr("Waiting for server..."));
    m_noAccountLabel->setText(tr("Don't have a Corvalis account yet?"));
    m_regButton->setText(tr("Create a new account"));
    // The site's address is no text to translate.
    m_siteButton->setText(m_api.baseUrl().toString());
}

void LoginForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void LoginForm::showEvent(QShowEvent* event)
{
    // Where the user starts typing: the name, or the password once a name is there.
    (m_username->text().isEmpty() ? m_username : m_password)->setFocus();
    QWidget::showEvent(event);
}

bool LoginForm::isWaiting() const
{
    return m_waitLabel->isVisibleTo(this);
}

void LoginForm::setWaiting(bool waiting)
{
    m_waitLabel->setVisible(waiting);
    m_loginButton->setEnabled(!waiting);
}

void LoginForm::on_pushButton_clicked()
{
    m_pendingName = m_username->text();
    const QString password = m_password->text();
    m_pendingDigest = ServiceApi::passwordDigest(password);
    ServiceApi::send(m_manager, m_api.loginFormRequest(m_pendingName, password));
    setWaiting(true);
}

void LoginForm::loginRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    setWaiting(false);
    processReply(ServiceApi::readLogin(reply));
}

void LoginForm::processReply(const ServiceApi::LoginReply& reply)
{
    // A reply that is no XML at all, or one that lacks the tunnel's credentials, is no
    // answer of the service's login either: storing it would replace a stored SSH login with
    // nothing.
    if (reply.networkError != QNetworkReply::NoError || !reply.readable) {
        warn(tr("Can't connect to the server."));
        return;
    }
    if (!reply.value.isEmpty()) {
        warn(reply.value);
        return;
    }
    if (reply.subscription == QLatin1String("0")) {
        warn(tr("Please activate your subscription on ") + m_api.baseUrl().host());
        return;
    }
    if (reply.sshLogin.isEmpty() || reply.sshPassword.isEmpty()) {
        const QString missing = reply.sshLogin.isEmpty() && reply.sshPassword.isEmpty()
            ? tr("the tunnel's login and password")
            : reply.sshLogin.isEmpty() ? tr("the tunnel's login") : tr("the tunnel's password");
        qWarning().noquote() << "The service's login reply holds no tunnel credentials; missing:" << missing;
        warn(tr("The service accepted the account but did not send %1, so no connection can be made. "
                "Please try again later or contact support.")
                 .arg(missing));
        return;
    }
    storeAccount(reply);
}

void LoginForm::storeAccount(const ServiceApi::LoginReply& reply)
{
    UserSettings::Account account;
    account.login = reply.sshLogin;
    account.password = reply.sshPassword;
    account.qvLogin = m_pendingName;
    account.qvPassword = m_pendingDigest;
    account.authKey = reply.authKey;
    m_settings->setAccount(account);
    const bool written = m_settings->write();
    m_settings->setSubscriptions(reply.newSubscriptionRecords());
    // The password has done its work; it must not wait in the form for the next logout.
    m_password->clear();
    if (!written) {
        // The program is signed in for this run, but the next start will ask again: the
        // user must know.
        qWarning() << "Unable to store the account in the user settings file:"
                   << m_settings->errorString();
        warn(tr("The account data could not be saved in the settings file: %1")
                 .arg(m_settings->errorString()));
    }
    emit accountStored();
}

void LoginForm::warn(const QString& text)
{
    m_dialogs->warning(m_dialogParent, tr("Warning"), text);
}

void LoginForm::on_forgotButton_clicked()
{
    m_urlOpener->openUrl(m_api.sitePageUrl(QStringLiteral("/forgot.html")));
}

void LoginForm::on_regButton_clicked()
{
    m_urlOpener->openUrl(m_api.sitePageUrl(QStringLiteral("/registration.html")));
}

void LoginForm::on_siteButton_clicked()
{
    m_urlOpener->openUrl(m_api.sitePageUrl(QStringLiteral("/")));
}

} // namespace MvpGui
