/*
 * Stores a width and a height with flags for which were given, and lays them over QHeaderView's
 * own hint one dimension at a time.
 */
#include "gui/adjustableheaderview.h"

namespace Gui {

AdjustableHeaderView::AdjustableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
}

AdjustableHeaderView::~AdjustableHeaderView() = default;

void AdjustableHeaderView::setWidth(int width)
{
    m_width = width;
    m_widthSet = true;
    // updateGeometry tells the enclosing layout that the hint changed.
    updateGeometry();
}

void AdjustableHeaderView::setHeight(int height)
{
    m_height = height;
    m_heightSet = true;
    updateGeometry();
}

QSize AdjustableHeaderView::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    if (m_widthSet)
        hint.setWidth(m_width);
    if (m_heightSet)
        hint.setHeight(m_height);
    return hint;
}

} // namespace Gui
