/*
 * Shows a connection state as a centred lamp and a short text, and leaves the colours to the style
 * sheet through the "phase" property. showState keeps the state, sets the pill text and the
 * accessible sentence, then turns the state's tone into one of three phase names. Only when that
 * name changes does it polish the pill and its lamp again. changeEvent uses the kept state to set
 * the text again after a language change.
 */
#include "mvpgui/statuspill.h"

#include "mvpgui/connectiontone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace MvpGui {

namespace {

// The lamp is a fixed square of this many pixels; its colour comes from the style sheet.
constexpr int lampSize = 8;

// Unprotected and Alarm both give "unprotected", so four tones map to three phases; the return
// after the switch also catches any value outside the enumerators.
const char* phaseName(ConnectionTone tone)
{
    switch (tone) {
    case ConnectionTone::Protected: return "protected";
    case ConnectionTone::Connecting: return "connecting";
    case ConnectionTone::Unprotected:
    case ConnectionTone::Alarm: break;
    }
    return "unprotected";
}

} // namespace

StatusPill::StatusPill(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statusPill"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_lamp = new QLabel(this);
    m_lamp->setObjectName(QStringLiteral("statusLamp"));
    m_lamp->setFixedSize(lampSize, lampSize);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("statusText"));
    m_text->setTextFormat(Qt::PlainText);
    layout->addStretch();
    layout->addWidget(m_lamp, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    layout->addStretch();
    // A default state is shown so the pill has a text and a phase before the caller's first
    // showState. The property starts unset, so this first call always polishes.
    showState(MvpCore::ConnectionState());
}

void StatusPill::showState(const MvpCore::ConnectionState& state)
{
    m_state = state;
    m_text->setText(MvpCore::ConnectionStateText::pill(state));
    // Screen readers say what the colour shows.
    setAccessibleName(MvpCore::ConnectionStateText::sentence(state));
    const QString phase = QLatin1String(phaseName(connectionTone(state)));
    // The text and the accessible name are already up to date here; with the same phase the polish
    // can be skipped.
    if (property("phase").toString() == phase)
        return;
    setProperty("phase", phase);
    // The style sheet chooses by the property: it must look again.
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_lamp)}) {
        style()->unpolish(widget);
        style()->polish(widget);
    }
    update();
}

QString StatusPill::text() const
{
    return m_text->text();
}

QString StatusPill::phase() const
{
    return property("phase").toString();
}

void StatusPill::changeEvent(QEvent* event)
{
    // Only the pill text is set again, from the kept state; the phase name does not depend on the
    // language.
    if (event->type() == QEvent::LanguageChange)
        m_text->setText(MvpCore::ConnectionStateText::pill(m_state));
    QWidget::changeEvent(event);
}

} // namespace MvpGui
