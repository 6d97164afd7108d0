/*
 * Builds the Help And About page by hand and acts as its view. The FAQ, support and update buttons
 * forward their clicks through m_viewSignals, and the send button emits the question's text.
 * Whether sending is allowed depends on both the question's text and m_sending, and
 * updateSendButton recomputes it whenever either changes. The version and last-check strings are
 * kept so that a language change can rebuild their labels.
 */
#include "mvpgui/helpform.h"

#include "gui/linkhoverunderline.h"
#include "gui/placewidget.h"
#include "util/graphics/graphics.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace MvpGui {

using Gui::placeLine;
using Gui::placeWidget;

HelpForm::HelpForm(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    retranslateUi();
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/helpform.qss"), this);
}

HelpForm::~HelpForm() = default;

void HelpForm::setupUi()
{
    setObjectName(QStringLiteral("HelpForm"));
    resize(823, 435);

    m_versionLabel = placeWidget<QLabel>(this, "versionLabel", QRect(80, 20, 520, 22));
    // Rich text renders the <b> of the version line, which is why showVersion escapes the version
    // itself.
    m_versionLabel->setTextFormat(Qt::RichText);
    m_faqButton = placeWidget<QPushButton>(this, "faqButton", QRect(80, 70, 400, 22));
    m_supportPageButton =
        placeWidget<QPushButton>(this, "supportPageButton", QRect(80, 96, 400, 22));
    placeWidget<QWidget>(this, "infoGlyph", QRect(32, 24, 32, 32));
    m_sendDataButton = placeWidget<QPushButton>(this, "sendDataButton", QRect(640, 376, 160, 36));
    m_checkUpdatesButton =
        placeWidget<QPushButton>(this, "checkUpdatesButton", QRect(640, 22, 160, 34));
    m_sendDataDescriptionLabel =
        placeWidget<QLabel>(this, "sendDataDescriptionLabel", QRect(80, 150, 720, 40));
    m_sendDataDescriptionLabel->setWordWrap(true);
    m_questionText = placeWidget<QPlainTextEdit>(this, "questionText", QRect(80, 194, 720, 168));
    // Tab moves focus to the next widget instead of inserting a tab character into the question.
    m_questionText->setTabChangesFocus(true);
    placeLine(this, "line", QFrame::HLine, QRect(32, 134, 768, 3));
    placeWidget<QWidget>(this, "convGlyph", QRect(32, 154, 32, 32));
    m_lastUpdateLabel = placeWidget<QLabel>(this, "lastUpdateLabel", QRect(80, 42, 520, 18));
    m_lastUpdateLabel->setTextFormat(Qt::PlainText);

    // The FAQ and support buttons are links: flat, a hand over them, underlined until the
    // pointer comes.
    auto* linkHover = new Gui::LinkHoverUnderline(this);
    for (QPushButton* link : {m_faqButton, m_supportPageButton}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::TabFocus);
        linkHover->watch(link);
    }

    connect(m_faqButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::HelpViewSignals::faqLinkActivated);
    connect(m_supportPageButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::HelpViewSignals::supportLinkActivated);
    connect(m_checkUpdatesButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::HelpViewSignals::updatePressed);
    connect(m_sendDataButton, &QPushButton::clicked, this, &HelpForm::sendQuestion);
    connect(m_questionText, &QPlainTextEdit::textChanged, this, &HelpForm::updateSendButton);
    // The question starts empty, so this call turns the send button off from the outset;
    // textChanged fires only on later edits.
    updateSendButton();
}

void HelpForm::retranslateUi()
{
    setWindowTitle(tr("Help And About"));
    m_faqButton->setText(tr("Read our FAQ and get most common answers"));
    m_supportPageButton->setText(tr("Visit support page"));
    m_sendDataButton->setText(tr("Send support data"));
    m_checkUpdatesButton->setText(tr("Check for updates"));
    m_sendDataDescriptionLabel->setText(tr("You can send us your question about the service right "
                                           "now. Please write it in the field below."));
    showVersion();
    showLastUpdate();
}

void HelpForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void HelpForm::setVersion(const QString& version)
{
    m_version = version;
    showVersion();
}

void HelpForm::showVersion()
{
    // Null means the version was never set, and the label keeps whatever it showed before.
    if (m_version.isNull())
        return;
    m_versionLabel->setText(
        tr("<b>Current version of Corvalis is %1</b>").arg(m_version.toHtmlEscaped()));
}

void HelpForm::setLastUpdate(const QString& date)
{
    m_lastUpdate = date;
    showLastUpdate();
}

void HelpForm::showLastUpdate()
{
    // Unlike the General Settings page, an empty date leaves this line blank instead of saying the
    // check date is unknown.
    m_lastUpdateLabel->setText(m_lastUpdate.isEmpty() ? QString()
                                                      : tr("(checked on %1)").arg(m_lastUpdate));
}

void HelpForm::sendQuestion()
{
    // The whole text goes out untrimmed. m_sending is not set here, so the button stays enabled
    // until setSendingQuestion(true) is called.
    emit m_viewSignals.sendDataTriggered(m_questionText->toPlainText());
}

void HelpForm::setSendingQuestion(bool sending)
{
    m_sending = sending;
    // The question stays where the user wrote it, untouchable while it is on its way.
    m_questionText->setReadOnly(sending);
    updateSendButton();
}

void HelpForm::clearQuestion()
{
    // Clearing fires textChanged, which switches the send button off through updateSendButton.
    m_questionText->clear();
}

// For example, a question made only of spaces and newlines trims to empty and keeps the button
// off.
void HelpForm::updateSendButton()
{
    // Nothing to ask, nothing to send; and one question is sent once.
    m_sendDataButton->setEnabled(!m_sending && !m_questionText->toPlainText().trimmed().isEmpty());
}

} // namespace MvpGui
