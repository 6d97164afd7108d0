/*
 * Stands in for the help page behind MvpCore::IHelpView, logging each call in `calls` and keeping
 * the values it was given.
 */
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
    void setSendingQuestion(bool on) override
    {
        calls << QStringLiteral("setSendingQuestion(%1)").arg(on);
        sending = on;
    }
    void clearQuestion() override
    {
        // Logged with parentheses, as "clearQuestion()", so a test must match that exact text.
        calls << QStringLiteral("clearQuestion()");
        // A counter rather than a flag, so a test can tell one clear from several.
        ++questionsCleared;
    }
    MvpCore::HelpViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    bool sending = false;
    int questionsCleared = 0;
    QString version;
    QString lastUpdate;
    MvpCore::HelpViewSignals carrier{nullptr};
};

} // namespace TestSupport
