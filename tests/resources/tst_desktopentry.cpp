// "cmake --install" puts a desktop menu entry and the application icon in place, so a desktop
// lists Corvalis and offers it for magnet links and torrent files: the entry passes
// desktop-file-validate, its Exec and TryExec name the installed qvclient (quoted right for any
// folder name), it names both types, and the icon is found in the hicolor theme. Also when
// staged with DESTDIR, as packagers do.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Values of a desktop entry are key-file strings: \s \n \t \r \\ stand for their characters.
QString unescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value.at(i);
            continue;
        }
        const QChar next = value.at(++i);
        out += next == QLatin1Char('s') ? QChar(' ')
             : next == QLatin1Char('n') ? QChar('\n')
             : next == QLatin1Char('t') ? QChar('\t')
             : next == QLatin1Char('r') ? QChar('\r')
                                        : next;
    }
    return out;
}

// The Exec command line: arguments split at spaces, double quotes group, and inside them a
// backslash escapes " ` $ and \; "%%" is a percent sign.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false, started = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec.at(++i);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            started = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    for (QString& argument : arguments) {
        if (argument != QLatin1String("%U"))
            argument.replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return arguments;
}

QHash<QString, QString> readEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), unescapeValue(line.section(QLatin1Char('='), 1)));
    }
    return keys;
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void unescapesLikeTheSpecification();
    void installs_data();
    void installs();
};

void TestDesktopEntry::unescapesLikeTheSpecification()
{
    QCOMPARE(execArguments(unescapeValue(QStringLiteral(R"("/a b/\\"q\\" \\$HOME \\` \\\\x 5%%/qv" %U)"))),
             QStringList({QStringLiteral(R"(/a b/"q" $HOME ` \x 5%/qv)"), QStringLiteral("%U")}));
}

void TestDesktopEntry::installs_data()
{
    QTest::addColumn<QString>("prefix");    // below the temporary folder
    QTest::addColumn<bool>("staged");       // through DESTDIR
    QTest::newRow("for one user") << QStringLiteral("home/.local") << false;
    // (CMake itself takes a backslash in a path for a separator, so none here.)
    QTest::newRow("folder with quotes, $, ` and %")
        << QStringLiteral(R"(my "apps" $HOME `id` 100%)") << false;
    QTest::newRow("staged for a package") << QStringLiteral("opt/corvalis") << true;
}

void TestDesktopEntry::installs()
{
    QFETCH(QString, prefix);
    QFETCH(bool, staged);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Staged: the files land below DESTDIR, but name the prefix they will have once unpacked.
    const QString stage = staged ? tmp.filePath(QStringLiteral("stage")) : QString();
    const QString installPrefix = staged ? QLatin1Char('/') + prefix : tmp.filePath(prefix);
    const QString root = stage + installPrefix;

    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    if (staged)
        environment.insert(QStringLiteral("DESTDIR"), stage);
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CORVALIS_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(CORVALIS_BUILD_DIR),
                   QStringLiteral("--prefix"), installPrefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    const QString entryPath = root + QStringLiteral("/share/applications/corvalis.desktop");
    QVERIFY2(QFileInfo::exists(entryPath), qPrintable(entryPath));
    QVERIFY(QFileInfo(entryPath).permissions().testFlag(QFileDevice::ReadOther));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entryPath});
    QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate (desktop-file-utils) did not run");
    const QByteArray verdict = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && verdict.trimmed().isEmpty(), verdict.constData());

    const QHash<QString, QString> entry = readEntry(entryPath);
    const QString program = installPrefix + QStringLiteral("/lib/corvalis/qvclient");
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Corvalis"));
    // Files come as file:// URLs, links as they are: one or more of either.
    QCOMPARE(execArguments(entry.value(QStringLiteral("Exec"))), QStringList({program, QStringLiteral("%U")}));
    QCOMPARE(entry.value(QStringLiteral("MimeType")),
             QStringLiteral("x-scheme-handler/magnet;application/x-bittorrent;"));
    // Installed for real, the desktop's cache says which types the entry opens; staged, the
    // system it lands on makes its own.
    const QString cache = root + QStringLiteral("/share/applications/mimeinfo.cache");
    if (staged) {
        QVERIFY(!QFileInfo::exists(cache));
    } else {
        QFile cacheFile(cache);
        QVERIFY2(cacheFile.open(QIODevice::ReadOnly), qPrintable(cache));
        const QString types = QString::fromUtf8(cacheFile.readAll());
        QVERIFY2(types.contains(QStringLiteral("x-scheme-handler/magnet=corvalis.desktop;")), qPrintable(types));
        QVERIFY2(types.contains(QStringLiteral("application/x-bittorrent=corvalis.desktop;")), qPrintable(types));
    }
    QCOMPARE(entry.value(QStringLiteral("TryExec")), program);
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("corvalis"));
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'));
    QVERIFY(categories.contains(QStringLiteral("Network")) && categories.contains(QStringLiteral("P2P")));
    QVERIFY(QFileInfo(stage + program).isExecutable());
    // On the PATH too, by a link that points the same way once a staged tree is unpacked.
    const QFileInfo onPath(root + QStringLiteral("/bin/qvclient"));
    QVERIFY(onPath.isSymLink());
    QCOMPARE(onPath.symLinkTarget(), root + QStringLiteral("/lib/corvalis/qvclient"));
    // The templates for every user; next to the program, used in place, only for one user.
    for (const char* conf : {"user.conf", "app.conf", "clients.conf"}) {
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/share/corvalis/") + QLatin1String(conf)));
        QCOMPARE(QFileInfo::exists(root + QStringLiteral("/lib/corvalis/") + QLatin1String(conf)), !staged);
    }

    // The icon, as a desktop finds it: by name in the hicolor theme below <prefix>/share/icons.
    const QString icons = root + QStringLiteral("/share/icons");
    QVERIFY(QSvgRenderer(icons + QStringLiteral("/hicolor/scalable/apps/corvalis.svg")).isValid());
    for (int size : {48, 128, 256}) {
        const QImage png(QStringLiteral("%1/hicolor/%2x%2/apps/corvalis.png").arg(icons).arg(size));
        QCOMPARE(png.size(), QSize(size, size));
    }
    // The theme's folders are described by the system's hicolor index (hicolor-icon-theme),
    // which covers the same theme below every other prefix.
    QIcon::setThemeSearchPaths({icons, QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon themed = QIcon::fromTheme(QStringLiteral("corvalis"));
    QVERIFY(!themed.isNull());
    QCOMPARE(themed.pixmap(QSize(128, 128)).size(), QSize(128, 128));
}

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
