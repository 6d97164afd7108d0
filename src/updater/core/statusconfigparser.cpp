/*
 * Reads and checks the update status file, an INI text, into the actual version, the list of
 * files, the per-version update rules and the post-processing and application executables. read()
 * is the entry point. It resets every field, fills them in a fixed order and stops at the first
 * failure, leaving the reason in errorString(). Section names come both from the settings reader
 * and from a scan of the raw text, because the reader omits sections without keys.
 */
#include "core/statusconfigparser.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <cctype>
#include <optional>

namespace Core {

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The character written as `digits` hex digits at `pos`, or none.
std::optional<QChar> hexCharacter(const QByteArray& text, qsizetype pos, qsizetype digits)
{
    // The whole run of digits must lie inside the text: a "%4" at the very end gives none, so that
    // '%' stays literal.
    if (pos + digits > text.size())
        return std::nullopt;
    const QByteArray hex = text.mid(pos, digits);
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    // At most four hex digits are read, so the value always fits in one UTF-16 unit.
    return QChar(char16_t(hex.toUInt(nullptr, 16)));
}

// A section header as the INI reader of the settings class takes it: "%XX" (two hex digits)
// and "%UXXXX" (four) stand for that character, a backslash separates groups, and any other
// '%' is itself. The settings class writes "1.0.0->1.0.1" as "1.0.0-%3E1.0.1".
QString unescapedSectionName(const QByteArray& raw)
{
    QString name;
    QByteArray plain; // UTF-8 text between the escapes
    const auto append = [&](QChar c) {
        name += QString::fromUtf8(plain);
        plain.clear();
        name += c;
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        // "%U" with four valid hex digits is a wide escape. With fewer, the two-digit test runs
        // instead, where 'U' is not a hex digit, so the '%' is kept as written.
        const bool unicode = c == '%' && i + 1 < raw.size() && raw.at(i + 1) == 'U';
        if (c == '\\') {
            append(QLatin1Char('/'));
        } else if (const std::optional<QChar> wide = unicode ? hexCharacter(raw, i + 2, 4) : std::nullopt) {
            append(*wide);
            // Skips the 'U' and the four digits; the loop's own increment covers the '%'.
            i += 5;
        } else if (const std::optional<QChar> narrow = c == '%' ? hexCharacter(raw, i + 1, 2) : std::nullopt) {
            append(*narrow);
            // Skips the two digits; with the loop's increment the three characters of "%XX" are
            // consumed.
            i += 2;
        } else {
            plain += c;
        }
    }
    // Pending UTF-8 bytes are decoded as a whole, so a multi-byte character is never split between
    // loop steps.
    return name + QString::fromUtf8(plain);
}

// The INI reader lists no section without keys, yet an empty rule or post_proc section is an
// error; so the section headers are also taken from the text itself, read as the settings
// class reads them.
QStringList sectionNames(const QString& path, const QStringList& known)
{
    QStringList names = known;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    while (!file.atEnd()) {
        // A line is read at most 64 KiB at a time. A longer line arrives in pieces, and a piece
        // that is not a complete bracketed header is skipped.
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (!line.startsWith('[') || !line.endsWith(']'))
            continue;
        const QString name =
            unescapedSectionName(line.mid(1, line.size() - 2).trimmed()).section(QLatin1Char('/'), 0, 0);
        // The reader's own groups stay first, and a header found only in the text is appended
        // once.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

} // namespace

StatusConfigParser::StatusConfigParser() = default;
StatusConfigParser::~StatusConfigParser() = default;

bool StatusConfigParser::fail(const QString& text)
{
    m_errorString = text;
    return false;
}

QString StatusConfigParser::text(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // The INI reader splits an unquoted value at commas; a path with a comma in it is
    // still one path.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool StatusConfigParser::read(const QString& path)
{
    // Checked up front, so a missing file is reported as missing rather than as an unreadable
    // version field.
    if (!QFileInfo::exists(path))
        return fail(tr("File %1 does not exist").arg(quoted(path)));

    // A new reader and cleared fields on every call keep a second read() from mixing in values of
    // the previous file.
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_actualVersion.clear();
    m_files.clear();
    m_updateRuleMap.clear();
    m_postProcExecFile.clear();
    m_appExecFile.clear();
    m_errorString.clear();

    m_actualVersion = text(QStringLiteral("info/actual_ver"));
    if (m_actualVersion.isEmpty())
        return fail(tr("Unable to read \"Actual version\" field"));

    const QStringList sections = sectionNames(path, m_settings->childGroups());
    // Files are read before rules. A failure in either ends read(), and the fields filled so far
    // are kept.
    if (!readFiles() || !readRules(sections))
        return false;

    // The post_proc section is optional, but once its header is present, even without keys, it
    // must name a program to run.
    if (sections.contains(QStringLiteral("post_proc"))) {
        m_postProcExecFile = text(QStringLiteral("post_proc/run"));
        if (m_postProcExecFile.isEmpty())
            return fail(tr("Invalid post proc exec file field"));
    }

    m_appExecFile = text(QStringLiteral("exec/app"));
    if (m_appExecFile.isEmpty())
        return fail(tr("Invalid app file at exec section"));
    return true;
}

bool StatusConfigParser::readFiles()
{
    static const QRegularExpression fileKey(QStringLiteral("file\\d+"));
    m_settings->beginGroup(QStringLiteral("files"));
    // The keys are listed inside the group but read back with the "files/" prefix, because text()
    // takes full key paths.
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    if (keys.isEmpty())
        return fail(tr("Files section does not contain files"));
    for (const QString& key : keys) {
        if (!fileKey.match(key).hasMatch())
            return fail(tr("Invalid file key %1").arg(quoted(key)));
        const QString file = text(QStringLiteral("files/") + key).trimmed();
        if (file.isEmpty())
            return fail(tr("Invalid file at %1").arg(key));
        m_files << file;
    }
    if (m_files.isEmpty())
        return fail(tr("File list is empty"));
    return true;
}

bool StatusConfigParser::readRules(const QStringList& groups)
{
    static const QRegularExpression ruleSection(
        QStringLiteral("(\\d+\\.\\d+\\.\\d+)->(\\d+\\.\\d+\\.\\d+)"));
    static const QRegularExpression actionKey(QStringLiteral("act\\d+_(add|rm)"));

    for (const QString& group : groups) {
        // A section starting with a digit is taken as a rule, and the info, files, exec and
        // post_proc sections are passed over. A digit-led name that does not match "x.y.z->x.y.z"
        // fails the whole read.
        if (group.isEmpty() || !group.at(0).isDigit())
            continue;
        const QRegularExpressionMatch match = ruleSection.match(group);
        if (!match.hasMatch())
            return fail(tr("Invalid rule section format: %1").arg(quoted(group)));
        // Each rule is entered with an empty action list first. A section known only from the text
        // scan, with no keys, is therefore still visited below and rejected as empty.
        m_updateRuleMap.insert(UpdateRuleKey{match.captured(1), match.captured(2)}, {});
    }

    for (auto it = m_updateRuleMap.begin(); it != m_updateRuleMap.end(); ++it) {
        const QString group = it.key().groupName();
        m_settings->beginGroup(group);
        const QStringList keys = m_settings->childKeys();
        m_settings->endGroup();
        if (keys.isEmpty())
            return fail(tr("Update rule section %1 does not contain files").arg(quoted(group)));
        for (const QString& key : keys) {
            const QRegularExpressionMatch match = actionKey.match(key);
            if (!match.hasMatch())
                return fail(tr("Invalid update action %1").arg(quoted(key)));
            UpdateAction action;
            const QString word = match.captured(1);
            if (word == QLatin1String("add"))
                action.mode = UpdateAction::Add;
            else if (word == QLatin1String("rm"))
                action.mode = UpdateAction::Remove;
            else
                return fail(tr("Unknown action at %1").arg(quoted(key)));
            // The value goes through text(), so a file name containing commas comes back whole.
            action.file = text(group + QLatin1Char('/') + key);
            if (action.file.isEmpty())
                return fail(tr("Empty file field at action %1").arg(quoted(key)));
            it.value() << action;
        }
    }
    return true;
}

} // namespace Core
