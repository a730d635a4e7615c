/*
 * Checks which window edges a pointer position grabs, given the window size and a border 6 pixels
 * wide.
 */
#include "window/resize_handles.h"

#include <gtest/gtest.h>

namespace mirvest::host::window {
namespace {

TEST(ResizeHandles, EdgesNearTheBorder) {
  const QSize size(1000, 700);
  // Positions count from 0, so the right band of a 1000 pixel width runs from 1000 - 6 = 994 to
  // 999. Near a corner both edges are returned; outside the window there are none.
  const std::vector<std::pair<QPoint, Qt::Edges>> cases{
      {{500, 350}, {}},
      {{0, 350}, Qt::LeftEdge},
      {{5, 350}, Qt::LeftEdge},
      {{6, 350}, {}},
      {{994, 350}, Qt::RightEdge},
      {{993, 350}, {}},
      {{999, 350}, Qt::RightEdge},
      {{500, 0}, Qt::TopEdge},
      {{500, 699}, Qt::BottomEdge},
      {{2, 2}, Qt::TopEdge | Qt::LeftEdge},
      {{997, 2}, Qt::TopEdge | Qt::RightEdge},
      {{2, 697}, Qt::BottomEdge | Qt::LeftEdge},
      {{997, 697}, Qt::BottomEdge | Qt::RightEdge},
      {{-1, 350}, {}},
      {{1000, 350}, {}},
      {{500, 700}, {}},
  };
  for (const auto& [pos, edges] : cases) {
    EXPECT_EQ(edges_at(size, pos, 6), edges) << pos.x() << "," << pos.y();
  }
}

}  // namespace
}  // namespace mirvest::host::window
