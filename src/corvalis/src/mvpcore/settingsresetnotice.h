#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace MvpCore {

// What the user is told, once at the start, about stored settings that could not be read
// and now hold their defaults (Core::ApplicationSettings::resetKeys()).
class SettingsResetNotice
{
    Q_DECLARE_TR_FUNCTIONS(SettingsResetNotice)

public:
    static QString title();
    // Empty when nothing was reset.
    static QString text(const QStringList& resetKeys);
};

} // namespace MvpCore
