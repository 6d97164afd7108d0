/*
 * After m_delayMs, finish() gets a map setting the unsafe setting's name, or "any", to true; the
 * second argument repeats that map only when no name was given.
 */
#include "support/scriptedsettingscheck.h"

#include <QTimer>
#include <QVariantMap>

namespace TestSupport {

void ScriptedSettingsCheck::start()
{
    QTimer::singleShot(m_delayMs, this, [this] {
        const QVariantMap expected{{m_unsafeSetting.isEmpty() ? QStringLiteral("any") : m_unsafeSetting, true}};
        finish(expected, m_unsafeSetting.isEmpty() ? expected : QVariantMap());
    });
}

} // namespace TestSupport
