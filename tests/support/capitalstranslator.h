#pragma once

#include <QString>
#include <QTranslator>

namespace TestSupport {

// Translates every text into capitals, so a test sees which texts a language change renews.
class CapitalsTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* /*context*/, const char* sourceText,
                      const char* /*disambiguation*/, int /*n*/) const override
    {
        return QString::fromUtf8(sourceText).toUpper();
    }
};

} // namespace TestSupport
