/*
 * Lays out the host-key question on the shared frame: a column of plain-text labels beside the
 * alarm icon, with Trust on the left of the button strip and Disconnect on the right. The
 * constructor shows Trust only for HostKeyChanged. offersTrust reads that visibility back, and
 * retranslateUi picks the advice from it, so the button's visibility alone decides which of the
 * two forms the dialog takes. The size is fixed at the hint once the texts are in.
 */
#include "gui/hostkeydialog.h"

#include "gui/dialogframe.h"
#include "util/graphics/graphics.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int textWidth = 420;

// Every label of the dialog is made here, so each is plain text and wraps unless the caller turns
// wrapping off.
QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // The server's name comes from the service: no markup of its.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

HostKeyDialog::HostKeyDialog(const MvpCore::ConnectionState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_state(state)
{
    setObjectName(QStringLiteral("HostKeyDialog"));
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/hostkeydialog.qss"), this);

    // The tray's own alarm: the same sign wherever this state shows.
    const DialogFrame frame(this, QStringLiteral("messagePanel"), QIcon(QStringLiteral(":/trayicons/alarm_icon.png")));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_sentenceLabel = plainLabel(frame.panel, "sentenceLabel");
    // This minimum width sets the column's width, so the wrapping labels below it break at that
    // width.
    m_sentenceLabel->setMinimumWidth(textWidth);
    texts->addWidget(m_sentenceLabel);
    texts->addSpacing(8);
    m_fingerprintCaption = plainLabel(frame.panel, "fingerprintCaption");
    texts->addWidget(m_fingerprintCaption);
    m_fingerprintLabel = plainLabel(frame.panel, "fingerprintLabel");
    // Read letter by letter against what the service says (in a fixed-width face, see the
    // style sheet), and copied whole.
    m_fingerprintLabel->setWordWrap(false);
    m_fingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fingerprintLabel->setText(state.detail);
    texts->addWidget(m_fingerprintLabel);
    texts->addSpacing(4);
    m_adviceLabel = plainLabel(frame.panel, "adviceLabel");
    texts->addWidget(m_adviceLabel);
    frame.panelLayout->addLayout(texts, 1);

    m_trustButton = new QPushButton(frame.buttonPanel);
    m_trustButton->setObjectName(QStringLiteral("trustButton"));
    // Never the default, also when it has the focus: Return must not trust a key.
    m_trustButton->setAutoDefault(false);
    // HostKeyRejected, or any other reason, hides the button, and offersTrust is then false.
    m_trustButton->setVisible(state.reason == MvpCore::ConnectionState::HostKeyChanged);
    frame.buttonLayout->addWidget(m_trustButton);
    frame.buttonLayout->addStretch();
    m_disconnectButton = new QPushButton(frame.buttonPanel);
    m_disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    m_disconnectButton->setDefault(true);
    frame.buttonLayout->addWidget(m_disconnectButton);

    connect(m_trustButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_disconnectButton, &QPushButton::clicked, this, &QDialog::reject);

    // The texts are set before setFixedSize so that sizeHint measures them.
    retranslateUi();
    m_disconnectButton->setFocus();
    setFixedSize(sizeHint());
}

HostKeyDialog::~HostKeyDialog() = default;

bool HostKeyDialog::offersTrust() const
{
    // isHidden, not isVisible: the dialog is not shown yet when retranslateUi first asks, and
    // isVisible would be false even for a button that will show.
    return !m_trustButton->isHidden();
}

void HostKeyDialog::retranslateUi()
{
    m_sentenceLabel->setText(MvpCore::ConnectionStateText::sentence(m_state));
    m_fingerprintCaption->setText(tr("Fingerprint of the key the server showed:"));
    m_adviceLabel->setText(offersTrust()
                               ? tr("Trust the new key only if the service has told you that this server's "
                                    "key was replaced. Until then the connection stays closed.")
                               : tr("The service publishes another key for this server, so this one cannot be "
                                    "trusted. The connection stays closed."));
    m_trustButton->setText(tr("Trust the new key"));
    m_disconnectButton->setText(tr("Disconnect"));
}

void HostKeyDialog::changeEvent(QEvent* event)
{
    // The check on the last button made keeps retranslateUi from running before the constructor
    // has made the widgets it touches.
    if (event->type() == QEvent::LanguageChange && m_disconnectButton)
        retranslateUi();
    QDialog::changeEvent(event);
}

} // namespace Gui
