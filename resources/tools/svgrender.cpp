// Build-time tool: renders one SVG picture to PNG files of given pixel sizes.
//
//   corvalis_svgrender [--font <file>]... [--map <#from>=<#to>]... <in.svg> <out.png>=<W>x<H>...
//
// --map swaps one colour of the source for another before rendering, which is how the hover,
// disabled and checked variants come from one drawing. The tool is strict, so a mistake fails
// the build instead of shipping a broken picture: the SVG must parse without a single warning
// of Qt's SVG module, every --map colour must occur in the source, each size must keep the
// aspect ratio of the viewBox, and each picture must leave some pixels visible. Fonts come from
// the given files only, so text renders the same on every build machine.

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

struct Output
{
    QString path;
    QSize size;
};

struct Job
{
    QStringList fonts;
    QList<QPair<QString, QString>> colourMaps;
    QString source;
    QList<Output> outputs;
};

bool svgWarningSeen = false;
QtMessageHandler previousHandler = nullptr;  // Qt's own; qInstallMessageHandler never gives null

// The SVG module reports what it cannot draw as warnings and carries on; here that is fatal.
// Other chatter of Qt (a missing run-time folder and the like) says nothing about the picture
// and would only bury the build's output, so only errors pass.
void strictHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool fromSvg = context.category && QByteArray(context.category).startsWith("qt.svg");
    if (fromSvg && type != QtDebugMsg && type != QtInfoMsg)
        svgWarningSeen = true;
    if (fromSvg || type == QtCriticalMsg || type == QtFatalMsg)
        previousHandler(type, context, message);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "corvalis_svgrender: %s\n", qPrintable(message));
    return 1;
}

bool parseArguments(const QStringList& args, Job* job, QString* error)
{
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    static const QRegularExpression output(QStringLiteral("^(.+)=([1-9][0-9]*)x([1-9][0-9]*)$"));
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--font") || arg == QLatin1String("--map")) {
            if (i + 1 >= args.size()) {
                *error = arg + QStringLiteral(" needs a value");
                return false;
            }
            const QString value = args.at(++i);
            if (arg == QLatin1String("--font")) {
                job->fonts << value;
                continue;
            }
            const QStringList pair = value.split(QLatin1Char('='));
            if (pair.size() != 2 || !colour.match(pair.at(0)).hasMatch()
                || !colour.match(pair.at(1)).hasMatch()) {
                *error = QStringLiteral("--map wants #rrggbb=#rrggbb, not \"%1\"").arg(value);
                return false;
            }
            job->colourMaps.append({pair.at(0).toLower(), pair.at(1).toLower()});
        } else if (job->source.isEmpty()) {
            job->source = arg;
        } else {
            const QRegularExpressionMatch m = output.match(arg);
            if (!m.hasMatch()) {
                *error = QStringLiteral("output \"%1\" is not <file.png>=<W>x<H>").arg(arg);
                return false;
            }
            job->outputs.append({m.captured(1), QSize(m.captured(2).toInt(), m.captured(3).toInt())});
        }
    }
    if (job->source.isEmpty() || job->outputs.isEmpty()) {
        *error = QStringLiteral("usage: corvalis_svgrender [--font <file>]... "
                                "[--map <#from>=<#to>]... <in.svg> <out.png>=<W>x<H>...");
        return false;
    }
    return true;
}

// Colours are swapped as whole "#rrggbb" words; every swap is decided on the original text,
// so a map a=b next to b=c never turns a into c.
bool applyColourMaps(QString* svg, const QList<QPair<QString, QString>>& maps, QString* error)
{
    if (maps.isEmpty())
        return true;
    static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
    QHash<QString, QString> lookup;
    for (const auto& map : maps)
        lookup.insert(map.first, map.second);
    QSet<QString> used;
    QString result;
    qsizetype last = 0;
    for (auto it = hex.globalMatch(*svg); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString found = m.captured().toLower();
        result += QStringView(*svg).mid(last, m.capturedStart() - last);
        if (lookup.contains(found)) {
            result += lookup.value(found);
            used.insert(found);
        } else {
            result += m.captured();
        }
        last = m.capturedEnd();
    }
    result += QStringView(*svg).mid(last);
    for (const auto& map : maps) {
        if (!used.contains(map.first)) {
            *error = QStringLiteral("colour %1 of --map does not occur in the picture").arg(map.first);
            return false;
        }
    }
    *svg = result;
    return true;
}

bool hasVisiblePixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Text needs a GUI application; the offscreen platform needs no display.
    previousHandler = qInstallMessageHandler(strictHandler);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    Job job;
    QString error;
    if (!parseArguments(app.arguments(), &job, &error))
        return fail(error);

    for (const QString& font : job.fonts) {
        if (QFontDatabase::addApplicationFont(font) < 0)
            return fail(QStringLiteral("cannot load font %1").arg(font));
    }

    QFile in(job.source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(job.source, in.errorString()));
    QString svg = QString::fromUtf8(in.readAll());
    if (!applyColourMaps(&svg, job.colourMaps, &error))
        return fail(job.source + QStringLiteral(": ") + error);

    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid() || svgWarningSeen)
        return fail(job.source + QStringLiteral(": not a picture Qt's SVG module draws cleanly"));
    const QRectF box = renderer.viewBoxF();

    for (const Output& out : job.outputs) {
        const qreal wanted = qreal(out.size.width()) / out.size.height();
        const qreal drawn = box.width() / box.height();
        if (qAbs(wanted - drawn) > 0.01 * drawn)
            return fail(QStringLiteral("%1: %2x%3 does not keep the viewBox's aspect ratio")
                            .arg(job.source).arg(out.size.width()).arg(out.size.height()));
        QImage image(out.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(QPointF(0, 0), out.size));
        }
        if (svgWarningSeen)
            return fail(job.source + QStringLiteral(": Qt's SVG module warned while drawing"));
        if (!hasVisiblePixels(image))
            return fail(job.source + QStringLiteral(": draws nothing"));
        QSaveFile file(out.path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            return fail(QStringLiteral("cannot write %1: %2").arg(out.path, file.errorString()));
    }
    return 0;
}
