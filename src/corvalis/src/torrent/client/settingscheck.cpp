/*
 * Shared end of every settings check: m_done lets only the first call of finish() or giveUp() emit
 * a signal, so replies or retries that arrive after an outcome stay silent.
 */
#include "torrent/client/settingscheck.h"

namespace Torrent::Client {

namespace {

// Numbers compare by value, whatever type the interface gave them.
bool same(const QVariant& expected, const QVariant& actual)
{
    const auto isNumber = [](const QVariant& value) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    };
    // For example, an int 1 and a double 1.0 match, but a bool true and an int 1 do not, because
    // their types differ.
    if (isNumber(expected) && isNumber(actual))
        return expected.toDouble() == actual.toDouble();
    return expected.typeId() == actual.typeId() && expected == actual;
}

} // namespace

void SettingsCheck::finish(const QVariantMap& expected, const QVariantMap& actual)
{
    if (m_done)
        return;
    m_done = true;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // QVariantMap iterates in key order, so with "a" and "b" both wrong, unsafe("a") is
        // emitted. Keys present only in actual are ignored.
        if (!actual.contains(it.key()) || !same(it.value(), actual.value(it.key()))) {
            emit unsafe(it.key());
            return;
        }
    }
    emit verified();
}

void SettingsCheck::giveUp(const QString& why)
{
    if (m_done)
        return;
    m_done = true;
    m_error = why;
    emit unsafe(QString());
}

} // namespace Torrent::Client
