/*
 * Gives a frameless window resize borders by filtering the mouse events of the widgets that cover
 * it. The filter spreads over the surface's widget tree and follows children added later. Each
 * move or press is mapped to window coordinates and tested for edges: a move shows a resize
 * cursor, a left press hands the resize to the system. One widget at a time carries the borrowed
 * cursor, and its own is put back when the pointer leaves the border or the widget.
 */
#include "window/resize_handles.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWindow>

namespace mirvest::host::window {
namespace {

// Expects at least one edge: no edge at all would fall through to the vertical cursor.
Qt::CursorShape cursor_for(Qt::Edges edges) {
  const bool left = edges & Qt::LeftEdge;
  const bool right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge;
  const bool bottom = edges & Qt::BottomEdge;
  if ((top && left) || (bottom && right)) return Qt::SizeFDiagCursor;
  if ((top && right) || (bottom && left)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

}  // namespace

// With a border of 6 in a 900x600 window, x from 0 to 5 is left and 894 to 899 is right. A corner
// sets two edges, so (3, 3) gives left and top. Points outside the window give none.
Qt::Edges edges_at(const QSize& size, const QPoint& pos, int border) {
  Qt::Edges edges;
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) {
    return edges;
  }
  if (pos.x() < border) edges |= Qt::LeftEdge;
  if (pos.x() >= size.width() - border) edges |= Qt::RightEdge;
  if (pos.y() < border) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

ResizeHandles::ResizeHandles(QWidget& window, QWidget& surface) : window_(window) {
  watch(surface);
}

void ResizeHandles::watch(QWidget& widget) {
  widget.installEventFilter(this);
  // Without tracking, moves arrive only while a button is held, and the cursor would not change on
  // hover.
  widget.setMouseTracking(true);
  for (auto* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) watch(*child);
}

Qt::Edges ResizeHandles::active_edges(const QPointF& global_pos) const {
  // A maximized or full-screen window has no border to drag, so its outermost pixels stay with the
  // page.
  if (window_.isMaximized() || window_.isFullScreen()) return {};
  return edges_at(window_.size(), window_.mapFromGlobal(global_pos.toPoint()), kBorder);
}

void ResizeHandles::show_cursor(QWidget& widget, Qt::Edges edges) {
  // The cursor is saved only on entering a new widget. Saving on each move would store our own
  // resize cursor as the one to restore.
  if (cursor_widget_ != &widget) {
    restore_cursor();
    cursor_widget_ = &widget;
    saved_cursor_ =
        widget.testAttribute(Qt::WA_SetCursor) ? std::optional(widget.cursor()) : std::nullopt;
  }
  widget.setCursor(cursor_for(edges));
}

void ResizeHandles::restore_cursor() {
  // The QPointer is null if the widget was destroyed meanwhile; then there is nothing to restore.
  if (cursor_widget_) {
    if (saved_cursor_) {
      cursor_widget_->setCursor(*saved_cursor_);
    } else {
      cursor_widget_->unsetCursor();
    }
  }
  cursor_widget_.clear();
  saved_cursor_.reset();
}

bool ResizeHandles::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      auto* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watch(*static_cast<QWidget*>(child));
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A move with a button held belongs to a drag or selection in the page and must reach it
      // even at the border.
      if (mouse->buttons() != Qt::NoButton || !watched->isWidgetType()) break;
      const Qt::Edges edges = active_edges(mouse->globalPosition());
      if (edges) {
        show_cursor(*static_cast<QWidget*>(watched), edges);
        return true;  // the page would set its own cursor over ours
      }
      restore_cursor();
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const Qt::Edges edges = active_edges(mouse->globalPosition());
      // The press is swallowed only if the system took over the resize; otherwise the page gets it
      // as a normal click.
      if (edges && window_.windowHandle() != nullptr &&
          window_.windowHandle()->startSystemResize(edges)) {
        return true;
      }
      break;
    }
    case QEvent::Leave:
      restore_cursor();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace mirvest::host::window
