/*
 * Draws a table cell whose text reads as a percentage as a progress bar, styled through a hidden
 * QProgressBar child of the view. percentOf decides per cell: any other text goes to the default
 * delegate painting. For a percentage, paint first draws the cell's own background, then a bar
 * inset by the margin and capped in height, carrying the model's text.
 */
#include "mvpgui/progressbardelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>

namespace MvpGui {

namespace {

// Rows are tall (38 pixels); a bar of the full height would look like a button.
constexpr int MaxBarHeight = 20;
// Space left on every side between the cell's edge and the bar.
constexpr int BarMargin = 5;

} // namespace

ProgressBarDelegate::ProgressBarDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_pattern(new QProgressBar(view))
{
    // Style sheet rules can pick out the pattern bar by this name.
    m_pattern->setObjectName(QStringLiteral("progressBarDelegate"));
    m_pattern->setRange(0, 100);
    m_pattern->setTextVisible(true);
    m_pattern->setAlignment(Qt::AlignCenter);
    m_pattern->hide();
}

ProgressBarDelegate::~ProgressBarDelegate() = default;

std::optional<int> ProgressBarDelegate::percentOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.endsWith(QLatin1Char('%')))
        return std::nullopt;
    bool ok = false;
    // For example " 42.7 % " trims to "42.7 %", chops to "42.7 ", parses as 42.7 and truncates to
    // 42; "150%" clamps to 100, and "nan%" fails the finiteness check.
    const double value = trimmed.chopped(1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return int(std::clamp(value, 0.0, 100.0));
}

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const std::optional<int> percent = percentOf(text);
    if (!percent) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The cell's own background first, so a selected or alternate row still reads as one.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Without clearing, the cell's text would also be drawn beneath the bar.
    cell.text.clear();
    const QWidget* view = option.widget;
    QStyle* viewStyle = view ? view->style() : m_pattern->style();
    viewStyle->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    // Polishing applies the style sheet before initFrom copies the bar's palette and font.
    m_pattern->ensurePolished();
    QStyleOptionProgressBar bar;
    bar.initFrom(m_pattern);
    bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.rect = option.rect.adjusted(BarMargin, BarMargin, -BarMargin, -BarMargin);
    // With a 38-pixel row, the margins leave 28; the top moves down 4 and the height becomes 20.
    if (bar.rect.height() > MaxBarHeight) {
        bar.rect.setTop(bar.rect.top() + (bar.rect.height() - MaxBarHeight) / 2);
        bar.rect.setHeight(MaxBarHeight);
    }
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = *percent;
    bar.text = text;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;

    // The painter is shared by the view, so the font change must not outlive this cell.
    painter->save();
    painter->setFont(m_pattern->font());
    m_pattern->style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, m_pattern);
    painter->restore();
}

} // namespace MvpGui
