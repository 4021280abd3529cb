/*
 * Places children in equal cells, row by row. The horizontal input pass collects the children that
 * the later steps count, so it has to run first. Flexible column counts come from the current
 * width, so rows and height are right only once the width is set.
 */
#include "engine/ui/grid_layout_group.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

int GridLayoutGroup::Columns() const {
    int count = int(Children().size());
    if (constraint_ == Constraint::FixedColumnCount) return constraintCount_;
    float width = Rect().CanvasRect().width - padding_.Horizontal();
    // A row of n cells has n - 1 gaps, so one spacing is added to the width: 320 with cells of 100
    // and spacing 10 gives 330 / 110 = 3. The small term absorbs rounding.
    int fit = int(std::floor((width + spacing_.x + 0.001f) / (cellSize_.x + spacing_.x)));
    return std::max(1, std::min(fit, std::max(count, 1)));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    CollectChildren();
    int count = int(Children().size());
    int minColumns = constraint_ == Constraint::FixedColumnCount ? constraintCount_ : 1;
    // Flexible grids prefer a roughly square shape: 10 children ask for 4 columns.
    int preferredColumns = constraint_ == Constraint::FixedColumnCount ? constraintCount_
                                                                       : int(std::ceil(std::sqrt(float(count))));
    auto width = [&](int columns) { return padding_.Horizontal() + (cellSize_.x + spacing_.x) * float(columns) - spacing_.x; };
    SetTotals(0, width(minColumns), width(std::max(minColumns, preferredColumns)), -1);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = int(Children().size());
    // Rounds up, so 7 children in 3 columns take 3 rows.
    int rows = count == 0 ? 0 : (count + Columns() - 1) / Columns();
    float height = padding_.Vertical() + (cellSize_.y + spacing_.y) * float(rows) - (rows > 0 ? spacing_.y : 0);
    SetTotals(1, height, height, -1);
}

void GridLayoutGroup::SetCells(int axis) {
    const auto& children = Children();
    int columns = Columns();
    int count = int(children.size());
    int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    // A single short row is aligned by the cells it really has, not by all the columns.
    int usedColumns = std::min(columns, count);
    glm::vec2 required{(cellSize_.x + spacing_.x) * float(usedColumns) - spacing_.x,
                       (cellSize_.y + spacing_.y) * float(rows) - spacing_.y};
    float start = StartOffset(axis, required[axis]);
    for (int k = 0; k < count; ++k) {
        int index = axis == 0 ? k % columns : k / columns;
        SetChildAlongAxis(*children[std::size_t(k)], axis, start + (cellSize_[axis] + spacing_[axis]) * float(index),
                          cellSize_[axis]);
    }
}

}  // namespace engine
