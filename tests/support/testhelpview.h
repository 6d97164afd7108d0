#pragma once

#include "mvpcore/ihelpview.h"

#include <QStringList>

namespace TestSupport {

// A Help And About page for presenter tests: records every call in `calls` and keeps the
// values.
class TestHelpView : public MvpCore::IHelpView
{
public:
    void setVersion(const QString& text) override
    {
        calls << QStringLiteral("setVersion(%1)").arg(text);
        version = text;
    }
    void setLastUpdate(const QString& date) override
    {
        calls << QStringLiteral("setLastUpdate(%1)").arg(date);
        lastUpdate = date;
    }
    MvpCore::HelpViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    QString version;
    QString lastUpdate;
    MvpCore::HelpViewSignals carrier{nullptr};
};

} // namespace TestSupport
