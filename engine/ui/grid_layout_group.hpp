#pragma once
// Lays its children out in cells of one size, left to right and then top to bottom. The number
// of columns is fixed (FixedColumnCount) or as many as fit the width (Flexible).

#include "engine/ui/layout_group.hpp"

namespace engine {

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Constraint { Flexible, FixedColumnCount };

    glm::vec2 CellSize() const { return cellSize_; }
    void SetCellSize(glm::vec2 size) { cellSize_ = size; }
    glm::vec2 Spacing() const { return spacing_; }
    void SetSpacing(glm::vec2 spacing) { spacing_ = spacing; }
    void SetConstraint(Constraint constraint, int count = 1) {
        constraint_ = constraint;
        constraintCount_ = count < 1 ? 1 : count;
    }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetCells(0); }
    void SetLayoutVertical() override { SetCells(1); }

private:
    int Columns() const;
    void SetCells(int axis);

    glm::vec2 cellSize_{100, 100};
    glm::vec2 spacing_{0, 0};
    Constraint constraint_ = Constraint::Flexible;
    int constraintCount_ = 2;
};

}  // namespace engine
